// The zip walk over crafted archives: damaged or hostile fields make members go missing and never
// make the walk read outside the archive (the sanitizer build turns any such read into a failure).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "support.h"
#include "zip.h"

namespace {

struct Walk {
    ZipWant rows[3] = {{"a.bin", 64, nullptr}, {"b.bin", 100, nullptr}, {"c.bin", 4096, nullptr}};
    int result = 0;
    explicit Walk(const Bytes& zip) { result = zip_collect(zip.data(), zip.size(), rows, 3); }
    ~Walk() {
        for (ZipWant& r : rows) std::free(r.data);
    }
    int loaded() const { return !!rows[0].data + !!rows[1].data + !!rows[2].data; }
};

Bytes member_bytes(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13);
    return b;
}

Bytes small_archive() {
    std::vector<ZipMember> m(3);
    m[0].name = "dir/a.bin";
    m[0].data = member_bytes(64, 1);
    m[0].method = 0;
    m[1].name = "B.BIN";
    m[1].data = member_bytes(100, 2);
    m[2].name = "c.bin";
    m[2].data = member_bytes(4096, 3);
    return make_zip(m, Bytes{'h', 'i'});
}

// Offsets of the archive's structures, found from its end as a reader would.
struct Layout {
    size_t end;
    size_t dir;
};
Layout layout(const Bytes& zip) {
    Layout l{};
    l.end = zip.size() - 22 - 2;
    l.dir = zip[l.end + 16] | zip[l.end + 17] << 8 | zip[l.end + 18] << 16 | static_cast<size_t>(zip[l.end + 19]) << 24;
    return l;
}

void put32(Bytes& z, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) z[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(Bytes& z, size_t at, uint16_t v) {
    z[at] = static_cast<uint8_t>(v);
    z[at + 1] = static_cast<uint8_t>(v >> 8);
}

TEST(ZipWalk, FindsStoredAndDeflatedMembersByBaseNameAnyCase) {
    Walk w(small_archive());
    ASSERT_EQ(w.result, 0);
    ASSERT_EQ(w.loaded(), 3);
    EXPECT_EQ(0, std::memcmp(w.rows[0].data, member_bytes(64, 1).data(), 64));
    EXPECT_EQ(0, std::memcmp(w.rows[2].data, member_bytes(4096, 3).data(), 4096));
}

TEST(ZipWalk, RowsWithoutANameNeverMatch) {
    std::vector<ZipMember> m(1);
    m[0].name = "dir/";
    m[0].data = {};
    m[0].method = 0;
    const Bytes zip = make_zip(m);
    ZipWant rows[2] = {{"", 0, nullptr}, {nullptr, 0, nullptr}};
    EXPECT_EQ(zip_collect(zip.data(), zip.size(), rows, 2), 0);
    EXPECT_EQ(rows[0].data, nullptr);
    EXPECT_EQ(rows[1].data, nullptr);
}

TEST(ZipWalk, EveryTruncationIsSafe) {
    const Bytes zip = small_archive();
    const size_t whole_end_record = layout(zip).end + 22;
    for (size_t n = 0; n < zip.size(); ++n) {
        Bytes cut(zip.begin(), zip.begin() + static_cast<long>(n));
        cut.shrink_to_fit();
        Walk w(cut);
        // Only the archive's comment may be cut off; any shorter prefix has no end record.
        EXPECT_EQ(w.loaded(), n >= whole_end_record ? 3 : 0) << n;
    }
}

TEST(ZipWalk, HostileFieldsMakeMembersMissingAndSayWhy) {
    const Bytes good = small_archive();
    const Layout l = layout(good);
    const size_t first = l.dir;                       // central header of dir/a.bin
    struct Case {
        const char* label;
        size_t at;
        int width;
        uint32_t value;
        int loaded;
        int result;
        ZipMiss first_miss;                           // what is said of dir/a.bin when it is not loaded
    };
    const Case cases[] = {
        {"directory offset past the end", l.end + 16, 4, 0xFFFFFFF0u, 0, kZipDamaged, kZipAbsent},
        {"directory offset one short of room", l.end + 16, 4, static_cast<uint32_t>(good.size() - 45), 0,
         kZipDamaged, kZipAbsent},
        {"entry count far above the directory", l.end + 10, 2, 0xFFFF, 3, kZipDamaged, kZipAbsent},
        {"no entries", l.end + 10, 2, 0, 0, kZipOk, kZipAbsent},
        {"name length past the end", first + 28, 2, 0xFFFF, 0, kZipDamaged, kZipAbsent},
        {"extra length skips the rest", first + 30, 2, 0xFFFF, 1, kZipDamaged, kZipAbsent},
        {"local header offset past the end", first + 42, 4, 0xFFFFFFF0u, 2, kZipOk, kZipUnreadable},
        {"local header offset near 4 GiB", first + 42, 4, 0xFFFFFFFFu, 2, kZipOk, kZipUnreadable},
        {"compressed size past the end", first + 20, 4, 0xFFFFFFFFu, 2, kZipOk, kZipUnreadable},
        {"stored size shorter than the member", first + 20, 4, 10, 2, kZipOk, kZipUnreadable},
        {"unknown method", first + 10, 2, 14, 2, kZipOk, kZipUnsupported},
        {"encrypted", first + 8, 2, 1, 2, kZipOk, kZipEncrypted},
        {"declared size other than wanted", first + 24, 4, 65, 2, kZipOk, kZipOtherSize},
    };
    for (const Case& c : cases) {
        Bytes z = good;
        if (c.width == 4) {
            put32(z, c.at, c.value);
        } else {
            put16(z, c.at, static_cast<uint16_t>(c.value));
        }
        Walk w(z);
        EXPECT_EQ(w.loaded(), c.loaded) << c.label;
        EXPECT_EQ(w.result, c.result) << c.label;
        if (!w.rows[0].data) {
            EXPECT_EQ(w.rows[0].miss, c.first_miss) << c.label;
        }
    }
}

// Without an end record, a file that begins as an archive was cut short; anything else is no archive.
TEST(ZipWalk, MissingEndRecordTellsACutArchiveFromOtherData) {
    const Bytes zip = small_archive();
    EXPECT_EQ(Walk(Bytes(zip.begin(), zip.begin() + 200)).result, kZipDamaged);
    EXPECT_EQ(Walk(Bytes(300, 'x')).result, kZipNotAnArchive);
    EXPECT_EQ(Walk(Bytes()).result, kZipNotAnArchive);
}

TEST(ZipWalk, LocalHeaderLengthsPointingOutsideMakeTheMemberMissing) {
    Bytes z = small_archive();
    put16(z, 26, 0xFFFF);  // first local header: name length
    put16(z, 28, 0xFFFF);  // and extra length
    Walk w(z);
    EXPECT_EQ(w.rows[0].data, nullptr);
    EXPECT_EQ(w.loaded(), 2);
}

TEST(ZipWalk, RandomDamageNeverReadsOutside) {
    const Bytes good = small_archive();
    std::mt19937 rng(2024);
    int some = 0;
    int none = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes z = good;
        const int hits = 1 + static_cast<int>(rng() % 8);
        for (int h = 0; h < hits; ++h) z[rng() % z.size()] = static_cast<uint8_t>(rng());
        if (rng() % 4 == 0) z.resize(rng() % z.size());
        z.shrink_to_fit();
        Walk w(z);
        ++(w.loaded() ? some : none);
    }
    // Both outcomes occur, so the damage reaches the directory, the headers and the data alike.
    EXPECT_GT(some, 100);
    EXPECT_GT(none, 100);
}

}  // namespace
