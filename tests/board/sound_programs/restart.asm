; Counts its starts from address 0 and then its loop passes, to show when the Z80 runs and restarts.
starts  equ 0F800h
passes  equ 0F802h

        org 0
        ld hl, starts
        inc (hl)
loop:   ld hl, (passes)
        inc hl
        ld (passes), hl
        jr loop
