| A toy console game whose state word (0xFFC704) walks the states the live console run watches.
| Title: Start, Start, Down, Start reach the career menu 0x25 (the console's own boot script presses
| exactly these). In the menu Right picks the next race, A buys something (the menu is left for 0x24
| and shown again), C goes back to the title, and Start begins a race: 0x11, whose rival lap table
| fills a few frames later, then 0x14 and 0x18, where it waits for a result. A result (the state set
| to 0x1C from outside) is kept and answered after a while with a return to the menu. Every entry into
| the menu sends a song to the sound driver's mailbox. The main loop spins on the V-interrupt count, as
| games do, and the backdrop colour follows the state.
|
| The words at `config` (ROM 0x600) set the timing; the tests patch them in their copy of the image.
        .include "vectors.inc"
        .equ    STATE, 0xFFC704
        .equ    PAD, 0xFF0010           | buttons held last frame (bit 0 Up ... bit 7 Start)
        .equ    NEW, 0xFF0011           | buttons pressed this frame
        .equ    TIMER, 0xFF0012         | frames in the current state, 1 in its first frame
        .equ    SEEN, 0xFF0014          | the state of the previous frame
        .equ    GOT_TIME, 0xFF0100      | a result as received: the time long
        .equ    GOT_COND, 0xFF0104      | the six condition words
        .equ    GOT_FLAGS, 0xFF0110     | the two flag words
        .equ    RACES, 0xFF0114
        .equ    WINS, 0xFF0116
        .equ    MAILBOX, 0xA01C03
        .equ    PAD_DATA, 0xA10003
        .equ    PAD_CTRL, 0xA10009
        .equ    CHOSEN, 0xFFB606
        .equ    GRADES, 0xFFB618
        .equ    MONEY, 0xFFB638
        .equ    CONDITIONS, 0xFFB648
        .equ    MUSIC, 0xFF0516
        .equ    FLAG1, 0xFF06C0
        .equ    FLAG2, 0xFFC70E
        .equ    PLAYER_TIME, 0xFFC832
        .equ    RIVAL_TIME, 0xFFC83A
        .equ    RACE, 0xFFC85A
        .equ    LAPS, 0xFFC864

start:  move.w  #0x2700, sr
        reg     1, 0x64                 | display and V-interrupts on
        reg     12, 0x81                | 320-pixel lines
        reg     15, 2                   | word by word
        cram_at 0
        lea     colours, a0
        moveq   #15, d0
1:      move.w  (a0)+, VDP_DATA
        dbra    d0, 1b
        move.b  #0x40, PAD_CTRL         | TH is an output
        move.w  #1, STATE
        lea     GRADES, a0              | FRAME 1, ENGINE 2, BRAKE 0, MUFFLER 1, OIL 0, TIRE 3
        move.l  #0x00010002, (a0)+
        move.l  #0x00000001, (a0)+
        move.l  #0x00000003, (a0)+
        lea     CONDITIONS, a0          | 15, 12, broken, 9, 20 (beyond the top), 7
        move.l  #0x000F000C, (a0)+
        move.l  #0xFFFF0009, (a0)+
        move.l  #0x00140007, (a0)+
        move.l  #5000, MONEY
        move.w  #2, CHOSEN
        move.w  #6, MUSIC               | music 2 in the low two bits
        move.w  #0x2000, sr
loop:   move.w  VINTS, d7
wait:   cmp.w   VINTS, d7
        beq.s   wait
        bsr     frame
        move.w  STATE, d1               | the backdrop follows the state
        andi.w  #0x0F, d1
        ori.w   #0x8700, d1
        move.w  d1, VDP_CTRL
        bra.s   loop

| The pad as one byte, bit 0 Up to bit 7 Start, held bits set; NEW gets the bits pressed since the
| last frame.
read_pad:
        move.b  #0x40, PAD_DATA
        nop
        move.b  PAD_DATA, d0            | TH high: Up, Down, Left, Right, B, C (active low)
        move.b  #0x00, PAD_DATA
        nop
        move.b  PAD_DATA, d1            | TH low: Up, Down, A, Start
        not.b   d0
        not.b   d1
        move.b  d0, d2
        andi.b  #0x0F, d2
        move.b  d0, d3
        andi.b  #0x30, d3
        add.b   d3, d3                  | B, C to bits 5, 6
        or.b    d3, d2
        move.b  d1, d3
        andi.b  #0x10, d3               | A to bit 4
        or.b    d3, d2
        move.b  d1, d3
        andi.b  #0x20, d3
        lsl.b   #2, d3                  | Start to bit 7
        or.b    d3, d2
        move.b  PAD, d3
        not.b   d3
        and.b   d2, d3
        move.b  d3, NEW
        move.b  d2, PAD
        rts

