// The hooks against the core they stand beside: the replacing compares must leave exactly what the
// core's own CMP.W leaves with the widened immediate, and the 'before' hooks must move the step
// protocol and the 68000 state as the host and the game expect, one pending move per run.
#include "hooks.h"

#include "board.h"
#include "m68k.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

// The board's step protocol globals, owned here because the test runs the hooks without a board.
int vrc_frame_no;
int32_t vrc_menu_step;
int32_t vrc_entry_step;
int32_t vrc_entry_select;
// SetUp puts these back to their starting values before each test. The hooks stamp the frame
// fields from vrc_frame_no.
int32_t vrc_menu_last_frame = -100;
int32_t vrc_entry_last_frame = -100;
int vrc_wide_xo;

namespace {

// A flat 64 KB bus that logs every access, so a test can see what a hook read and wrote, in order.
struct Access {
    char kind;  // 'r' or 'w'
    int size;
    uint32_t address;
    // The value assembled by a read. Writes log 0, so a test checks what was written through ram
    // instead.
    uint32_t value;
};
// Addresses are masked to 16 bits by at(), so 0x1FFFF and 0xFFFF name the same byte.
std::array<uint8_t, 0x10000> ram;
std::vector<Access> accesses;

uint32_t at(uint32_t a) { return a & 0xFFFF; }

// Assembles the bytes big-endian with the first byte highest: bytes 0x12 0x34 read as a word give
// 0x1234.
uint32_t read(uint32_t a, int size)
{
    uint32_t v = 0;
    for (int k = 0; k < size; ++k)
        v = v << 8 | ram[at(a + static_cast<uint32_t>(k))];
    accesses.push_back({'r', size, a, v});
    return v;
}

void write(uint32_t a, uint32_t v, int size)
{
    // Stores from the last byte back, taking the low byte each time, so the word 0x1234 leaves
    // 0x12 then 0x34 in memory order.
    for (int k = size - 1; k >= 0; --k, v >>= 8)
        ram[at(a + static_cast<uint32_t>(k))] = static_cast<uint8_t>(v);
    accesses.push_back({'w', size, a, 0});
}

// Reads ram directly without logging, so checking a result never adds to the access log.
uint16_t word_at(uint32_t a) { return static_cast<uint16_t>(ram[at(a)] << 8 | ram[at(a + 1)]); }

}  // namespace

// The core's memory callbacks all go through the logging bus, so each access the core makes is
// recorded.
unsigned int m68k_read_memory_8(unsigned int a) { return read(a, 1); }
unsigned int m68k_read_memory_16(unsigned int a) { return read(a, 2); }
unsigned int m68k_read_memory_32(unsigned int a) { return read(a, 4); }
void m68k_write_memory_8(unsigned int a, unsigned int v) { write(a, v, 1); }
void m68k_write_memory_16(unsigned int a, unsigned int v) { write(a, v, 2); }
void m68k_write_memory_32(unsigned int a, unsigned int v) { write(a, v, 4); }

namespace {

class Hooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        m68k_init();
        // m68k_init runs first and the whole CPU state is zeroed afterwards, so only the fields
        // set below start non-zero.
        std::memset(&m68ki_cpu, 0, sizeof m68ki_cpu);
        m68ki_cpu.address_mask = 0xFFFFFF;
        m68ki_cpu.s_flag = 4;
        ram.fill(0);
        accesses.clear();
        vrc_frame_no = 0;
        vrc_menu_step = vrc_entry_step = vrc_entry_select = 0;
        vrc_menu_last_frame = vrc_entry_last_frame = -100;
        vrc_wide_xo = 0;
        m68ki_remaining_cycles = 1000;
    }
    // Writes ram directly with no log entry, so test set-up never shows in accesses.
    void put_word(uint32_t a, uint16_t w)
    {
        ram[at(a)] = static_cast<uint8_t>(w >> 8);
        ram[at(a + 1)] = static_cast<uint8_t>(w);
    }
    void put_long(uint32_t a, uint32_t v)
    {
        put_word(a, static_cast<uint16_t>(v >> 16));
        put_word(a + 2, static_cast<uint16_t>(v));
    }
};

// Compares the raw flag words, not just their bits, so a hook must leave exactly the core's
// representation.
struct Flags {
    uint32_t x, n, not_z, v, c;
    bool operator==(const Flags& o) const
    {
        return x == o.x && n == o.n && not_z == o.not_z && v == o.v && c == o.c;
    }
};
Flags flags() { return {m68ki_cpu.x_flag, m68ki_cpu.n_flag, m68ki_cpu.not_z_flag, m68ki_cpu.v_flag, m68ki_cpu.c_flag}; }
// Carry is bit 8 of c_flag. Z counts as set when not_z_flag is zero.
bool carry() { return (m68ki_cpu.c_flag & 0x100) != 0; }
bool zero() { return m68ki_cpu.not_z_flag == 0; }

