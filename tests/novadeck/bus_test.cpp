// The console's memory map through the 68000 core's bus functions: ROM, work RAM, the Z80 window
// and the sound driver behind it, the I/O block, the pad, and 32-bit accesses as two words.
#include <gtest/gtest.h>

#include <cstring>

#include "board.h"
#include "m68k.h"
#include "support.h"

namespace {

// An image of 0x1001 bytes, so its last byte sits at 0x1000 and a word read at 0x1000 straddles
// the end of the image; the read cases show every byte past the end reads as 0xFF.
constexpr uint32_t kRomSize = 0x1001;

// Byte i of the image is i * 7 + 3 cut to 8 bits, so neighbouring bytes differ and a read from the
// wrong offset shows; byte 0x10, for example, is 0x70 + 3 = 0x73.
uint8_t rom_byte(uint32_t i) { return static_cast<uint8_t>(i * 7 + 3); }

class ConsoleBus : public ::testing::Test {
protected:
    // Every test gets a machine freshly booted with the pattern image and an empty sound log, so
    // the expected calls in each test start from none.
    void SetUp() override
    {
        std::vector<uint8_t> image(kRomSize);
        for (uint32_t i = 0; i < kRomSize; ++i) image[i] = rom_byte(i);
        ndt::boot(image);
        ndt::sound_log = ndt::SoundLog{};
    }
    void TearDown() override { ndt::stop(); }
};

TEST_F(ConsoleBus, ReadsByAddress)
{
    // Bytes at both ends of work RAM, 0xFFFF and 0x0000, so a word read at 0xFFFFFF can show its
    // wrap to the start.
    nd_machine.ram[0x1234] = 0xAB;
    nd_machine.ram[0x1235] = 0xCD;
    nd_machine.ram[0xFFFF] = 0x12;
    nd_machine.ram[0x0000] = 0x34;
    nd_machine.zram[0x0123] = 0x5A;
    // pad_ctrl is what a byte read at 0xA10009 returns.
    nd_machine.pad_ctrl = 0x40;
    struct Case {
        uint32_t address;
        int bits;
        unsigned expected;
    };
    // The image's last two bytes as one big-endian word; both lie inside the image, so the word
    // comes back whole.
    const unsigned last_word = static_cast<unsigned>(rom_byte(0xFFF) << 8 | rom_byte(0x1000));
    // The 32-bit case at 0xFFE reads as two words: the first is inside the image, and the second
    // starts at 0x1000 and straddles the end, so it reads 0xFFFF like the 16-bit case there. At
    // 0xA0E123 the window keeps the low 13 bits, so the address is 0x0123: the high byte is
    // zram[0x123] = 0x5A and the low byte is zram[0x124] = 0.
    const Case cases[] = {
        {0x000000, 8, rom_byte(0)},
        {0x001000, 8, rom_byte(0x1000)},   // the image's last byte
        {0x001000, 16, 0xFFFF},            // a word whose second byte is past the end
        {0x000FFF, 16, last_word},
        {0x001001, 8, 0xFF},
        {0x3FFFFF, 8, 0xFF},
        {0x000FFE, 32, static_cast<unsigned>(rom_byte(0xFFE) << 24 | rom_byte(0xFFF) << 16 | 0xFFFF)},
        {0xFF1234, 8, 0xAB},
        {0xE01234, 8, 0xAB},               // work RAM repeats through 0xE00000-0xFFFFFF
        {0xFF1234, 16, 0xABCD},
        {0xFFFFFF, 16, 0x1234},            // the word's second byte wraps to the start of RAM
        {0x01FF1234, 8, 0xAB},             // only 24 address bits
        {0xA00123, 8, 0x5A},
        {0xA02123, 8, 0x5A},               // the Z80's 8 KB repeat through the window
        {0xA0E123, 16, 0x5A00},            // by two byte reads
        {0xA10001, 8, 0xA0},
        {0xA10005, 8, 0x7F},
        {0xA10009, 8, 0x40},
        {0xA10000, 8, 0},
        {0xA1001F, 8, 0},
        {0xA10020, 8, 0xFF},
        {0xA11100, 8, 0},
        {0xA11100, 16, 0},
        {0xC00010, 8, 0xFF},
        {0xC0001F, 8, 0xFF},
        {0xC00009, 8, 0x80},               // the H counter
        {0xC00020, 8, 0xFF},
        {0x400000, 16, 0xFFFF},
        {0x800000, 8, 0xFF},
    };
    for (const Case& c : cases) {
        unsigned got = 0;
        if (c.bits == 8) got = m68k_read_memory_8(c.address);
        else if (c.bits == 16) got = m68k_read_memory_16(c.address);
        else got = m68k_read_memory_32(c.address);
        // The message gives the width and the hexadecimal address, so a failing row names itself.
        EXPECT_EQ(got, c.expected) << c.bits << "-bit read at 0x" << std::hex << c.address;
    }
}

TEST_F(ConsoleBus, WritesByAddress)
{
    // A byte write into ROM leaves the image byte as the pattern made it.
    m68k_write_memory_8(0x000010, 0x00);
    EXPECT_EQ(m68k_read_memory_8(0x000010), rom_byte(0x10)) << "ROM ignores writes";
    // The mirrored address 0xE01234 lands at the same RAM byte as 0xFF1234.
    m68k_write_memory_8(0xE01234, 0x77);
    EXPECT_EQ(nd_machine.ram[0x1234], 0x77);
    // A word at the last RAM address puts its high byte at 0xFFFF and wraps its low byte to offset
    // 0.
    m68k_write_memory_16(0xFFFFFF, 0xBEEF);
    EXPECT_EQ(nd_machine.ram[0xFFFF], 0xBE);
    EXPECT_EQ(nd_machine.ram[0x0000], 0xEF);
    // A long goes out as two big-endian words, the high word at the lower address.
    m68k_write_memory_32(0xFF0100, 0x11223344);
    EXPECT_EQ(ndt::ram16(0x100), 0x1122);
    EXPECT_EQ(ndt::ram16(0x102), 0x3344);
    // 0x2001 masked to the Z80's 8 KB is 0x0001, so the byte lands in zram[1].
    m68k_write_memory_8(0xA02001, 0x99);
    EXPECT_EQ(nd_machine.zram[1], 0x99);
    // Only bit 6 of the written byte reaches pad_th: 0xFF & 0x40 = 0x40, and 0xBF & 0x40 = 0.
    m68k_write_memory_8(0xA10003, 0xFF);
    EXPECT_EQ(nd_machine.pad_th, 0x40);
    m68k_write_memory_8(0xA10003, 0xBF);
    EXPECT_EQ(nd_machine.pad_th, 0x00);
    m68k_write_memory_16(0xA10002, 0x00C0);   // two byte writes: the low one reaches TH
    // The low byte 0xC0 has bit 6 set, so TH ends high.
    EXPECT_EQ(nd_machine.pad_th, 0x40);
    m68k_write_memory_8(0xA10009, 0x40);
    EXPECT_EQ(nd_machine.pad_ctrl, 0x40);
    m68k_write_memory_16(0xC00008, 0x8F05);   // the HV counter takes nothing
    m68k_write_memory_8(0xC00011, 0x9F);      // nor does the sound generator's port
    // reg[15] still 0 and no command pending show that neither write reached the video registers.
    EXPECT_EQ(nd_machine.reg[15], 0);
    EXPECT_EQ(nd_machine.cmd_pending, 0u);
    m68k_write_memory_8(0xA11200, 1);
    EXPECT_TRUE(ndt::sound_log.calls.empty()) << "the Z80 reset line is dead outside a live run";
}

// The port is active low: TH high shows the directions, B and C; TH low Up, Down, A and Start.
TEST_F(ConsoleBus, PadBytes)
{
    // th is the byte written to 0xA10003; expected is what that address reads back with the given
    // buttons held.
    struct Case {
        unsigned th;
        uint8_t buttons;
        unsigned expected;
    };
    // Low bits read 0 where a button is held. With TH low, A alone turns 0x33 into 0x23, and Left,
    // Right, B and C leave 0x33 as it is. With TH high, B turns 0x7F into 0x6F, C with Right gives
    // 0x57, and A and Start leave 0x7F unchanged.
    const Case cases[] = {
        {0x00, 0, 0x33},
        {0x00, ND_UP | ND_DOWN | ND_A | ND_START, 0x00},
        {0x00, ND_LEFT | ND_RIGHT | ND_B | ND_C, 0x33},
        {0x00, ND_A, 0x23},
        {0x40, 0, 0x7F},
        {0x40, 0xFF, 0x40},
        {0x40, ND_B, 0x6F},
        {0x40, ND_C | ND_RIGHT, 0x57},
        {0x40, ND_A | ND_START, 0x7F},
    };
    for (const Case& c : cases) {
        nd_buttons = c.buttons;
        for (unsigned ctrl_byte : {0x00u, 0x40u, 0xFFu}) {   // the control register changes nothing read
            // The control byte is written before TH in every pass, so each case is read under all
            // three control values.
            m68k_write_memory_8(0xA10009, ctrl_byte);
            m68k_write_memory_8(0xA10003, c.th);
            EXPECT_EQ(m68k_read_memory_8(0xA10003), c.expected)
                << std::hex << "TH 0x" << c.th << " buttons 0x" << unsigned{c.buttons} << " control 0x" << ctrl_byte;
        }
    }
}

TEST_F(ConsoleBus, Z80WindowReachesTheSoundDriverOnlyInALiveRunWithTheDriverReady)
{
    // The shadow byte a read at 0xA02010 returns when the driver is not consulted.
    nd_machine.zram[0x0010] = 0x42;
    struct Case {
        int live;
        int ready;
        unsigned read;
        std::vector<std::string> calls;
    };
    // Reads go to the driver only when the run is live and the driver is ready; its answer, 0x10 ^
    // 0x5A, differs from the shadow's 0x42. Writes and the reset line go to the driver in every
    // live run. "zwrite 4096=119" is 0xA09000 masked to 0x1000 with the byte 0x77, and "zread 16"
    // is offset 0x10.
    const Case cases[] = {
        {0, 0, 0x42, {}},
        {0, 1, 0x42, {}},
        {1, 0, 0x42, {"zwrite 4096=119", "zreset 1"}},
        {1, 1, 0x10 ^ 0x5A, {"zread 16", "zwrite 4096=119", "zreset 1"}},
    };
    for (const Case& c : cases) {
        // A fresh log and a cleared zram[0x1000] for each case, so the calls and the shadow check
        // see only this case's accesses.
        ndt::sound_log = ndt::SoundLog{};
        ndt::sound_log.ready = c.ready;
        nd_snd_live = c.live;
        nd_machine.zram[0x1000] = 0;
        EXPECT_EQ(m68k_read_memory_8(0xA02010), c.read) << "live " << c.live << " ready " << c.ready;
        m68k_write_memory_8(0xA09000, 0x77);
        EXPECT_EQ(nd_machine.zram[0x1000], 0x77) << "the shadow keeps every write";
        m68k_write_memory_16(0xA11200, 0x0100);   // the high byte is the reset line's
        EXPECT_EQ(ndt::sound_log.calls, c.calls) << "live " << c.live << " ready " << c.ready;
    }
}

TEST_F(ConsoleBus, PowerOnClearsTheMachineAndResetsTheCpuFromTheVectors)
{
    std::vector<uint8_t> image = ndt::idle_program();
    nd_machine.ram[5] = 1;
    nd_machine.vram[5] = 1;
    nd_machine.zram[5] = 1;
    nd_machine.cram[5] = 1;
    nd_machine.vsram[5] = 1;
    nd_machine.reg[5] = 1;
    nd_machine.cmd_addr = 1;
    nd_machine.cmd_code = 1;
    nd_machine.cmd_pending = 1;
    nd_machine.vint_pending = 1;
    nd_machine.dma_fill_pending = 1;
    nd_machine.pad_ctrl = 1;
    nd_machine.pad_th = 0;
    nd_machine.cur_frame = 9;
    nd_buttons = 1;
    m68k_set_irq(6);   // left over by the core's last user
    ndt::boot(image);
    // A static object is zero in every byte, padding included, and memcmp compares all of them.
    // Boot must therefore clear the whole machine, with pad_th the one field it sets to 0x40.
    static NdMachine zero;
    zero.pad_th = 0x40;
    EXPECT_EQ(std::memcmp(&nd_machine, &zero, sizeof zero), 0);
    EXPECT_EQ(nd_buttons, 0);
    // PC and A7 must match the values in the idle program's reset vectors.
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), 0x100u);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_A7), 0xFFFF00u);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_SR) & 0xFF00, 0x2700u) << "supervisor, mask 7";
    // int_level 0 shows that boot drops the level 6 request raised above.
    EXPECT_EQ(m68ki_cpu.int_level, 0u);
}

