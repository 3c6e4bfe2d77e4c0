#!/usr/bin/env python3
"""Writes a random 68000 program (GNU as syntax) for the differential test of translated code.

The program is random in its arithmetic, branches, loops, calls, computed jumps and exceptions, but always
well-formed: calls form a DAG over the routines, loops are bounded, the stack stays balanced and memory
accesses stay in work RAM, so it runs forever. Global labels are the routine entries.

usage: gen_random_program.py SEED OUT.s
"""
import random
import sys

RAM = 0x100000
DATA_REGS = ["d0", "d1", "d2", "d3", "d4", "d5"]  # d6 indexes jump tables, d7 counts loops


def alu(r):
    x, y = r.choice(DATA_REGS), r.choice(DATA_REGS)
    off = 4 * r.randrange(64)
    size = r.choice(["b", "w", "l"])
    return r.choice([
        f"move.l  #{r.randrange(1 << 32)},{x}",
        f"moveq   #{r.randrange(-128, 128)},{x}",
        f"addq.{size}  #{r.randrange(1, 9)},{x}",
        f"subq.{size}  #{r.randrange(1, 9)},{x}",
        f"add.{size}   {x},{y}",
        f"sub.{size}   {x},{y}",
        f"and.{size}   {x},{y}",
        f"or.{size}    {x},{y}",
        f"eor.{size}   {x},{y}",
        f"cmp.{size}   {x},{y}",
        f"addx.{size}  {x},{y}",
        f"subx.{size}  {x},{y}",
        f"neg.{size}   {x}",
        f"negx.{size}  {x}",
        f"not.{size}   {x}",
        f"tst.{size}   {x}",
        f"clr.{size}   {x}",
        f"lsl.{size}   #{r.randrange(1, 9)},{x}",
        f"lsr.{size}   {y},{x}",
        f"asr.{size}   #{r.randrange(1, 9)},{x}",
        f"asl.{size}   {y},{x}",
        f"rol.{size}   #{r.randrange(1, 9)},{x}",
        f"ror.{size}   {y},{x}",
        f"roxl.{size}  #{r.randrange(1, 9)},{x}",
        f"roxr.{size}  {y},{x}",
        f"mulu.w  {x},{y}",
        f"muls.w  {x},{y}",
        f"divu.w  {x},{y}",
        f"divs.w  {x},{y}",
        f"swap    {x}",
        f"ext.w   {x}",
        f"ext.l   {x}",
        f"abcd    {x},{y}",
        f"sbcd    {x},{y}",
        f"btst    #{r.randrange(32)},{x}",
        f"bchg    {y},{x}",
        f"s{r.choice(['eq', 'ne', 'cs', 'hi', 'lt', 'ge', 'mi'])}     {x}",
        f"exg     {x},{y}",
        f"move.l  {x},{off}(a5)",
        f"add.{size}   {off}(a5),{x}",
        f"sub.{size}   {x},{off}(a5)",
        f"eor.{size}   {x},{off}(a5)",
        f"move.w  {off}(a5),{x}",
        f"addq.l  #1,{off}(a5)",
        f"bset    #{r.randrange(8)},{off}(a5)",
        f"lea     {off}(a5),a0",
        f"move.l  (a0)+,{x}",
        "movem.l d0-d3,-(a7)",
        f"pea     {off}(a5)",
        f"move.w  sr,{x}",
        f"move.b  {x},{off}(a5)",
        f"ori     #{r.randrange(32)},ccr",
        f"chk.w   {x},{y}",
    ])


def plain_alu(r):
    while True:
        line = alu(r)
        if not line.startswith(("movem", "pea")):
            return line


def body(r, index, count, lines, depth=0):
    """Random straight-line and structured code; calls go only to higher-numbered routines."""
    n = r.randrange(4, 14)
    for k in range(n):
        choice = r.random()
        if choice < 0.62:
            line = alu(r)
            # what a push puts on the stack comes off again at once
            if line.startswith("movem"):
                lines += ["        " + line, "        " + plain_alu(r), "        movem.l (a7)+,d0-d3"]
            elif line.startswith("pea"):
                lines += ["        " + line, "        addq.l  #4,a7"]
            else:
                lines.append("        " + line)
        elif choice < 0.70 and depth < 2:
            label = f".Ls{index}_{len(lines)}"
            cond = r.choice(["eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc", "hi", "ls", "lt", "ge", "gt", "le"])
            lines.append(f"        jb{cond}    {label}")
            body(r, index, count, lines, depth + 1)
            lines.append(f"{label}:")
        elif choice < 0.77 and depth < 2:
            label = f".Ll{index}_{len(lines)}"
            lines.append(f"        moveq   #{r.randrange(1, 6)},d7")
            lines.append(f"{label}:")
            lines.append("        move.l  d7,-(a7)")
            body(r, index, count, lines, depth + 1)
            lines.append("        move.l  (a7)+,d7")
            lines.append(f"        dbf     d7,{label}")
        elif choice < 0.85 and index + 1 < count:
            target = r.randrange(index + 1, count)
            kind = r.random()
            if kind < 0.5:
                lines.append(f"        bsr.w   r{target}")
            elif kind < 0.75:
                lines.append(f"        jsr     r{target}")
            else:
                lines.append(f"        lea     r{target},a4")
                lines.append("        jsr     (a4)")
        elif choice < 0.89:
            lines.append(f"        trap    #{r.randrange(2)}")
        elif choice < 0.93 and depth == 0 and index + 1 < count:
            # a computed jump through a table of branches into higher routines' entries, which
            # return to our caller in our place
            lines.append(f"        move.w  d{r.randrange(6)},d6")
            lines.append("        and.w   #3,d6")
            lines.append("        add.w   d6,d6")
            lines.append("        add.w   d6,d6")
            lines.append(f"        lea     .Lt{index},a3")
            lines.append("        jmp     0(a3,d6.w)")
            lines.append(f".Lt{index}:")
            for slot in range(4):
                lines.append(f"        bra.w   r{r.randrange(index + 1, count)}")
            return True
    return False


def main():
    seed, out = int(sys.argv[1]), sys.argv[2]
    r = random.Random(seed)
    count = r.randrange(8, 16)
    lines = [
        f"| Random program, seed {seed}.",
        "        .text",
        "        .org    0",
        "        .long   0x10F000",
        "        .long   start",
        "        .org    0x14",
        "        .long   on_exception",
        "        .long   on_exception",
        "        .org    0x64",
        "        .long   on_exception, on_exception, on_exception, on_exception",
        "        .long   on_exception, on_exception, on_exception",
        "        .org    0x80",
        "        .long   on_exception, on_exception",
        "        .org    0x400",
        "        .globl  start",
        "start:",
        f"        lea     {RAM},a5",
        "        move.w  #0x2000,sr",
        ".Lmain:",
        "        addq.l  #1,252(a5)",
        "        bsr.w   r0",
        "        bra.s   .Lmain",
    ]
    for index in range(count):
        lines += [f"        .globl  r{index}", f"r{index}:"]
        ended = body(r, index, count, lines)
        if not ended:
            lines.append("        rts")
    lines += [
        "        .globl  on_exception",
        "on_exception:",
        "        addq.l  #1,248(a5)",
        "        rte",
    ]
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


main()
