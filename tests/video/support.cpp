/*
 * Builds the board memory the video code reads: one zero-filled block, allocated on first use and
 * published through M. Helpers place pixels into the tile and road ROM plane layouts and write
 * big-endian words into the tile, text, palette, road and sprite RAM regions. Every writer indexes
 * through M, so reset_board must run first in each test. render and make_scene supply a
 * sentinel-filled frame and a minimal scene.
 */
#include "support.h"

#include <cstring>

#include "letters.h"

namespace vt {
namespace {

// A function-local static, so the block is allocated once and reused by every test.
std::vector<uint8_t>& block(void)
{
    static std::vector<uint8_t> b(mem::kBlockSize);
    return b;
}

// Stores the high byte first.
void put_be16(uint32_t offset, uint16_t w)
{
    M[offset] = static_cast<uint8_t>(w >> 8);
    M[offset + 1] = static_cast<uint8_t>(w);
}

}  // namespace

void reset_board(void)
{
    std::vector<uint8_t>& b = block();
    std::fill(b.begin(), b.end(), 0);
    M = b.data();
    vrc_video_set_margin(0);
    vrc_nd_scene = nullptr;
    vrc_video_hide_title_text = 0;
    vrc_video_hide_player = 0;
    vrc_video_nextra = 0;
    std::memset(vrc_video_extra_sprites, 0, sizeof vrc_video_extra_sprites);
    std::memset(nd_obj_kind, 0, sizeof nd_obj_kind);
    vrc_frame_no = 0;
    vrc_menu_last_frame = -100;
}

// Bit k of value goes to plane k, with planes 0x8000 bytes apart, and column 0 is bit 7. For
// example, value 5 at column 2 sets bit 0x20 in planes 0 and 2 and clears it in plane 1.
void set_tile_pixel(int tile, int row, int col, int value)
{
    for (int plane = 0; plane < 3; plane++) {
        uint8_t& byte = M[mem::kTileGfx + 0x8000 * plane + 8 * tile + row];
        const uint8_t bit = static_cast<uint8_t>(0x80 >> col);
        byte = static_cast<uint8_t>(value >> plane & 1 ? byte | bit : byte & ~bit);
    }
}

void fill_tile(int tile, int value)
{
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) set_tile_pixel(tile, r, c, value);
}

// Bit 0x10 of each glyph row is its leftmost column. The value-1 copy is drawn one row down and
// one column right, then the value-3 glyph at rows 0..6 and columns 1..5 overwrites it, so the
// shadow shows only where the glyph does not.
void load_font(void)
{
    for (const TestLetter& g : kTestLetters) {
        const int t = static_cast<uint8_t>(g.ch);
        fill_tile(t, 0);
        for (int r = 0; r < 7; r++) {
            for (int c = 0; c < 5; c++) {
                if (g.rows[r] & (0x10 >> c)) {
                    set_tile_pixel(t, r + 1, c + 2, 1);
                }
            }
        }
        for (int r = 0; r < 7; r++) {
            for (int c = 0; c < 5; c++) {
                if (g.rows[r] & (0x10 >> c)) set_tile_pixel(t, r, c + 1, 3);
            }
        }
    }
}

// A page is 32 rows of 64 words.
void put_tile_word(int page, int row, int col, uint16_t word)
{
    put_be16(mem::kTileRam + 2 * (2048 * page + 64 * row + col), word);
}

void put_text_cell(int row, int col, uint16_t cell) { put_be16(mem::kTextRam + 0x80 * row + 2 * col, cell); }

// Each cell word holds the pass in bit 15, the colour from bit 8 and the character code in the low
// byte.
void put_text_string(int row, int col, const char* s, int colour, int pass)
{
    for (; *s; s++, col++) {
        put_text_cell(row, col, static_cast<uint16_t>((pass << 15) | (colour << 8) | static_cast<uint8_t>(*s)));
    }
}

void put_text_word(unsigned offset, uint16_t word) { put_be16(mem::kTextRam + offset, word); }

void put_palette(int entry, uint16_t word) { put_be16(mem::kPaletteRam + 2 * entry, word); }

void distinct_palette(void)
{
    for (int i = 0; i < 4096; i++) put_palette(i, static_cast<uint16_t>(i));
}

// Stored in host byte order, unlike the big-endian helpers.
void set_road_control(int32_t value) { std::memcpy(M + mem::kRoadControl, &value, sizeof value); }

void put_road_line(int road, int line, uint16_t word) { put_be16(mem::kRoadRamVideo + 0x200 * road + 2 * line, word); }

void put_road_pos(int road, int entry, uint16_t word)
{
    put_be16(mem::kRoadRamVideo + 0x400 + 0x400 * road + 2 * entry, word);
}

void put_road_colour(int entry, uint16_t word) { put_be16(mem::kRoadRamVideo + 0xC00 + 2 * entry, word); }

// Rows are 64 bytes (512 one-bit columns), row >> 8 selects the 32 KB half, and plane 1 lies
// 0x4000 bytes on. Row 300, column 17 is byte 44 * 64 + 0x8000 + 2, bit 0x40.
void set_road_rom_pixel(int row, int col, int value)
{
    const uint32_t base = mem::kRoadGfx + (row & 0xFF) * 64 + (row >> 8) * 0x8000 + (col >> 3);
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (col & 7));
    for (int plane = 0; plane < 2; plane++) {
        uint8_t& byte = M[base + 0x4000 * plane];
        byte = static_cast<uint8_t>(value >> plane & 1 ? byte | bit : byte & ~bit);
    }
}

void fill_road_rom_row(int row, int value)
{
    for (int c = 0; c < 512; c++) set_road_rom_pixel(row, c, value);
}

void put_sprite(int entry, const uint16_t words[6])
{
    for (int i = 0; i < 6; i++) put_be16(mem::kSpriteRam + 16 * entry + 2 * i, words[i]);
}

uint16_t sprite_ram_word(int entry, int word) { return be16(M + mem::kSpriteRam + 16 * entry + 2 * word); }

void put_sprite_gfx(int bank, unsigned index, uint16_t word)
{
    // Stored in host byte order. The index wraps at 16 bits within the 0x20000-byte bank.
    std::memcpy(M + mem::kSpriteGfx + 0x20000 * bank + 2 * (index & 0xFFFF), &word, sizeof word);
}

// The end marker 15 goes last, and zeros are inserted before it until the count is a multiple of
// 4. Four values go in each word, the first in the high nibble, so 5 pixels become 8 values in 2
// words.
int put_sprite_row(int bank, unsigned index, const std::vector<int>& pixels)
{
    std::vector<int> p = pixels;
    p.push_back(15);
    while (p.size() % 4) p.insert(p.end() - 1, 0);
    const int words = static_cast<int>(p.size() / 4);
    for (int i = 0; i < words; i++) {
        put_sprite_gfx(bank, index + i,
                       static_cast<uint16_t>(p[4 * i] << 12 | p[4 * i + 1] << 8 | p[4 * i + 2] << 4 | p[4 * i + 3]));
    }
    return words;
}

std::vector<uint32_t> render(void)
{
    // Filled with a sentinel so that unwritten pixels stand out.
    std::vector<uint32_t> f(kFrameMaxWidth * kFrameHeight, 0xDEADBEEF);
    vrc_video_render(f.data());
    return f;
}

std::unique_ptr<NdScene> make_scene(void)
{
    std::unique_ptr<NdScene> s(new NdScene());
    s->ok = 1;
    s->planeA_w = 1024;
    s->planeB_w = 1024;
    s->horizon = 40;
    return s;
}

}  // namespace vt
