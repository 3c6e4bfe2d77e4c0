| The synthetic set's sub 68000 program: it idles.
        .text
        .long   0x00067F00
        .long   start
        .org    0x400
start:  move.w  #0x2700,%sr
idle:   bra.s   idle
