// Just enough PNG for the golden pictures: 8-bit RGB, one IDAT, filter type 0 on every row.
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "png.h"

namespace vt {
namespace {

// Both functions use these eight bytes: write_png puts them first, and read_png compares the start
// of a file against them before walking its chunks.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Writes big-endian, most significant byte first, as PNG needs. For example, 0x0000010A pushes 00
// 00 01 0A.
void put32(std::vector<uint8_t>* out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<uint8_t>(v >> s));
}

// The inverse of put32; the caller must make sure four bytes can be read at p.
uint32_t get32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

void put_chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data)
{
    put32(out, static_cast<uint32_t>(data.size()));
    // The CRC covers the type and data but not the length, so the start is taken after the length
    // has been written.
    const size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    const uLong crc = crc32(0, out->data() + start, static_cast<uInt>(out->size() - start));
    put32(out, static_cast<uint32_t>(crc));
}

}  // namespace

bool write_png(const std::string& path, const uint32_t* pixels, int width, int height, std::string* msg)
{
    std::vector<uint8_t> raw;
    // Each row is one filter byte plus three bytes per pixel. For example, width 320 gives 961
    // bytes per row.
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * width));
    for (int y = 0; y < height; y++) {
        // Filter type 0 on every row, which read_png insists on.
        raw.push_back(0);
        for (int x = 0; x < width; x++) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            raw.push_back(static_cast<uint8_t>(p >> 16));
            raw.push_back(static_cast<uint8_t>(p >> 8));
            raw.push_back(static_cast<uint8_t>(p));
        }
    }
    // compressBound gives the worst-case size, and compress2 shrinks zsize to the real length,
    // hence the resize after it.
    uLongf zsize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(zsize);
    if (compress2(z.data(), &zsize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) {
        *msg = "compression failed";
        return false;
    }
    z.resize(zsize);
    std::vector<uint8_t> png(kSignature, kSignature + 8);
    std::vector<uint8_t> ihdr;
    put32(&ihdr, static_cast<uint32_t>(width));
    put32(&ihdr, static_cast<uint32_t>(height));
    // Bit depth 8 and colour type 2 (RGB), then compression, filter and interlace method 0: the
    // exact values read_png checks.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    put_chunk(&png, "IHDR", ihdr);
    put_chunk(&png, "IDAT", z);
    put_chunk(&png, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *msg = "cannot create " + path;
        return false;
    }
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose is checked as well, since buffered data can fail to reach the file only when it is
    // closed.
    if (std::fclose(f) != 0 || !ok) {
        *msg = "cannot write " + path;
        return false;
    }
    return true;
}

bool read_png(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height, std::string* msg)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *msg = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> file;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) file.insert(file.end(), buf, buf + n);
    std::fclose(f);
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) {
        *msg = path + " is not a PNG";
        return false;
    }
    std::vector<uint8_t> z;
    uint32_t w = 0, h = 0;
    bool rgb8 = false;
    // A chunk needs at least 12 bytes: length, type and CRC. CRCs are not checked.
    for (size_t pos = 8; pos + 12 <= file.size();) {
        const uint32_t len = get32(&file[pos]);
        // A chunk whose length runs past the file ends the walk, keeping whatever was gathered
        // before it.
        if (len > file.size() - pos - 12) break;
        const uint8_t* type = &file[pos + 4];
        const uint8_t* data = &file[pos + 8];
        if (std::memcmp(type, "IHDR", 4) == 0 && len >= 13) {
            w = get32(data);
            h = get32(data + 4);
            rgb8 = data[8] == 8 && data[9] == 2 && data[12] == 0;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // IDAT chunks are joined in order, so files split over several of them still read.
            z.insert(z.end(), data, data + len);
        }
        pos += 12 + len;
    }
    // The 4096 bound keeps the raw buffer size small and its arithmetic from overflowing.
    if (!rgb8 || w == 0 || h == 0 || w > 4096 || h > 4096) {
        *msg = path + ": not an 8-bit RGB picture written by these tests";
        return false;
    }
    std::vector<uint8_t> raw(static_cast<size_t>(h) * (1 + 3 * w));
    uLongf rsize = static_cast<uLongf>(raw.size());
    // The inflated size must match exactly; short data counts as bad.
    if (uncompress(raw.data(), &rsize, z.data(), static_cast<uLong>(z.size())) != Z_OK || rsize != raw.size()) {
        *msg = path + ": bad picture data";
        return false;
    }
    pixels->assign(static_cast<size_t>(w) * h, 0);
    for (uint32_t y = 0; y < h; y++) {
        const uint8_t* row = &raw[y * (1 + 3 * static_cast<size_t>(w))];
        // Only filter type 0 is understood, so any other row filter is refused rather than
        // misread.
        if (row[0] != 0) {
            *msg = path + ": filtered rows are not read";
            return false;
        }
        for (uint32_t x = 0; x < w; x++) {
            const uint8_t* p = row + 1 + 3 * x;
            (*pixels)[y * w + x] = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
        }
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

}  // namespace vt
