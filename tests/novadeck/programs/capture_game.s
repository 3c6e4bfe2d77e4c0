| A small console game in the shape the start-up capture expects, on a whole 512 KB image: menus
| worked by Start and Down, a race chosen by the word at 0xFFC85A, a race screen with sky and ground on
| plane B, hills on plane A, a race display in the window, and roadside objects that come closer while
| B is held, shown in object slot 0 and drawn as sprites from the ROM's own object lists and piece
| lists. The ROM tables sit at the addresses the capture and the course conversion read.
|
| Modes (word at 0xFFC704): 0 intro, 1 title, 2 title menu (cursor 0-1), 3 mode select (0-2),
| 4 command menu (1-6), 5 menu background, 6 race choice, 7 race. Start on the intro and title moves
| on; Start on the title menu's second item opens the mode select, whose items open the command menu,
| the menu background and the race choice; Start on the race choice starts the race. Down moves the
| cursor. The byte BLANK_MODE names a mode shown with the display off (0xFF: none).
        .include "vdp.inc"

        .equ    PLANE_B, 0xA000
        .equ    WINDOW, 0xB000
        .equ    PLANE_A, 0xE000
        .equ    SPRITES, 0xF000
        .equ    HSCROLL, 0xFC00

        .equ    PREV, 0xFF0100          | pad buttons of the last frame
        .equ    HELD, 0xFF0101          | and of this one
        .equ    CURSOR, 0xFF0102
        .equ    TICK, 0xFF0104          | frames of the race
        .equ    LISTP, 0xFF0108         | the race's object list, 0 for none
        .equ    POS, 0xFF0616           | the player's course position
        .equ    MODE, 0xFFC704
        .equ    RACE, 0xFFC85A
        .equ    SLOT0, 0xFFCE00         | object slot 0 of nine

        .equ    OBJ_BASE, 0x2100        | base tile word of roadside objects: tile 0x100, palette 1
        .equ    SLOT_X, 0x120           | where slot 0's object stands, in sprite coordinates
        .equ    SLOT_Y, 0x100
        .equ    LAST_POS, 1900          | the player never passes this position
        .equ    CURSOR_TILE, 0x2000 + 841   | the '>' glyph in palette 1

| Tile data: 8 rows of 8 four-bit pixels; `expr` gives the pixel at column tx, row ty.
        .macro  tile expr
        .set    ty, 0
        .rept   8
        .set    row, 0
        .set    tx, 0
        .rept   8
        .set    row, (row << 4) + ((\expr) & 15)
        .set    tx, tx + 1
        .endr
        .long   row
        .set    ty, ty + 1
        .endr
        .endm
| A console font glyph: pixel (tx, ty) of character c is (c + tx + ty) & 15.
        .macro  glyph c
        tile    (\c)+tx+ty
        .endm
| A roadside object tile: 1 + ((t + tx) & 7), transparent on the diagonal.
        .macro  objtile t
        tile    (-(tx!=ty))*(1+(((\t)+tx)&7))
        .endm
| A piece of a roadside object's picture: y (negative), size (width and height in cells, less one, in
| bits 2-3 and 0-1), tile word offset, x.
        .macro  piece y, size, tilew, x
        .byte   256+(\y), \size
        .word   \tilew, \x
        .endm

        .text
        .org    0
        .long   0x00FFFF00
        .long   start
        .rept   62
        .long   ignore
        .endr
ignore: rte

| Per object kind, the piece lists of size steps 0-9.
        .org    0x204 + 20 * 1
        .word   K1S, K1S, K1S, K1S, K1_4, K1_5, K1_6, K1_7, K1_8, K1_9
        .word   K2S, K2S, K2S, K2S, K2_4, K2_5, K2_6, K2_7, K2_8, K2_9
        .word   K3, K3, K3, K3, K3, K3, K3, K3, K3, K3
        .word   K4, K4, K4, K4, K4, K4, K4, K4, K4, K4
        .word   K5, K5, K5, K5, K5, K5, K5, K5, K5, K5

        .org    0x2000
