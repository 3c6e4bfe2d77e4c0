// Base cycle charges, handler names and instruction lengths that translated routines are built from.
#include <gtest/gtest.h>

#include <cstring>

#include "m68k.h"
#include "m68k_opinfo.h"
#include "m68kops.h"

namespace {

// Each test starts after m68k_init, so the cycle and jump tables are read as the core prepares
// them.
class M68kTables : public ::testing::Test {
protected:
    void SetUp() override { m68k_init(); }
};

// One catalogue entry: an opcode, the base cycles it is charged, and a description printed when a
// check fails.
struct QuotedCharge {
    unsigned opcode;
    int cycles;
    const char* what;
};

// Every (opcode, base cycles) pair the routine catalogues state.
const QuotedCharge kQuoted[] = {
    {0x0000, 8, "ORI.B #imm,D0 (vector table run as code)"},
    {0x0006, 8, "ORI.B #imm,D6"},
    {0x04AF, 32, "SUBI.L #imm,d16(A7)"},
    {0x08B9, 24, "BCLR #n,(xxx).L"},
    {0x08F9, 24, "BSET #n,(xxx).L"},
    {0x0C40, 8, "CMPI.W #imm,D0 (the hooked compare)"},
    {0x0C41, 8, "CMPI.W #imm,D1 (the hooked compare)"},
    {0x0CAF, 24, "CMPI.L #imm,d16(A7)"},
    {0x23FC, 28, "MOVE.L #imm,(xxx).L"},
    {0x33DF, 20, "MOVE.W (A7)+,(xxx).L"},
    {0x40C0, 6, "MOVE SR,D0"},
    {0x4A79, 16, "TST.W (xxx).L (with BEQ.S: 26 a turn)"},
    {0x4E40, 4, "TRAP #0"},
    {0x4E4F, 4, "TRAP #15"},
    {0x4E68, 4, "MOVE USP,A0"},
    {0x4E70, 0, "RESET (charges its own time)"},
    {0x4E73, 20, "RTE"},
    {0x4E75, 16, "RTS"},
    {0x4E90, 16, "JSR (A0)"},
    {0x4EB9, 20, "JSR (xxx).L"},
    {0x4ED6, 8, "JMP (A6)"},
    {0x4EF0, 14, "JMP d8(A0,Xn)"},
    {0x51C8, 12, "DBF D0"},
    {0x51C9, 12, "DBF D1"},
    {0x6000, 10, "BRA.W"},
    {0x60A8, 10, "BRA.S"},
    {0x60C4, 10, "BRA.S"},
    {0x6100, 18, "BSR.W"},
    {0x6700, 10, "BEQ.W"},
    {0x67F8, 10, "BEQ.S (with TST.W (xxx).L: 26 a turn)"},
    {0x6B00, 10, "BMI.W"},
    {0x80C1, 140, "DIVU.W D1,D0"},
    {0x81FC, 162, "DIVS.W #imm,D0"},
};

// Each quoted charge is checked against both m68ki_cycles row 0 and the cycles m68k_opinfo_lookup
// reports, so the opcode information and the core's cycle table agree on every catalogued opcode.
TEST_F(M68kTables, QuotedChargesMatchTheCycleTable)
{
    for (const QuotedCharge& q : kQuoted) {
        EXPECT_EQ(m68ki_cycles[0][q.opcode], q.cycles) << std::hex << q.opcode << " " << q.what;
        M68kOpInfo info;
        ASSERT_TRUE(m68k_opinfo_lookup(q.opcode, &info));
        EXPECT_EQ(info.cycles, q.cycles) << std::hex << q.opcode << " " << q.what;
    }
    // The TST.W and BEQ.S pair costs 16 plus 10, the 26 cycles per turn quoted in the catalogue.
    EXPECT_EQ(m68ki_cycles[0][0x4A79] + m68ki_cycles[0][0x67F8], 26);
}

// The opcode information the translator reads agrees with what the core runs.
TEST_F(M68kTables, OpInfoAgreesWithTheCoreTables)
{
    // Handlers of three opcodes that have no instruction (0x4AFC, 0xA000, 0xF000); an opcode must
    // be flagged illegal exactly when its table entry is one of these.
    const m68ki_handler illegal = m68ki_instruction_jump_table[0x4AFC];
    const m68ki_handler line_a = m68ki_instruction_jump_table[0xA000];
    const m68ki_handler line_f = m68ki_instruction_jump_table[0xF000];
    // All 65536 opcodes; ASSERT stops at the first mismatch instead of reporting thousands.
    for (unsigned op = 0; op < 0x10000; op++) {
        M68kOpInfo info;
        ASSERT_TRUE(m68k_opinfo_lookup(op, &info));
        ASSERT_EQ(info.cycles, m68ki_cycles[0][op]) << std::hex << op;
        const m68ki_handler h = m68ki_instruction_jump_table[op];
        ASSERT_NE(h, nullptr) << std::hex << op;
        ASSERT_EQ(info.illegal, h == illegal || h == line_a || h == line_f) << std::hex << op;
        // Lengths are in bytes: 2 for a bare opcode, up to 10 with extension words, as MOVE.L
        // #imm,(xxx).L takes 2 + 4 + 4.
        ASSERT_GE(info.length, 2) << std::hex << op;
        ASSERT_LE(info.length, 10) << std::hex << op;
        ASSERT_EQ(std::strncmp(info.handler, "m68k_op_", 8), 0) << std::hex << op;
    }
    M68kOpInfo info;
    // 0x10000 lies one past the opcode range, so the lookup must report failure.
    EXPECT_FALSE(m68k_opinfo_lookup(0x10000, &info));
}

// Expected table entry for one opcode: its handler function, that handler's name as the lookup
// reports it, and the instruction length in bytes.
struct Named {
    unsigned opcode;
    m68ki_handler handler;
    const char* name;
    int length;
};

// Handlers the translated routines call by name, with the instruction lengths that give their
// next addresses.
const Named kNamed[] = {
    {0x23FC, m68k_op_move_32_al_i, "m68k_op_move_32_al_i", 10},
    {0x6000, m68k_op_bra_16, "m68k_op_bra_16", 4},
    {0x60C4, m68k_op_bra_8, "m68k_op_bra_8", 2},
    {0x80C1, m68k_op_divu_16_d, "m68k_op_divu_16_d", 2},
    {0x80F9, m68k_op_divu_16_al, "m68k_op_divu_16_al", 6},
    {0x80FC, m68k_op_divu_16_i, "m68k_op_divu_16_i", 4},
    {0x81FC, m68k_op_divs_16_i, "m68k_op_divs_16_i", 4},
    {0x81F9, m68k_op_divs_16_al, "m68k_op_divs_16_al", 6},
    {0x6200, m68k_op_bhi_16, "m68k_op_bhi_16", 4},
    {0x6702, m68k_op_beq_8, "m68k_op_beq_8", 2},
    {0x51C9, m68k_op_dbf_16, "m68k_op_dbf_16", 4},
    {0x52C0, m68k_op_shi_8_d, "m68k_op_shi_8_d", 2},
    {0xD03C, m68k_op_add_8_er_i, "m68k_op_add_8_er_i", 4},
    {0xD1B9, m68k_op_add_32_re_al, "m68k_op_add_32_re_al", 6},
    {0x1F1F, m68k_op_move_8_pd7_pi7, "m68k_op_move_8_pd7_pi7", 2},
    {0x48E7, m68k_op_movem_32_re_pd, "m68k_op_movem_32_re_pd", 4},
    {0x4CDF, m68k_op_movem_32_er_pi, "m68k_op_movem_32_er_pi", 4},
    {0x0839, m68k_op_btst_8_s_al, "m68k_op_btst_8_s_al", 8},
    {0x0CB9, m68k_op_cmpi_32_al, "m68k_op_cmpi_32_al", 10},
    {0x4E57, m68k_op_link_16_a7, "m68k_op_link_16_a7", 4},
    {0x4E72, m68k_op_stop, "m68k_op_stop", 4},
    {0xCF0F, m68k_op_abcd_8_mm_axy7, "m68k_op_abcd_8_mm_axy7", 2},
    {0xE3D0, m68k_op_lsl_16_ai, "m68k_op_lsl_16_ai", 2},
    {0xE5A8, m68k_op_lsl_32_r, "m68k_op_lsl_32_r", 2},
    {0x4AFC, m68k_op_illegal, "m68k_op_illegal", 2},
    {0xA123, m68k_op_1010, "m68k_op_1010", 2},
    {0xF123, m68k_op_1111, "m68k_op_1111", 2},
};

// Three things must agree for each opcode: the jump table's pointer, the lookup's name string and
// its length; for 0x0839 (BTST #n,(xxx).L) that length is 8, an opcode word, a bit-number word and
// a four-byte address.
TEST_F(M68kTables, NamedHandlersAreTheTableEntries)
{
    for (const Named& n : kNamed) {
        EXPECT_EQ(m68ki_instruction_jump_table[n.opcode], n.handler) << n.name;
        M68kOpInfo info;
        ASSERT_TRUE(m68k_opinfo_lookup(n.opcode, &info));
        // Compares the characters, since the lookup's string need not be the same pointer as the
        // literal here.
        EXPECT_STREQ(info.handler, n.name);
        EXPECT_EQ(info.length, n.length) << n.name;
    }
}

}  // namespace
