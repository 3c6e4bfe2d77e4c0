// Loading the ROM set: zip archives and folders, verification and its report, placement in the block.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "board.h"
#include "memory.h"
#include "music.h"
#include "seams.h"
#include "support.h"

namespace {

// The synthetic set's file names and checksums are put in place as the loader's table before every
// test, and each test runs in a scratch directory of its own, so no test sees another test's
// files.
class RomSetTest : public ::testing::Test {
protected:
    // The set is built once per suite from the fixed seed 1234, so every test sees the same 25
    // names, contents and checksums. Tests work on copies from members_of or from the files
    // vector, never on the set itself.
    static void SetUpTestSuite() { set_ = new SyntheticSet(make_set(1234)); }
    static void TearDownTestSuite() { delete set_; }
    void SetUp() override {
        // Tests must start with the override installed, because load_folder, the name lookups and
        // the report all depend on it. UnconfiguredTableNamesRowsByRoleAndSaysSo clears it for its
        // own checks.
        vrc_romset_override(set_->name_ptrs, set_->crcs);
        // The directory is named after the current test, so files left by one test cannot appear
        // in another.
        dir_ = scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        // The override is cleared again after each test, so it never leaks into a suite that
        // expects the loader's own table.
        vrc_romset_override(nullptr, nullptr);
        remove_dir(dir_);
    }

    // Returns vrc_load_roms' status, 0 on success and -1 on failure. msg_ and its full size are
    // passed so the loader can cut its message to fit.
    int load_zip(const Bytes& zip) {
        const std::string path = dir_ + "/set.zip";
        write_file(path, zip);
        return vrc_load_roms(path.c_str(), msg_, sizeof msg_);
    }
    int load_folder() {
        // Writes all 25 files under their configured names, which gives a complete and correct
        // set. A test can then replace single files to make one fail.
        for (int i = 0; i < 25; ++i) write_file(dir_ + "/" + set_->names[i], set_->files[i]);
        return vrc_load_roms(dir_.c_str(), msg_, sizeof msg_);
    }
    // The report lines after the message's blank line.
    std::string report() const {
        // The message is a header, a blank line and then the report lines. A message with no blank
        // line gives an empty string, so any comparison with expected lines fails.
        const char* p = std::strstr(msg_, "\n\n");
        return p ? std::string(p + 2) : std::string();
    }