K1S:    .word   0
        piece   -8, 0x00, 0x0000, -4
K1_4:   .word   1
        piece   -16, 0x01, 0x0000, -4   | trunk, 1 x 2 cells
        piece   -32, 0x05, 0x0002, -8   | crown, 2 x 2
K1_5:   .word   1
        piece   -16, 0x01, 0x0000, -4
        piece   -32, 0x05, 0x0002, -8
K1_6:   .word   1
        piece   -16, 0x01, 0x0000, -4
        piece   -32, 0x05, 0x0002, -8
K1_7:   .word   1                       | the reference step: 40 pixels high
        piece   -16, 0x01, 0x0000, -4
        piece   -40, 0x05, 0x0002, -8
K1_8:   .word   1
        piece   -16, 0x01, 0x0000, -4
        piece   -32, 0x05, 0x0002, -8
K1_9:   .word   1
        piece   -16, 0x01, 0x0000, -4
        piece   -32, 0x0D, 0x0006, -16  | crown, 4 x 2
K2S:    .word   0
        piece   -8, 0x00, 0x0010, -4
K2_4:   .word   0
        piece   -24, 0x08, 0x0810, -12  | sign, 3 x 1, mirrored
K2_5:   .word   0
        piece   -24, 0x08, 0x0810, -12
K2_6:   .word   0
        piece   -24, 0x08, 0x0810, -12
K2_7:   .word   0
        piece   -24, 0x08, 0x0810, -12
K2_8:   .word   0
        piece   -24, 0x08, 0x0810, -12
K2_9:   .word   1
        piece   -24, 0x08, 0x0810, -12
        piece   -20, 0x01, 0x1014, -4   | post, 1 x 2, upside down, under the sign where they meet
K3:     .word   0
        piece   -16, 0x05, 0x0018, -8
K4:     .word   0
        piece   -16, 0x05, 0x201C, -8   | palette 2 from the offset
K5:     .word   0
        piece   -8, 0x00, 0x001E, -4

        .org    0x6F20
        .byte   0x0F                    | the reference size step: offset 14, step 7

| The seven races: area, stage, a word not used.
        .org    0x8E58
        .word   0, 1, 0
        .word   1, 1, 0
        .word   2, 1, 0
        .word   3, 1, 0
        .word   4, 1, 0
        .word   5, 1, 0
        .word   6, 1, 0

        .org    0xFA92
        .byte   3, 4, 5, 2, 3, 6, 1     | laps per race
        .org    0xFAAA + 4 * 3
        .long   VEC_A
        .org    0xFAAA + 4 * 5
        .long   VEC_B
        .org    0xFAAA + 4 * 7
        .long   VEC_B
        .org    0xFAAA + 4 * 9
        .long   VEC_B
        .org    0xFAAA + 4 * 11
        .long   VEC_B
        .org    0xFB62 + 4 * 3
        .long   HDR_3
        .org    0xFB62 + 4 * 5
        .long   HDR_5
        .org    0xFB62 + 4 * 7
        .long   HDR_7
        .org    0xFB62 + 4 * 9
        .long   HDR_9
        .org    0xFB62 + 4 * 11
        .long   HDR_11
| Course ids by area x 9 + stage: races 0-6 run courses 3, 5, 3, 7, 9, 11 and 24 (not a course).
        .org    0xFBC2 + 2 * 1
        .word   3
        .org    0xFBC2 + 2 * 10
        .word   5
        .org    0xFBC2 + 2 * 19
        .word   3
        .org    0xFBC2 + 2 * 28
        .word   7
        .org    0xFBC2 + 2 * 37
        .word   9
        .org    0xFBC2 + 2 * 46
        .word   11
        .org    0xFBC2 + 2 * 55
        .word   24

