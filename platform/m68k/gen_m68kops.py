#!/usr/bin/env python3
"""Writes the 68000 core's opcode handlers and tables for all 65,536 opcode words.

Every opcode word is decoded here once: the handler it runs (named m68k_op_ + mnemonic, size and
modes), the template instantiation that implements that handler, its base cycle count and its length
in bytes. Handlers that differ only in register numbers share one function: the register fields are
read from the instruction register at run time.

Usage: gen_m68kops.py OUTDIR
Writes OUTDIR/m68kops.h (the handlers, as inline definitions), OUTDIR/m68ktables.cpp and
OUTDIR/m68k_opinfo_data.cpp.
"""

import os
import sys

EA_MODES = ['d', 'a', 'ai', 'pi', 'pd', 'di', 'ix']
EA_ABS = {0: 'aw', 1: 'al', 2: 'pcdi', 3: 'pcix', 4: 'i'}
EA_ENUM = {
    'd': 'EA_D', 'a': 'EA_A', 'ai': 'EA_AI', 'pi': 'EA_PI', 'pd': 'EA_PD', 'di': 'EA_DI',
    'ix': 'EA_IX', 'aw': 'EA_AW', 'al': 'EA_AL', 'pcdi': 'EA_PCDI', 'pcix': 'EA_PCIX',
    'i': 'EA_I', 'pi7': 'EA_PI7', 'pd7': 'EA_PD7',
}

ALL = {'d', 'a', 'ai', 'pi', 'pd', 'di', 'ix', 'aw', 'al', 'pcdi', 'pcix', 'i'}
DATA = ALL - {'a'}
MEMALT = {'ai', 'pi', 'pd', 'di', 'ix', 'aw', 'al'}
DATAALT = MEMALT | {'d'}
ALT = DATAALT | {'a'}
CONTROL = {'ai', 'di', 'ix', 'aw', 'al', 'pcdi', 'pcix'}
CTRLALT = CONTROL - {'pcdi', 'pcix'}

CONDS = ['t', 'f', 'hi', 'ls', 'cc', 'cs', 'ne', 'eq', 'vc', 'vs', 'pl', 'mi', 'ge', 'lt', 'gt', 'le']
BITS = {1: 8, 2: 16, 4: 32}
SIZE_FIELD = {0: 1, 1: 2, 2: 4}


def ea_mode(mode, reg):
    if mode < 7:
        return EA_MODES[mode]
    return EA_ABS.get(reg)


def ea_name(m, sz, reg):
    """The handler-name form of a mode: byte accesses through A7 keep the stack word aligned."""
    if sz == 1 and reg == 7 and m in ('pi', 'pd'):
        return m + '7'
    return m


def ea_ext(m, sz):
    if m in ('di', 'ix', 'aw', 'pcdi', 'pcix'):
        return 2
    if m == 'al':
        return 4
    if m == 'i':
        return 4 if sz == 4 else 2
    return 0


EA_TIME_BW = {'d': 0, 'a': 0, 'ai': 4, 'pi': 4, 'pd': 6, 'di': 8, 'ix': 10, 'aw': 8, 'al': 12,
              'pcdi': 8, 'pcix': 10, 'i': 4}


def ea_time(m, sz):
    t = EA_TIME_BW[m.rstrip('7')]
    if sz == 4 and t:
        t += 4
    return t


MOVE_DST_BW = {'d': 0, 'ai': 4, 'pi': 4, 'pd': 4, 'di': 8, 'ix': 10, 'aw': 8, 'al': 12}
MOVE_DST_L = {'d': 0, 'ai': 8, 'pi': 8, 'pd': 8, 'di': 12, 'ix': 14, 'aw': 12, 'al': 16}
LEA_T = {'ai': 4, 'di': 8, 'ix': 12, 'aw': 8, 'al': 12, 'pcdi': 8, 'pcix': 12}
PEA_T = {'ai': 12, 'di': 16, 'ix': 20, 'aw': 16, 'al': 20, 'pcdi': 16, 'pcix': 20}
JMP_T = {'ai': 8, 'di': 10, 'ix': 14, 'aw': 10, 'al': 12, 'pcdi': 10, 'pcix': 14}
JSR_T = {'ai': 16, 'di': 18, 'ix': 22, 'aw': 18, 'al': 20, 'pcdi': 18, 'pcix': 22}
MOVEM_ER_T = {'ai': 12, 'pi': 12, 'di': 16, 'ix': 18, 'aw': 16, 'al': 20, 'pcdi': 16, 'pcix': 18}
MOVEM_RE_T = {'ai': 8, 'pd': 8, 'di': 12, 'ix': 14, 'aw': 12, 'al': 16}