    static SyntheticSet* set_;
    std::string dir_;
    // The buffer starts empty, so report() on a fixture that has not loaded anything returns an
    // empty string.
    char msg_[2048] = "";
};
SyntheticSet* RomSetTest::set_ = nullptr;

TEST_F(RomSetTest, FolderLoadPlacesEveryRegion) {
    ASSERT_EQ(load_folder(), 0) << msg_;
    const auto& f = set_->files;
    // Program pairs: the first file gives the high byte of each 68000 word.
    EXPECT_EQ(be16(M), f[0][0] << 8 | f[1][0]);
    // The last byte of the first 64 KB file goes to even address 2 × 0xFFFF = 0x1FFFE, the high
    // byte of the pair's last word.
    EXPECT_EQ(M[0x01FFFE], f[0][0xFFFF]);
    // Address 0x20001 is the odd byte of the first word of the second 128 KB pair, so it comes
    // from the fourth file, index 3.
    EXPECT_EQ(M[0x020001], f[3][0]);
    // 0x3FFFF = 0x20000 + 2 × 0xFFFF + 1 is the last odd byte of the sub program's second pair,
    // which comes from file 7.
    EXPECT_EQ(M[mem::kSubProgram + 0x3FFFF], f[7][0xFFFF]);
    // The first and last byte of each 128 KB region at kMainRomRest and kSubRomRest read 0xFF.
    for (uint32_t a : {mem::kMainRomRest, mem::kMainRomRest + 0x1FFFF, mem::kSubRomRest, mem::kSubRomRest + 0x1FFFF}) {
        EXPECT_EQ(M[a], 0xFF) << std::hex << a;
    }
    // File 9 is 32 KB and is placed in the upper half of the tile region, starting at offset
    // 0x8000.
    EXPECT_EQ(0, std::memcmp(M + mem::kTileGfx + 0x8000, f[9].data(), 0x8000));
    // Sprite words read little-endian are second file x 256 + first file.
    for (int b = 0; b < 4; ++b) {
        // Each sprite bank spans 0x40000 bytes. Word 0x1234 sits at byte 2 × 0x1234 of the bank,
        // and it is built from the same offset in files 11+2b and 12+2b.
        const uint8_t* w = M + mem::kSpriteGfx + 0x40000 * b + 2 * 0x1234;
        EXPECT_EQ(w[0] | w[1] << 8, f[12 + 2 * b][0x1234] << 8 | f[11 + 2 * b][0x1234]);
    }
    EXPECT_EQ(0, std::memcmp(M + mem::kRoadGfx, f[19].data(), 0x8000));
    // Only the first 32 KB of the road region comes from file 19; the byte right after it reads 0.
    EXPECT_EQ(M[mem::kRoadGfx + 0x8000], 0);
    EXPECT_EQ(M[mem::kSoundProgram + 0xFFFF], 0);
    for (int b = 0; b < 4; ++b) {
        // Each 32 KB PCM file fills its 64 KB bank twice, once in the lower half and once in the
        // upper half at +0x8000.
        EXPECT_EQ(0, std::memcmp(M + mem::kPcmSamples + 0x10000 * b, f[21 + b].data(), 0x8000));
        EXPECT_EQ(0, std::memcmp(M + mem::kPcmSamples + 0x10000 * b + 0x8000, f[21 + b].data(), 0x8000));
    }
    // The NVRAM that is exposed is the main CPU's 32 KB work RAM.
    EXPECT_EQ(vrc_nvram(), M + mem::kMainRam);
    EXPECT_EQ(vrc_nvram_size(), 0x8000);
}

TEST_F(RomSetTest, SuccessfulLoadZeroesTheWorkRamButNotTheOtherRams) {
    ASSERT_EQ(load_folder(), 0) << msg_;
    // Main RAM is dirtied and a sub RAM byte is marked between two successful loads.
    std::memset(M + mem::kMainRam, 0x5A, 0x8000);
    M[mem::kSubRam] = 0x77;
    ASSERT_EQ(load_folder(), 0) << msg_;
    // After the second load all 0x8000 bytes of main RAM are zero again, while the sub RAM marker
    // keeps 0x77.
    for (uint32_t i = 0; i < 0x8000; ++i) ASSERT_EQ(M[mem::kMainRam + i], 0) << i;
    EXPECT_EQ(M[mem::kSubRam], 0x77);
}

// One archive layout. folder is put before every member name, method is the zip compression method
// (8 deflate, 0 stored), upper_case upper-cases every name, and comment is the length of the
// archive comment.
struct ZipCase {
    const char* label;
    std::string folder;
    uint16_t method;
    bool upper_case;
    // 65535 is the largest comment the zip end record's 16-bit length field can hold.
    size_t comment;
};

// Lets gtest print a case by its label instead of dumping its raw bytes.
void PrintTo(const ZipCase& c, std::ostream* os) { *os << c.label; }

class ZipLoads : public RomSetTest, public ::testing::WithParamInterface<ZipCase> {};

TEST_P(ZipLoads, EveryFileIsFoundAndVerified) {
    const ZipCase& c = GetParam();
    auto members = members_of(*set_, c.folder, c.method);
    if (c.upper_case) {
        for (auto& m : members) {
            // The char is cast to unsigned char first, because std::toupper is undefined for
            // negative values other than EOF.
            for (char& ch : m.name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
    }
    // The archive comment is made of c.comment bytes of 'c', so the longest case makes the loader
    // find the end record 65535 bytes before the end of the file.
    ASSERT_EQ(load_zip(make_zip(members, Bytes(c.comment, 'c'))), 0) << msg_;
    EXPECT_EQ(be16(M), set_->files[0][0] << 8 | set_->files[1][0]);
    // 0x3FFFF is the last byte of PCM bank 3. Because of the mirroring it comes from byte 0x7FFF
    // of file 24.
    EXPECT_EQ(M[mem::kPcmSamples + 0x3FFFF], set_->files[24][0x7FFF]);
}

// The generator names each instance by its label, for example
// Archives/ZipLoads.EveryFileIsFoundAndVerified/stored.
INSTANTIATE_TEST_SUITE_P(Archives, ZipLoads,
                         ::testing::Values(ZipCase{"deflated", "", 8, false, 0}, ZipCase{"stored", "", 0, false, 0},
                                           ZipCase{"subfolder", "velocrest/roms/", 8, false, 0},
                                           ZipCase{"backslash", "velocrest\\", 8, false, 0},
                                           ZipCase{"letter_case", "", 8, true, 0},
                                           ZipCase{"longest_comment", "", 8, false, 65535}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(RomSetTest, MembersThatCannotBeUsedSayWhyAndAreCountedWrong) {
    auto members = members_of(*set_);
    members[3].method = 12;                     // bzip2: not supported
    members[5].unpacked = 0x10001;              // right name, declared size wrong
    members[9].data[0] ^= 1;                    // right size, other contents
    members[20].method = 0;
    members[20].data.resize(0x4000);            // stored and short
    members[20].unpacked = 0x8000;
    members.erase(members.begin() + 24);        // really absent
    // The report lists one line per problem, in table order, each with its own reason.
    ASSERT_EQ(load_zip(make_zip(members)), -1);
    EXPECT_EQ(report(), set_->names[3] + " (unsupported compression)\n" + set_->names[5] + " (wrong size)\n" +
                            set_->names[9] + " (bad checksum)\n" + set_->names[20] + " (damaged)\n" +
                            set_->names[24] + " (missing)\n");
    // The message also names the archive's path.
    EXPECT_NE(std::string(msg_).find(dir_ + "/set.zip"), std::string::npos);
    RomProblems p;
    vrc_rom_problems(&p);
    // The absent member counts as missing. The other four, with unsupported compression, wrong
    // size, bad checksum and damaged data, count as wrong.
    EXPECT_EQ(p.missing, 1);
    EXPECT_EQ(p.wrong, 4);
    // whole stays empty because the archive itself could be read.
    EXPECT_STREQ(p.whole, "");
}

// A file that is no usable archive is reported in one line of its own, never as 25 missing files.
TEST_F(RomSetTest, AnArchiveThatFailsAsAWholeSaysWhy) {
    const Bytes good = make_zip(members_of(*set_));
    auto members = members_of(*set_);
    // flags = 1 sets bit 0 of each member's general-purpose flag, which is the zip encryption bit.
    for (ZipMember& m : members) m.flags = 1;
    const Bytes locked = make_zip(members);
    struct Case {
        const char* label;
        Bytes file;
        const char* whole;
    };
    const Case cases[] = {
        {"text", Bytes(5000, 0x41), "not a zip archive"},
        {"empty file", Bytes(), "not a zip archive"},
        {"cut short", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), "the archive is damaged"},
        {"password", locked, "the archive is encrypted (it has a password)"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(load_zip(c.file), -1) << c.label;
        EXPECT_EQ(report(), std::string(c.whole) + "\n") << c.label;
        RomProblems p;
        vrc_rom_problems(&p);
        EXPECT_STREQ(p.whole, c.whole) << c.label;
        // When the archive fails as a whole, no single file is counted as missing or wrong.
        EXPECT_EQ(p.missing + p.wrong, 0) << c.label;
    }
    // A path that cannot be read at all gives the system's reason.
    ASSERT_EQ(vrc_load_roms((dir_ + "/absent.zip").c_str(), msg_, sizeof msg_), -1);
    // The reason comes from strerror for the errno the open failed with, here ENOENT.
    EXPECT_EQ(report(), std::string("cannot be read: ") + std::strerror(ENOENT) + "\n");
}

TEST_F(RomSetTest, AnEmptyArchiveMissesEveryFile) {
    // An archive with no members is still a valid archive, so each of the 25 files counts as
    // missing and no whole-archive reason is given.
    ASSERT_EQ(load_zip(make_zip({})), -1);
    RomProblems p;
    vrc_rom_problems(&p);
    EXPECT_EQ(p.missing, 25);
    EXPECT_EQ(p.wrong, 0);
}

TEST_F(RomSetTest, ReplacedFileInAFolderFailsAndNothingIsPlaced) {
    ASSERT_EQ(load_folder(), 0) << msg_;
    // The word loaded by the first, good load. It is kept to show later that a failed load places
    // nothing.
    const uint16_t before = be16(M);
    Bytes other = set_->files[0];
    // Inverting every byte keeps the size but changes the contents, so the checksum fails.
    for (auto& b : other) b = static_cast<uint8_t>(~b);
    write_file(dir_ + "/" + set_->names[0], other);
    // A 100-byte file under the right name fails on its size.
    write_file(dir_ + "/" + set_->names[2], Bytes(100, 0));
    // A file that is there but cannot be read as one: the system's reason, not "missing".
    std::filesystem::remove(dir_ + "/" + set_->names[4]);
    // A directory under the file's name opens but cannot be read as a file, which gives EISDIR.
    std::filesystem::create_directory(dir_ + "/" + set_->names[4]);
    ASSERT_EQ(vrc_load_roms(dir_.c_str(), msg_, sizeof msg_), -1);
    EXPECT_EQ(report(), set_->names[0] + " (bad checksum)\n" + set_->names[2] + " (wrong size)\n" + set_->names[4] +
                            " (cannot be read: " + std::strerror(EISDIR) + ")\n");
    // The failed load leaves the earlier program in place, so files are placed only when the whole
    // set passes.
    EXPECT_EQ(be16(M), before);
}

TEST_F(RomSetTest, ReportStopsOnceItPasses447CharactersAndCountsTheRest) {
    const std::string empty = dir_ + "/empty";
    std::filesystem::create_directory(empty);
    ASSERT_EQ(vrc_load_roms(empty.c_str(), msg_, sizeof msg_), -1);
    // Each line is "vr-NN.bin (missing)\n", 20 characters: lines are begun at lengths 0, 20, ... 440.
    std::string expected;
    // Lines begin at 0, 20, ... 440, and each of these starts at or before 447. After the 23rd
    // line the report is 460 characters long, so the last two files are only counted.
    for (int i = 0; i < 23; ++i) expected += set_->names[i] + " (missing)\n";
    EXPECT_EQ(report(), expected + "... and 2 more\n");
    // rfind(..., 0) == 0 checks that the message starts with the header, the path and the blank
    // line.
    EXPECT_EQ(std::string(msg_).rfind("Could not load the Velocrest ROM set (MAME 'velocrest') from:\n" + empty + "\n\n", 0), 0u);
    RomProblems p;
    vrc_rom_problems(&p);
    EXPECT_EQ(p.missing, 25);
}

TEST_F(RomSetTest, MessageIsCutToTheCallersBuffer) {
    char small[40];
    std::memset(small, '#', sizeof small);
    // The buffer's size is given as 16, so the message is cut to 15 characters plus the
    // terminator.
    ASSERT_EQ(vrc_load_roms((dir_ + "/absent").c_str(), small, 16), -1);
    EXPECT_EQ(std::strlen(small), 15u);
    // Byte 16 keeps its '#', so nothing is written past the size that was given.
    EXPECT_EQ(small[16], '#');
}

TEST_F(RomSetTest, UnconfiguredTableNamesRowsByRoleAndSaysSo) {
    // With no table, the loader cannot name any file.
    vrc_romset_override(nullptr, nullptr);
    ASSERT_EQ(load_folder(), -1);
    // Rows with no name are shown by their role and address range instead.
    EXPECT_EQ(report().rfind("main program, even bytes 0x00000-0x1FFFF (missing)\n"
                             "main program, odd bytes 0x00000-0x1FFFF (missing)\n",
                             0),
              0u);
    EXPECT_NE(std::string(msg_).find("no file names and checksums configured"), std::string::npos);
    RomProblems p;
    vrc_rom_problems(&p);
    EXPECT_EQ(p.unnamed, 25);
    // A configured table leaves no row unnamed, whatever the files are.
    vrc_romset_override(set_->name_ptrs, set_->crcs);
    ASSERT_EQ(load_zip(make_zip({})), -1);
    vrc_rom_problems(&p);
    EXPECT_EQ(p.unnamed, 0);
}

TEST_F(RomSetTest, SongHeadersAreSavedAndRestoredAroundSilencing) {
    ASSERT_EQ(load_folder(), 0) << msg_;
    uint8_t own[4][10];
    // The 10-byte header of each of the four tracks is saved from the loaded sound program.
    for (int i = 0; i < 4; ++i) std::memcpy(own[i], M + mem::kSoundProgram + vrc_music_tracks[i].header, 10);
    // Silencing writes 1 to the first header byte and zero to the other nine.
    vrc_silence_music();
    for (int i = 0; i < 4; ++i) {
        const uint8_t* h = M + mem::kSoundProgram + vrc_music_tracks[i].header;
        EXPECT_EQ(h[0], 1);
        for (int k = 1; k < 10; ++k) EXPECT_EQ(h[k], 0);
    }
    // No MP3 file is there: nothing loads, and every song gets its own header back.
    char note[512];
    // 0 songs are loaded from a folder that does not exist, and each header gets its own bytes
    // back.
    EXPECT_EQ(vrc_load_music((dir_ + "/no-music").c_str(), 48000, note, sizeof note), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(0, std::memcmp(own[i], M + mem::kSoundProgram + vrc_music_tracks[i].header, 10));
}

}  // namespace
