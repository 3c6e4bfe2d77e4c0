// The two address maps, the I/O registers, the mapper, the road-RAM swap and the alternate bus,
// through the six bus functions the 68000 core calls.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board.h"
#include "board_internal.h"
#include "m68k.h"
#include "memory.h"
#include "seams.h"
#include "sound.h"

namespace {

// Drives the bus through the m68k_read/write_memory_8/16/32 functions, and the global cur picks
// which CPU's map decodes the address: 0 is the main CPU and 1 is the sub CPU. SetUp loads two
// patterned program images, then zeroes the RAM block, the mapper registers and the halt and
// sub-reset flags, so every test starts from the same state. TearDown detaches the alternate bus
// and the Z80 run probe, which are process-wide globals that would otherwise reach later tests.
// Most tests walk a table of cases, each naming a CPU, an address and where in the block M the
// access must land.
class BusTest : public ::testing::Test {
protected:
    void SetUp() override {
        // i*7+1 and i*11+3 make adjacent bytes differ, and the two images never match at the same
        // offset, since that would need 4i ≡ −2 mod 256, which no i meets. So a read from the
        // wrong offset or the wrong CPU's image always shows up as a mismatch.
        std::vector<uint8_t> main_image(0x40000), sub_image(0x40000);
        for (size_t i = 0; i < main_image.size(); ++i) {
            main_image[i] = static_cast<uint8_t>(i * 7 + 1);
            sub_image[i] = static_cast<uint8_t>(i * 11 + 3);
        }
        char msg[128];
        ASSERT_EQ(vrc_load_images(main_image.data(), main_image.size(), sub_image.data(), sub_image.size(), msg,
                                  sizeof msg),
                  0)
            << msg;
        // Clears from main RAM up to, but not including, the road-control word, so values left by
        // earlier tests in the same process cannot satisfy this test's checks.
        std::memset(M + mem::kMainRam, 0, mem::kRoadControl - mem::kMainRam);
        std::memset(mapregs, 0, sizeof mapregs);
        main_halted = 0;
        pending_sub_reset = 0;
        cur = 0;
    }
    void TearDown() override {
        vrc_alt_bus = nullptr;
        z_run_probe = nullptr;
        cur = 0;
    }
};

TEST_F(BusTest, ProgramAreasIgnoreWrites) {
    struct Case {
        int cpu;
        uint32_t address;
        uint32_t block;
    };
    // The main program occupies 0x000000–0x03FFFF and the rest of the main ROM follows at
    // 0x040000, so 0x05FFFF is offset 0x1FFFF of it. The sub CPU has the same layout, and the main
    // CPU also sees the sub program at 0x200000.
    const Case cases[] = {
        {0, 0x000010, mem::kMainProgram + 0x10},
        {0, 0x03FFFF, mem::kMainProgram + 0x3FFFF},
        {0, 0x05FFFF, mem::kMainRomRest + 0x1FFFF},
        {1, 0x00010, mem::kSubProgram + 0x10},
        {1, 0x5FFFF, mem::kSubRomRest + 0x1FFFF},
        {0, 0x200010, mem::kSubProgram + 0x10},  // the sub program through the main CPU's window
    };
    for (const Case& c : cases) {
        cur = c.cpu;
        const uint8_t rom = M[c.block];
        m68k_write_memory_8(c.address, rom ^ 0xFF);
        m68k_write_memory_16(c.address & ~1u, 0x1234);
        EXPECT_EQ(m68k_read_memory_8(c.address), rom) << std::hex << c.address;
        EXPECT_EQ(M[c.block], rom);
    }
}

TEST_F(BusTest, RamRegionsAndTheirMirrors) {
    struct Case {
        int cpu;
        uint32_t address;
        uint32_t block;
    };
    // Worked mirrors: main RAM is 32 KB repeated over 0x060000–0x07FFFF, so 0x068000 lands on
    // offset 0 and 0x07FFFF on 0x7FFF. Text RAM repeats every 4 KB, so 0x11F001 lands on offset 1,
    // and palette RAM repeats every 8 KB. Sub RAM and the sub's road RAM also show through the
    // main CPU's 0x26xxxx and 0x28xxxx windows.
    const Case cases[] = {
        {0, 0x060000, mem::kMainRam},         {0, 0x068000, mem::kMainRam},
        {0, 0x07FFFF, mem::kMainRam + 0x7FFF}, {0, 0x100000, mem::kTileRam},
        {0, 0x10FFFF, mem::kTileRam + 0xFFFF}, {0, 0x111000, mem::kTextRam},
        {0, 0x11F001, mem::kTextRam + 1},      {0, 0x122000, mem::kPaletteRam},
        {0, 0x12FFFF, mem::kPaletteRam + 0x1FFF}, {0, 0x131000, mem::kSpriteRam},
        {0, 0x260000, mem::kSubRam},           {0, 0x278001, mem::kSubRam + 1},
        {0, 0x280000, mem::kRoadRamSub},       {0, 0x28F123, mem::kRoadRamSub + 0x123},
        {0, 0xFF060000, mem::kMainRam},        // only 24 address lines are decoded
        {1, 0x060000, mem::kSubRam},           {1, 0x06FFFE, mem::kSubRam + 0x7FFE},
        {1, 0x080000, mem::kRoadRamSub},       {1, 0x081FFF, mem::kRoadRamSub + 0xFFF},
        {1, 0x160000, mem::kSubRam},           // the sub CPU decodes 20 address lines
    };
    uint8_t v = 0x10;
    for (const Case& c : cases) {
        cur = c.cpu;
        m68k_write_memory_8(c.address, ++v);
        EXPECT_EQ(M[c.block], v) << std::hex << c.address;
        EXPECT_EQ(m68k_read_memory_8(c.address), v) << std::hex << c.address;
    }
}

TEST_F(BusTest, WordsAndLongsAreBigEndianOnEveryPath) {
    for (int cpu = 0; cpu < 2; ++cpu) {
        cur = cpu;
        const uint32_t ram = 0x060010;
        m68k_write_memory_32(ram, 0x11223344);
        EXPECT_EQ(be32(M + (cpu ? mem::kSubRam : mem::kMainRam) + 0x10), 0x11223344u);
        EXPECT_EQ(m68k_read_memory_16(ram + 2), 0x3344u);
        EXPECT_EQ(m68k_read_memory_32(ram), 0x11223344u);
        m68k_write_memory_16(ram, 0xA55A);
        EXPECT_EQ(m68k_read_memory_8(ram), 0xA5u);
        EXPECT_EQ(m68k_read_memory_8(ram + 1), 0x5Au);
        const uint32_t rom = cpu ? mem::kSubProgram : mem::kMainProgram;
        EXPECT_EQ(m68k_read_memory_16(0x1000), be16(M + rom + 0x1000));
        EXPECT_EQ(m68k_read_memory_32(0x1000), be32(M + rom + 0x1000));
    }
    cur = 0;
    m68k_write_memory_32(0x130010, 0xCAFEBABE);  // a byte-decoded region
    EXPECT_EQ(be32(M + mem::kSpriteRam + 0x10), 0xCAFEBABEu);
    EXPECT_EQ(m68k_read_memory_32(0x130010), 0xCAFEBABEu);
    EXPECT_EQ(m68k_read_memory_16(0x260010), be16(M + mem::kSubRam + 0x10));
}

// Long words at the edges of program ROM, work RAM and their 32 KB mirrors: each byte is the one the
// byte path has there, and a write lands where the map takes it, whole or split between regions.
TEST_F(BusTest, LongWordsAcrossRegionEdgesMatchTheirBytes) {
    struct Case {
        int cpu;
        uint32_t address;
        unsigned written;  // which of the four bytes, first in bit 3, a write changes
    };
    // Worked cases: main 0x05FFFE spans ROM (0x05FFFE–F) and RAM (0x060000–1), so only the last
    // two bytes change (mask 0x3). 0x067FFE runs into the 0x068000 mirror, which aliases offsets 0
    // and 1, so all four change. On sub 0x0FFFFE, the first two bytes are unmapped and 0x100000
    // wraps to program ROM at 0 with 20 address lines, so nothing changes. Sub 0x15FFFE is the
    // 0x05FFFE case through that same wrap.
    const Case cases[] = {
        {0, 0x05FFFC, 0x0}, {0, 0x05FFFE, 0x3}, {0, 0x060000, 0xF}, {0, 0x067FFC, 0xF},
        {0, 0x067FFE, 0xF}, {0, 0x07FFFC, 0xF}, {0, 0x03FFFE, 0x0}, {1, 0x05FFFE, 0x3},
        {1, 0x067FFE, 0xF}, {1, 0x07FFFE, 0xF}, {1, 0x0FFFFE, 0x0}, {1, 0x15FFFE, 0x3},
    };
    for (const Case& c : cases) {
        cur = c.cpu;
        uint8_t before[4];
        for (uint32_t i = 0; i < 4; ++i) {
            // Seeding byte i with 0x50+i and reading it back records what the byte path holds
            // there: the seed in RAM, the ROM byte in ROM, and 0xFF where nothing is mapped.
            m68k_write_memory_8(c.address + i, 0x50 + i);
            before[i] = static_cast<uint8_t>(m68k_read_memory_8(c.address + i));
        }
        EXPECT_EQ(m68k_read_memory_32(c.address),
                  static_cast<unsigned>(before[0] << 24 | before[1] << 16 | before[2] << 8 | before[3]))
            << std::hex << c.address;
        const uint8_t value[4] = {0xA1, 0xB2, 0xC3, 0xD4};
        m68k_write_memory_32(c.address, 0xA1B2C3D4);
        for (uint32_t i = 0; i < 4; ++i) {
            // Bit 3−i of the mask selects byte i. An unwritten byte must keep exactly its
            // byte-path value, so a long write split at a region edge may neither spill into ROM
            // nor drop its RAM half.
            const bool written = (c.written >> (3 - i)) & 1;
            EXPECT_EQ(m68k_read_memory_8(c.address + i), written ? value[i] : before[i])
                << std::hex << c.address << " byte " << i;
        }
    }
}

TEST_F(BusTest, UnmappedAddressesReadAllOnes) {
    struct Case {
        int cpu;
        uint32_t address;
    };
    // 0x080004 is an even address in the mapper range, where only odd bytes are registers. 0xA0000
    // and 0xFFFFF lie inside the sub CPU's 20-bit space but outside every region the other tests
    // map.
    const Case cases[] = {{0, 0x2A0000}, {0, 0x2FFFFF}, {0, 0x080004}, {0, 0x300000}, {1, 0xA0000}, {1, 0xFFFFF}};
    for (const Case& c : cases) {
        cur = c.cpu;
        m68k_write_memory_8(c.address, 0x00);
        EXPECT_EQ(m68k_read_memory_8(c.address), 0xFFu) << std::hex << c.address;
    }
}

TEST_F(BusTest, RoadSwapOnEveryByteReadOfItsRange) {
    std::memset(M + mem::kRoadRamSub, 0x11, 0x1000);
    std::memset(M + mem::kRoadRamVideo, 0x22, 0x1000);
    M[mem::kRoadRamSub + 0xFFF] = 0x33;
    auto sub_half = [] { return M[mem::kRoadRamSub]; };
    cur = 1;
    // A byte read anywhere in 0x90000–0x9FFFF returns 0xFF and exchanges the two whole 0x1000-byte
    // halves, which the moved 0x33 marker shows. Only the parity of the swaps matters below: after
    // 1, 3, 5, 9 and still 9 swaps the sub half holds 0x22, and the main CPU's read makes it 10,
    // so 0x11 returns.
    EXPECT_EQ(m68k_read_memory_8(0x90000), 0xFFu);
    EXPECT_EQ(sub_half(), 0x22);
    EXPECT_EQ(M[mem::kRoadRamVideo + 0xFFF], 0x33);
    m68k_read_memory_8(0x9FFFF);
    m68k_read_memory_8(0x90001);
    EXPECT_EQ(sub_half(), 0x22) << "three reads: swapped";
    m68k_read_memory_16(0x90000);
    EXPECT_EQ(sub_half(), 0x22) << "a word read swaps twice";
    m68k_read_memory_32(0x90000);
    EXPECT_EQ(sub_half(), 0x22) << "a long read swaps four times";
    m68k_write_memory_8(0x90000, 0);
    m68k_write_memory_16(0x90000, 0);
    EXPECT_EQ(sub_half(), 0x22) << "writes never swap";
    cur = 0;
    EXPECT_EQ(m68k_read_memory_8(0x290000), 0xFFu);
    EXPECT_EQ(sub_half(), 0x11) << "the main CPU swaps through its window";
}

TEST_F(BusTest, RoadControlTakesOddWritesOnly) {
    auto control = [] {
        int32_t v;
        std::memcpy(&v, M + mem::kRoadControl, sizeof v);
        return v;
    };
    cur = 1;
    // An odd write keeps the byte's low two bits: 0xFE gives 2, and later, through the main CPU's
    // window at 0x29FFFF, 0x07 gives 3. The even write of 0x01 leaves the 2 in place.
    m68k_write_memory_8(0x90001, 0xFE);
    EXPECT_EQ(control(), 2);
    m68k_write_memory_8(0x90002, 0x01);
    EXPECT_EQ(control(), 2);
    cur = 0;
    m68k_write_memory_8(0x29FFFF, 0x07);
    EXPECT_EQ(control(), 3);
}

TEST_F(BusTest, MapperRegistersReadBackAsTheBoardHasThem) {
    struct Case {
        uint32_t address;  // written with value, then read
        uint8_t value;
        uint8_t read;
        int halted;
    };
    // The register index is bits 1–5 of an odd address. 0x080005 is register 2, 0x0FFFFF is
    // (0x7FFFF >> 1) & 31 = 31, and 0x300041 is (0x41 >> 1) & 31 = 0. The even byte below each
    // register is checked to read 0xFF.
    const Case cases[] = {
        {0x080001, 0x5A, 0x5A, 0},  // register 0 keeps its byte
        {0x080003, 0xA5, 0xA5, 0},  // register 1
        {0x080005, 0x02, 0x0F, 0},  // register 2, not both low bits
        {0x080005, 0x03, 0x00, 1},  // register 2 halts the main CPU
        {0x080009, 0x12, 0xFF, 0},  // register 4 and up read all ones
        {0x0FFFFF, 0x12, 0xFF, 0},  // register 31
        {0x300041, 0x77, 0x77, 0},  // register 0 again, through any unmapped address
    };
    for (const Case& c : cases) {
        main_halted = 0;
        m68k_write_memory_8(c.address, c.value);
        EXPECT_EQ(m68k_read_memory_8(c.address), c.read) << std::hex << c.address;
        EXPECT_EQ(main_halted, c.halted) << std::hex << c.address;
        EXPECT_EQ(m68k_read_memory_8(c.address - 1), 0xFFu);
    }
}

TEST_F(BusTest, IoRegistersRepeatThroughTheirRange) {
    in_unknown = 0xEE;
    vrc_set_dips(0x12, 0x34);
    adc[0] = 0x80;
    adc[1] = 0x41;
    adc[2] = 0x42;
    struct Case {
        uint32_t address;
        uint8_t read;
    };
    // The input byte at odd 0x141003 repeats at 0x145003 and 0x14D043, so only some address bits
    // select the register. 0x141005 and 0x141007 return the two switch bytes set by vrc_set_dips.
    // 0x141009, even addresses and the output latch at 0x140001 all read 0xFF.
    const Case cases[] = {
        {0x141003, 0xEE}, {0x145003, 0xEE}, {0x14D043, 0xEE}, {0x141002, 0xFF},
        {0x141005, 0x12}, {0x141007, 0x34}, {0x141009, 0xFF}, {0x140001, 0xFF},
    };
    for (const Case& c : cases) EXPECT_EQ(m68k_read_memory_8(c.address), c.read) << std::hex << c.address;

    const uint8_t selects[4] = {0x00, 0x40, 0x80, 0xC0};
    for (int ch = 0; ch < 4; ++ch) {
        // Bits 6–7 written to output latch 0 pick the ADC channel that 0x143021 returns. The low
        // bits 0x15 ride along and are stored unchanged in kOutLatch0. Channel 3 is expected to
        // read 0.
        m68k_write_memory_8(0x140001, selects[ch] | 0x15);
        EXPECT_EQ(M[mem::kOutLatch0], selects[ch] | 0x15);
        EXPECT_EQ(m68k_read_memory_8(0x143021), ch == 3 ? 0u : adc[ch]) << ch;
    }
    m68k_write_memory_8(0x140000, 0x00);  // even: ignored
    EXPECT_EQ(adc_sel, 3);
}

TEST_F(BusTest, OutputRegister20HoldsAndReleasesTheZ80) {
    // Bit 0 of the register releases the Z80 when set and holds it in reset when clear. The whole
    // byte is kept in kOutLatch20, and 0xFE, with bit 0 clear, holds the Z80.
    m68k_write_memory_8(0x140021, 0x01);
    EXPECT_EQ(z_reset_held, 0);
    EXPECT_EQ(M[mem::kOutLatch20], 0x01);
    m68k_write_memory_8(0x140021, 0x00);
    EXPECT_EQ(z_reset_held, 1);
    m68k_write_memory_8(0x140021, 0xFE);
    EXPECT_EQ(z_reset_held, 1);
    EXPECT_EQ(M[mem::kOutLatch20], 0xFE);
}

// The probe is a captureless lambda, so it reaches the test's vector through this global instead
// of a capture.
std::vector<double>* targets;

TEST_F(BusTest, LatchWriteCatchesUpAtTheMainCpusPresentTime) {
    std::vector<double> seen;
    targets = &seen;
    z_run_probe = [](double t) { targets->push_back(t); };
    sound_reset();
    main_line_done = 508.0;
    z_line_start = 1000.0;
    // The main CPU's present time is main_line_done plus the cycles done in the running slice,
    // initial minus remaining: 508 + (120 − 20) = 608 main cycles. At 0.4 Z80 cycles each that is
    // 243.2, so the Z80 must be run up to 1000 + 243.2 = 1243.2.
    m68ki_initial_cycles = 120;
    m68ki_remaining_cycles = 20;  // 100 cycles of the running slice done
    m68k_write_memory_8(0x080007, 0x42);
    m68k_write_memory_8(0x080007, 0x43);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_DOUBLE_EQ(seen[0], (100 + 508.0) * 0.4 + 1000.0);
    EXPECT_GE(static_cast<double>(z_clock), seen[0]);
    EXPECT_EQ(sound_latch, 0x43);
    EXPECT_EQ(pbf, 1);
    EXPECT_EQ(Z.nmi_pending, 1) << "the write into the empty latch requests the Z80's NMI";
    EXPECT_EQ(m68k_read_memory_8(0x080007), 0x00u);
}

struct AltLog {
    std::vector<std::string> calls;
};
AltLog* alt_log;

TEST_F(BusTest, AlternateBusTakesEveryAccessAndBlocksTheSubReset) {
    AltLog log;
    alt_log = &log;
    static const AltBus bus = {
        [](unsigned a) -> unsigned {
            alt_log->calls.push_back("r8 " + std::to_string(a));
            return 0x12;
        },
        [](unsigned a) -> unsigned {
            alt_log->calls.push_back("r16 " + std::to_string(a));
            return a & 0xFFFF;
        },
        [](unsigned a, unsigned v) { alt_log->calls.push_back("w8 " + std::to_string(a) + "=" + std::to_string(v)); },
        [](unsigned a, unsigned v) { alt_log->calls.push_back("w16 " + std::to_string(a) + "=" + std::to_string(v)); },
    };
    vrc_alt_bus = &bus;
    const uint8_t ram = M[mem::kMainRam];
    EXPECT_EQ(m68k_read_memory_8(0x060000), 0x12u);
    EXPECT_EQ(m68k_read_memory_16(0x100), 0x100u);
    // A long read becomes two word reads, at a and a+2, joined high first: 0x0200 and 0x0202 give
    // 0x02000202. A long write splits the same way, high half first: 0xAABB (43707) at 32, then
    // 0xCCDD (52445) at 34.
    EXPECT_EQ(m68k_read_memory_32(0x200), 0x02000202u);
    m68k_write_memory_8(0x060000, 0x99);
    m68k_write_memory_16(0x10, 0x1234);
    m68k_write_memory_32(0x20, 0xAABBCCDD);
    // The test calls your_reset_handler_function as the main CPU's RESET. With the alternate bus
    // attached it must not request a sub reset, and the main RAM byte must stay untouched, showing
    // that no access reached the board's own map.
    your_reset_handler_function();
    EXPECT_EQ(pending_sub_reset, 0);
    const std::vector<std::string> expected = {"r8 393216", "r16 256",         "r16 512",        "r16 514",
                                               "w8 393216=153", "w16 16=4660", "w16 32=43707", "w16 34=52445"};
    EXPECT_EQ(log.calls, expected);
    EXPECT_EQ(M[mem::kMainRam], ram);

    vrc_alt_bus = nullptr;
    cur = 1;
    your_reset_handler_function();
    EXPECT_EQ(pending_sub_reset, 0) << "a RESET of the sub CPU does nothing";
    cur = 0;
    your_reset_handler_function();
    EXPECT_EQ(pending_sub_reset, 1);
}

}  // namespace
