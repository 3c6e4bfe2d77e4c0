// The composed frames behind the golden pictures and the benchmark.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "support.h"

namespace vt {
namespace {

// Packs 4-bit components into a palette word: red in bits 0..3, green in 4..7 and blue in 8..11,
// with bits 12..15 left clear. For example, rgb4(5, 9, 15) is 0x0F95.
uint16_t rgb4(int r, int g, int b) { return static_cast<uint16_t>(r | g << 4 | b << 8); }

// Tiles from 0x500 (group 40) up: landscape groups 40..99 share one palette, so any tile there
// draws in the same colours. Tiles of equal content share a number.
struct TileAlloc {
    // The next tile number to hand out: 40 * 32 for the back layer and 100 * 32 for the front.
    int next;
    // Tile contents already written (64 values, row-major), with the number each was given.
    std::map<std::vector<uint8_t>, int> seen;
};

// Returns a tile number for 64 pixel values. All-zero content maps to tile 0 and nothing is
// written. Content seen before reuses its number. New content takes a->next and is written into
// the tile ROM one pixel at a time, index i at row i / 8 and column i % 8.
int tile_for(TileAlloc* a, const std::vector<uint8_t>& px)
{
    bool blank = true;
    for (uint8_t p : px) blank &= p == 0;
    if (blank) return 0;
    auto it = a->seen.find(px);
    if (it != a->seen.end()) return it->second;
    const int t = a->next++;
    for (int i = 0; i < 64; i++) set_tile_pixel(t, i / 8, i % 8, px[i]);
    a->seen[px] = t;
    return t;
}

// Back layer: sky bands and a mountain range; pages 0 and 1 (top half of the plane).
int back_pixel(int x, int y)
{
    // The ridge height swings by up to 26 lines around 70, and the snow band under it is 3..9
    // lines deep. Below the snow the rock alternates values 5 and 6. Above the ridge the sky takes
    // values 1, 2 and 3 by height, with a scattered 4 where (7x + 13y) % 97 is 0.
    const double ridge = 70 + 14 * std::sin(x * 0.037) + 8 * std::sin(x * 0.11 + 1.3) + 4 * std::sin(x * 0.29);
    const double snow = ridge + 6 + 3 * std::sin(x * 0.5);
    if (y >= ridge) return y < snow ? 7 : (((x / 3 + y / 2) & 7) == 0 ? 6 : 5);
    if (y < 24) return 1;
    if (y < 44) return 2;
    return 3 + ((x * 7 + y * 13) % 97 == 0);
}

// Front layer: a billboard and a row of bushes; pages 4 and 5.
int front_pixel(int x, int y, bool* priority)
{
    *priority = false;
    // The billboard covers x 360..479 and y 40..83 and sets the priority flag over its whole
    // rectangle. It has a 3-pixel border of value 1 and a checkerboard of 10-pixel squares in 2
    // and 3, and two 4-pixel posts of value 1 run 12 lines below it.
    const int bx = x - 360, by = y - 40;
    if (bx >= 0 && bx < 120 && by >= 0 && by < 44) {
        *priority = true;
        if (bx < 3 || bx >= 117 || by < 3 || by >= 41) return 1;
        return ((bx / 10 + by / 10) & 1) ? 2 : 3;
    }
    if (bx >= 20 && bx < 24 && by >= 44 && by < 56) return 1;
    if (bx >= 96 && bx < 100 && by >= 44 && by < 56) return 1;
    const double bush = 86 + 5 * std::fabs(std::sin(x * 0.09));
    if (y >= bush && y < 96) return ((x + y) % 5 == 0) ? 5 : 4;
    return 0;
}

void landscape_layers(void)
{
    // Landscape palette (groups 40..99), foreground palette (groups 100..127).
    const uint16_t land[8] = {0, rgb4(5, 9, 15), rgb4(7, 11, 15), rgb4(9, 13, 15), rgb4(15, 15, 15),
                              rgb4(5, 6, 8), rgb4(4, 5, 6), rgb4(14, 14, 15)};
    const uint16_t front[8] = {0, rgb4(2, 2, 2), rgb4(15, 12, 0), rgb4(14, 2, 2), rgb4(2, 8, 2),
                               rgb4(3, 11, 3), 0, 0};
    // Each colour group has 8 palette entries, so group g uses entries 8g..8g+7. Groups 40..99 get
    // the landscape set and groups 100..127 the foreground set.
    for (int g = 40; g < 128; g++)
        for (int v = 0; v < 8; v++) put_palette(8 * g + v, g < 100 ? land[v] : front[v]);
    // Back tiles are numbered from group 40 and front tiles from group 100, at 32 tiles per group,
    // so the tile number alone picks the palette.
    TileAlloc back = {40 * 32, {}};
    TileAlloc fore = {100 * 32, {}};
    // The plane is 128 x 32 tiles, or 1024 x 256 pixels. Each tile's pixels are generated,
    // deduplicated and written, and a front tile gets the priority bit if any of its pixels lie in
    // the billboard.
    for (int tr = 0; tr < 32; tr++) {
        for (int tc = 0; tc < 128; tc++) {
            std::vector<uint8_t> b(64), f(64);
            bool pri = false;
            for (int i = 0; i < 64; i++) {
                const int x = tc * 8 + i % 8, y = tr * 8 + i / 8;
                b[i] = static_cast<uint8_t>(back_pixel(x, y));
                bool p;
                f[i] = static_cast<uint8_t>(front_pixel(x, y, &p));
                pri |= p;
            }
            // Pages are 64 tiles wide, so columns 64..127 go to the second page: page 1 for the
            // back layer and page 5 for the front.
            put_tile_word(tc / 64, tr, tc % 64, static_cast<uint16_t>(tile_for(&back, b)));
            put_tile_word(4 + tc / 64, tr, tc % 64, static_cast<uint16_t>(tile_for(&fore, f) | (pri ? 0x8000 : 0)));
        }
    }
    put_text_word(0xE80, 0x5454);   // layer 0: pages 4 and 5 side by side
    put_text_word(0xE82, 0x1010);   // layer 1: pages 0 and 1
    put_text_word(0xE98, 40);
    put_text_word(0xE9A, 20);
}

// Road graphics: row R is a road whose half-width grows with R, centred on column 256: asphalt (0),
// rumble strips (1), a dashed centre line (2), grass (3).
void road_graphics(void)
{
    // Both 256-row halves get the same rows, so road 0's half and road 1's half hold identical
    // graphics.
    for (int half = 0; half < 2; half++) {
        for (int r = 0; r < 256; r++) {
            // The half-width grows from 10 at row 0 to 245 at row 255, and the rumble strip from 2
            // to 17 columns. For example, row 128 gives w = 127 and edge = 10, with a centre line
            // where d < 3, so asphalt reaches d = 126 and rumble reaches d = 136.
            const int w = 10 + r * 235 / 255, edge = 2 + r / 16;
            for (int c = 0; c < 512; c++) {
                const int d = std::abs(c - 256);
                int v = 3;
                if (d < w) v = d < 1 + r / 64 ? 2 : 0;
                else if (d < w + edge) v = 1;
                set_road_rom_pixel(256 * half + r, c, v);
            }
        }
    }
}

void road_ram(void)
{
    const int horizon = 96;
    // Asphalt, rumble and centre-line shades per stripe; grass in 0x7C0/0x7C1 and 0x7D0/0x7D1.
    put_palette(0x7C0, rgb4(3, 10, 2));
    put_palette(0x7C1, rgb4(2, 8, 1));
    put_palette(0x7D0, rgb4(4, 11, 3));
    put_palette(0x7D1, rgb4(3, 9, 2));
    const uint16_t pal[16] = {rgb4(15, 15, 15), rgb4(15, 2, 2), rgb4(15, 15, 15), rgb4(6, 6, 6),
                              rgb4(15, 15, 15), rgb4(14, 1, 1), rgb4(6, 6, 7),   rgb4(5, 5, 6),
                              rgb4(15, 15, 0),  rgb4(13, 0, 0), rgb4(15, 15, 0), rgb4(7, 6, 5),
                              rgb4(15, 15, 0),  rgb4(13, 0, 0), rgb4(7, 6, 5),   rgb4(6, 5, 4)};
    for (int i = 0; i < 16; i++) put_palette(0x7F0 + i, pal[i]);
    set_road_control(1);
    for (int y = 0; y < 224; y++) {
        if (y < horizon) {
            put_road_line(0, y, 0x800);
            put_road_line(1, y, 0x800);
            continue;
        }
        const int depth = y - horizon;   // 0..127
        const int row = depth * 2;
        const double z = 40.0 / (depth + 4);
        const int stripe = static_cast<int>(z * 3 + 0.5) & 1;
        const int e = (2 * row + stripe) & 0x1FF;
        const uint16_t d = static_cast<uint16_t>(e);
        const double far = (127 - depth) / 127.0;
        // Both curves shrink to 0 at depth 127, where far is 0. At the horizon, road 0 is offset
        // by -40 columns and road 1 by 180.
        const int curve0 = static_cast<int>(-40 * far * far);
        const int curve1 = static_cast<int>(150 * far * far * far + 30 * far);
        for (int road = 0; road < 2; road++) {
            put_road_line(road, y, d);
            const int cv = road ? curve1 : curve0;
            // As in RoadExtent::place with margin 0, this puts road column 0 at frame column cv -
            // 96, so the road's centre column 256 sits at 160 + cv. It relies on reset_board
            // having set the margin to 0.
            put_road_pos(road, e, static_cast<uint16_t>((256 - 160 - cv - 0xA08) & 0xFFFF));
        }
        // Light stripes: the +1 entries and the second grass shade.
        put_road_colour(e, stripe ? 0x01FF : 0x0000);
    }
}

struct Shape {
    int w, h;
    unsigned at;   // bank 0 word index of the first row
    // Words per row: w / 4 + 1, which is enough for the pixels plus the terminating 15.
    int pitch;
};

// Writes h rows of w pixels back to back from word `at`. Each row's pixels plus its end marker
// fill exactly w / 4 + 1 words (for example 9 for w = 32, where 33 values are padded to 36), so
// pitch matches what put_sprite_row writes. With h = 0 the pitch stays 0.
Shape put_shape(unsigned at, int w, int h, int (*pixel)(int x, int y, int w, int h))
{
    int pitch = 0;
    for (int y = 0; y < h; y++) {
        std::vector<int> row;
        for (int x = 0; x < w; x++) row.push_back(pixel(x, y, w, h));
        pitch = w / 4 + 1;
        put_sprite_row(0, at + y * pitch, row);
    }
    return {w, h, at, pitch};
}

// The bottom quarter is a trunk of value 3 within w / 10 of the centre. Above it, a shape widens
// downward up to half the width plus 2, in bands of 4 and 6 every 6 rows, with value-5 flecks.
int tree_pixel(int x, int y, int w, int h)
{
    const int trunk = h * 3 / 4;
    if (y >= trunk) return std::abs(2 * x - w) < w / 5 ? 3 : 0;
    const int half = (w / 2) * y / trunk + 2;
    if (std::abs(2 * x - w) / 2 >= half) return 0;
    return ((x + y / 3) % 7 == 0) ? 5 : 4 + ((y / 6) & 1) * 2;
}

// Value 1 fills the outer 12 columns of the last 8 rows. A 10-row top part is inset by 10 columns
// (value 2 for its first 3 rows, then 8). The rest is 10, outlined by 2 at the side columns, with
// a row of 9 at row 16.
int car_pixel(int x, int y, int w, int h)
{
    if (y >= h - 8) return (x < 12 || x >= w - 12) ? 1 : 0;
    if (y < 10) return x >= 10 && x < w - 10 ? (y < 3 ? 2 : 8) : 0;
    return x == 0 || x == w - 1 ? 2 : (y == 16 ? 9 : 10);
}

// The last 14 rows hold a 7-column strip of value 1. The first 12 rows hold a disc of radius 6, 11
// above its centre and 12 below. Between them is a body that widens by one column every 3 rows, in
// bands of 13 and 14.
int bike_pixel(int x, int y, int w, int h)
{
    const int cx = w / 2;
    if (y >= h - 14) return std::abs(x - cx) < 4 ? 1 : 0;
    if (y < 12) {
        const int dx = x - cx, dy = y - 6;
        return dx * dx + dy * dy < 36 ? (dy < 0 ? 11 : 12) : 0;
    }
    const int spread = 4 + (y - 12) / 3;
    if (std::abs(x - cx) < spread) return (y % 8 < 2) ? 13 : 14;
    return 0;
}

// An ellipse filling the w x h box, with value 1 inside.
int shadow_pixel(int x, int y, int w, int h)
{
    const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
    return dx * dx + dy * dy < 1 ? 1 : 0;
}

void sprite_palettes(void)
{
    const uint16_t tree[16] = {0, 0, 0, rgb4(5, 3, 1), rgb4(1, 7, 2), rgb4(3, 12, 3), rgb4(2, 9, 2)};
    const uint16_t car[16] = {0, rgb4(1, 1, 1), rgb4(15, 15, 15), 0, 0, 0, 0, 0, rgb4(6, 10, 15), rgb4(15, 15, 0), rgb4(2, 4, 13),
                              rgb4(15, 12, 9), rgb4(15, 3, 3), rgb4(3, 3, 3), rgb4(15, 8, 0)};
    const uint16_t car2[16] = {0, rgb4(1, 1, 1), rgb4(15, 15, 15), 0, 0, 0, 0, 0, rgb4(6, 10, 15), rgb4(15, 15, 0), rgb4(13, 2, 2),
                               rgb4(15, 12, 9), rgb4(3, 3, 15), rgb4(3, 3, 3), rgb4(0, 12, 6)};
    // Sprite colour c uses the 16 entries from 0x400 + 16c. The tree, car and second car sets go
    // to colours 1, 2 and 3, and entries left out of a list are 0. The two car sets differ only in
    // entries 10, 12 and 14.
    for (int v = 0; v < 16; v++) {
        put_palette(0x400 + 16 * 1 + v, tree[v]);
        put_palette(0x400 + 16 * 2 + v, car[v]);
        put_palette(0x400 + 16 * 3 + v, car2[v]);
    }
}

void text_layer(void)
{
    // Icons for the race display's three marker cells.
    for (int t : {0x94, 0xA0, 0xB0}) {
        fill_tile(t, 0);
        for (int r = 1; r < 7; r++)
            for (int c = 1; c < 7; c++) set_tile_pixel(t, r, c, (r == 1 || r == 6 || c == 1 || c == 6) ? 3 : (t == 0xA0 ? 2 : 1));
    }
    // Text palette entries are 8 * colour + value, and only some of values 1..3 of colours 1..3
    // are set.
    put_palette(8 * 1 + 1, rgb4(2, 2, 4));
    put_palette(8 * 1 + 3, rgb4(15, 15, 15));
    put_palette(8 * 2 + 1, rgb4(4, 2, 0));
    put_palette(8 * 2 + 2, rgb4(15, 8, 0));
    put_palette(8 * 2 + 3, rgb4(15, 14, 0));
    put_palette(8 * 3 + 1, rgb4(4, 0, 0));
    put_palette(8 * 3 + 2, rgb4(0, 8, 15));
    put_palette(8 * 3 + 3, rgb4(15, 3, 3));
    put_text_string(1, 24, "1P", 1, 0);
    // A cell word carries the colour from bit 8 and the tile number in the low byte, the same
    // layout put_text_string builds.
    put_text_cell(1, 26, 0x0300 | 0x94);
    put_text_string(1, 27, "SCORE", 2, 0);
    put_text_string(2, 27, "0012340", 1, 0);
    put_text_cell(1, 40, 0x0200 | 0xA0);
    // TIME and its value are written with pass 1, and the other strings with pass 0.
    put_text_string(1, 41, "TIME", 2, 1);
    put_text_string(2, 42, "58", 3, 1);
    put_text_cell(1, 47, 0x0300 | 0xB0);
    put_text_string(1, 48, "STAGE 1", 2, 0);
    put_text_string(4, 24, "213 KM", 1, 0);
    put_text_string(4, 46, "LAP 0.52", 1, 0);
    put_text_string(6, 24, "GEAR 3", 3, 0);
    put_text_string(27, 24, "-", 1, 0);
    put_text_string(27, 63, "-", 1, 0);
}

}  // namespace

void build_race_scene(int sprites)
{
    // The builders below write into the block that reset_board clears, and road_ram depends on the
    // margin of 0 that it sets.
    reset_board();
    load_font();
    landscape_layers();
    road_graphics();
    road_ram();
    sprite_palettes();
    text_layer();
    // The shapes start at bank 0 words 0x0000, 0x0400, 0x0800 and 0x0A00. At 9, 13, 9 and 11 words
    // per row they take 576, 416, 432 and 110 words, so none runs into the next.
    const Shape tree = put_shape(0x0000, 32, 64, tree_pixel);
    const Shape car = put_shape(0x0400, 48, 32, car_pixel);
    const Shape bike = put_shape(0x0800, 32, 48, bike_pixel);
    const Shape shadow = put_shape(0x0A00, 40, 10, shadow_pixel);
    // Roadside trees in pairs receding toward the horizon, cars on the road, the bike and its shadow.
    int e = 0;
    // Adds a sprite unless `sprites` entries or 255 entries are already used. Lines and width
    // shrink with zoom: the car at zoom 12 becomes 32 * 32 / 44 = 23 lines and 48 * 64 / 88 = 34
    // columns, placed bottom-aligned and centred on cx.
    const auto put = [&](const Shape& s, int cx, int bottom, int zoom, int colour, int priority) {
        if (e >= sprites || e >= 255) return;
        const int lines = s.h * 32 / (32 + zoom);
        const int top = std::max(0, bottom - lines);
        const int width = s.w * 64 / (64 + 2 * zoom);
        // Word 0 packs the bottom and top lines, word 1 the left column plus 184 in 9 bits, word 2
        // the pitch, word 3 the word one pitch before the shape's first row, word 4 priority and
        // colour, and word 5 the zoom in two 5-bit fields.
        const uint16_t w[6] = {static_cast<uint16_t>(bottom << 8 | top), static_cast<uint16_t>((cx - width / 2 + 184) & 0x1FF),
                               static_cast<uint16_t>(s.pitch & 0xFF), static_cast<uint16_t>(s.at - s.pitch), static_cast<uint16_t>(priority << 6 | colour),
                               static_cast<uint16_t>(zoom << 5 | zoom)};
        put_sprite(e++, w);
    };
    put(shadow, 160, 222, 0, 63, 2);
    put(bike, 160, 220, 0, 3, 2);
    put(car, 120, 170, 12, 2, 1);
    put(car, 205, 140, 24, 3, 1);
    for (int i = 0; e < sprites && e < 255; i++) {
        const int k = i % 24;
        const int depth = 127 - (k * 5) % 128;
        const int bottom = 96 + depth;
        const int zoom = 31 - depth / 4;
        const double far = (127 - depth) / 127.0;
        // cv repeats road 0's curve from road_ram, and half adds 20 to the half-width
        // road_graphics gives row 2 * depth. The side alternates with i.
        const int cv = static_cast<int>(-40 * far * far);
        const int half = (10 + 2 * depth * 235 / 255) + 20;
        const int side = (i & 1) ? 1 : -1;
        put(tree, 160 + cv + side * half, bottom, std::max(0, zoom), 1, 2);
    }
    if (e < 256) put_sprite(e, std::array<uint16_t, 6>{0, 0, 0x8000, 0, 0, 0}.data());
}

void build_title_text(void)
{
    put_text_string(14, 37, "INSERT COINS", 2, 0);
}

std::unique_ptr<NdScene> build_console_scene(void)
{
    std::unique_ptr<NdScene> s = make_scene();
    // Static storage keeps the pixels alive after return, since objects[0] holds a pointer to
    // them. Each call refills the same array.
    static uint32_t object[24 * 40];
    // A 24 x 40 object: rows 30..39 hold a 5-column trunk, and above them a shape widens downward
    // in two greens, with 0 everywhere else.
    for (int y = 0; y < 40; y++) {
        for (int x = 0; x < 24; x++) {
            const int dx = x - 12;
            uint32_t p = 0;
            if (y >= 30) p = std::abs(dx) < 3 ? 0xFF6B4226u : 0;
            else if (std::abs(dx) * 30 < (y + 4) * 12) p = (x + y) % 6 ? 0xFF1E8C3Cu : 0xFF2EB84Eu;
            object[y * 24 + x] = p;
        }
    }
    // Centre line 0/5, grass 1/6, asphalt 2/7, rumble strips 3/8, marked columns 4/9.
    const uint32_t road[10] = {0xF0F0F0, 0x2E7D32, 0x5A5A5A, 0xC62828, 0xFFFFFF,
                               0x5A5A5A, 0x388E3C, 0x505050, 0xF0F0F0, 0xB71C1C};
    std::memcpy(s->colours, road, sizeof road);
    s->colour48 = 0x6EC6FF;
    s->planeB_w = 512;
    s->planeA_w = 1024;
    s->horizon = 60;
    // planeB is 512 columns wide, with sky above a hill line shifting every 6 rows and rows
    // darkening below it. planeA is 1024 wide and filled only from row 40 down, below a nearer
    // hill line, with 0 elsewhere.
    for (int r = 0; r < kNdSceneRows; r++) {
        for (int c = 0; c < kNdSceneCols; c++) {
            const double hill = 30 + 18 * std::sin(c * 2 * 3.14159265 / 512 * 3) + 6 * std::sin(c * 0.21);
            const uint32_t shade = static_cast<uint32_t>(std::max(0, r - static_cast<int>(hill)) / 4);
            s->planeB[r][c] = r < hill ? 0x6EC6FFu + static_cast<uint32_t>(r / 6) * 0x010000u : 0x7B8FA6u - shade * 0x010101u;
            const double near_hill = 45 + 10 * std::sin(c * 2 * 3.14159265 / 1024 * 5) + 3 * std::sin(c * 0.13);
            s->planeA[r][c] = r >= 40 && r >= near_hill ? 0xFF2F6B34u + static_cast<uint32_t>((r * 3 + c) % 4) * 0x000800u : 0;
        }
        // All row scroll offsets are 0.
        s->planeB_x[r] = 0;
        s->planeA_x[r] = 0;
    }
    s->nobj = 1;
    s->objects[0] = {2, 24, 40, 12, 40, object, 64};
    return s;
}

}  // namespace vt
