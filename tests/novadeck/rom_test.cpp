// The console ROM as a file: read raw or from a zip archive through the board's zip walk, and checked
// against the expected checksum (the tests' own value).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../board/support.h"   // zip archives made with zlib
#include "novadeck/nd_capture.h"
#include "novadeck/nd_seams.h"
#include "support.h"

namespace {

// Builds a reproducible test image. Each seed gives different bytes, so a test can tell which
// member was loaded. Example with seed 1: b[0] = 1 and b[1] = 32. At i = 512, 31 * 512 is a
// multiple of 256, so the i >> 9 term makes b[512] = 2 rather than repeating b[0].
Bytes rom_bytes(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 9));
    return b;
}

// Reads a little-endian 32-bit field. The top byte is widened to uint32_t before the shift by 24,
// so a byte of 0x80 or more does not shift into the sign bit of int.
uint32_t le32(const Bytes& z, size_t at) { return z[at] | z[at + 1] << 8 | z[at + 2] << 16 | static_cast<uint32_t>(z[at + 3]) << 24; }
void put_le32(Bytes* z, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) (*z)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Where an archive's structures are: its end record and its central directory.
size_t end_record(const Bytes& z) { return z.size() - 22; }
// The central directory offset sits 16 bytes into the 22-byte end record. end_record assumes the
// archive has no comment after that record.
size_t directory(const Bytes& z) { return le32(z, end_record(z) + 16); }
// The n-th central directory entry (all names here are 8 bytes long, without extras or comments).
size_t entry(const Bytes& z, int n) { return directory(z) + static_cast<size_t>(n) * (46 + 8); }

// Holds the result of one load: whether load_rom_file returned an image, and a copy of its bytes.
struct Loaded {
    bool ok;
    Bytes bytes;
};
// The image is copied out, then released with std::free, because the caller owns the returned
// buffer. On failure image is null, and std::free(nullptr) does nothing.
Loaded load(const std::string& path)
{
    int32_t size = -1;
    uint8_t* image = load_rom_file(path.c_str(), &size);
    Loaded l{image != nullptr, {}};
    if (image) l.bytes.assign(image, image + size);
    std::free(image);
    return l;
}