ALU = {'or': 'ALU_OR', 'and': 'ALU_AND', 'sub': 'ALU_SUB', 'add': 'ALU_ADD', 'eor': 'ALU_EOR',
       'cmp': 'ALU_CMP'}


class Entry:
    __slots__ = ('name', 'body', 'cycles', 'length')

    def __init__(self, name, body, cycles, length):
        self.name = name
        self.body = body
        self.cycles = cycles
        self.length = length


def E(m):
    return EA_ENUM[m]


def er_cycles(sz, m):
    """ADD, SUB, AND, OR <ea>,Dn and ADDA/SUBA.L: long forms take 2 more from registers and
    immediates."""
    if sz == 4:
        return (8 if m in ('d', 'a', 'i') else 6) + ea_time(m, 4)
    return 4 + ea_time(m, sz)


def decode_group0(op):
    mode, reg = (op >> 3) & 7, op & 7
    if op & 0x0100:
        typ = (op >> 6) & 3
        if mode == 1:
            sz = 4 if typ & 1 else 2
            to_reg = typ < 2
            name = 'movep_%d_%s' % (BITS[sz], 'er' if to_reg else 're')
            return Entry(name, 'op_movep<%d, %s>()' % (sz, 'true' if to_reg else 'false'),
                         24 if sz == 4 else 16, 4)
        bop = ['btst', 'bchg', 'bclr', 'bset'][typ]
        m = ea_mode(mode, reg)
        if m == 'd':
            return Entry('%s_32_r_d' % bop, 'op_bit_dyn<%d, EA_D>()' % typ,
                         [6, 8, 10, 8][typ], 2)
        valid = (DATA - {'d'}) if typ == 0 else MEMALT
        if m not in valid:
            return None
        mn = ea_name(m, 1, reg)
        # BTST Dn,#imm takes 10, not the 8 its addressing mode suggests.
        cyc = 10 if m == 'i' else (4 if typ == 0 else 8) + ea_time(m, 1)
        return Entry('%s_8_r_%s' % (bop, mn), 'op_bit_dyn<%d, %s>()' % (typ, E(mn)),
                     cyc, 2 + ea_ext(m, 1))
    top = (op >> 9) & 7
    if top == 4:
        typ = (op >> 6) & 3
        bop = ['btst', 'bchg', 'bclr', 'bset'][typ]
        m = ea_mode(mode, reg)
        if m == 'd':
            return Entry('%s_32_s_d' % bop, 'op_bit_st<%d, EA_D>()' % typ,
                         [10, 12, 14, 12][typ], 4)
        valid = (CONTROL | {'pi', 'pd'}) if typ == 0 else MEMALT
        if m not in valid:
            return None
        mn = ea_name(m, 1, reg)
        return Entry('%s_8_s_%s' % (bop, mn), 'op_bit_st<%d, %s>()' % (typ, E(mn)),
                     (8 if typ == 0 else 12) + ea_time(m, 1), 4 + ea_ext(m, 1))
    names = {0: 'ori', 1: 'andi', 2: 'subi', 3: 'addi', 5: 'eori', 6: 'cmpi'}
    if top not in names:
        return None
    mn_base = names[top]
    alu = ALU[mn_base[:-1]]
    if top in (0, 1, 5) and (op & 0xFF) in (0x3C, 0x7C):
        if op & 0xFF == 0x3C:
            return Entry('%s_16_toc' % mn_base, 'op_ccr_imm<%s>()' % alu, 20, 4)
        return Entry('%s_16_tos' % mn_base, 'op_sr_imm<%s>()' % alu, 20, 4)
    szf = (op >> 6) & 3
    if szf == 3:
        return None
    sz = SIZE_FIELD[szf]
    m = ea_mode(mode, reg)
    if m not in DATAALT:
        return None
    mn = ea_name(m, sz, reg)
    cmp = top == 6
    if m == 'd':
        cyc = (14 if cmp else 16) if sz == 4 else 8
    elif sz == 4:
        cyc = (12 if cmp else 20) + ea_time(m, 4)
    else:
        cyc = (8 if cmp else 12) + ea_time(m, sz)
    return Entry('%s_%d_%s' % (mn_base, BITS[sz], mn), 'op_imm<%s, %d, %s>()' % (alu, sz, E(mn)),
                 cyc, 2 + (4 if sz == 4 else 2) + ea_ext(m, sz))


