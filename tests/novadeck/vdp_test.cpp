// The video chip's ports through the console bus: control words and commands, data by access code,
// auto-increment, the three kinds of DMA, status and HV counter.
#include <gtest/gtest.h>

#include <cstring>

#include "m68k.h"
#include "novadeck/nd_internal.h"
#include "support.h"

namespace {

// Each test starts on a freshly powered idle machine and unhooks it afterwards.
class VideoPorts : public ::testing::Test {
protected:
    void SetUp() override { ndt::boot(ndt::idle_program()); }
    void TearDown() override { ndt::stop(); }
};

// Byte4 and Byte7 write a single byte at 0xC00004 and 0xC00007. Status, StatusByte and DataRead
// are reads whose values are dropped, kept only for their effect on a pending command.
enum Op { Word, Byte4, Byte7, Status, StatusByte, DataRead };
struct Step {
    Op op;
    unsigned value;
};

void run_steps(const std::vector<Step>& steps)
{
    for (const Step& s : steps) {
        switch (s.op) {
        case Word: ndt::ctrl(s.value); break;
        case Byte4: m68k_write_memory_8(0xC00004, s.value); break;
        case Byte7: m68k_write_memory_8(0xC00007, s.value); break;
        case Status: ndt::status(); break;
        case StatusByte: m68k_read_memory_8(0xC00007); break;
        case DataRead: ndt::read_data(); break;
        }
    }
}

// Each case boots again, because a half-written command or a register left by one case would
// change the next. In the case keeping the upper bits, 0x4000 then 0x00F3 gives address 0xC000 and
// code 1 | 0xF << 2 = 0x3D. The later first word 0x4004 replaces only address bits 0-13 and code
// bits 0-1, leaving 0xC004, 0x3D and a pending word.
TEST_F(VideoPorts, ControlWords)
{
    struct Case {
        const char* what;
        std::vector<Step> steps;
        uint32_t pending;
        unsigned addr, code;
        int reg15;
    };
    const Case cases[] = {
        {"register write", {{Word, 0x8F02}}, 0, 0, 0, 2},
        {"register 24 does not exist but the code is cleared", {{Word, 0x4000}, {Word, 0}, {Word, 0x9802}}, 0, 0, 0, 0},
        {"a byte is a word of two copies: first command word", {{Byte4, 0x12}}, 1, 0x1212, 0, 0},
        {"the port repeats up to 0xC00007", {{Byte7, 0x12}}, 1, 0x1212, 0, 0},
        {"VRAM write", {{Word, 0x4000}, {Word, 0x0000}}, 0, 0, 1, 0},
        {"CRAM write", {{Word, 0xC000}, {Word, 0x0000}}, 0, 0, 3, 0},
        {"VSRAM write", {{Word, 0x4000}, {Word, 0x0010}}, 0, 0, 5, 0},
        {"CRAM read", {{Word, 0x0000}, {Word, 0x0020}}, 0, 0, 8, 0},
        {"address bits 14-15 come second", {{Word, 0x7123}, {Word, 0x0003}}, 0, 0xF123, 1, 0},
        {"a first word keeps the upper address and code bits", {{Word, 0x4000}, {Word, 0x00F3}, {Word, 0x4004}},
         1, 0xC004, 0x3D, 0},
        {"with a first word pending a register word is the second word", {{Word, 0x4000}, {Word, 0x8F02}}, 0,
         0x8000, 1, 0},
        {"a status read drops the first word", {{Word, 0x4000}, {Status, 0}, {Word, 0x8F02}}, 0, 0, 0, 2},
        {"a status byte read drops it too", {{Word, 0x4000}, {StatusByte, 0}}, 0, 0, 1, 0},
        {"a data read keeps it", {{Word, 0x4000}, {DataRead, 0}, {Word, 0x0001}}, 0, 0x4000, 1, 0},
    };
    for (const Case& c : cases) {
        ndt::boot(ndt::idle_program());
        run_steps(c.steps);
        EXPECT_EQ(nd_machine.cmd_pending, c.pending) << c.what;
        EXPECT_EQ(nd_machine.cmd_addr, c.addr) << c.what;
        EXPECT_EQ(nd_machine.cmd_code, c.code) << c.what;
        // Every register other than 15 must stay 0, so a register-shaped word taken as a command's
        // second word writes no register.
        for (int r = 0; r < 24; ++r) EXPECT_EQ(nd_machine.reg[r], r == 15 ? c.reg15 : 0) << c.what << ": register " << r;
    }
}

TEST_F(VideoPorts, DataWritesByCode)
{
    // With an increment of 0 the address stays where each command put it.
    ndt::set_reg(15, 0);
    ndt::vram_write(0x0100);
    ndt::data(0x1234);
    EXPECT_EQ(nd_machine.vram[0x100], 0x12);
    EXPECT_EQ(nd_machine.vram[0x101], 0x34);
    ndt::vram_write(0x0201);
    ndt::data(0x1234);
    EXPECT_EQ(nd_machine.vram[0x200], 0x34) << "an odd address swaps the aligned word's bytes";
    EXPECT_EQ(nd_machine.vram[0x201], 0x12);
    // 0xFFFF belongs to the aligned word 0xFFFE. Being odd, its bytes are swapped: 0xCD goes to
    // 0xFFFE and 0xAB to 0xFFFF.
    ndt::vram_write(0xFFFF);
    ndt::data(0xABCD);
    EXPECT_EQ(nd_machine.vram[0xFFFE], 0xCD);
    EXPECT_EQ(nd_machine.vram[0xFFFF], 0xAB);

    ndt::cram_write(0x0082);   // colour (0x82 >> 1) & 0x3F = 1
    ndt::data(0x0EEE);
    EXPECT_EQ(nd_machine.cram[1], 0x0EEE);

    struct VsCase {
        unsigned address;
        int index;   // -1: ignored
    };
    // The index is the address halved and kept to six bits, so 0x4E gives 39 and 0x80 gives 64 &
    // 0x3F = 0. Indexes 40 to 63 (0x50, 0x7E) store nothing.
    for (const VsCase& c : {VsCase{0x4E, 39}, VsCase{0x50, -1}, VsCase{0x7E, -1}, VsCase{0x80, 0}}) {
        uint16_t before[40];
        std::memcpy(before, nd_machine.vsram, sizeof before);
        ndt::vsram_write(c.address);
        // The value differs per address, so a write landing at a wrong index would show as a
        // changed neighbour.
        ndt::data(0x0123 + c.address);
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(nd_machine.vsram[i], i == c.index ? 0x0123 + c.address : before[i]) << std::hex << c.address << " " << i;
    }

    // Static, so a copy of the whole machine with its memories is not placed on the stack.
    static NdMachine before;
    before = nd_machine;
    ndt::vram_read(0x0300);   // a read command: data writes store nothing
    ndt::data(0x5555);
    EXPECT_EQ(std::memcmp(nd_machine.vram, before.vram, sizeof before.vram), 0);
    EXPECT_EQ(std::memcmp(nd_machine.cram, before.cram, sizeof before.cram), 0);

    ndt::ctrl(0x4000);   // a first word alone
    ndt::data(0x7777);
    EXPECT_EQ(nd_machine.cmd_pending, 0u) << "a data write ends a pending command";
    // The increment is still 0 from the start of the test, so this byte's word lands at address 0,
    // where the 0x4000 command pointed.
    m68k_write_memory_8(0xC00001, 0x12);   // a byte is written as a word of two copies
    EXPECT_EQ(ndt::vram16(0x0000), 0x1212);
}

TEST_F(VideoPorts, DataReadsByCodeAndIncrement)
{
    for (int i = 0; i < 40; ++i) nd_machine.vsram[i] = static_cast<uint16_t>(0x100 + i);
    for (int i = 0; i < 64; ++i) nd_machine.cram[i] = static_cast<uint16_t>(0x200 + i);
    ndt::put_vram16(0x100, 0xA1B2);
    ndt::put_vram16(0x102, 0xC3D4);
    struct Case {
        unsigned first, second;
        unsigned expected;
    };
    // The second word 0x0010 sets code bit 2 (VSRAM read), and 0x0020 sets bit 3 (CRAM read).
    // VSRAM reads wrap modulo 40: 0x52 >> 1 = 41 gives index 1, and 0x7E gives 63 - 40 = 23.
    const Case cases[] = {
        {0x0101, 0x0000, 0xA1B2},          // VRAM, odd address: the aligned word
        {0x0052, 0x0010, 0x100 + 1},       // VSRAM index 41 mod 40
        {0x007E, 0x0010, 0x100 + 23},      // index 63 mod 40
        {0x0080, 0x0020, 0x200},           // CRAM index 64 & 0x3F
        {0x4100, 0x0000, 0},               // a write code reads 0
    };
    for (const Case& c : cases) {
        ndt::ctrl(c.first);
        ndt::ctrl(c.second);
        EXPECT_EQ(ndt::read_data(), c.expected) << std::hex << c.first << " " << c.second;
    }
    ndt::set_reg(15, 2);
    ndt::vram_read(0x0100);
    // The byte at 0xC00000 is the high byte of the word at 0x100, and the read moves the address
    // to 0x102. The byte at 0xC00003 is then the low byte of 0xC3D4, leaving the address at 0x104.
    EXPECT_EQ(m68k_read_memory_8(0xC00000), 0xA1u) << "a byte read is a whole word read";
    EXPECT_EQ(m68k_read_memory_8(0xC00003), 0xD4u) << "and advances";
    EXPECT_EQ(nd_machine.cmd_addr, 0x104);

    ndt::set_reg(15, 4);
    ndt::vram_write(0xFFFE);
    ndt::data(0x1111);
    ndt::data(0x2222);
    EXPECT_EQ(ndt::vram16(0xFFFE), 0x1111);
    // 0xFFFE + 4 = 0x10002 is cut to 0x0002, and the next increment leaves 0x0006.
    EXPECT_EQ(ndt::vram16(0x0002), 0x2222) << "the address wraps at 16 bits";
    EXPECT_EQ(nd_machine.cmd_addr, 0x0006);
}

// Registers 21-23 hold the source in words. Register 23 keeps 7 bits, so its top bit, which the
// fill and copy tests set with 0x80 and 0xC0, stays clear. For example, 0xFF2000 gives 0x00, 0x90
// and 0x7F.
void set_dma_source(uint32_t source)
{
    ndt::set_reg(21, static_cast<int>(source >> 1 & 0xFF));
    ndt::set_reg(22, static_cast<int>(source >> 9 & 0xFF));
    ndt::set_reg(23, static_cast<int>(source >> 17 & 0x7F));
}

// A word count, low byte in register 19 and high byte in register 20.
void set_dma_length(unsigned n)
{
    ndt::set_reg(19, static_cast<int>(n & 0xFF));
    ndt::set_reg(20, static_cast<int>(n >> 8 & 0xFF));
}

TEST_F(VideoPorts, DmaFromTheBus)
{
    for (int i = 0; i < 64; ++i) ndt::put_ram16(0x2000 + 2 * i, 0x0100u + static_cast<unsigned>(i));
    // Register 1's 0x10 bit is the DMA enable that DmaNeedsTheEnableBitAndCd5 checks.
    ndt::set_reg(1, 0x10);
    struct Case {
        const char* what;
        uint32_t source;
        unsigned length;
        unsigned first, second;             // the command, with CD5 in the second word
        unsigned read_first, read_second;   // reading it back from the same address
        std::vector<uint16_t> expected;
    };
    // Bit 7 of each second word is CD5, and the read-back pair is the same address with the read
    // code. The idle image is 0x104 bytes long, so the third word from source 0x100 is fetched
    // past its end. 0xFF2010 is RAM word 8, hence 0x0108.
    const Case cases[] = {
        {"ROM to VRAM, then past the image's end", 0x100, 3, 0x4400, 0x0080, 0x0400, 0x0000, {0x60FE, 0x4E73, 0xFFFF}},
        {"RAM to CRAM", 0xFF2000, 2, 0xC004, 0x0080, 0x0004, 0x0020, {0x0100, 0x0101}},
        {"RAM to VSRAM", 0xFF2010, 2, 0x4002, 0x0090, 0x0002, 0x0010, {0x0108, 0x0109}},
        {"I/O to VRAM: version, then the pad", 0xA10000, 2, 0x4500, 0x0080, 0x0500, 0x0000, {0x00A0, 0x007F}},
    };
    for (const Case& c : cases) {
        ndt::set_reg(15, 2);
        set_dma_source(c.source);
        set_dma_length(c.length);
        ndt::ctrl(c.first);
        ndt::ctrl(c.second);
        // With an increment of 2, the address ends two bytes per word past the start, e.g. 0x400 +
        // 2 * 3 = 0x406.
        EXPECT_EQ(nd_machine.cmd_addr, (c.first & 0x3FFF) + 2 * c.length) << c.what;
        EXPECT_EQ(nd_machine.reg[19], 0) << c.what << ": the length is spent";
        EXPECT_EQ(nd_machine.reg[20], 0) << c.what;
        EXPECT_EQ(nd_machine.reg[21], c.source >> 1 & 0xFF) << c.what << ": the source stays";
        EXPECT_EQ(nd_machine.reg[22], c.source >> 9 & 0xFF) << c.what;
        ndt::ctrl(c.read_first);
        ndt::ctrl(c.read_second);
        for (uint16_t w : c.expected) EXPECT_EQ(ndt::read_data(), w) << c.what;
    }
}

TEST_F(VideoPorts, DmaNeedsTheEnableBitAndCd5)
{
    set_dma_length(4);
    set_dma_source(0xFF0000);
    nd_machine.ram[0] = 0x77;
    ndt::ctrl(0x4000);
    // Register 1 is still 0 after boot, so CD5 alone starts nothing and the length stays.
    ndt::ctrl(0x0080);   // DMA asked for, but not enabled
    EXPECT_EQ(nd_machine.vram[0], 0);
    EXPECT_EQ(nd_machine.reg[19], 4);
    ndt::set_reg(1, 0x10);
    // A plain write command has no CD5 in its second word, so it copies nothing even with DMA
    // enabled.
    ndt::vram_write(0x0000);   // enabled, CD5 clear
    EXPECT_EQ(nd_machine.vram[0], 0);
    EXPECT_EQ(nd_machine.reg[19], 4);
}

// A length of 0 is 65,536 words: from ROM words k = 0..65535 into VRAM with increment 2, the second
// half of the words overwrites the first, and the last word lands at 0xFFFE.
TEST_F(VideoPorts, DmaLengthZeroMovesEveryWord)
{
    std::vector<uint8_t> image(0x20000);
    // Word k of the image holds k, so each VRAM word shows which source word wrote it last.
    for (size_t k = 0; k < 0x10000; ++k) {
        image[2 * k] = static_cast<uint8_t>(k >> 8);
        image[2 * k + 1] = static_cast<uint8_t>(k);
    }
    ndt::boot(image);
    ndt::set_reg(1, 0x10);
    ndt::set_reg(15, 2);
    set_dma_source(0);
    set_dma_length(0);
    // One 32-bit write sends both command words: 0x4000, then 0x0080 with CD5.
    m68k_write_memory_32(0xC00004, 0x40000080);
    // Word k lands at 2k mod 0x10000, so word 0x8000 has overwritten word 0 there.
    EXPECT_EQ(ndt::vram16(0x0000), 0x8000);
    EXPECT_EQ(ndt::vram16(0xFFFE), 0xFFFF);
    EXPECT_EQ(nd_machine.cmd_addr, 0);
}

TEST_F(VideoPorts, Fill)
{
    struct Case {
        const char* what;
        int increment;
        unsigned length;
        bool cram;                  // the command writes CRAM; the fill's bytes still go to VRAM
        std::vector<std::pair<unsigned, uint8_t>> bytes;
        unsigned end;
    };
    const Case cases[] = {
        {"increment 1: the first fill byte lands one past the word's high byte", 1, 4, false,
         {{0x100, 0xAB}, {0x101, 0xAB}, {0x104, 0xAB}, {0x105, 0x00}}, 0x105},
        {"increment 2", 2, 3, false, {{0x100, 0xAB}, {0x101, 0x12}, {0x102, 0xAB}, {0x103, 0x00}, {0x106, 0xAB}, {0x108, 0x00}},
         0x108},
        {"the code does not matter", 2, 2, true, {{0x102, 0xAB}, {0x104, 0xAB}, {0x100, 0x00}, {0x106, 0x00}}, 0x106},
    };
    for (const Case& c : cases) {
        ndt::boot(ndt::idle_program());
        ndt::set_reg(1, 0x10);
        ndt::set_reg(15, c.increment);
        set_dma_length(c.length);
        // Register 23 = 0x80 selects a fill; its length counts bytes written after the first word.
        ndt::set_reg(23, 0x80);
        ndt::ctrl(c.cram ? 0xC100 : 0x4100);
        ndt::ctrl(0x0080);
        // The command only arms the fill; the status read just below must not start it.
        EXPECT_EQ(nd_machine.dma_fill_pending, 1u) << c.what;
        ndt::status();   // nothing but a data-port write starts it
        EXPECT_EQ(nd_machine.vram[0x102], 0) << c.what;
        // The word itself is written first at 0x100. With increment 2 and length 3, the fill then
        // writes the high byte 0xAB at 0x102, 0x104 and 0x106 and ends at 0x108, leaving 0x12 at
        // 0x101. With increment 1, the first fill byte goes to 0x101.
        ndt::data(0xAB12);
        EXPECT_EQ(nd_machine.dma_fill_pending, 0u) << c.what;
        if (c.cram) {
            // With a CRAM command the word goes to colour 0x100 >> 1 & 0x3F = 0, while the fill
            // bytes still go to VRAM from 0x102.
            EXPECT_EQ(nd_machine.cram[0x100 >> 1 & 0x3F], 0xAB12);
        }
        for (const auto& b : c.bytes) EXPECT_EQ(nd_machine.vram[b.first], b.second) << c.what << std::hex << " at 0x" << b.first;
        EXPECT_EQ(nd_machine.cmd_addr, c.end) << c.what;
        EXPECT_EQ(nd_machine.reg[19], c.length) << c.what << ": a fill leaves the length";
        // The second data write is an ordinary word write at the end address, so nothing lands at
        // end + increment.
        ndt::data(0xCD00);
        EXPECT_EQ(nd_machine.vram[c.end + c.increment], 0) << c.what << ": one fill per command";
    }

    // Length 0: 65,536 bytes after the word cover the whole VRAM once.
    ndt::boot(ndt::idle_program());
    ndt::set_reg(1, 0x10);
    ndt::set_reg(15, 1);
    set_dma_length(0);
    ndt::set_reg(23, 0x80);
    ndt::ctrl(0x4100);
    ndt::ctrl(0x0080);
    ndt::data(0x5A12);
    // 0x100 holds 0x5A too, because the last of the 65,536 bytes, at 0x101 + 0xFFFF wrapped,
    // overwrites the word's high byte. The address ends at 0x101 + 0x10000, which is cut back to
    // 0x101.
    for (int a = 0; a < 0x10000; ++a) ASSERT_EQ(nd_machine.vram[a], 0x5A) << a;
    EXPECT_EQ(nd_machine.cmd_addr, 0x101);
}

TEST_F(VideoPorts, Copy)
{
    for (int i = 0; i < 8; ++i) nd_machine.vram[0x1000 + i] = static_cast<uint8_t>(0x10 + i);
    nd_machine.vram[0xFFFE] = 0xE0;
    nd_machine.vram[0xFFFF] = 0xE1;
    nd_machine.vram[0x0000] = 0xE2;
    nd_machine.vram[0x0001] = 0xE3;
    ndt::set_reg(1, 0x10);
    // 0xC0 selects a VRAM copy. These cases do not boot again, so the VRAM set up above and the
    // registers carry from case to case.
    ndt::set_reg(23, 0xC0);
    struct Case {
        const char* what;
        unsigned source, dest, length;
        int increment;
        std::vector<std::pair<unsigned, uint8_t>> bytes;
        unsigned end;
    };
    const Case cases[] = {
        {"overlapping forward copy repeats what it has just written", 0x1000, 0x1004, 8, 1,
         {{0x1004, 0x10}, {0x1007, 0x13}, {0x1008, 0x10}, {0x100B, 0x13}, {0x100C, 0x00}}, 0x100C},
        {"the source wraps", 0xFFFE, 0x2000, 4, 2, {{0x2000, 0xE0}, {0x2002, 0xE1}, {0x2004, 0xE2}, {0x2006, 0xE3}, {0x2001, 0}},
         0x2008},
        {"the destination wraps", 0x1000, 0xFFFF, 2, 1, {{0xFFFF, 0x10}, {0x0000, 0x11}}, 0x0001},
    };
    for (const Case& c : cases) {
        ndt::set_reg(15, c.increment);
        set_dma_length(c.length);
        // The copy source is a byte address split over registers 21 and 22, not shifted like a bus
        // source.
        ndt::set_reg(21, static_cast<int>(c.source & 0xFF));
        ndt::set_reg(22, static_cast<int>(c.source >> 8));
        ndt::ctrl(c.dest & 0x3FFF);
        // CD5 and CD4 set with code 0 in the first word. Address bits 14-15 go in the low bits.
        ndt::ctrl(0x00C0 | c.dest >> 14);
        // The source steps one byte per byte copied while the destination steps by the increment:
        // in the wrapping case, 0xFFFE, 0xFFFF, 0x0000 and 0x0001 go to 0x2000, 0x2002, 0x2004 and
        // 0x2006. In the overlapping case, bytes 4 to 7 are read from 0x1004, which was just
        // written.
        for (const auto& b : c.bytes) EXPECT_EQ(nd_machine.vram[b.first], b.second) << c.what << std::hex << " at 0x" << b.first;
        EXPECT_EQ(nd_machine.cmd_addr, c.end) << c.what;
        EXPECT_EQ(nd_machine.reg[19], c.length & 0xFF) << c.what << ": a copy leaves the length";
    }
}

TEST_F(VideoPorts, StatusAndHvByLine)
{
    struct Case {
        int line;
        int display;
        uint32_t vint;
        unsigned status, hv;
    };
    const Case cases[] = {
        {0, 1, 0, 0x3600, 0x0080},   {223, 1, 0, 0x3600, 0xDF80}, {224, 1, 0, 0x3608, 0xE080},
        {224, 1, 1, 0x3688, 0xE080}, {10, 0, 0, 0x3608, 0x0A80},  {234, 1, 0, 0x3608, 0xEA80},
        {235, 1, 0, 0x3608, 0xE580}, {261, 1, 0, 0x3608, 0xFF80},
    };
    for (const Case& c : cases) {
        nd::line = c.line;
        // Set with the line, so status never sees a line and a blanking flag that disagree.
        nd::in_vblank = c.line >= 224;
        nd_machine.vint_pending = c.vint;
        ndt::set_reg(1, c.display ? 0x40 : 0);
        EXPECT_EQ(ndt::status(), c.status) << c.line;
        EXPECT_EQ(m68k_read_memory_16(0xC00008), c.hv) << c.line;
        // Byte reads of 0xC00004 and 0xC0000E give the high bytes of status and of the HV word.
        EXPECT_EQ(m68k_read_memory_8(0xC00004), c.status >> 8) << c.line;
        EXPECT_EQ(m68k_read_memory_8(0xC0000E), c.hv >> 8) << c.line;
    }
}

}  // namespace
