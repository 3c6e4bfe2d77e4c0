| Main-CPU program whose interrupt handler never returns to the interrupted code: it resets the stack
| and starts the main loop afresh, and its user-mode TRAPs return to user mode.
        .text
        .org    0
        .long   0x10F000
        .long   start
        .org    0x68
        .long   on_level2
        .org    0x84
        .long   on_trap1

        .org    0x400
        .globl  start
start:
        lea     0x100000,a5
        move.l  #0x10E000,a0
        move.l  a0,usp
        .globl  restart
restart:
        move.w  #0x0000,sr
loop:
        trap    #1
        addq.l  #1,(a5)
        bsr.s   .Lwork
        bra.s   loop
        .globl  work
work:
.Lwork:
        moveq   #20,d0
1:      addq.l  #1,4(a5)
        dbf     d0,1b
        rts
        .globl  on_level2, on_trap1
on_level2:
        addq.l  #1,8(a5)
        lea     0x10F000,a7
        move.l  #0x10E000,a0
        move.l  a0,usp
        bra.w   restart
on_trap1:
        addq.l  #1,12(a5)
        rte
