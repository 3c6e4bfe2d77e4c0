| Sub CPU: counts its boots (0x060010), level 2 and level 4 interrupts (0x060000, 0x060002) and loop
| passes (0x060100); each level 4 interrupt writes its count into its road RAM half and then reads
| the swap register, handing that road to the renderer.
        .include "vectors.inc"
start:  addq.w  #1, 0x060010
        move.w  #0x2000, sr
loop:   addq.l  #1, 0x060100
        bra     loop
irq2:   addq.w  #1, 0x060000
        rte
irq4:   addq.w  #1, 0x060002
        move.w  0x060002, 0x080000
        tst.b   0x090000
        rte
