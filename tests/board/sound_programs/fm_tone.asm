; Writes a register table into the YM2151, waiting on the busy flag before each write as a driver
; does: a four-carrier tone on channel 0, sent to the left output only, keyed on. Then idles.
        org 0
        ld sp, 0
        ld hl, table
next:   ld a, (hl)
        cp 0FFh
        jr z, idle
busy:   in a, (1)
        rla
        jr c, busy
        ld a, (hl)
        out (0), a
        inc hl
        ld a, (hl)
        out (1), a
        inc hl
        jr next
idle:   jr idle

table:  db 20h, 47h         ; channel 0: left only, no feedback, all four operators carriers
        db 28h, 4Ah         ; key code
        db 40h, 01h, 48h, 01h, 50h, 01h, 58h, 01h   ; multiple 1
        db 60h, 00h, 68h, 00h, 70h, 00h, 78h, 00h   ; total level 0
        db 80h, 1Fh, 88h, 1Fh, 90h, 1Fh, 98h, 1Fh   ; fastest attack
        db 0A0h, 0, 0A8h, 0, 0B0h, 0, 0B8h, 0       ; no first decay
        db 0C0h, 0, 0C8h, 0, 0D0h, 0, 0D8h, 0       ; no second decay
        db 0E0h, 0Fh, 0E8h, 0Fh, 0F0h, 0Fh, 0F8h, 0Fh ; sustain at full, release fast
        db 08h, 78h         ; key on all four operators of channel 0
        db 0FFh
