| Main CPU: resets the sub CPU at its third level 4 interrupt and halts itself through mapper
| register 2 at its sixth, keeping the register's read-back (0x060010) and counting the passes it
| still makes after the halting write (0x060014).
        .include "vectors.inc"
start:  move.w  #0x2000, sr
before: cmpi.w  #3, 0x060002
        bne     before
        reset
after:  cmpi.w  #6, 0x060002
        bne     after
        move.b  #0x03, 0x080005
        move.b  0x080005, 0x060010
halted: addq.l  #1, 0x060014
        bra     halted
irq2:   rte
irq4:   addq.w  #1, 0x060002
        rte