def decode_move(op):
    sz = {1: 1, 3: 2, 2: 4}[op >> 12]
    smode, sreg = (op >> 3) & 7, op & 7
    dmode, dreg = (op >> 6) & 7, (op >> 9) & 7
    ms = ea_mode(smode, sreg)
    if ms is None or (sz == 1 and ms == 'a'):
        return None
    msn = ea_name(ms, sz, sreg)
    if dmode == 1:
        if sz == 1:
            return None
        return Entry('movea_%d_%s' % (BITS[sz], msn), 'op_movea<%d, %s>()' % (sz, E(msn)),
                     4 + ea_time(ms, sz), 2 + ea_ext(ms, sz))
    md = ea_mode(dmode, dreg)
    if md not in DATAALT:
        return None
    mdn = ea_name(md, sz, dreg)
    dst_t = (MOVE_DST_L if sz == 4 else MOVE_DST_BW)[md]
    return Entry('move_%d_%s_%s' % (BITS[sz], mdn, msn),
                 'op_move<%d, %s, %s>()' % (sz, E(mdn), E(msn)),
                 4 + ea_time(ms, sz) + dst_t, 2 + ea_ext(ms, sz) + ea_ext(md, sz))


def decode_group4(op):
    mode, reg = (op >> 3) & 7, op & 7
    m = ea_mode(mode, reg)
    if op & 0x1C0 == 0x1C0:
        if m not in CONTROL:
            return None
        return Entry('lea_32_%s' % m, 'op_lea<%s>()' % E(m), LEA_T[m], 2 + ea_ext(m, 4))
    if op & 0x1C0 == 0x180:
        if m not in DATA:
            return None
        return Entry('chk_16_%s' % m, 'op_chk<%s>()' % E(m), 10 + ea_time(m, 2), 2 + ea_ext(m, 2))
    if op & 0x100:
        return None
    sub = (op >> 8) & 0xF
    szf = (op >> 6) & 3
    if sub in (0x0, 0x2, 0x4, 0x6) and szf < 3:
        mnem = {0x0: 'negx', 0x2: 'clr', 0x4: 'neg', 0x6: 'not'}[sub]
        sz = SIZE_FIELD[szf]
        if m not in DATAALT:
            return None
        mn = ea_name(m, sz, reg)
        if m == 'd':
            cyc = 6 if sz == 4 else 4
        else:
            cyc = (12 if sz == 4 else 8) + ea_time(m, sz)
        return Entry('%s_%d_%s' % (mnem, BITS[sz], mn), 'op_%s<%d, %s>()' % (mnem, sz, E(mn)),
                     cyc, 2 + ea_ext(m, sz))
    if sub == 0x0:
        if m not in DATAALT:
            return None
        return Entry('move_16_frs_%s' % m, 'op_move_frs<%s>()' % E(m),
                     6 if m == 'd' else 8 + ea_time(m, 2), 2 + ea_ext(m, 2))
    if sub == 0x4 or sub == 0x6:
        if m not in DATA:
            return None
        which = 'toc' if sub == 0x4 else 'tos'
        return Entry('move_16_%s_%s' % (which, m), 'op_move_%s<%s>()' % (which, E(m)),
                     12 + ea_time(m, 2), 2 + ea_ext(m, 2))
    if sub == 0x8:
        if szf == 0:
            if m not in DATAALT:
                return None
            mn = ea_name(m, 1, reg)
            return Entry('nbcd_8_%s' % mn, 'op_nbcd<%s>()' % E(mn),
                         6 if m == 'd' else 8 + ea_time(m, 1), 2 + ea_ext(m, 1))
        if szf == 1:
            if mode == 0:
                return Entry('swap_32', 'op_swap()', 4, 2)
            if m not in CONTROL:
                return None
            return Entry('pea_32_%s' % m, 'op_pea<%s>()' % E(m), PEA_T[m], 2 + ea_ext(m, 4))
        sz = 2 if szf == 2 else 4
        if mode == 0:
            return Entry('ext_%d' % BITS[sz], 'op_ext<%d>()' % sz, 4, 2)
        if m not in (CTRLALT | {'pd'}):
            return None
        return Entry('movem_%d_re_%s' % (BITS[sz], m), 'op_movem_re<%d, %s>()' % (sz, E(m)),
                     MOVEM_RE_T[m], 4 + ea_ext(m, 4))
    if sub == 0xA:
        if szf < 3:
            sz = SIZE_FIELD[szf]
            if m not in DATAALT:
                return None
            mn = ea_name(m, sz, reg)
            return Entry('tst_%d_%s' % (BITS[sz], mn), 'op_tst<%d, %s>()' % (sz, E(mn)),
                         4 + ea_time(m, sz), 2 + ea_ext(m, sz))
        if op == 0x4AFC:
            return Entry('illegal', 'op_illegal()', 4, 2)
        if m not in DATAALT:
            return None
        mn = ea_name(m, 1, reg)
        return Entry('tas_8_%s' % mn, 'op_tas<%s>()' % E(mn),
                     4 if m == 'd' else 14 + ea_time(m, 1), 2 + ea_ext(m, 1))
    if sub == 0xC:
        if szf < 2:
            return None
        sz = 2 if szf == 2 else 4
        if m not in (CONTROL | {'pi'}):
            return None
        return Entry('movem_%d_er_%s' % (BITS[sz], m), 'op_movem_er<%d, %s>()' % (sz, E(m)),
                     MOVEM_ER_T[m], 4 + ea_ext(m, 4))
    if sub == 0xE:
        if szf == 1:
            low = op & 0x3F
            if low < 0x10:
                return Entry('trap', 'op_trap()', 4, 2)
            if low < 0x18:
                return Entry('link_16_a7' if reg == 7 else 'link_16',
                             'op_link<%s>()' % ('true' if reg == 7 else 'false'), 16, 4)
            if low < 0x20:
                return Entry('unlk_32_a7' if reg == 7 else 'unlk_32',
                             'op_unlk<%s>()' % ('true' if reg == 7 else 'false'), 12, 2)
            if low < 0x28:
                return Entry('move_32_tou', 'op_move_tou()', 4, 2)
            if low < 0x30:
                return Entry('move_32_fru', 'op_move_fru()', 4, 2)
            fixed = {0x30: ('reset', 'op_reset()', 0, 2), 0x31: ('nop', 'op_nop()', 4, 2),
                     0x32: ('stop', 'op_stop()', 4, 4), 0x33: ('rte_32', 'op_rte()', 20, 2),
                     0x35: ('rts_32', 'op_rts()', 16, 2), 0x36: ('trapv', 'op_trapv()', 4, 2),
                     0x37: ('rtr_32', 'op_rtr()', 20, 2)}
            if low in fixed:
                return Entry(*fixed[low])
            return None
        if szf >= 2:
            if m not in CONTROL:
                return None
            if szf == 2:
                return Entry('jsr_32_%s' % m, 'op_jsr<%s>()' % E(m), JSR_T[m], 2 + ea_ext(m, 4))
            return Entry('jmp_32_%s' % m, 'op_jmp<%s>()' % E(m), JMP_T[m], 2 + ea_ext(m, 4))
    return None


