; Plays one PCM voice set up from a parameter block the host writes into RAM, then polls the voice's
; control register until the voice switches itself off and records what it reads back.
params  equ 0F800h
; +0 voice, +1 left volume, +2 right volume, +3 loop low, +4 loop high, +5 end page, +6 step,
; +7 start offset, +8 start page, +9 control (written last: it starts the voice)
; results: +10h control read back, +11h 1 when done, +12h page read back, +13h offset read back

        org 0
        ld sp, 0
        ld ix, params
        ld a, (ix+0)
        add a, a
        add a, a
        add a, a
        ld l, a
        ld h, 0F0h
        push hl
        pop iy              ; the voice's registers 0-7
        ld a, (ix+1)
        ld (iy+2), a
        ld a, (ix+2)
        ld (iy+3), a
        ld a, (ix+3)
        ld (iy+4), a
        ld a, (ix+4)
        ld (iy+5), a
        ld a, (ix+5)
        ld (iy+6), a
        ld a, (ix+6)
        ld (iy+7), a
        ld bc, 80h
        add iy, bc          ; its registers 80h-87h
        ld a, (ix+7)
        ld (iy+4), a
        ld a, (ix+8)
        ld (iy+5), a
        ld a, (ix+9)
        ld (iy+6), a
poll:   ld a, (iy+6)
        bit 0, a
        jr z, poll
        ld (ix+10h), a
        ld a, (iy+5)
        ld (ix+12h), a
        ld a, (iy+4)
        ld (ix+13h), a
        ld a, 1
        ld (ix+11h), a
done:   jr done