| Course headers: segment, marker and object lists at +8, +0xC and +0x10.
        .org    0x10000
HDR_3:  .long   0x33333333, 0x3, SEG_3, MRK_3, OBJ_3
HDR_5:  .long   0x55555555, 0x5, SEG_5, MRK_5, OBJ_5
HDR_7:  .long   0x77777777, 0x7, SEG_7, MRK_7, OBJ_7
HDR_9:  .long   0x99999999, 0x9, SEG_9, MRK_9, OBJ_9
HDR_11: .long   0xBBBBBBBB, 0xB, SEG_11, MRK_11, OBJ_11

SEG_3:  .byte   0x01, 0x02, 0x03, 0x04, 0x05, 0x06
        .byte   0x11, 0x12, 0x13, 0x14, 0x15, 0x16
        .byte   0x81, 0x22, 0x23, 0x24, 0x25, 0x26     | the last
        .byte   0x31, 0x32, 0x33, 0x34, 0x35, 0x36     | after the end: never copied
MRK_3:  .word   0x0010, 0xAABB
        .word   0x0020, 0xCCDD
        .word   0x7FFF, 0xEEFF                         | the last
        .word   0x0030, 0x1234
| Objects: position, value, group.
OBJ_3:  .word   100, 10, 1
        .word   250, 300, 2             | value above 255
        .word   400, 7, 256             | a group number past the table: skipped
        .word   500, 0, 3
        .word   0x8000, 0, 0

SEG_5:  .byte   0x41, 0x42, 0x43, 0x44, 0x45, 0x46
        .byte   0xC1, 0x52, 0x53, 0x54, 0x55, 0x56
MRK_5:  .word   0x0040, 0x0102
        .word   0x7FFF, 0x0304
OBJ_5:  .word   300, 0, 2
        .word   600, 0, 1
        .word   0x8000, 0, 0

SEG_7:  .byte   0x61, 0x62, 0x63, 0x64, 0x65, 0x66
        .byte   0x71, 0x72, 0x73, 0x74, 0x75, 0x76
        .byte   0x61, 0x62, 0x63, 0x64, 0x65, 0x67
        .byte   0x71, 0x72, 0x73, 0x74, 0x75, 0x77
        .byte   0xE1, 0x62, 0x63, 0x64, 0x65, 0x68
MRK_7:  .word   0x0050, 0x0506
        .word   0x0060, 0x0708
        .word   0x0070, 0x090A
        .word   0xFFFF, 0x0B0C
OBJ_7:  .word   150, 20, 4
        .word   700, 0, 5
        .word   900, 0, 1
        .word   0x8000, 0, 0

SEG_9:  .byte   0x21, 0x22, 0x23, 0x24, 0x25, 0x26
        .byte   0xA1, 0x22, 0x23, 0x24, 0x25, 0x27
MRK_9:  .word   0x0080, 0x0D0E
        .word   0x7FFF, 0x0F10
OBJ_9:  .word   200, 0, 1
        .word   2044, 0, 4              | never within reach of the player, still wanted
        .word   2050, 0, 5              | past 2046: never wanted
        .word   0x8000, 0, 0

SEG_11: .byte   0x91, 0x92, 0x93, 0x94, 0x95, 0x96
MRK_11: .word   0x7FFF, 0x1112
OBJ_11: .word   100, 0, 2
        .word   0x8000, 0, 0

| Tables the tests read at these addresses.
| Colours of the menus: palette 0 by hand, palettes 1-3 by a rule.
        .org    0x11000
PAL_MENU:
        .word   0x000, 0x00E, 0x0E0, 0xE00, 0x0EE, 0xE0E, 0xEE0, 0x888
        .word   0x444, 0x222, 0x246, 0x642, 0x468, 0x864, 0x000, 0xEEE
        .set    i, 16
        .rept   48
        .word   (((i * 3) & 7) << 1) + (((i * 5) & 7) << 5) + (((i * 7) & 7) << 9)
        .set    i, i + 1
        .endr