struct BoundsCase {
    int margin;
    int reg;         // 0: the compare of D0 at 0x2AC8, 1: the compare of D1 at 0x2AD6
    uint32_t value;  // the register's whole 32 bits; only the low word counts
    bool branches;   // whether the BCC.S (D0) or BLS.S (D1) that follows goes to 0x2AE2
};

// Runs the core's CMP.W #imm,Dn over a copy of the instruction with the widened immediate, then the
// hook over the ROM's instruction (whose own immediate it must ignore), from the same state.
TEST_F(Hooks, WideBoundsCompareAsTheCoreDoesWithTheWidenedImmediate)
{
    // Worked case: margin 128 on D1 bounds at 0xC0 - 128 = 0x40, so 0x41 gives no carry and no
    // zero and BLS is not taken, while 0x40 gives zero and BLS is taken. For D0 only the low word
    // counts: 0xFFFF0000 is 0, below 0x200, so carry is set and BCC is not taken.
    const BoundsCase cases[] = {
        {0, 0, 0x01FF, false},      {0, 0, 0x0200, true},       {0, 0, 0x0201, true},
        {0, 0, 0xFFFF0000, false},  {0, 0, 0x0000FFFF, true},   {0, 0, 0x12348000, true},
        {128, 0, 0x027F, false},    {128, 0, 0x0280, true},     {128, 0, 0x0200, false},
        {128, 0, 0x7FFF, true},     {0, 1, 0x00C0, true},       {0, 1, 0x00C1, false},
        {0, 1, 0x00BF, true},       {0, 1, 0xABCD0000, true},   {128, 1, 0x0040, true},
        {128, 1, 0x0041, false},    {128, 1, 0x00C0, false},    {128, 1, 0xFFFF, false},
        {64, 1, 0x8000, false},     {64, 0, 0x8000, true},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "margin " << c.margin << " D" << c.reg << " 0x" << std::hex << c.value);
        const uint32_t site = c.reg == 0 ? 0x2AC8 : 0x2AD6;
        const uint16_t opcode = c.reg == 0 ? 0xB07C : 0xB27C;  // CMP.W #imm,D0 / D1
        // The D0 bound rises by the margin and the D1 bound falls by it: margin 64 gives 0x240 and
        // 0x80.
        const uint32_t widened = c.reg == 0 ? 0x200u + static_cast<uint32_t>(c.margin)
                                            : 0xC0u - static_cast<uint32_t>(c.margin);
        // Both X values are run, since the compare must leave X as it found it.
        for (uint32_t x : {0u, 0x100u}) {
            vrc_wide_xo = c.margin;
            m68ki_cpu.dar[c.reg] = c.value;
            m68ki_cpu.x_flag = x;
            put_word(0x8000, opcode);
            put_word(0x8002, static_cast<uint16_t>(widened));
            // PC points past the opcode at the immediate, as after the core's own opcode fetch,
            // and the handler is called straight from the jump table.
            m68ki_cpu.pc = 0x8002;
            m68ki_cpu.ir = opcode;
            m68ki_instruction_jump_table[opcode]();
            const Flags expected = flags();
            ASSERT_EQ(m68ki_cpu.pc, 0x8004u);

            m68ki_cpu.dar[c.reg] = c.value;
            m68ki_cpu.x_flag = x;
            // The flags are preloaded with values the compare must overwrite, so a flag the hook
            // left alone would not match the core's.
            m68ki_cpu.n_flag = m68ki_cpu.v_flag = m68ki_cpu.c_flag = 0xFFFF;
            m68ki_cpu.not_z_flag = 0;
            put_word(site, opcode);
            put_word(site + 2, 0x1234);  // the ROM's immediate, which the hook must not read
            // Cleared here so that any read the hook makes, including of the 0x1234 immediate, is
            // seen.
            accesses.clear();
            m68ki_cpu.pc = site + 2;
            m68ki_cpu.ir = opcode;
            m68ki_remaining_cycles = 100;
            if (c.reg == 0)
                hook_wide_bounds_2AC8();
            else
                hook_wide_bounds_2AD6();
            EXPECT_TRUE(flags() == expected);
            EXPECT_EQ(m68ki_cpu.pc, site + 4);
            // The hook must charge 8 cycles, taking 100 down to 92, and step past the 4-byte
            // instruction.
            EXPECT_EQ(m68ki_remaining_cycles, 92);
            EXPECT_EQ(m68ki_cpu.dar[c.reg], c.value);
            EXPECT_TRUE(accesses.empty());
            // BCC is taken on carry clear; BLS on carry or zero.
            const bool taken = c.reg == 0 ? !carry() : carry() || zero();
            EXPECT_EQ(taken, c.branches);
        }
    }
}

