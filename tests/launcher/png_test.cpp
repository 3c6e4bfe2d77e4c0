// The launcher's PNG reader against pictures made with zlib: every row filter, both colour types, split
// image data, and the files it must refuse.
#include <gtest/gtest.h>

#include <cstring>

#include "support.h"

namespace {

struct Decoded {
    int ok = 0;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
};

Decoded decode(const std::vector<uint8_t>& png) {
    Decoded d;
    uint32_t* p = nullptr;
    d.ok = lc_png_decode(png.data(), png.size(), &p, &d.w, &d.h);
    if (d.ok) d.pixels.assign(p, p + static_cast<size_t>(d.w) * d.h);
    delete[] p;
    return d;
}

// Pixel bytes with enough variety that every predictor matters (and wraps around 255).
std::vector<uint8_t> pattern(int w, int h, int bpp) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * bpp);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 37 + (i / 7) * 101 + (i * i) % 13) & 0xFF);
    return px;
}

uint32_t expected(const std::vector<uint8_t>& px, int bpp, size_t i) {
    const uint8_t* p = &px[i * bpp];
    return 0xFF000000u | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

TEST(LauncherPng, EveryFilterTypeAndBothColourTypes) {
    struct Case {
        int colour_type;
        std::vector<int> filters;
        int idat_parts;
    };
    const Case cases[] = {
        {2, {0}, 1}, {2, {1}, 1}, {2, {2}, 1}, {2, {3}, 1}, {2, {4}, 1},
        {2, {4, 3, 2, 1, 0}, 3},  // the filters mixed row by row, the data split over three chunks
        {6, {0, 1, 2, 3, 4}, 2},  // with alpha, which is ignored: the picture is opaque
    };
    for (const Case& c : cases) {
        const int w = 23, h = 11, bpp = c.colour_type == 6 ? 4 : 3;
        std::vector<uint8_t> px = pattern(w, h, bpp);
        Decoded d = decode(lt::make_png(w, h, c.colour_type, px, c.filters, c.idat_parts));
        ASSERT_EQ(d.ok, 1) << "colour type " << c.colour_type << ", first filter " << c.filters[0];
        ASSERT_EQ(d.w, w);
        ASSERT_EQ(d.h, h);
        int wrong = 0;
        for (size_t i = 0; i < d.pixels.size(); ++i) wrong += d.pixels[i] != expected(px, bpp, i);
        EXPECT_EQ(wrong, 0) << "colour type " << c.colour_type << ", first filter " << c.filters[0];
    }
}

TEST(LauncherPng, AnUndefinedFilterLeavesItsRowAsStored) {
    const int w = 4, h = 2;
    std::vector<uint8_t> px = pattern(w, h, 3);
    std::vector<uint8_t> png = lt::make_png(w, h, 2, px, {0});
    // Rewrite the second row's filter byte to 7 in the raw data and store it again uncompressed.
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(y == 1 ? 7 : 0);
        raw.insert(raw.end(), px.begin() + y * w * 3, px.begin() + (y + 1) * w * 3);
    }
    std::vector<uint8_t> z = {0x78, 0x01, 0x01, static_cast<uint8_t>(raw.size()), 0,
                              static_cast<uint8_t>(~raw.size()), 0xFF};
    z.insert(z.end(), raw.begin(), raw.end());
    z.insert(z.end(), {0, 0, 0, 0});  // the Adler-32, not checked
    std::vector<uint8_t> out(png.begin(), png.begin() + 8 + 25 + 15);  // signature, IHDR, tEXt
    out.insert(out.end(), {0, 0, 0, static_cast<uint8_t>(z.size()), 'I', 'D', 'A', 'T'});
    out.insert(out.end(), z.begin(), z.end());
    out.insert(out.end(), {0, 0, 0, 0});
    Decoded d = decode(out);
    ASSERT_EQ(d.ok, 1);
    for (size_t i = 0; i < d.pixels.size(); ++i) EXPECT_EQ(d.pixels[i], expected(px, 3, i)) << i;
}

// Patches one byte of a good file.
std::vector<uint8_t> with(std::vector<uint8_t> png, size_t at, uint8_t v) {
    png[at] = v;
    return png;
}

TEST(LauncherPng, RefusedFiles) {
    const std::vector<uint8_t> good = lt::make_png(8, 4, 2, pattern(8, 4, 3), {1});
    ASSERT_EQ(decode(good).ok, 1);
    constexpr size_t kIhdr = 8 + 8;  // the IHDR body
    std::vector<uint8_t> truncated(good.begin(), good.end() - 30);
    std::vector<uint8_t> huge = good;  // IHDR claims 65536 x 65536
    huge[kIhdr + 1] = 1;
    huge[kIhdr + 5] = 1;
    std::vector<uint8_t> big_for_data = good;  // 4000 x 4000 from a few bytes of data
    big_for_data[kIhdr + 2] = 0x0F;
    big_for_data[kIhdr + 3] = 0xA0;
    big_for_data[kIhdr + 6] = 0x0F;
    big_for_data[kIhdr + 7] = 0xA0;
    std::vector<uint8_t> taller = good;  // one row more than the data holds
    taller[kIhdr + 7] = 5;
    std::vector<uint8_t> shorter = good;  // one row less: the data would overflow the picture
    shorter[kIhdr + 7] = 3;
    std::vector<uint8_t> zero_w = good;
    zero_w[kIhdr + 3] = 0;
    std::vector<uint8_t> short_ihdr = good;  // a 12-byte IHDR: its last byte would be the CRC's
    short_ihdr[kIhdr - 5] = 12;
    std::vector<uint8_t> no_data(good.begin(), good.begin() + 8 + 25);
    no_data.insert(no_data.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0});
    std::vector<uint8_t> bad_stream = good;  // the first DEFLATE block gets the reserved type 3
    size_t idat = 8 + 25 + 15 + 8;
    bad_stream[idat + 2] = static_cast<uint8_t>(bad_stream[idat + 2] | 0x06);
    std::vector<uint8_t> long_chunk = good;  // a chunk length near 2^32, past the end
    long_chunk[8 + 25] = 0xFF;
    long_chunk[8 + 26] = 0xFF;
    long_chunk[8 + 27] = 0xFF;
    long_chunk[8 + 28] = 0xF8;

    struct Case {
        const char* what;
        std::vector<uint8_t> png;
    };
    const Case cases[] = {
        {"empty", {}},
        {"shorter than 20 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 19)},
        {"wrong signature", with(good, 1, 'Q')},
        {"bit depth 16", with(good, kIhdr + 8, 16)},
        {"grey", with(good, kIhdr + 9, 0)},
        {"palette", with(good, kIhdr + 9, 3)},
        {"interlaced", with(good, kIhdr + 12, 1)},
        {"IHDR shorter than 13 bytes", short_ihdr},
        {"zero width", zero_w},
        {"no image data", no_data},
        {"truncated image data", truncated},
        {"a DEFLATE error", bad_stream},
        {"more rows than data", taller},
        {"more data than rows", shorter},
        {"65536 x 65536", huge},
        {"4000 x 4000 from a few bytes", big_for_data},
        {"a chunk longer than the file", long_chunk},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.png).ok, 0) << c.what;
    uint32_t* p = reinterpret_cast<uint32_t*>(1);
    int w, h;
    EXPECT_EQ(lc_png_decode(nullptr, 100, &p, &w, &h), 0);
    EXPECT_EQ(p, nullptr);
}

}  // namespace