TEST(ConsoleRomReader, ReadsOnlyInsideTheImage)
{
    const uint8_t image[6] = {1, 2, 3, 4, 5, 6};
    struct Case {
        uint64_t offset;
        int bytes;
        int ok;
        uint32_t value;
    };
    // Values are big-endian. A read whose last byte would fall past byte 5 fails, and offsets near
    // the limits of 32 and 64 bits must not wrap around into the image. Every failure leaves the
    // output 0.
    const Case cases[] = {
        {0, 1, 1, 0x01},
        {0, 4, 1, 0x01020304},
        {4, 2, 1, 0x0506},
        {5, 1, 1, 0x06},
        {5, 2, 0, 0},
        {3, 4, 0, 0},
        {6, 1, 0, 0},
        {0xFFFFFFFFull, 4, 0, 0},
        {0xFFFFFFFFFFFFFFFFull, 2, 0, 0},
        {0, 3, 0, 0},   // only 1, 2 or 4 bytes
    };
    for (const Case& c : cases) {
        // 0xDEAD is there so that a failure that leaves the output untouched is caught.
        uint32_t v = 0xDEAD;
        EXPECT_EQ(nd_rom_read(image, sizeof image, c.offset, c.bytes, &v), c.ok) << c.offset << " " << c.bytes;
        EXPECT_EQ(v, c.value) << c.offset << " " << c.bytes;
    }
    uint32_t v = 1;
    // A null image fails and still zeroes the output.
    EXPECT_EQ(nd_rom_read(nullptr, 6, 0, 1, &v), 0);
    EXPECT_EQ(v, 0u);
}

}  // namespace