// vrc_menu_step is a signed count of pending moves, taken one per run toward zero. From -2, two
// runs each write 0xFFFF to the word at A2+2 and leave -1 then 0, and a third run writes nothing.
// A positive count writes 0x0001. Every run stamps the frame.
TEST_F(Hooks, MenuStepConsumesOneMovePerRunAndStampsEveryRun)
{
    m68ki_cpu.dar[10] = 0x1000;  // A2
    m68ki_cpu.dar[0] = 0x11112222;
    vrc_menu_step = -2;
    const uint16_t written[] = {0xFFFF, 0xFFFF};
    const int32_t left[] = {-1, 0, 0};
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        vrc_frame_no = 40 + run;
        put_word(0x1002, 0x5555);
        accesses.clear();
        hook_menu_step();
        EXPECT_EQ(vrc_menu_last_frame, 40 + run);
        EXPECT_EQ(vrc_menu_step, left[run]);
        if (run < 2) {
            ASSERT_EQ(accesses.size(), 1u);
            EXPECT_EQ(accesses[0].size, 2);
            EXPECT_EQ(accesses[0].address, 0x1002u);
            EXPECT_EQ(word_at(0x1002), written[run]);
        } else {
            EXPECT_TRUE(accesses.empty());
            EXPECT_EQ(word_at(0x1002), 0x5555);
        }
    }
    vrc_menu_step = 2;
    hook_menu_step();
    EXPECT_EQ(word_at(0x1002), 0x0001);
    EXPECT_EQ(vrc_menu_step, 1);
    EXPECT_EQ(m68ki_cpu.dar[0], 0x11112222u) << "the hook changes no register";
    EXPECT_EQ(m68ki_cpu.dar[10], 0x1000u);
}

// With both a step and a select pending, a run takes only the step and writes D0's low word with 1
// or 0xFFFF by the step's sign. The select, which writes 0xFFFF to the word at A2+6, waits for the
// next run.
TEST_F(Hooks, EntryStepComesBeforeSelectAndSelectWaitsForTheNextRun)
{
    m68ki_cpu.dar[10] = 0x2000;
    m68ki_cpu.dar[0] = 0xABCD0000;  // the MOVEQ #0 at 0x8FE6 leaves a zero word; the step overrides it
    vrc_entry_step = 1;
    vrc_entry_select = 1;
    vrc_frame_no = 7;
    hook_entry_step();
    EXPECT_EQ(vrc_entry_last_frame, 7);
    EXPECT_EQ(m68ki_cpu.dar[0], 0xABCD0001u) << "only the low word of D0 is written";
    EXPECT_EQ(vrc_entry_step, 0);
    EXPECT_EQ(vrc_entry_select, 1);
    EXPECT_TRUE(accesses.empty());

    vrc_frame_no = 8;
    m68ki_cpu.dar[0] = 0x12340000;
    hook_entry_step();
    EXPECT_EQ(vrc_entry_last_frame, 8);
    EXPECT_EQ(m68ki_cpu.dar[0], 0x12340000u) << "a select leaves D0 alone";
    EXPECT_EQ(vrc_entry_select, 0);
    ASSERT_EQ(accesses.size(), 1u);
    EXPECT_EQ(accesses[0].address, 0x2006u);
    EXPECT_EQ(word_at(0x2006), 0xFFFF);

    accesses.clear();
    // From -2, one run writes 0xFFFF into D0's low word and leaves -1. The next run brings the
    // count to 0.
    vrc_entry_step = -2;
    hook_entry_step();
    EXPECT_EQ(m68ki_cpu.dar[0], 0x1234FFFFu);
    EXPECT_EQ(vrc_entry_step, -1);
    hook_entry_step();
    EXPECT_EQ(vrc_entry_step, 0);
    m68ki_cpu.dar[0] = 0x77770000;
    hook_entry_step();
    EXPECT_EQ(m68ki_cpu.dar[0], 0x77770000u) << "nothing pending: D0 keeps what the routine left";
    EXPECT_TRUE(accesses.empty());
}