| Colours of each race.
        .org    0x11100
PAL_RACE:
        .set    r, 0
        .rept   7
        .set    i, 0
        .rept   64
        .word   (((i + 3 * r) & 7) << 1) + ((((i >> 3) + r) & 7) << 5) + (((5 * i + r) & 7) << 9)
        .set    i, i + 1
        .endr
        .set    r, r + 1
        .endr
        .org    0x11480
BACKDROPS:
        .byte   1, 2, 3, 4, 5, 6, 7, 0x30
HORIZONS:                               | the first plane B cell row of ground, per race
        .byte   12, 13, 14, 15, 16, 21, 18, 0
HSCROLLS:                               | per race, plane A's and plane B's
        .set    r, 0
        .rept   7
        .word   3 * r + 1, 7 * r + 2
        .set    r, r + 1
        .endr
| The race display: five rows of the window, 64 entries each.
        .org    0x11500
HUD_ROWS:
        .set    hr, 0
        .rept   5
        .set    hc, 0
        .rept   64
        .set    ht, (hr + hc) % 3
        .word   0x2000 + 1727 + 4 * ht - 4 * (ht == 2) - 0x800 * (hr == 1) - 0x2000 * (hr == 3)
        .set    hc, hc + 1
        .endr
        .set    hr, hr + 1
        .endr

| Tiles 1-13: a checker with holes, the title's dither, white, four empty, four skies, ground, hill.
        .org    0x11800
TILES:  tile    (((tx>>1)^(ty>>1))&1)*8
        tile    15-(((tx>>1)^ty)&1)
        tile    15
        .rept   4
        tile    0
        .endr
        tile    1+(tx&3)
        tile    1+((tx+1)&3)
        tile    1+((tx+2)&3)
        tile    1+((tx+3)&3)
        tile    12
        tile    (-(tx!=0))*(5+(ty&1))
        .equ    TILE_COUNT, 13
        .org    0x12000
OBJ_TILES:
        .set    t, 0
        .rept   32
        objtile t
        .set    t, t + 1
        .endr
