| Counts the video chip's interrupts: V-interrupts at 0xFF0000, H-interrupts at 0xFF0002. Registers 0,
| 1 and 10 come from the words the test leaves at 0xFF0010, 0xFF0012 and 0xFF0014. The V-interrupt
| keeps the status and HV words it reads (0xFF0006, 0xFF0008); the main loop executes RESET, which
| must not reach the arcade board while the console runs.
        .include "vectors.inc"
start:  move.w  #0x2700, sr
        move.w  0xFF0010, d0
        andi.w  #0xFF, d0
        ori.w   #0x8000, d0
        move.w  d0, VDP_CTRL
        move.w  0xFF0012, d0
        andi.w  #0xFF, d0
        ori.w   #0x8100, d0
        move.w  d0, VDP_CTRL
        move.w  0xFF0014, d0
        andi.w  #0xFF, d0
        ori.w   #0x8A00, d0
        move.w  d0, VDP_CTRL
        move.w  #0x2000, sr
loop:   reset
        addq.l  #1, 0xFF0020
        bra     loop
hint:   addq.w  #1, HINTS
        rte
vint:   move.w  VDP_CTRL, 0xFF0006
        move.w  0xC00008, 0xFF0008
        addq.w  #1, VINTS
        rte
