| The synthetic set's main 68000 program for the end-to-end tests of velocrest.exe. It counts its
| starts in the non-volatile RAM, notes there whether the coin input was ever seen pressed, the
| largest steering reading each way, the largest accelerator and brake readings and every button
| ever held, and paints the whole palette red while coin is up and blue while it is held.
| The ROM-set build check translates it: synthetic_inputs/main/catalogue.txt must follow any change.
        .text
        .long   0x00067F00              | initial supervisor stack, in work RAM
        .long   start                   | initial program counter
        .org    0x400
start:  move.w  #0x2700,%sr             | no interrupts: the program polls
        addq.w  #1,0x060100             | starts counted in the non-volatile RAM
        moveq   #-1,%d3                 | palette colour painted last: none yet
loop:   move.b  #0x00,0x140001          | analogue channel 0: steering
        move.b  0x143021,%d4
        cmp.b   0x060103,%d4
        bls.s   1f
        move.b  %d4,0x060103            | largest steering reading (leftmost)
1:      not.b   %d4
        cmp.b   0x060105,%d4
        bls.s   3f
        move.b  %d4,0x060105            | the same mirrored: rightmost, as 0xFF minus the reading
3:      move.b  #0x40,0x140001          | analogue channel 1: accelerator
        move.b  0x143021,%d4
        cmp.b   0x060104,%d4
        bls.s   2f
        move.b  %d4,0x060104            | largest accelerator reading
2:      move.b  #0x80,0x140001          | analogue channel 2: brake
        move.b  0x143021,%d4
        cmp.b   0x060106,%d4
        bls.s   4f
        move.b  %d4,0x060106            | largest brake reading
4:      move.b  0x141003,%d0            | buttons, active low
        move.b  %d0,%d5
        not.b   %d5
        or.b    %d5,0x060107            | every button ever held
        move.w  #0x000F,%d1             | red
        btst    #0,%d0                  | coin
        bne.s   paint
        move.b  #1,0x060102             | coin seen
        move.w  #0x0F00,%d1             | blue
paint:  cmp.w   %d1,%d3
        beq.w   loop
        move.w  %d1,%d3
        lea     0x120000,%a0            | palette RAM: 4096 colours
        move.w  #4095,%d2
fill:   move.w  %d1,(%a0)+
        dbra    %d2,fill
        bra.w   loop
