/*
 * Builds synthetic video state for the renderer tests by writing registers, CRAM and VRAM
 * directly, with no program writing the video chip. start_scene boots the idle program and sets up
 * registers and palettes, so it runs before the other writers. Those writers place tiles,
 * name-table entries, scroll words and sprite entries at the table addresses that start_scene puts
 * into the registers.
 */
#include "render_scenes.h"

namespace nds {

void start_scene(void)
{
    ndt::boot(ndt::idle_program());
    uint8_t* r = nd_machine.reg;
    r[1] = 0x44;                   // display on
    // Each register holds its table's address shifted right, for example 0xC000 >> 10 = 0x30 for
    // plane A and 0xE000 >> 13 = 7 for plane B.
    r[2] = kPlaneA >> 10;
    r[3] = kWindow >> 10;
    r[4] = kPlaneB >> 13;
    r[5] = kSprites >> 9;
    r[7] = 0x3F;
    r[12] = 0x81;                  // 320-pixel lines
    r[13] = kHscroll >> 10;
    r[15] = 2;
    r[16] = 0x01;                  // 64 x 32 cells
    // Four palette lines of 16 colours each: a hue per line, rising brightness along it.
    for (int i = 0; i < 64; ++i) {
        const unsigned level = static_cast<unsigned>(i & 15) / 2;
        // The other channels rise slowly with the level, so every index gets its own colour; level
        // 7 gives other 2.
        const unsigned other = (level + 1) / 3;
        unsigned r3 = other, g3 = other, b3 = other;
        switch (i >> 4) {
        case 0: r3 = level; g3 = level; break;   // yellow: sprites
        case 1: b3 = level; break;               // blue: plane B
        case 2: g3 = level; break;               // green: plane A
        default: r3 = level; break;              // red: the window
        }
        // Three-bit channels sit at bits 1, 5 and 9, so index 0x1F (blue 7, others 2) becomes
        // 0x0E44.
        nd_machine.cram[i] = static_cast<uint16_t>(r3 << 1 | g3 << 5 | b3 << 9);
    }
    // Register 7 = 0x3F picks this entry as the backdrop.
    nd_machine.cram[0x3F] = 0x0666;   // backdrop grey
}

void set_tile_pixel(int tile, int x, int y, int value)
{
    // Tiles are 32 bytes with 4 bytes per row and two pixels per byte; the even pixel takes the
    // high nibble.
    uint8_t& b = nd_machine.vram[(tile * 32 + y * 4 + x / 2) & 0xFFFF];
    b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | value) : static_cast<uint8_t>((b & 0x0F) | value << 4);
}

void solid_tile(int tile, int value)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) set_tile_pixel(tile, x, y, value);
}

void half_tile(int tile, int value)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) set_tile_pixel(tile, x, y, x < 4 ? 0 : value);
}

void put_vram16(unsigned address, unsigned word) { ndt::put_vram16(address, word); }

void put_entry(unsigned table, int cells_wide, int cx, int cy, unsigned entry)
{
    put_vram16(table + static_cast<unsigned>(cy * cells_wide + cx) * 2, entry);
}

void fill_plane(unsigned table, int cells_wide, int cells_high, unsigned entry)
{
    for (int cy = 0; cy < cells_high; ++cy)
        for (int cx = 0; cx < cells_wide; ++cx) put_entry(table, cells_wide, cx, cy, entry);
}

void put_hscroll(int entry, int plane, unsigned value)
{
    // Each entry is 4 bytes, the plane A word first and then plane B.
    put_vram16(kHscroll + static_cast<unsigned>(entry) * 4 + static_cast<unsigned>(plane) * 2, value);
}

void put_sprite_at(unsigned table, int index, int y, int x, int size, int link, unsigned tile)
{
    const unsigned e = table + static_cast<unsigned>(index) * 8;
    // The y word keeps 10 bits and the x word keeps 9, so a row of -6 is stored as 122.
    put_vram16(e, static_cast<unsigned>(y + 128) & 0x3FF);
    put_vram16(e + 2, static_cast<unsigned>(size) << 8 | static_cast<unsigned>(link));
    put_vram16(e + 4, tile);
    put_vram16(e + 6, static_cast<unsigned>(x + 128) & 0x1FF);
}

}  // namespace nds