def decode_group5(op):
    mode, reg = (op >> 3) & 7, op & 7
    szf = (op >> 6) & 3
    if szf == 3:
        cc = (op >> 8) & 0xF
        if mode == 1:
            return Entry('db%s_16' % CONDS[cc], 'op_dbcc<%d>()' % cc, 12, 4)
        m = ea_mode(mode, reg)
        if m not in DATAALT:
            return None
        mn = ea_name(m, 1, reg)
        return Entry('s%s_8_%s' % (CONDS[cc], mn), 'op_scc<%d, %s>()' % (cc, E(mn)),
                     4 if m == 'd' else 8 + ea_time(m, 1), 2 + ea_ext(m, 1))
    sz = SIZE_FIELD[szf]
    m = ea_mode(mode, reg)
    if m not in ALT or (m == 'a' and sz == 1):
        return None
    mnem = 'subq' if op & 0x100 else 'addq'
    mn = ea_name(m, sz, reg)
    if m == 'd':
        cyc = 8 if sz == 4 else 4
    elif m == 'a':
        cyc = 8
    else:
        cyc = (12 if sz == 4 else 8) + ea_time(m, sz)
    return Entry('%s_%d_%s' % (mnem, BITS[sz], mn), 'op_%s<%d, %s>()' % (mnem, sz, E(mn)),
                 cyc, 2 + ea_ext(m, sz))


