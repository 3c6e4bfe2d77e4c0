; A sound driver kept busy for the benchmark: all eight FM channels and all sixteen PCM voices play,
; and the main loop keeps rewriting pitches, keys, volumes and steps as fast as it can, reading the
; YM2151's busy flag before each FM write.
pass    equ 0F800h          ; main loop passes, low byte

        org 0
        ld sp, 0
        ld hl, patch        ; the same patch on every channel
        ld c, 0
chan:   push hl
patchw: ld a, (hl)
        cp 0FFh
        jr z, chdone
        add a, c
        call fmw_a_hl
        jr patchw
chdone: pop hl
        inc c
        ld a, c
        cp 8
        jr nz, chan

        ld ix, 0F000h       ; PCM voices: registers 0-7 of voice v at F000h + 8v, 80h-87h 80h above
        ld b, 16
voice:  ld (ix+2), 60h
        ld (ix+3), 30h
        ld (ix+4), 0
        ld (ix+5), 0
        ld (ix+6), 3Fh      ; end page
        ld a, b
        add a, a
        add a, a
        add a, a
        ld (ix+7), a        ; step
        ld de, 80h
        add ix, de
        ld (ix+4), 0
        ld (ix+5), 0
        ld a, b
        and 3
        rlca
        rlca
        rlca
        rlca
        ld (ix+6), a        ; bank, looping, on
        ld de, 8 - 80h
        add ix, de
        djnz voice

main:   ld hl, pass
        inc (hl)
        ld e, (hl)
        ld c, 0
fmloop: ld a, 28h
        add a, c
        ld d, a
        ld a, e
        add a, c
        and 7Fh
        call fmw            ; key code
        ld d, 08h
        ld a, c
        call fmw            ; key off
        ld a, c
        or 78h
        call fmw            ; key on
        inc c
        ld a, c
        cp 8
        jr nz, fmloop

        ld ix, 0F000h
        ld b, 16
pcmloop:ld a, e
        add a, b
        ld (ix+7), a        ; step
        ld (ix+2), a        ; left volume
        push de
        ld de, 8
        add ix, de
        pop de
        djnz pcmloop
        jr main

; Writes A to register D after the busy flag clears.
fmw:    push af
fmwait: in a, (1)
        rla
        jr c, fmwait
        ld a, d
        out (0), a
        pop af
        out (1), a
        ret

; Writes the patch pair at HL (register already offset in A) and moves HL on.
fmw_a_hl:
        ld d, a
        inc hl
        ld a, (hl)
        inc hl
        jr fmw

patch:  db 20h, 0C2h        ; both outputs, feedback, algorithm 2
        db 28h, 40h
        db 40h, 01h, 48h, 02h, 50h, 03h, 58h, 01h
        db 60h, 20h, 68h, 28h, 70h, 18h, 78h, 00h
        db 80h, 1Fh, 88h, 1Fh, 90h, 1Fh, 98h, 1Fh
        db 0A0h, 05h, 0A8h, 05h, 0B0h, 05h, 0B8h, 05h
        db 0C0h, 02h, 0C8h, 02h, 0D0h, 02h, 0D8h, 02h
        db 0E0h, 2Fh, 0E8h, 2Fh, 0F0h, 2Fh, 0F8h, 2Fh
        db 0FFh