| Glyphs: tiles 841-846 '>', '$', '-', ':', '!', '?'; 866 ','; 1556-1565 the digits, 1566-1591 the
| letters, 1592 '.', 1593 '<', 1594 and 1595 no glyph, 1596 ''', 1597 '"'.
GLYPHS_841:
        .irp    c, 62, 36, 45, 58, 33, 63
        glyph   \c
        .endr
GLYPH_866:
        glyph   44
GLYPHS_1556:
        .set    c, 48
        .rept   10
        glyph   c
        .set    c, c + 1
        .endr
        .set    c, 65
        .rept   26
        glyph   c
        .set    c, c + 1
        .endr
        .irp    c, 46, 60, 95, 97, 39, 34
        glyph   \c
        .endr
| The race display's three glyph tiles, at VRAM 0xD7E0, 0xD860 and 0xD960.
        .org    0x12C00
HUD_TILES:
        tile    tx+2*ty
        tile    tx+2*ty+5
        tile    tx+2*ty+10

        .org    0x1FFFE
BLANK_MODE:
        .byte   0xFF

        .org    0x20000
start:  move.w  #0x2700, sr
        reg     0, 0x04
        reg     1, 0x34                 | display off while loading; V-interrupts and DMA on
        reg     2, PLANE_A >> 10
        reg     3, WINDOW >> 10
        reg     4, PLANE_B >> 13
        reg     5, SPRITES >> 9
        reg     7, 0
        reg     10, 0xFF
        reg     11, 0
        reg     12, 0x81                | 320-pixel lines
        reg     13, HSCROLL >> 10
        reg     15, 2
        reg     16, 0x01                | planes of 64 x 32 cells
        reg     17, 0
        reg     18, 0
        lea     TILES, a0
        move.w  #0x20, d0
        move.w  #TILE_COUNT * 16 - 1, d3
        bsr     copy_vram
        lea     OBJ_TILES, a0
        move.w  #0x100 * 32, d0
        move.w  #32 * 16 - 1, d3
        bsr     copy_vram
        lea     GLYPHS_841, a0
        move.w  #841 * 32, d0
        move.w  #6 * 16 - 1, d3
        bsr     copy_vram
        lea     GLYPH_866, a0
        move.w  #866 * 32, d0
        move.w  #16 - 1, d3
        bsr     copy_vram
        lea     GLYPHS_1556, a0
        move.w  #1556 * 32, d0
        move.w  #42 * 16 - 1, d3
        bsr     copy_vram
        lea     HUD_TILES, a0
        move.w  #0xD7E0, d0
        move.w  #16 - 1, d3
        bsr     copy_vram
        move.w  #0xD860, d0
        move.w  #16 - 1, d3
        bsr     copy_vram
        move.w  #0xD960, d0
        move.w  #16 - 1, d3
        bsr     copy_vram
        clr.w   MODE
        clr.w   CURSOR
        clr.b   PREV
        bsr     redraw
        move.w  #0x2000, sr
main:   stop    #0x2000                 | until the V-interrupt
        bsr     read_pad
        move.b  d2, HELD
        move.b  PREV, d3
        not.b   d3
        and.b   d2, d3                  | buttons pressed this frame
        move.b  d2, PREV
        bsr     step
        cmpi.w  #7, MODE
        bne     main
        bsr     race_frame
        bra     main

| The pad's buttons in d2: bit 0 Up, 1 Down, 2 Left, 3 Right, 4 A, 5 B, 6 C, 7 Start; set = held.
read_pad:
        move.b  #0x40, 0xA10009
        move.b  #0x40, 0xA10003
        move.b  0xA10003, d0            | Up, Down, Left, Right, B, C
        move.b  #0x00, 0xA10003
        move.b  0xA10003, d1            | A in bit 4, Start in bit 5
        not.b   d0
        not.b   d1
        move.b  d0, d2
        andi.b  #0x0F, d2
        andi.b  #0x30, d0
        lsl.b   #1, d0
        or.b    d0, d2
        move.b  d1, d0
        andi.b  #0x10, d0
        or.b    d0, d2
        andi.b  #0x20, d1
        lsl.b   #2, d1
        or.b    d1, d2
        rts

| Start and Down (pressed buttons in d3) move through the menus.
step:   move.w  MODE, d0
        move.w  CURSOR, d1
        btst    #7, d3
        bne     on_start
        btst    #1, d3
        bne     on_down
        rts
on_down:
        moveq   #1, d4
        cmpi.w  #2, d0
        beq     1f
        moveq   #2, d4
        cmpi.w  #3, d0
        beq     1f
        moveq   #6, d4
        cmpi.w  #4, d0
        beq     1f
        rts
1:      cmp.w   d4, d1
        bhs     2f
        addq.w  #1, d1
        move.w  d1, CURSOR
        bra     redraw
2:      rts
on_start:
        cmpi.w  #2, d0
        blo     1f
        beq     2f
        cmpi.w  #3, d0
        beq     3f
        cmpi.w  #6, d0
        beq     4f
        rts
1:      addq.w  #1, d0                  | intro and title: on
        bra     set_mode
2:      tst.w   d1                      | title menu: only the second item leads on
        beq     5f
        moveq   #3, d0
        bra     set_mode
3:      moveq   #4, d0                  | mode select
        tst.w   d1
        beq     set_mode_1
        moveq   #5, d0
        cmpi.w  #1, d1
        beq     set_mode
        moveq   #6, d0
        bra     set_mode
4:      moveq   #7, d0                  | race choice
        bra     set_mode
5:      rts
set_mode_1:
        move.w  #1, CURSOR
        bra     6f
set_mode:
        clr.w   CURSOR
6:      move.w  d0, MODE
        bra     redraw

| Draws the screen of the mode and cursor.
redraw: move.w  MODE, d0
        lea     BACKDROPS, a0
        moveq   #0, d1
        move.b  0(a0, d0.w), d1
        ori.w   #0x8700, d1
        move.w  d1, VDP_CTRL
        cmp.b   BLANK_MODE, d0
        beq     1f
        reg     1, 0x74
        bra     2f
1:      reg     1, 0x34
2:      cmpi.w  #7, d0
        beq     race_setup
        reg     18, 0
        lea     PAL_MENU, a0
        bsr     load_palette
        move.w  #PLANE_B, d0
        move.w  #0x0001, d2
        move.w  #2047, d3
        bsr     fill_vram
        move.w  #PLANE_A, d0
        moveq   #0, d2
        move.w  #2047, d3
        bsr     fill_vram
        move.w  MODE, d0
        cmpi.w  #2, d0
        beq     title_menu
        cmpi.w  #3, d0
        beq     mode_select
        cmpi.w  #4, d0
        beq     command_menu
        cmpi.w  #6, d0
        beq     race_choice
        rts
title_menu:                             | the logo's dither over cell rows 1-10, a white cell below
        moveq   #1, d4
1:      moveq   #4, d5
2:      move.w  #PLANE_A, d0
        moveq   #2, d2
        bsr     put_cell
        addq.w  #1, d5
        cmpi.w  #36, d5
        blo     2b
        addq.w  #1, d4
        cmpi.w  #11, d4
        blo     1b
        move.w  #PLANE_A, d0
        moveq   #11, d4
        moveq   #4, d5
        moveq   #3, d2
        bsr     put_cell
        moveq   #14, d4
        moveq   #12, d5
        bra     cursor_cell
mode_select:
        moveq   #10, d4
        moveq   #8, d5
        bra     cursor_cell
command_menu:
        moveq   #4, d4
        moveq   #6, d5
        bra     cursor_cell
race_choice:
        move.w  #PLANE_A, d0
        moveq   #5, d4
        moveq   #5, d5
        move.w  RACE, d2
        addi.w  #0x2000 + 1556, d2      | the race's digit
        bra     put_cell
| The cursor glyph at cell row d4 + 2 x cursor, column d5 of plane A.
cursor_cell:
        add.w   CURSOR, d4
        add.w   CURSOR, d4
        move.w  #PLANE_A, d0
        move.w  #CURSOR_TILE, d2
        bra     put_cell

race_setup:
        move.w  RACE, d7
        andi.w  #7, d7
        lea     PAL_RACE, a0
        move.w  d7, d0
        lsl.w   #7, d0
        adda.w  d0, a0
        bsr     load_palette
        lea     HORIZONS, a1
        moveq   #0, d6
        move.b  0(a1, d7.w), d6
        move.w  #PLANE_B, d0            | sky cells above the horizon row, ground below
        bsr     vram_write
        moveq   #0, d4
1:      moveq   #0, d5
2:      cmp.w   d6, d4
        bhs     3f
        move.w  d5, d2
        andi.w  #3, d2
        addq.w  #8, d2
        bra     4f
3:      move.w  #0x4000 + 12, d2
4:      move.w  d2, VDP_DATA
        addq.w  #1, d5
        cmpi.w  #64, d5
        blo     2b
        addq.w  #1, d4
        cmpi.w  #32, d4
        blo     1b
        move.w  #PLANE_A, d0            | hills: all of cell row 2, and three cells in eight from row 8
        moveq   #0, d2
        move.w  #2047, d3
        bsr     fill_vram
        moveq   #2, d4
        moveq   #0, d5
5:      move.w  #PLANE_A, d0
        move.w  #0x2000 + 13, d2
        bsr     put_cell
        addq.w  #1, d5
        cmpi.w  #64, d5
        blo     5b
        moveq   #8, d4
6:      moveq   #0, d5
7:      move.w  d5, d0
        andi.w  #7, d0
        cmpi.w  #3, d0
        bhs     8f
        move.w  #PLANE_A, d0
        move.w  #0x2000 + 13, d2
        bsr     put_cell
8:      addq.w  #1, d5
        cmpi.w  #64, d5
        blo     7b
        addq.w  #1, d4
        cmp.w   d6, d4
        blo     6b
        move.w  #HSCROLL, d0
        bsr     vram_write
        lea     HSCROLLS, a1
        move.w  d7, d1
        lsl.w   #2, d1
        move.w  0(a1, d1.w), VDP_DATA
        move.w  2(a1, d1.w), VDP_DATA
        vsram_at 0
        move.w  #4, VDP_DATA            | plane A's vertical scroll
        move.w  #0, VDP_DATA
        reg     18, 0x05                | the window over the top five cell rows
        lea     HUD_ROWS, a0
        move.w  #WINDOW, d0
        move.w  #5 * 64 - 1, d3
        bsr     copy_vram
        clr.w   POS
        clr.w   TICK
| The race's object list: races, course ids, course headers.
        clr.l   LISTP
        move.w  d7, d0
        mulu.w  #6, d0
        lea     0x8E58, a0
        move.w  0(a0, d0.w), d1
        move.w  2(a0, d0.w), d2
        mulu.w  #9, d1
        add.w   d2, d1
        add.w   d1, d1
        lea     0xFBC2, a0
        move.w  0(a0, d1.w), d1
        cmpi.w  #24, d1
        bhs     9f
        lsl.w   #2, d1
        lea     0xFB62, a0
        movea.l 0(a0, d1.w), a1
        move.l  16(a1), LISTP
9:      rts

| One race frame: with B held the player moves on a position every second frame; the first object
| less than 80 positions ahead goes into slot 0, its size step growing as it comes closer, and its
| pieces into the sprite list.
race_frame:
        addq.w  #1, TICK
        btst    #5, HELD
        beq     1f
        btst    #0, TICK + 1
        bne     1f
        cmpi.w  #LAST_POS, POS
        bhs     1f
        addq.w  #1, POS
1:      move.l  LISTP, d0
        beq     none
        movea.l d0, a2
        move.w  POS, d6
2:      move.w  (a2), d0
        bmi     none
        move.w  d0, d4
        sub.w   d6, d4
        blt     3f
        cmpi.w  #80, d4
        bhs     none
        move.w  4(a2), d5
        cmpi.w  #256, d5
        blo     found
3:      addq.l  #6, a2
        bra     2b
found:  lsr.w   #3, d4
        moveq   #9, d6
        sub.w   d4, d6                  | size step 9 - distance / 8
        lsl.w   #2, d5
        lea     0x5771C, a0
        movea.l 0(a0, d5.w), a0
        moveq   #0, d5
        move.b  3(a0), d5               | the kind of the group's first entry
        move.w  d5, d0
        mulu.w  #20, d0
        add.w   d6, d0
        add.w   d6, d0
        lea     0x204, a0
        moveq   #0, d1
        move.w  0(a0, d0.w), d1         | its piece list at that step
        lea     SLOT0, a1
        move.b  #0x34, 1(a1)
        move.w  #OBJ_BASE, 2(a1)
        move.w  #SLOT_X, 0x10(a1)
        move.w  #SLOT_Y, 0x14(a1)
        move.w  d1, 0x24(a1)
        move.b  d5, 0x2D(a1)
        movea.l d1, a0
        move.w  (a0)+, d3               | pieces less one
        move.w  #SPRITES, d0
        bsr     vram_write
        moveq   #1, d4                  | the next sprite's index
4:      moveq   #0, d0
        move.b  (a0)+, d0
        addi.w  #SLOT_Y - 256, d0
        move.w  d0, VDP_DATA            | y
        moveq   #0, d0
        move.b  (a0)+, d0
        lsl.w   #8, d0
        tst.w   d3
        beq     5f
        or.b    d4, d0                  | linked on unless it is the last
5:      move.w  d0, VDP_DATA
        move.w  (a0)+, d0
        addi.w  #OBJ_BASE, d0
        move.w  d0, VDP_DATA            | tile word
        move.w  (a0)+, d0
        addi.w  #SLOT_X, d0
        move.w  d0, VDP_DATA            | x
        addq.w  #1, d4
        dbra    d3, 4b
        rts
none:   clr.b   SLOT0 + 1
        move.w  #SPRITES, d0
        bsr     vram_write
        moveq   #0, d0
        move.l  d0, VDP_DATA            | one sprite, off screen, ending the list
        move.l  d0, VDP_DATA
        rts

| VRAM writes from the address in d0 on (d0 and d1 used).
vram_write:
        moveq   #0, d1
        move.w  d0, d1
        andi.w  #0x3FFF, d1
        ori.w   #0x4000, d1
        swap    d1
        rol.w   #2, d0
        andi.w  #3, d0
        move.w  d0, d1
        move.l  d1, VDP_CTRL
        rts
| d3 + 1 words of d2 from VRAM address d0 on.
fill_vram:
        bsr     vram_write
1:      move.w  d2, VDP_DATA
        dbra    d3, 1b
        rts
| d3 + 1 words from a0 to VRAM address d0 on.
copy_vram:
        bsr     vram_write
1:      move.w  (a0)+, VDP_DATA
        dbra    d3, 1b
        rts
| The name table entry d2 at cell row d4, column d5 of the plane whose table is at d0.
put_cell:
        move.w  d4, d1
        lsl.w   #6, d1
        add.w   d5, d1
        add.w   d1, d1
        add.w   d1, d0
        bsr     vram_write
        move.w  d2, VDP_DATA
        rts
| 64 colour words from a0.
load_palette:
        cram_at 0
        moveq   #63, d3
1:      move.w  (a0)+, VDP_DATA
        dbra    d3, 1b
        rts

| Road vectors of course 3: the examples first, then (0, 1000), and (3000, 4000) last.
        .org    0x30000
VEC_A:  .word   100, 0, 100, 0          | identical neighbours
        .word   300, 400, -300, -400    | opposite neighbours
        .word   1, 0, 0, 1              | a midpoint of length below 1
        .word   3, 0
        .word   32767, 32767, 32767, 32767
        .word   -5000, 1
        .rept   1154 - 11
        .word   0, 1000
        .endr
        .word   3000, 4000
| The other courses' road vectors: all (0, 2000).
VEC_B:  .rept   1154
        .word   0, 2000
        .endr

| Object groups: a 2-byte head, then entries of flags, kind, a, b and a look value.
        .org    0x5771C + 4 * 1
        .long   G1, G2, G3, G4, G5
        .org    0x58000
G1:     .word   0x0102
        .byte   0x00, 1, 0x90, 0x05
        .word   0x0055
        .byte   0x80
        .even
G2:     .word   0x0304
        .byte   0x00, 2, 0x10, 0x06
        .word   0x0000
        .byte   0x80
        .even
G3:     .word   0x0506                  | sixteen entries and no end mark
        .set    i, 0
        .rept   16
        .byte   0x00, 3, 16 * i, i
        .word   0x0055                  | looks like kind 1
        .set    i, i + 1
        .endr
G4:     .word   0x0708
        .byte   0x00, 4, 0xC0, 0x07
        .word   0x0000
        .byte   0x80
        .even
G5:     .word   0x090A
        .byte   0x01, 5, 0x20, 0x08
        .word   0x0000
        .byte   0x80

        .org    0x7FFFF
        .byte   0
