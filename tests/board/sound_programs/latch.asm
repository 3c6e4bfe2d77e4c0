; Sound latch test program. The NMI handler counts NMIs and fetches the command with the two-byte
; IN at 006Ch, as the sound program does, logging each byte it reads. The idle loop makes one extra
; latch read elsewhere whenever the host sets 'mode'.
count   equ 0F800h          ; NMIs taken
logptr  equ 0F802h          ; next free byte of the log
mode    equ 0F804h          ; set by the host: read the latch once from the idle loop
polled  equ 0F805h          ; the byte that read returned
log     equ 0F810h          ; bytes read by the NMI handler, in order

        org 0
        ld sp, 0
        ld hl, log
        ld (logptr), hl
idle:   ld a, (mode)
        or a
        jr z, idle
        in a, (41h)         ; a latch read at another program counter
        ld (polled), a
        xor a
        ld (mode), a
        jr idle

        org 66h
nmi:    push af
        push hl
        ld hl, count
        inc (hl)
        in a, (40h)         ; at 006Ch: the command fetch
        ld hl, (logptr)
        ld (hl), a
        inc hl
        ld (logptr), hl
        pop hl
        pop af
        retn