def decode_group6(op):
    cc = (op >> 8) & 0xF
    word = (op & 0xFF) == 0
    suffix = '16' if word else '8'
    length = 4 if word else 2
    if cc == 0:
        return Entry('bra_' + suffix, 'op_bra%s()' % suffix, 10, length)
    if cc == 1:
        return Entry('bsr_' + suffix, 'op_bsr%s()' % suffix, 18, length)
    return Entry('b%s_%s' % (CONDS[cc], suffix), 'op_bcc%s<%d>()' % (suffix, cc), 10, length)


def decode_arith(op, mnem):
    """Groups 8 (OR), 9 (SUB), B (CMP/EOR), C (AND), D (ADD)."""
    mode, reg = (op >> 3) & 7, op & 7
    opmode = (op >> 6) & 7
    m = ea_mode(mode, reg)
    if opmode in (3, 7):
        sz = 2 if opmode == 3 else 4
        if mnem == 'or':
            if m not in DATA:
                return None
            d = 'divu' if opmode == 3 else 'divs'
            return Entry('%s_16_%s' % (d, m), 'op_%s<%s>()' % (d, E(m)),
                         (140 if opmode == 3 else 158) + ea_time(m, 2), 2 + ea_ext(m, 2))
        if mnem == 'and':
            if m not in DATA:
                return None
            d = 'mulu' if opmode == 3 else 'muls'
            return Entry('%s_16_%s' % (d, m), 'op_%s<%s>()' % (d, E(m)),
                         38 + ea_time(m, 2), 2 + ea_ext(m, 2))
        if m is None:
            return None
        a = {'sub': 'suba', 'add': 'adda', 'cmp': 'cmpa'}[mnem]
        if a == 'cmpa':
            cyc = 6 + ea_time(m, sz)
        elif sz == 2:
            cyc = 8 + ea_time(m, 2)
        else:
            cyc = er_cycles(4, m)
        return Entry('%s_%d_%s' % (a, BITS[sz], m), 'op_%s<%d, %s>()' % (a, sz, E(m)),
                     cyc, 2 + ea_ext(m, sz))
    sz = SIZE_FIELD[opmode & 3]
    rx = (op >> 9) & 7
    if opmode >= 4:
        if mode < 2:
            if mnem in ('or', 'and'):
                if sz != 1:
                    if mnem == 'and' and mode == 0 and opmode == 5:
                        return Entry('exg_32_dd', 'op_exg_dd()', 6, 2)
                    if mnem == 'and' and mode == 1 and opmode == 5:
                        return Entry('exg_32_aa', 'op_exg_aa()', 6, 2)
                    if mnem == 'and' and mode == 1 and opmode == 6:
                        return Entry('exg_32_da', 'op_exg_da()', 6, 2)
                    return None
                b = 'sbcd' if mnem == 'or' else 'abcd'
                if mode == 0:
                    return Entry('%s_8_rr' % b, 'op_%s_rr()' % b, 6, 2)
                return mm_entry(b, 1, rx, reg, 18)
            if mnem == 'cmp':
                if mode == 0:
                    return eor_entry(sz, m, reg)
                return mm_entry('cmpm', sz, rx, reg, 20 if sz == 4 else 12)
            x = mnem + 'x'
            if mode == 0:
                return Entry('%s_%d_rr' % (x, BITS[sz]), 'op_%s_rr<%d>()' % (x, sz),
                             8 if sz == 4 else 4, 2)
            return mm_entry(x, sz, rx, reg, 30 if sz == 4 else 18)
        if mnem == 'cmp':
            return eor_entry(sz, m, reg)
        if m not in MEMALT:
            return None
        mn = ea_name(m, sz, reg)
        return Entry('%s_%d_re_%s' % (mnem, BITS[sz], mn),
                     'op_alu_re<%s, %d, %s>()' % (ALU[mnem], sz, E(mn)),
                     (12 if sz == 4 else 8) + ea_time(m, sz), 2 + ea_ext(m, sz))
    valid = DATA if mnem in ('or', 'and') else ALL
    if m not in valid or (sz == 1 and m == 'a'):
        return None
    mn = ea_name(m, sz, reg)
    if mnem == 'cmp':
        cyc = (6 if sz == 4 else 4) + ea_time(m, sz)
        name = 'cmp_%d_%s' % (BITS[sz], mn)
    else:
        cyc = er_cycles(sz, m)
        name = '%s_%d_er_%s' % (mnem, BITS[sz], mn)
    return Entry(name, 'op_alu_er<%s, %d, %s>()' % (ALU[mnem], sz, E(mn)), cyc, 2 + ea_ext(m, sz))


