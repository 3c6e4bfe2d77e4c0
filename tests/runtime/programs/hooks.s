| Main-CPU program with a hooked routine: the hooked instructions are reached by falling through, by a
| branch and by entering the routine there through the table.
        .text
        .org    0
        .long   0x10F000
        .long   start

        .org    0x400
        .globl  start
start:
        lea     0x100000,a5
loop:
        addq.l  #1,(a5)
        move.l  (a5),d0
        and.w   #0x3FF,d0
        add.w   #0x100,d0
        bsr.w   bounds
        lea     counted,a1
        jsr     (a1)
        bra.s   loop

        .globl  bounds
bounds:
        btst    #0,d0
        bne.s   counted
        addq.l  #1,4(a5)
counted:
        addq.l  #1,8(a5)
cmp_site:
        cmp.w   #0x200,d0
        bcc.s   1f
        addq.l  #1,12(a5)
1:      rts
