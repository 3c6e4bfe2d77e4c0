| Both CPUs of the benchmark: a loop of memory copies, arithmetic and shifts over work RAM, with the
| board's interrupts counted (0x060000, 0x060002).
        .include "vectors.inc"
start:  move.w  #0x2000, sr
        lea     0x060200, a0
        moveq   #63, d0
fill:   move.l  d0, (a0)+
        dbra    d0, fill
loop:   lea     0x060200, a0
        lea     0x060400, a1
        moveq   #63, d0
copy:   move.l  (a0)+, d1
        add.l   d1, d2
        eor.l   d2, d1
        lsl.l   #3, d1
        move.l  d1, (a1)+
        mulu.w  d1, d3
        dbra    d0, copy
        addq.l  #1, 0x060100
        bra     loop
irq2:   addq.w  #1, 0x060000
        rte
irq4:   addq.w  #1, 0x060002
        rte
