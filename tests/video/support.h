// Synthetic board memories for the video tests: ROM and RAM writers, a small font, scenes and PNGs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/memory.h"
#include "board/video.h"
#include "board/video_internal.h"
#include "novadeck/nd_scene.h"
#include "png.h"

namespace vt {

// Zeroes the board block (allocating it once) and puts every video input back to its start value.
void reset_board(void);

// Tile ROM: one pixel value (0..7) at a tile's row and column, or a whole tile.
void set_tile_pixel(int tile, int row, int col, int value);
void fill_tile(int tile, int value);
// Tiles 0..255 as a font: the glyph of ch in value 3 with a value-1 shadow.
void load_font(void);

void put_tile_word(int page, int row, int col, uint16_t word);
void put_text_cell(int row, int col, uint16_t cell);
void put_text_string(int row, int col, const char* s, int colour, int pass);
void put_text_word(unsigned offset, uint16_t word);
void put_palette(int entry, uint16_t word);
// Every palette entry i gets the word i: 4096 different normal colours.
void distinct_palette(void);

void set_road_control(int32_t value);
void put_road_line(int road, int line, uint16_t word);
void put_road_pos(int road, int entry, uint16_t word);
void put_road_colour(int entry, uint16_t word);
// Road ROM: pixel value 0..3 at a graphics row (0..511) and column (0..511).
void set_road_rom_pixel(int row, int col, int value);
void fill_road_rom_row(int row, int value);

void put_sprite(int entry, const uint16_t words[6]);
uint16_t sprite_ram_word(int entry, int word);
void put_sprite_gfx(int bank, unsigned index, uint16_t word);
// A row of pixel values (1..14, 0 transparent) as sprite words at index, ended by a 15; returns the words used.
int put_sprite_row(int bank, unsigned index, const std::vector<int>& pixels);

// Renders into a 576 x 224 buffer.
std::vector<uint32_t> render(void);
inline uint32_t px(const std::vector<uint32_t>& f, int x, int y) { return f[static_cast<size_t>(y) * vid::g_w + x]; }
// Colour of a converted palette entry (0..8191) of the last render.
inline uint32_t col(int index) { return vid::rgb[index]; }

std::unique_ptr<NdScene> make_scene(void);

}  // namespace vt

namespace vt {

// A composed race frame for the pictures and the benchmark: both tile layers, both roads, the race
// display's text and `sprites` sprites (1..128); ROMs included. Call vrc_video_init after it.
void build_race_scene(int sprites);
// Puts "INSERT COINS" on the title screen's row over the race frame's text.
void build_title_text(void);
// A console course's scenery with one roadside object, for the race frame's roadside sprites.
std::unique_ptr<NdScene> build_console_scene(void);

}  // namespace vt