def eor_entry(sz, m, reg):
    if m not in DATAALT:
        return None
    mn = ea_name(m, sz, reg)
    if m == 'd':
        cyc = 8 if sz == 4 else 4
    else:
        cyc = (12 if sz == 4 else 8) + ea_time(m, sz)
    return Entry('eor_%d_%s' % (BITS[sz], mn), 'op_alu_re<ALU_EOR, %d, %s>()' % (sz, E(mn)),
                 cyc, 2 + ea_ext(m, sz))


def mm_entry(mnem, sz, rx, ry, cycles):
    """Memory-to-memory forms through -(Ay),-(Ax) or (Ay)+,(Ax)+: A7 moves by 2 for bytes."""
    ax7 = sz == 1 and rx == 7
    ay7 = sz == 1 and ry == 7
    suffix = '_axy7' if ax7 and ay7 else '_ax7' if ax7 else '_ay7' if ay7 else ''
    if mnem == 'cmpm':
        name = 'cmpm_%d%s' % (BITS[sz], suffix)
        body = 'op_cmpm<%d, %s, %s>()'
    elif mnem in ('abcd', 'sbcd'):
        name = '%s_8_mm%s' % (mnem, suffix)
        return Entry(name, 'op_%s_mm<%s, %s>()' % (mnem, 'true' if ax7 else 'false',
                                                    'true' if ay7 else 'false'), cycles, 2)
    else:
        name = '%s_%d_mm%s' % (mnem, BITS[sz], suffix)
        body = 'op_' + mnem + '_mm<%d, %s, %s>()'
    return Entry(name, body % (sz, 'true' if ax7 else 'false', 'true' if ay7 else 'false'),
                 cycles, 2)


SHIFT_KINDS = ['as', 'ls', 'rox', 'ro']


def decode_shift(op):
    szf = (op >> 6) & 3
    left = bool(op & 0x100)
    d = 'l' if left else 'r'
    if szf == 3:
        if op & 0x800:
            return None
        kind = (op >> 9) & 3
        m = ea_mode((op >> 3) & 7, op & 7)
        if m not in MEMALT:
            return None
        return Entry('%s%s_16_%s' % (SHIFT_KINDS[kind], d, m),
                     'op_shift_mem<%d, %s, %s>()' % (kind, 'true' if left else 'false', E(m)),
                     8 + ea_time(m, 2), 2 + ea_ext(m, 2))
    sz = SIZE_FIELD[szf]
    kind = (op >> 3) & 3
    by_reg = bool(op & 0x20)
    return Entry('%s%s_%d_%s' % (SHIFT_KINDS[kind], d, BITS[sz], 'r' if by_reg else 's'),
                 'op_shift_reg<%d, %s, %d, %s>()' % (kind, 'true' if left else 'false', sz,
                                                     'true' if by_reg else 'false'),
                 8 if sz == 4 else 6, 2)


ILLEGAL = Entry('illegal', 'op_illegal()', 4, 2)
LINE_A = Entry('1010', 'op_linea()', 4, 2)
LINE_F = Entry('1111', 'op_linef()', 4, 2)


def decode(op):
    g = op >> 12
    if g == 0:
        e = decode_group0(op)
    elif g in (1, 2, 3):
        e = decode_move(op)
    elif g == 4:
        e = decode_group4(op)
    elif g == 5:
        e = decode_group5(op)
    elif g == 6:
        e = decode_group6(op)
    elif g == 7:
        e = None if op & 0x100 else Entry('moveq_32', 'op_moveq()', 4, 2)
    elif g == 8:
        e = decode_arith(op, 'or')
    elif g == 9:
        e = decode_arith(op, 'sub')
    elif g == 0xA:
        return LINE_A
    elif g == 0xB:
        e = decode_arith(op, 'cmp')
    elif g == 0xC:
        e = decode_arith(op, 'and')
    elif g == 0xD:
        e = decode_arith(op, 'add')
    elif g == 0xE:
        e = decode_shift(op)
    else:
        return LINE_F
    return e if e is not None else ILLEGAL