frame:  bsr     read_pad
        move.w  STATE, d0
        cmp.w   SEEN, d0
        beq.s   1f
        move.w  d0, SEEN
        clr.w   TIMER
1:      addq.w  #1, TIMER
        move.b  NEW, d1
        move.w  TIMER, d2
        cmpi.w  #4, d0
        bls     title
        cmpi.w  #0x25, d0
        beq     menu
        cmpi.w  #0x24, d0
        beq     redraw
        cmpi.w  #0x11, d0
        beq     begins
        cmpi.w  #0x14, d0
        beq     racing
        cmpi.w  #0x1C, d0
        beq     result
        rts

| States 1-4: Start, Start, Down, Start; a configured stuck title never moves.
title:  tst.w   config_stuck
        bne.s   9f
        moveq   #-128, d3               | Start
        cmpi.w  #3, d0
        bne.s   1f
        moveq   #2, d3                  | Down
1:      and.b   d3, d1
        beq.s   9f
        addq.w  #1, d0
        cmpi.w  #5, d0
        bne.s   2f
        move.w  #0x25, d0
2:      move.w  d0, STATE
9:      rts

menu:   cmpi.w  #1, d2
        bne.s   1f
        move.b  config_song+1, MAILBOX  | a song on every entry into the menu
1:      btst    #3, d1                  | Right: the next race
        beq.s   2f
        move.w  CHOSEN, d3
        addq.w  #1, d3
        cmpi.w  #7, d3
        bne.s   3f
        moveq   #0, d3
3:      move.w  d3, CHOSEN
2:      btst    #4, d1                  | A: a purchase, and the menu again
        beq.s   4f
        subi.l  #100, MONEY
        move.w  #0x24, STATE
        rts
4:      btst    #6, d1                  | C: back to the title
        beq.s   5f
        move.w  #1, STATE
        rts
5:      btst    #7, d1                  | Start: a race begins
        beq.s   9f
        move.w  CHOSEN, RACE
        move.l  #0x00013456, RIVAL_TIME | 1'34"56
        lea     LAPS, a0
        moveq   #7, d3
6:      clr.l   (a0)
        addq.l  #8, a0
        dbra    d3, 6b
        move.w  #0x11, STATE
9:      rts

redraw: move.w  #0x25, STATE
        rts

| 0x11: the rival's lap table fills after config_laps frames; 0x14 after config_to_racing.
begins: cmp.w   config_laps, d2
        bne.s   1f
        lea     LAPS, a0
        move.l  #0x00003012, d3         | 30"12, 30"13, ...
        moveq   #7, d4
2:      move.l  d3, (a0)
        addq.l  #8, a0
        addq.l  #1, d3
        dbra    d4, 2b
1:      cmp.w   config_to_racing, d2
        bcs.s   9f
        move.w  #0x14, STATE
9:      rts

racing: cmp.w   config_to_after, d2
        bcs.s   9f
        move.w  #0x18, STATE
9:      rts

| 0x1C: the result is kept in its first frame (a win below the rival's time pays 1000); after
| config_result frames the game goes to the state config_back.
result: cmpi.w  #1, d2
        bne.s   1f
        move.l  PLAYER_TIME, GOT_TIME
        lea     CONDITIONS, a0
        lea     GOT_COND, a1
        moveq   #5, d3
2:      move.w  (a0)+, (a1)+
        dbra    d3, 2b
        move.w  FLAG1, GOT_FLAGS
        move.w  FLAG2, GOT_FLAGS+2
        clr.w   FLAG1
        clr.w   FLAG2
        addq.w  #1, RACES
        move.l  PLAYER_TIME, d3
        cmp.l   RIVAL_TIME, d3
        bcc.s   1f
        addq.w  #1, WINS
        addi.l  #1000, MONEY
1:      cmp.w   config_result, d2
        bcs.s   9f
        move.w  config_back, STATE
9:      rts

hint:   addq.w  #1, HINTS
        rte
vint:   addq.w  #1, VINTS
        rte

colours:
        .word   0x000, 0x00E, 0x0E0, 0xE00, 0x0EE, 0xE0E, 0xEE0, 0xEEE
        .word   0x006, 0x060, 0x600, 0x066, 0x606, 0x660, 0x666, 0x222

        .org    0x600
config:
config_stuck:     .word 0         | not 0: the title never starts
config_laps:      .word 5         | frames into 0x11 when the rival lap table fills
config_to_racing: .word 8         | frames into 0x11 when 0x14 follows
config_to_after:  .word 40        | frames into 0x14 when 0x18 follows
config_result:    .word 30        | frames into 0x1C when the game leaves it
config_back:      .word 0x25      | and goes to this state
config_song:      .word 0x86      | the song sent on entering the menu

| The image has the console ROM's size, so the sound driver boots from it (its area is all zero).
        .org    0x7FFFE
        .word   0
