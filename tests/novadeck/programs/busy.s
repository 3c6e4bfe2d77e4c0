| A busy console frame with every layer: plane B everywhere, plane A on every other cell (some cells
| high priority), the window over lines 0-15 and right of column 288, 80 sprites of 2 x 2 cells
| moving each frame, line-by-line horizontal scroll and two-cell column vertical scroll rewritten in
| every V-interrupt, H-interrupts every eighth line, and a main loop of arithmetic over work RAM.
        .include "vectors.inc"
        .equ    TILEDATA, 0x1000        | 31 tiles of ROM data, VRAM tiles 1-31
        .equ    COLOURS, 0x1400         | 64 colour words
        .equ    SPRITES, 0xA800
        .equ    HSCROLL, 0xAC00
        .equ    WINDOW, 0xB000
        .equ    PLANE_A, 0xC000
        .equ    PLANE_B, 0xE000
        .equ    LIST, 0xFF1000          | the sprite list in work RAM, copied by DMA each frame

start:  move.w  #0x2700, sr
        reg     0, 0x14                 | H-interrupts on
        reg     1, 0x54                 | display and DMA on, V-interrupts still off
        reg     2, PLANE_A >> 10
        reg     3, WINDOW >> 10
        reg     4, PLANE_B >> 13
        reg     5, SPRITES >> 9
        reg     7, 0x00                 | backdrop: colour 0
        reg     10, 7
        reg     11, 0x07                | column vertical scroll, line horizontal scroll
        reg     12, 0x81                | 320-pixel lines
        reg     13, HSCROLL >> 10
        reg     15, 2
        reg     16, 0x01                | planes of 64 x 32 cells
        reg     17, 0x92                | window right of column 18 x 16
        reg     18, 0x02                | and over the lines above 2 x 8
        | tiles and colours by DMA from ROM
        reg     19, (31 * 16) & 0xFF
        reg     20, (31 * 16) >> 8
        reg     21, (TILEDATA >> 1) & 0xFF
        reg     22, (TILEDATA >> 9) & 0xFF
        reg     23, 0
        vram_at 0x20, 0x80
        reg     19, 64
        reg     20, 0
        reg     21, (COLOURS >> 1) & 0xFF
        reg     22, (COLOURS >> 9) & 0xFF
        cram_at 0, 0x80
        | plane B: tiles 1-31 in turn, palette 1
        vram_at PLANE_B
        moveq   #0, d0
        move.w  #2047, d1
pb:     moveq   #0, d2
        move.w  d0, d2
        divu.w  #31, d2
        swap    d2
        addi.w  #0x2001, d2
        move.w  d2, VDP_DATA
        addq.w  #1, d0
        dbra    d1, pb
        | plane A: every other cell, palette 2, high priority where bit 2 of the cell number is set
        vram_at PLANE_A
        moveq   #0, d0
        move.w  #2047, d1
pa:     moveq   #0, d2
        btst    #0, d0
        bne.s   1f
        move.w  d0, d2
        lsr.w   #1, d2
        divu.w  #31, d2
        swap    d2
        addi.w  #0x4001, d2
        btst    #2, d0
        beq.s   1f
        ori.w   #0x8000, d2
1:      move.w  d2, VDP_DATA
        addq.w  #1, d0
        dbra    d1, pa
        | window: 28 rows of 64 cells, tiles 1-7, palette 3
        vram_at WINDOW
        moveq   #0, d0
        move.w  #28 * 64 - 1, d1
pw:     moveq   #0, d2
        move.w  d0, d2
        divu.w  #7, d2
        swap    d2
        addi.w  #0x6001, d2
        move.w  d2, VDP_DATA
        addq.w  #1, d0
        dbra    d1, pw
        reg     1, 0x74                 | V-interrupts on
        move.w  #0x2000, sr