def write_if_changed(path, text):
    try:
        with open(path, 'r', encoding='ascii') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, 'w', encoding='ascii', newline='\n') as f:
        f.write(text)


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)

    entries = [decode(op) for op in range(0x10000)]
    handlers = {}
    order = []
    for op, e in enumerate(entries):
        if e.name in handlers:
            if handlers[e.name] != e.body:
                sys.exit('handler %s has two bodies (%s, %s) at opcode %04X'
                         % (e.name, handlers[e.name], e.body, op))
        else:
            handlers[e.name] = e.body
            order.append(e.name)
        if not 0 <= e.cycles < 256:
            sys.exit('cycle count out of range at opcode %04X' % op)
    order.sort()
    index = {name: i for i, name in enumerate(order)}

    gen = '// Generated by gen_m68kops.py at build time. Do not edit.\n'

    # The handlers are inline definitions: the dispatch table takes their addresses (so each exists once
    # out of line), and translated routines, which call them by name, can have them inlined.
    hdr = [gen, '// Every opcode handler of the 68000 core, callable by name.\n#pragma once\n\n',
           '#include "m68k_ops_impl.h"\n\n']
    hdr += ['#ifdef M68K_CONSTANT_OPCODE\ninline namespace m68k_constant_opcode {\n#endif\n']
    hdr += ['inline void m68k_op_%s(void) { using namespace m68ki; %s; }\n' % (n, handlers[n]) for n in order]
    hdr += ['#ifdef M68K_CONSTANT_OPCODE\n}  // namespace m68k_constant_opcode\n#endif\n']
    write_if_changed(os.path.join(outdir, 'm68kops.h'), ''.join(hdr))

    def u16_table(name, values):
        lines = ['static const uint16_t %s[0x10000] = {\n' % name]
        for i in range(0, 0x10000, 32):
            lines.append(','.join(str(v) for v in values[i:i + 32]) + ',\n')
        lines.append('};\n\n')
        return lines

    def u8_table(name, values):
        lines = ['static const uint8_t %s[0x10000] = {\n' % name]
        for i in range(0, 0x10000, 32):
            lines.append(','.join(str(v) for v in values[i:i + 32]) + ',\n')
        lines.append('};\n\n')
        return lines

    tab = [gen, '#include "m68k.h"\n#include "m68k_tables.h"\n#include "m68kops.h"\n\n',
           'static const m68ki_handler handlers[%d] = {\n' % len(order)]
    tab += ['    m68k_op_%s,\n' % n for n in order]
    tab.append('};\n\n')
    tab += u16_table('opcode_handler', [index[e.name] for e in entries])
    tab += u8_table('opcode_cycles', [e.cycles for e in entries])
    tab.append('void m68ki_build_tables(void)\n{\n'
               '    for (unsigned op = 0; op < 0x10000; op++) {\n'
               '        m68ki_instruction_jump_table[op] = handlers[opcode_handler[op]];\n'
               '        m68ki_cycles[0][op] = opcode_cycles[op];\n'
               '    }\n}\n')
    write_if_changed(os.path.join(outdir, 'm68ktables.cpp'), ''.join(tab))

    info = [gen, '#include "m68k_opinfo.h"\n\n',
            'static const char* const names[%d] = {\n' % len(order)]
    info += ['    "m68k_op_%s",\n' % n for n in order]
    info.append('};\n\n')
    info += u16_table('opcode_handler', [index[e.name] for e in entries])
    info += u8_table('opcode_length', [e.length for e in entries])
    info += u8_table('opcode_cycles', [e.cycles for e in entries])
    info.append('int m68k_opinfo_lookup(uint32_t opcode, M68kOpInfo* out)\n{\n'
                '    if (opcode > 0xFFFF || out == nullptr)\n        return 0;\n'
                '    out->handler = names[opcode_handler[opcode]];\n'
                '    out->length = opcode_length[opcode];\n'
                '    out->cycles = opcode_cycles[opcode];\n'
                '    out->illegal = opcode_handler[opcode] == opcode_handler[0x4AFC] ||\n'
                '                   opcode_handler[opcode] == opcode_handler[0xA000] ||\n'
                '                   opcode_handler[opcode] == opcode_handler[0xF000];\n'
                '    return 1;\n}\n')
    write_if_changed(os.path.join(outdir, 'm68k_opinfo_data.cpp'), ''.join(info))


if __name__ == '__main__':
    main()
