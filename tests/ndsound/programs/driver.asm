; A small console sound driver, laid out as the console ROM's driver is: loaded at 0, run by a Z80
; interrupted once per frame, taking its commands from the mailbox byte. Its interrupt handler counts
; frames and plays a "song" of PSG bytes read one per frame from banked ROM; its main loop takes
; commands, logs each with the frame count, and answers:
;   81h  start the song: select its bank with nine writes to the bank register, then read its length
;   82h  a YM2612 tone on channel 1 (about 440 Hz), each write after the busy flag has cleared
;   83h  key the YM2612 tone off
;   90h  spend about 1.4 s in 12 ms stretches with interrupts disabled, as a driver writing long
;        register bursts does
; Its variables live above the driver's 6692 bytes, where the RAM starts cleared.
mailbox   equ 1C03h
ticks     equ 1B00h         ; frames counted by the interrupt handler (16 bits)
nlog      equ 1B02h         ; commands logged (wraps at 64)
songptr   equ 1B04h         ; next song byte in the ROM window
songleft  equ 1B06h         ; song bytes left
copyptr   equ 1B08h         ; where the handler copies the next song byte
copylog   equ 1D00h         ; the song bytes as the handler read them
cmdlog    equ 1E00h         ; per command: the byte, then the frame count (low, high), then 0
ym_addr   equ 4000h
ym_data   equ 4001h
bankreg   equ 6000h
psg       equ 7F11h
songbank  equ 013h          ; the song at ROM offset 13h * 8000h + 1234h
songaddr  equ 8000h + 1234h

        org 0
        di
        ld sp, 1FF0h
        im 1
        jp init

        org 38h
irq:    push af
        push de
        push hl
        ld hl, (ticks)
        inc hl
        ld (ticks), hl
        ld a, (songleft)
        or a
        jr z, irqdone
        dec a
        ld (songleft), a
        ld hl, (songptr)
        ld a, (hl)
        ld (psg), a
        inc hl
        ld (songptr), hl
        ld de, (copyptr)
        ld (de), a
        inc de
        ld (copyptr), de
irqdone:
        pop hl
        pop de
        pop af
        ei
        reti

init:   ld hl, copylog
        ld (copyptr), hl
        ei
main:   ld a, (mailbox)
        or a
        jr z, main
        ld b, a
        xor a
        ld (mailbox), a
        ld a, (nlog)
        ld l, a
        ld h, 0
        add hl, hl
        add hl, hl
        ld de, cmdlog
        add hl, de
        ld (hl), b
        inc hl
        ld de, (ticks)
        ld (hl), e
        inc hl
        ld (hl), d
        ld a, (nlog)
        inc a
        and 3Fh
        ld (nlog), a
        ld a, b
        cp 81h
        jr z, song
        cp 82h
        jr z, keyon
        cp 83h
        jr z, keyoff
        cp 90h
        jr z, diwork
        jr main

song:   ld hl, songbank
        ld b, 9
bankbit:
        ld a, l
        ld (bankreg), a     ; only bit 0 counts: the lowest bank bit goes first
        srl h
        rr l
        djnz bankbit
        ld hl, songaddr
        ld a, (hl)
        inc hl
        di
        ld (songptr), hl
        ld (songleft), a
        ei
        jr main

keyon:  ld hl, tone
        jr ymtable
keyoff: ld hl, silence
ymtable:
        ld a, (hl)
        cp 0FFh
        jr z, main
        ld d, a
busy:   ld a, (ym_addr)
        rla
        jr c, busy
        ld a, d
        ld (ym_addr), a
        inc hl
        ld a, (hl)
        ld (ym_data), a
        inc hl
        jr ymtable

diwork: ld e, 120
distretch:
        di
        ld bc, 1652         ; 26 cycles a turn: about 42950 cycles, 12 ms
dispin: dec bc
        ld a, b
        or c
        jr nz, dispin
        ei
        nop                 ; a held interrupt is taken after this
        dec e
        jr nz, distretch
        jp main

; Register, value pairs for part I of the YM2612; FFh ends a table.
tone:   db 22h, 00h         ; LFO off
        db 27h, 00h         ; channel 3 normal, timers off
        db 2Bh, 00h         ; DAC off
        db 28h, 00h         ; channel 1 keyed off
        db 0B0h, 07h        ; algorithm 7: every operator a carrier
        db 0B4h, 0C0h       ; both sides
        db 30h, 01h, 34h, 01h, 38h, 01h, 3Ch, 01h   ; multiple 1, no detune
        db 40h, 7Fh, 44h, 7Fh, 48h, 7Fh, 4Ch, 00h   ; only operator 4 sounds, at full level
        db 50h, 1Fh, 54h, 1Fh, 58h, 1Fh, 5Ch, 1Fh   ; fastest attack
        db 60h, 00h, 64h, 00h, 68h, 00h, 6Ch, 00h   ; no decay
        db 70h, 00h, 74h, 00h, 78h, 00h, 7Ch, 00h
        db 80h, 0Fh, 84h, 0Fh, 88h, 0Fh, 8Ch, 0Fh   ; sustain at full, fast release
        db 90h, 00h, 94h, 00h, 98h, 00h, 9Ch, 00h   ; no SSG-EG
        db 0A4h, 24h        ; block 4, frequency number 43Bh: 440 Hz
        db 0A0h, 3Bh
        db 28h, 0F0h        ; key on all four operators of channel 1
        db 0FFh
silence:
        db 28h, 00h
        db 0FFh
