// Inflate through the puff-shaped interface and the CRC-32, checked against zlib's own deflate and crc.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <zlib.h>

#include "puff.h"
#include "support.h"

namespace {

Bytes sample(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    // The 40 positions out of every 97 where i % 97 < 40 get random bytes, and the rest get i /
    // 300, which rises slowly. This mixes data that resists compression with long repeats, and the
    // fixed seed keeps each run the same.
    for (size_t i = 0; i < n; ++i) b[i] = (i % 97 < 40) ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(i / 300);
    return b;
}

struct InflateCase {
    const char* label;
    size_t size;
    int level;  // 0 gives stored blocks
};

void PrintTo(const InflateCase& c, std::ostream* os) { *os << c.label; }

class PuffRoundTrip : public ::testing::TestWithParam<InflateCase> {};

TEST_P(PuffRoundTrip, InflatesExactlyAndCountsBothSides) {
    const Bytes plain = sample(GetParam().size, 7);
    Bytes packed = deflate_raw(plain, GetParam().level);
    const unsigned long packed_size = packed.size();
    // The 50 trailing bytes check that in_len reports only the bytes the stream consumed.
    packed.resize(packed.size() + 50, 0xEE);  // trailing bytes after the stream are not consumed
    // The spare 0xCC byte past the plain size catches any write beyond out_len.
    Bytes out(plain.size() + 1, 0xCC);
    unsigned long out_len = plain.size();
    unsigned long in_len = packed.size();
    ASSERT_EQ(puff(out.data(), &out_len, packed.data(), &in_len), 0);
    EXPECT_EQ(out_len, plain.size());
    EXPECT_EQ(in_len, packed_size);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
    EXPECT_EQ(out[plain.size()], 0xCC);

    unsigned long counted = 0;
    in_len = packed.size();
    // A null destination only counts the inflated size.
    ASSERT_EQ(puff(nullptr, &counted, packed.data(), &in_len), 0);
    EXPECT_EQ(counted, plain.size());
}

INSTANTIATE_TEST_SUITE_P(Streams, PuffRoundTrip,
                         ::testing::Values(InflateCase{"empty", 0, 9}, InflateCase{"small", 1, 9},
                                           InflateCase{"rom_sized", 0x20000, 9}, InflateCase{"stored", 70000, 0},
                                           InflateCase{"fast", 100000, 1}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Puff, ReportsShortOutputAndShortInput) {
    const Bytes plain = sample(5000, 3);
    const Bytes packed = deflate_raw(plain);
    Bytes out(plain.size());
    unsigned long out_len = plain.size() - 1;
    unsigned long in_len = packed.size();
    // One byte too little room gives code 2, and out_len stays at the room given.
    EXPECT_EQ(puff(out.data(), &out_len, packed.data(), &in_len), 2);
    EXPECT_EQ(out_len, plain.size() - 1);

    out_len = plain.size();
    in_len = packed.size() / 2;
    // Half the input gives code 1, having consumed at most that half and produced less than the
    // full output.
    EXPECT_EQ(puff(out.data(), &out_len, packed.data(), &in_len), 1);
    EXPECT_LE(in_len, packed.size() / 2);
    EXPECT_LT(out_len, plain.size());
}

TEST(Puff, InvalidStreamsGiveTheirNegativeCodes) {
    struct Case {
        Bytes stream;
        int code;
    };
    const Case cases[] = {
        {{0x07}, -1},                                    // final block of reserved type 3
        {{0x01, 0x05, 0x00, 0x05, 0x00, 'a'}, -2},       // stored: length and its complement disagree
        {{0x03, 0x02}, -11},                             // fixed block: match at distance 1 with no output yet
    };
    for (const Case& c : cases) {
        Bytes out(64);
        unsigned long out_len = out.size();
        unsigned long in_len = c.stream.size();
        EXPECT_EQ(puff(out.data(), &out_len, c.stream.data(), &in_len), c.code);
    }
}

TEST(Crc32, MatchesTheStandardCheckValueAndZlib) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // This is the standard check value for the nine ASCII digits. An empty buffer gives 0, and
    // zlib's crc32 started from 0 must agree on 100000 bytes.
    EXPECT_EQ(crc32_buf(check, sizeof check), 0xCBF43926u);
    EXPECT_EQ(crc32_buf(check, 0), 0u);
    const Bytes b = sample(100000, 11);
    EXPECT_EQ(crc32_buf(b.data(), b.size()), static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size()))));
}

}  // namespace
