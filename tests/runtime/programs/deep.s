| Sub-CPU program that spends its time eight routines deep, so that a reset from the main CPU lands in
| the middle of nested routines.
        .text
        .org    0
        .long   0x10F000
        .long   sub_start
        .org    0x70
        .long   sub_level4

        .org    0x400
        .globl  sub_start
sub_start:
        lea     0x100000,a5
        move.w  #0x2000,sr
        addq.l  #1,(a5)
1:      bsr.w   deep1
        bra.s   1b
        .globl  deep1, deep2, deep3, deep4, deep5, deep6, deep7, deep8
deep1:  addq.l  #1,4(a5)
        bsr.w   deep2
        rts
deep2:  bsr.w   deep3
        rts
deep3:  bsr.w   deep4
        rts
deep4:  bsr.w   deep5
        rts
deep5:  bsr.w   deep6
        rts
deep6:  bsr.w   deep7
        rts
deep7:  bsr.w   deep8
        rts
deep8:  move.w  #300,d0
2:      addq.l  #1,8(a5)
        dbf     d0,2b
        rts
        .globl  sub_level4
sub_level4:
        addq.l  #1,12(a5)
        rte
