// The launcher's PNG reader for its background picture: 8-bit RGB or RGBA, not interlaced, the image
// data inflated in one piece and the row filters undone. The picture's size is checked in 64-bit
// arithmetic against a cap and against what the data present could inflate to, so a damaged or
// hostile file costs bounded work and memory; CRCs and the zlib checksum are not checked.
#include <cstring>
#include <memory>
#include <new>

#include "lc_internal.h"
#include "puff.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// A picture of at most 16384 pixels a side and 2^24 pixels (64 MiB decoded).
constexpr uint64_t kMaxSide = 16384;
constexpr uint64_t kMaxPixels = uint64_t(1) << 24;
// DEFLATE cannot expand its input by more than this factor (258-byte matches in about two bits).
constexpr uint64_t kMaxInflateRatio = 1032;

uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint8_t paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = p > a ? p - a : a - p;
    int pb = p > b ? p - b : b - p;
    int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    if (pb <= pc) return static_cast<uint8_t>(b);
    return static_cast<uint8_t>(c);
}

// Undoes one row's filter in place; prev is the row above (null for the first row).
void unfilter(uint8_t* row, const uint8_t* prev, size_t n, int bpp, int filter) {
    for (size_t i = 0; i < n; ++i) {
        int a = i >= static_cast<size_t>(bpp) ? row[i - bpp] : 0;
        int b = prev ? prev[i] : 0;
        int c = prev && i >= static_cast<size_t>(bpp) ? prev[i - bpp] : 0;
        int add;
        switch (filter) {
        case 1: add = a; break;
        case 2: add = b; break;
        case 3: add = (a + b) >> 1; break;
        case 4: add = paeth(a, b, c); break;
        default: return;  // 0, and values the format does not define, leave the row as it is
        }
        row[i] = static_cast<uint8_t>(row[i] + add);
    }
}

}  // namespace

int lc_png_decode(const uint8_t* data, size_t size, uint32_t** pixels, int* width, int* height) {
    *pixels = nullptr;
    if (!data || size < 20 || memcmp(data, kSignature, 8) != 0) return 0;
    std::unique_ptr<uint8_t[]> joined(new (std::nothrow) uint8_t[size]);
    if (!joined) return 0;
    uint64_t joined_len = 0;
    uint64_t w = 0, h = 0;
    int bpp = 0;
    for (uint64_t pos = 8; pos + 12 <= size;) {
        uint64_t len = be32(data + pos);
        if (len + 12 > size - pos) break;
        const uint8_t* type = data + pos + 4;
        const uint8_t* body = data + pos + 8;
        if (memcmp(type, "IHDR", 4) == 0) {
            // Bit depth 8, RGB or RGBA, no interlacing; compression and filter method are not looked at.
            if (len < 13 || body[8] != 8 || (body[9] != 2 && body[9] != 6) || body[12] != 0) return 0;
            w = be32(body);
            h = be32(body + 4);
            bpp = body[9] == 6 ? 4 : 3;
        } else if (memcmp(type, "IDAT", 4) == 0) {
            memcpy(joined.get() + joined_len, body, static_cast<size_t>(len));
            joined_len += len;
        } else if (memcmp(type, "IEND", 4) == 0) {
            break;
        }
        pos += len + 12;
    }
    if (w == 0 || h == 0 || bpp == 0 || joined_len <= 5 || joined_len > 0xFFFFFFFFu) return 0;
    if (w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) return 0;
    const uint64_t stride = w * static_cast<uint64_t>(bpp) + 1;
    const uint64_t raw_size = stride * h;
    if (raw_size > (joined_len - 2) * kMaxInflateRatio) return 0;

    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[raw_size]);
    std::unique_ptr<uint32_t[]> out(new (std::nothrow) uint32_t[w * h]);
    if (!raw || !out) return 0;
    unsigned long dest_len = static_cast<unsigned long>(raw_size);
    unsigned long source_len = static_cast<unsigned long>(joined_len - 2);
    if (puff(raw.get(), &dest_len, joined.get() + 2, &source_len) != 0 || dest_len != raw_size) return 0;

    const size_t n = static_cast<size_t>(stride - 1);
    for (uint64_t y = 0; y < h; ++y) {
        uint8_t* row = raw.get() + y * stride;
        unfilter(row + 1, y ? row + 1 - stride : nullptr, n, bpp, row[0]);
        const uint8_t* p = row + 1;
        uint32_t* o = out.get() + y * w;
        for (uint64_t x = 0; x < w; ++x, p += bpp)
            o[x] = 0xFF000000u | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
    *pixels = out.release();
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return 1;
}
