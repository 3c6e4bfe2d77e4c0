| Main-CPU program whose loop reads an immediate and an absolute address that the test rewrites in the
| program while it runs, as the console course conversion patches operands: translated code must use
| the new values exactly as the interpreter does.
        .text
        .long   0x10F000, start     | reset: stack and start
        .org    0x400
        .globl  start
start:
1:      addi.w  #1,d0           | immediate word at 0x402
        add.l   d0,0x100000
        move.l  d0,0x100004     | absolute address at 0x40E
        bra.s   1b
