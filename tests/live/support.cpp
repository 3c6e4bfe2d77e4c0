// The toy console game lent to the live run through a made-up console capture.
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "arcade.h"
#include "novadeck/nd_capture.h"

namespace {

// Byte offset of the first timing word; the seven words written by use_toy fill 0x600 through
// 0x60D.
constexpr size_t kTiming = 0x600;

// Built once and reused; ndgfx points at gfx and its rom at image, so both outlive drop_toy.
std::unique_ptr<NdGfx> gfx;
std::vector<uint8_t> image;

// Stores high byte first: 0x0086 becomes 0x00 then 0x86.
void put16(size_t at, uint16_t v) {
    image[at] = static_cast<uint8_t>(v >> 8);
    image[at + 1] = static_cast<uint8_t>(v);
}

}  // namespace

bool use_toy(const ToyTiming& t) {
    image = file_bytes(LIVE_GAME_BIN);
    EXPECT_EQ(image.size(), 524288u) << "the assembled toy console game " << LIVE_GAME_BIN;
    if (image.size() != 524288u) return false;
    // The order sets the ROM layout: stuck at 0x600, laps at 0x602, and so on up to song at 0x60C.
    const uint16_t words[] = {t.stuck, t.laps, t.to_racing, t.to_after, t.result, t.back, t.song};
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) put16(kTiming + 2 * i, words[i]);
    if (!gfx) gfx = std::make_unique<NdGfx>();
    gfx->ok = 1;
    gfx->rom = image.data();
    gfx->rom_size = static_cast<int32_t>(image.size());
    ndgfx = gfx.get();
    return true;
}

void drop_toy(void) { ndgfx = nullptr; }

std::vector<uint8_t> file_bytes(const std::string& path) {
    const std::string text = read_file(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// fclose runs even after a short write; the result is true only when every byte was written and
// the close succeeded.
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}
