// Synthetic video memory for the renderer's tests and golden pictures: an idle console with the
// display on, planes of 64 x 32 cells, and writers for tiles, name tables, scroll tables and sprites.
#pragma once

#include <cstdint>

#include "support.h"

namespace nds {

constexpr unsigned kSprites = 0xA800;
constexpr unsigned kHscroll = 0xAC00;
constexpr unsigned kWindow = 0xB000;
constexpr unsigned kPlaneA = 0xC000;
constexpr unsigned kPlaneB = 0xE000;

// Boots the idle program and sets 320-pixel lines, display on, the tables above, backdrop 0x3F and
// 64 distinct colours; VRAM, VSRAM and the scroll table are empty.
void start_scene(void);

void set_tile_pixel(int tile, int x, int y, int value);
void solid_tile(int tile, int value);
// Left half transparent, right half the value.
void half_tile(int tile, int value);
void put_vram16(unsigned address, unsigned word);
void put_entry(unsigned table, int cells_wide, int cx, int cy, unsigned entry);
void fill_plane(unsigned table, int cells_wide, int cells_high, unsigned entry);
// The horizontal scroll word of an entry (a line or strip) for plane 0 (A) or 1 (B).
void put_hscroll(int entry, int plane, unsigned value);
// Sprite list entry index at screen row y and column x (the table adds 128 to both).
void put_sprite_at(unsigned table, int index, int y, int x, int size, int link, unsigned tile);
inline void put_sprite(int index, int y, int x, int size, int link, unsigned tile)
{
    put_sprite_at(kSprites, index, y, x, size, link, tile);
}

}  // namespace nds