TEST(ConsoleRomFile, RawFilesAndZipArchives)
{
    // 524288 bytes is 512 KiB, twice the 262144-byte smallest member size that the cases below
    // probe.
    const Bytes rom = rom_bytes(524288, 1);
    const Bytes text(100, 'x');
    const auto zip = [&](std::vector<ZipMember> m) { return make_zip(m); };
    const Bytes two_stored = zip({{"read.txt", text, 0}, {"game.bin", rom, 0}});
    const Bytes two_deflated = zip({{"read.txt", text, 8}, {"game.bin", rom, 8}});
    Bytes bad_deflate = zip({{"broken.b", rom, 8}, {"game.bin", rom, 8}});
    // Index 38 is the 30-byte local header plus the 8-byte name. Flipping that byte corrupts the
    // first member's deflate data but leaves its headers intact.
    bad_deflate[30 + 8] ^= 0xFF;   // the first member's stream begins at its local header's end
    Bytes no_end = two_stored;
    no_end.resize(no_end.size() - 22);
    Bytes no_entries = two_stored;
    // Bytes 10 and 11 of the end record hold the total entry count. Zeroing them leaves an archive
    // that lists no members.
    no_entries[end_record(no_entries) + 10] = no_entries[end_record(no_entries) + 11] = 0;
    Bytes directory_off = two_stored;
    // Offset size - 45 leaves only 45 bytes for a central directory entry, whose fixed part needs
    // 46.
    put_le32(&directory_off, end_record(directory_off) + 16, static_cast<uint32_t>(directory_off.size() - 45));
    Bytes local_near_end = zip({{"game.bin", rom, 0}});
    // Offset 42 of an entry is its local header offset. size - 29 leaves 29 bytes, one short of a
    // 30-byte local header.
    put_le32(&local_near_end, entry(local_near_end, 0) + 42, static_cast<uint32_t>(local_near_end.size() - 29));
    Bytes local_near_4g = zip({{"game.bin", rom, 0}, {"game.rom", rom_bytes(524288, 2), 0}});
    // At 0xFFFFFFF0, adding the header length would pass 2^32. The loader is expected to skip this
    // member and take the second one, built with seed 2.
    put_le32(&local_near_4g, entry(local_near_4g, 0) + 42, 0xFFFFFFF0u);
    Bytes packed_near_4g = zip({{"game.bin", rom, 8}});
    put_le32(&packed_near_4g, entry(packed_near_4g, 0) + 20, 0xFFFFFFFFu);
    Bytes stored_short = zip({{"game.bin", rom, 0}});
    // Offset 20 is the compressed size. For a stored member, 1000 no longer agrees with the
    // 524288-byte uncompressed size at offset 24.
    put_le32(&stored_short, entry(stored_short, 0) + 20, 1000);

    struct Case {
        const char* label;
        Bytes file;
        bool loads;
        Bytes want;
    } cases[] = {
        {"raw image", rom, true, rom},
        {"raw image one byte too long", rom_bytes(524289, 1), true, rom_bytes(524289, 1)},
        {"a single byte", Bytes{0x50}, true, Bytes{0x50}},
        {"four bytes of a zip signature: too short for an archive", Bytes{0x50, 0x4B, 0x03, 0x04}, true,
         Bytes{0x50, 0x4B, 0x03, 0x04}},
        {"empty file", Bytes{}, false, {}},
        {"a text, then the image stored", two_stored, true, rom},
        {"a text, then the image deflated", two_deflated, true, rom},
        {"a member that does not inflate is passed over", bad_deflate, true, rom},
        {"a member of another method is passed over", zip({{"game.bz2", rom, 12}, {"game.bin", rom, 0}}), true, rom},
        {"the smallest member size", zip({{"game.bin", rom_bytes(262144, 3), 0}}), true, rom_bytes(262144, 3)},
        {"one byte below it", zip({{"game.bin", rom_bytes(262143, 3), 0}}), false, {}},
        {"the first of two that fit", zip({{"game.rom", rom_bytes(300000, 4), 0}, {"game.bin", rom, 0}}), true,
         rom_bytes(300000, 4)},
        {"no end record", no_end, false, {}},
        {"no entries", no_entries, false, {}},
        {"directory offset one byte short of an entry", directory_off, false, {}},
        {"local header one byte short of the end", local_near_end, false, {}},
        {"local header near 4 GiB, the next member taken", local_near_4g, true, rom_bytes(524288, 2)},
        {"compressed size near 4 GiB", packed_near_4g, false, {}},
        {"stored member shorter than its size", stored_short, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Loaded l = load(ndt::temp_file("console.rom", c.file));
        // ASSERT rather than EXPECT: a wrong load/fail outcome ends the test here, before the byte
        // comparison of that case.
        ASSERT_EQ(l.ok, c.loads);
        EXPECT_TRUE(l.bytes == c.want);
    }
    EXPECT_FALSE(load(std::string(ND_OUT_DIR) + "/no such file.rom").ok);
}

TEST(ConsoleRomFile, SizesUpTo16MB)
{
    Bytes big(16 * 1024 * 1024, 0x11);
    // Exactly 16 MiB is accepted, and the next check shows that one more byte is refused.
    EXPECT_TRUE(load(ndt::temp_file("big.rom", big)).ok);
    big.push_back(0);
    EXPECT_FALSE(load(ndt::temp_file("big.rom", big)).ok);
    // Removes the 16 MiB temporary file so it does not stay in the output directory.
    std::remove((std::string(ND_OUT_DIR) + "/big.rom").c_str());
}

struct Check {
    int result;
    std::string msg;
};
Check check(const Bytes& file)
{
    // The preset text shows whether ndgfx_check wrote a message at all.
    char msg[128] = "untouched";
    const int r = ndgfx_check(ndt::temp_file("check.rom", file).c_str(), msg, sizeof msg);
    return {r, msg};
}

TEST(ConsoleRomCheck, SaysWhatTheFileIs)
{
    const Bytes rom = rom_bytes(524288, 5);
    const uint32_t crc = ndt::crc_of(rom);
    // Makes this generated image the expected one for every check that follows, until the override
    // is cleared.
    ndgfx_crc_override(&crc);
    Bytes other = rom;
    // Flipping one bit keeps the size but changes the checksum, giving the "wrong revision"
    // result.
    other[1000] ^= 1;
    const Bytes zipped = make_zip({{"nd.bin", rom, 8}});
    struct Case {
        const char* label;
        Bytes file;
        int result;
        const char* msg;
    } cases[] = {
        {"the expected image", rom, 1, "verified"},
        {"the expected image in a zip archive", make_zip({{"read.txt", Bytes(100, 'x'), 8}, {"nd.bin", rom, 8}}), 1, "verified"},
        {"another revision", other, 0, "wrong revision (needs World Rev A)"},
        {"a byte too many", rom_bytes(524289, 5), 0, "not Velocrest (Novadeck)"},
        {"a zip archive without it", make_zip({{"read.txt", Bytes(100, 'x'), 8}}), 0, "not found or unreadable"},
        {"empty", Bytes{}, 0, "not found or unreadable"},
        {"a zip archive with a password", make_zip({{"nd.bin", rom, 8, -1, 1}}), 0,
         "the archive is encrypted (it has a password)"},
        {"a zip archive cut short", Bytes(zipped.begin(), zipped.begin() + static_cast<long>(zipped.size() / 2)), 0,
         "the archive is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Check r = check(c.file);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.msg, c.msg);
    }
    char small[9] = "xxxxxxxx";
    // With a 6-byte buffer, the message is cut to 5 characters plus its terminator, so "wrong
    // revision (...)" becomes "wrong". The bytes after the terminator stay as 'x'.
    EXPECT_EQ(ndgfx_check(ndt::temp_file("check.rom", other).c_str(), small, 6), 0);
    EXPECT_STREQ(small, "wrong");
    // A null message buffer of size 0 still yields the verdict.
    EXPECT_EQ(ndgfx_check(ndt::temp_file("check.rom", rom).c_str(), nullptr, 0), 1);

    // Without a checksum of its own, this build accepts no console ROM and says why.
    ndgfx_crc_override(nullptr);
    const Check r = check(rom);
    EXPECT_EQ(r.result, 0);
    // Without the override, the verdict depends on whether this build carries its own console ROM
    // checksum. Either way, the generated image is rejected.
    if (!ndgfx_rom_configured())
        EXPECT_EQ(r.msg, "not configured: this build has no checksum for the console ROM (novadeck/ndrom.txt)");
    else
        EXPECT_EQ(r.msg, "wrong revision (needs World Rev A)");
}

}  // namespace