| The sprite list for this frame: sprite k at row (37k + f) mod 224 and column (53k + 2f) mod 320,
| 2 x 2 cells, tile (k mod 31) + 1, palette 0, high priority for odd k, linked to k + 1.
loop:   move.w  VINTS, d6
        lea     LIST, a0
        moveq   #0, d5
spr:    moveq   #0, d0
        move.w  d5, d0
        mulu.w  #37, d0
        moveq   #0, d1
        move.w  d6, d1
        add.l   d1, d0
        divu.w  #224, d0
        swap    d0
        addi.w  #128, d0
        move.w  d0, (a0)+
        move.w  d5, d0
        addq.w  #1, d0
        cmpi.w  #80, d0
        bne.s   2f
        moveq   #0, d0
2:      ori.w   #0x0500, d0
        move.w  d0, (a0)+
        moveq   #0, d0
        move.w  d5, d0
        divu.w  #31, d0
        swap    d0
        addq.w  #1, d0
        btst    #0, d5
        beq.s   3f
        ori.w   #0x8000, d0
3:      move.w  d0, (a0)+
        moveq   #0, d0
        move.w  d5, d0
        mulu.w  #53, d0
        moveq   #0, d1
        move.w  d6, d1
        add.l   d1, d1
        add.l   d1, d0
        divu.w  #320, d0
        swap    d0
        addi.w  #128, d0
        move.w  d0, (a0)+
        addq.w  #1, d5
        cmpi.w  #80, d5
        bne     spr
        | arithmetic over work RAM
        lea     0xFF2000, a0
        lea     0xFF2400, a1
        moveq   #63, d0
copy:   move.l  (a0)+, d1
        add.l   d1, d2
        eor.l   d2, d1
        lsl.l   #3, d1
        move.l  d1, (a1)+
        mulu.w  d1, d3
        dbra    d0, copy
        addq.l  #1, 0xFF0020
        bra     loop

hint:   addq.w  #1, HINTS
        rte

| Scroll tables and the sprite list for the next frame.
vint:   movem.l d0-d3, -(sp)
        addq.w  #1, VINTS
        move.w  VINTS, d3
        vram_at HSCROLL
        moveq   #0, d0
        move.w  #223, d1
hs:     move.w  d3, d2
        add.w   d0, d2
        move.w  d2, VDP_DATA            | plane A: frame + line
        move.w  d3, d2
        lsr.w   #1, d2
        neg.w   d2
        move.w  d2, VDP_DATA            | plane B: -frame / 2
        addq.w  #1, d0
        dbra    d1, hs
        vsram_at 0
        moveq   #0, d0
        moveq   #19, d1
vs:     move.w  d0, d2
        lsl.w   #2, d2
        add.w   d3, d2
        move.w  d2, VDP_DATA            | plane A: frame + 4 x column
        move.w  #0, VDP_DATA            | plane B: still
        addq.w  #1, d0
        dbra    d1, vs
        reg     19, 0x40                | 320 words of the list from work RAM
        reg     20, 0x01
        reg     21, (LIST >> 1) & 0xFF
        reg     22, (LIST >> 9) & 0xFF
        reg     23, (LIST >> 17) & 0x7F
        vram_at SPRITES, 0x80
        movem.l (sp)+, d0-d3
        rte

| Tile t, row r, column c has the colour (t + r + c) mod 16: diagonal stripes with transparent gaps.
        .org    TILEDATA
        .set    t, 1
        .rept   31
        .set    r, 0
        .rept   8
        .long   (((t+r)&15)<<28)+(((t+r+1)&15)<<24)+(((t+r+2)&15)<<20)+(((t+r+3)&15)<<16)+(((t+r+4)&15)<<12)+(((t+r+5)&15)<<8)+(((t+r+6)&15)<<4)+((t+r+7)&15)
        .set    r, r + 1
        .endr
        .set    t, t + 1
        .endr
        .org    COLOURS
        .set    i, 0
        .rept   64
        .word   (i * 0x0136 + 0x0224) & 0x0EEE
        .set    i, i + 1
        .endr