TEST_F(Hooks, GripScalesTheLowWordTowardZeroAndSaturates)
{
    struct Case {
        int32_t q8;
        int16_t value;
        int16_t scaled;
    };
    // q8 is a factor with 256 as one. 384 x 100 / 256 = 150. 128 x -3 / 256 = -1.5 truncates to
    // -1. 257 x -32768 / 256 = -32896 saturates to -32768, while 255 x -32768 / 256 = -32640 fits.
    const Case cases[] = {
        {128, -3, -1},   {512, 20000, 32767}, {512, -20000, -32768}, {256, -12345, -12345},
        {384, 100, 150}, {128, 3, 1},         {200, -1, 0},          {0, 31000, 0},
        {257, -32768, -32768}, {255, -32768, -32640}, {1 << 20, 2, 8192}, {-256, 5, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.q8 << " x " << c.value);
        m68ki_cpu.dar[0] = 0x5A5A0000u | static_cast<uint16_t>(c.value);
        // The flags and cycles are set to values the hook must leave as they are, along with D0's
        // upper word 0x5A5A.
        m68ki_cpu.n_flag = 0x80;
        m68ki_cpu.not_z_flag = 0;
        m68ki_cpu.c_flag = 0x100;
        m68ki_remaining_cycles = 50;
        hook_grip_scale(c.q8);
        EXPECT_EQ(static_cast<int16_t>(m68ki_cpu.dar[0] & 0xFFFF), c.scaled);
        EXPECT_EQ(m68ki_cpu.dar[0] >> 16, 0x5A5Au);
        EXPECT_EQ(m68ki_cpu.n_flag, 0x80u);
        EXPECT_EQ(m68ki_cpu.not_z_flag, 0u);
        EXPECT_EQ(m68ki_cpu.c_flag, 0x100u);
        EXPECT_EQ(m68ki_remaining_cycles, 50);
    }
}

class ObjectKinds : public Hooks {
protected:
    // A5 is 0x3000. The long at A5+0x20 is a base of 0x5000, and the word at A5+0x24 is 0x8006
    // taken unsigned, so the kind byte is read at 0x5000 + 0x8006 - 5. The sprite word is at A0 +
    // D0.w + 8 = 0x4018.
    void SetUp() override
    {
        Hooks::SetUp();
        kinds.fill(0);
        m68ki_cpu.dar[13] = 0x3000;              // A5
        m68ki_cpu.dar[8] = 0x4000;               // A0
        m68ki_cpu.dar[0] = 0xFFFF0010;           // D0.w = 0x10; the upper word must not count
        put_long(0x3020, 0x00005000);            // L
        put_word(0x3024, 0x8006);                // W, unsigned
    }
    std::array<uint8_t, 256> kinds;
};

TEST_F(ObjectKinds, TagsTheSpriteColourWithKindPlusOneReadingInOrder)
{
    struct Case {
        uint16_t sprite_word;
        uint8_t kind;
        int slot;
        uint8_t stored;
    };
    // The stored tag is kind + 1 in 8 bits, so kind 0xFF wraps to 0x00.
    const Case cases[] = {
        {0x000C, 0x04, 0, 0x05},
        {0x000C, 0xFF, 0, 0x00},
        {0x0011, 0x00, 0x05, 0x01},
        {0xFFCB, 0x2A, 0x3F, 0x2B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprite_word);
        // Every slot is filled with 0xEE first, so a write to any slot but the expected one shows.
        kinds.fill(0xEE);
        ram[at(0x5000 + 0x8006 - 5)] = c.kind;
        put_word(0x4000 + 0x10 + 8, c.sprite_word);
        accesses.clear();
        hook_obj_kind_tag(1, kinds.data());
        for (int k = 0; k < 256; ++k)
            EXPECT_EQ(kinds[static_cast<size_t>(k)], k == c.slot ? c.stored : 0xEE) << k;
        ASSERT_EQ(accesses.size(), 4u);
        // Four reads and no writes, in this order: base long, offset word, kind byte, sprite word.
        const Access order[] = {{'r', 4, 0x3020, 0}, {'r', 2, 0x3024, 0}, {'r', 1, 0x5000 + 0x8006 - 5, 0},
                                {'r', 2, 0x4018, 0}};
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(accesses[k].kind, order[k].kind);
            EXPECT_EQ(accesses[k].size, order[k].size);
            EXPECT_EQ(accesses[k].address, order[k].address);
        }
    }
}

TEST_F(ObjectKinds, InactiveWritesAndReadsNothing)
{
    ram[at(0x5000 + 0x8006 - 5)] = 3;
    put_word(0x4018, 0x0001);
    // With a first argument of 0, the hook touches neither the table nor the bus.
    hook_obj_kind_tag(0, kinds.data());
    for (uint8_t k : kinds)
        EXPECT_EQ(k, 0);
    EXPECT_TRUE(accesses.empty());
}

}  // namespace
