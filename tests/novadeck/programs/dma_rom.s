| Each kind of DMA once: ROM words to VRAM 0x1000, CRAM and VSRAM; a fill of 16 bytes of 0xA5 after
| a word at VRAM 0x2000; a copy of 32 bytes from VRAM 0x1000 to 0x3000. Then 1 at 0xFF0010.
        .include "vectors.inc"
        .equ    TILES, 0x1000
        .equ    WORDS, 0x800           | the data below, at fixed places
        .equ    COLOURS, 0x880
        .equ    SCROLLS, 0x900
start:  move.w  #0x2700, sr
        reg     1, 0x54                 | display on, DMA on
        reg     15, 2
        | 64 words from WORDS to VRAM 0x1000
        reg     19, 64
        reg     20, 0
        reg     21, (WORDS >> 1) & 0xFF
        reg     22, (WORDS >> 9) & 0xFF
        reg     23, (WORDS >> 17) & 0x7F
        vram_at TILES, 0x80
        | 64 colours from COLOURS
        reg     19, 64
        reg     21, (COLOURS >> 1) & 0xFF
        reg     22, (COLOURS >> 9) & 0xFF
        cram_at 0, 0x80
        | 40 scroll words from SCROLLS
        reg     19, 40
        reg     21, (SCROLLS >> 1) & 0xFF
        reg     22, (SCROLLS >> 9) & 0xFF
        vsram_at 0, 0x80
        | fill: 16 bytes after the word at 0x2000, increment 1
        reg     15, 1
        reg     19, 16
        reg     23, 0x80
        vram_at 0x2000, 0x80
        move.w  #0xA55A, VDP_DATA
        | copy: 32 bytes from 0x1000 to 0x3000
        reg     19, 32
        reg     21, 0x00
        reg     22, 0x10
        reg     23, 0xC0
        move.l  #(0x3000 << 16) + 0xC0, VDP_CTRL
        move.w  #1, 0xFF0010
loop:   bra     loop
hint:   rte
vint:   rte
        .org    WORDS
        .set    i, 0
        .rept   64
        .word   0x1000 + i * 0x0101
        .set    i, i + 1
        .endr
        .org    COLOURS
        .set    i, 0
        .rept   64
        .word   (i * 0x0246) & 0x0EEE
        .set    i, i + 1
        .endr
        .org    SCROLLS
        .set    i, 0
        .rept   40
        .word   0x0300 + i * 7
        .set    i, i + 1
        .endr
