| Main CPU: counts its level 2 and level 4 interrupts (0x060000, 0x060002) and loop passes
| (0x060100); every pass copies the I/O registers into work RAM (0x060020..0x060026); each level 4
| interrupt sends its count to the sound latch twice, low byte then the byte plus 0x80.
        .include "vectors.inc"
start:  move.w  #0x2000, sr
loop:   move.b  0x141003, 0x060020      | buttons
        move.b  0x141005, 0x060021      | first DIP switch byte
        move.b  0x141007, 0x060022      | second DIP switch byte
        move.b  #0x00, 0x140001         | analogue channel 0
        move.b  0x143021, 0x060023
        move.b  #0x40, 0x140001         | channel 1
        move.b  0x143021, 0x060024
        move.b  #0x80, 0x140001         | channel 2
        move.b  0x143021, 0x060025
        move.b  #0xC0, 0x140001         | channel 3
        move.b  0x143021, 0x060026
        addq.l  #1, 0x060100
        bra     loop
irq2:   addq.w  #1, 0x060000
        rte
irq4:   addq.w  #1, 0x060002
        move.b  0x060003, d0
        move.b  d0, 0x080007            | sound latch
        ori.b   #0x80, d0
        move.b  d0, 0x080007            | a second command before the Z80 could read the first
        rte
