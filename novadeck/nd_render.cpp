// The scan-line renderer: two scroll planes with every scroll mode, the window in place of plane A,
// up to 20 sprites a line, the priorities between them and the backdrop; and the colour conversion.
// Shadow and highlight, interlace and the chip's sprite-masking rules are not drawn.
#include <algorithm>
#include <array>
#include <cstring>

#include "novadeck/nd_internal.h"
#include "novadeck/nd_machine.h"

uint8_t nd_pix[kNdHeight][kNdWidth];
uint8_t nd_lb_pix[kNdHeight][kNdWidth];
NdPlaneLine nd_la[kNdHeight];
NdPlaneLine nd_lb[kNdHeight];

namespace {

const NdMachine& m = nd_machine;

constexpr int kSpritesPerLine = 20;
constexpr unsigned kVsramWords = 40;
constexpr uint8_t kHigh = 0x80;   // a layer pixel: priority in bit 7, CRAM index below, 0 transparent

constexpr uint8_t kLevels[8] = {0, 52, 87, 116, 144, 172, 206, 255};

// A VRAM byte as its two pixel values, the left (high nibble) in the low byte.
constexpr std::array<uint16_t, 256> kNibbles = [] {
    std::array<uint16_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = static_cast<uint16_t>((b >> 4) | (b & 0xF) << 8);
    return t;
}();

uint16_t vram16(uint32_t address) { return static_cast<uint16_t>(m.vram[address & 0xFFFF] << 8 | m.vram[(address + 1) & 0xFFFF]); }

// Plane size codes: 1 is 64 cells, 3 is 128, and 0 and 2 are both 32 (the list of sizes a plane can
// have is 32, 64 and 128, so the unused code falls to the smallest).
int plane_cells(unsigned code) { return code == 1 ? 64 : code == 3 ? 128 : 32; }

// Row r (0-7, before the vertical flip) of a name-table entry's tile as eight encoded pixels (priority,
// palette, value; 0 where transparent), the leftmost after the horizontal flip in the low byte. The
// eight are built in one 64-bit word: a line is a few hundred of them, and byte stores read back as
// words would stall. A tile's 32 bytes never cross the end of VRAM.
inline uint64_t tile_row(uint16_t entry, int r)
{
    if (entry & 0x1000) r = 7 - r;
    const uint8_t* p = m.vram + (entry & 0x7FFu) * 32 + static_cast<unsigned>(r & 7) * 4;
    uint64_t v = static_cast<uint64_t>(kNibbles[p[0]]) | static_cast<uint64_t>(kNibbles[p[1]]) << 16 |
                 static_cast<uint64_t>(kNibbles[p[2]]) << 32 | static_cast<uint64_t>(kNibbles[p[3]]) << 48;
    if (entry & 0x0800) v = __builtin_bswap64(v);
    // Each byte is 0-15: adding 0x7F sets its top bit exactly when it is not 0, with no carry out.
    const uint64_t opaque = ((v + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull) >> 7;
    const unsigned attr = (entry >> 8 & kHigh) | (entry >> 9 & 0x30);
    return v | opaque * attr;
}

// Stores eight pixels of a row, the low byte first.
inline void put8(uint8_t* out, uint64_t v)
{
    for (int k = 0; k < 8; ++k) out[k] = static_cast<uint8_t>(v >> (8 * k));
}

uint8_t entry_pixel(uint16_t entry, int c, int r) { return static_cast<uint8_t>(tile_row(entry, r) >> (8 * (c & 7))); }

uint16_t plane_entry(uint32_t nt, int pw, int cell_x, int cell_y)
{
    return vram16(nt + static_cast<uint32_t>(cell_y * pw + cell_x) * 2);
}

struct Geometry {
    int width;                 // 320 or 256
    int pw, ph;                // plane size in cells
    uint32_t nt_a, nt_b, nt_w;
    int window_cols;
    int hs_a, hs_b;
    bool column_vscroll;
};

Geometry geometry(int n)
{
    Geometry g;
    const bool wide = m.reg[12] & 1;
    g.width = wide ? 320 : 256;
    g.pw = plane_cells(m.reg[16] & 3);
    g.ph = plane_cells(m.reg[16] >> 4 & 3);
    g.nt_a = static_cast<uint32_t>(m.reg[2] & 0x38) << 10;
    g.nt_b = static_cast<uint32_t>(m.reg[4] & 7) << 13;
    g.nt_w = static_cast<uint32_t>(m.reg[3] & (wide ? 0x3C : 0x3E)) << 10;
    g.window_cols = wide ? 64 : 32;
    const unsigned mode = m.reg[11] & 3;
    const int entry = mode < 2 ? 0 : mode == 2 ? (n & ~7) : n;
    const uint32_t table = static_cast<uint32_t>(m.reg[13]) * 1024 + static_cast<uint32_t>(entry) * 4;
    g.hs_a = vram16(table) & 0x3FF;
    g.hs_b = vram16(table + 2) & 0x3FF;
    g.column_vscroll = m.reg[11] & 4;
    return g;
}

// One plane's encoded pixels for line n, a tile span at a time: a span ends at a tile edge, at a
// two-cell column edge when columns scroll apart, and at the line's end. Each span stores eight
// pixels, those past its end being overwritten by the next span or falling into the line's padding.
void draw_plane(const Geometry& g, int n, int plane, uint32_t nt, int hs, uint8_t* out)
{
    const int wmask = g.pw * 8 - 1, hmask = g.ph * 8 - 1;
    const int whole_vs = m.vsram[plane] & 0x3FF;
    for (int x = 0; x < g.width;) {
        const int vs = g.column_vscroll ? m.vsram[((x >> 4) * 2 + plane) % kVsramWords] & 0x3FF : whole_vs;
        const int row = (n + vs) & hmask;
        const int col = (x - hs) & wmask;
        int span = std::min(8 - (col & 7), g.width - x);
        if (g.column_vscroll) span = std::min(span, 16 - (x & 15));
        put8(out + x, tile_row(plane_entry(nt, g.pw, col >> 3, row >> 3), row & 7) >> (8 * (col & 7)));
        x += span;
    }
}

// The window's columns on line n: the whole line inside its vertical range, else the part left or
// right of its horizontal boundary.
void window_span(const Geometry& g, int n, int* from, int* to)
{
    const int vb = (m.reg[18] & 0x1F) * 8;
    const bool whole = (m.reg[18] & 0x80) ? n >= vb : n < vb;
    if (whole) {
        *from = 0;
        *to = g.width;
        return;
    }
    const int hb = std::min((m.reg[17] & 0x1F) * 16, g.width);
    if (m.reg[17] & 0x80) {
        *from = hb;
        *to = g.width;
    } else {
        *from = 0;
        *to = hb;
    }
}

void draw_window(const Geometry& g, int n, int from, int to, bool no_window, uint8_t* out)
{
    if (no_window) {
        std::fill(out + from, out + to, 0);
        return;
    }
    // The window's edges lie on cell boundaries (multiples of 16 pixels, or the line's end).
    for (int x = from; x < to; x += 8) put8(out + x, tile_row(plane_entry(g.nt_w, g.window_cols, x >> 3, n >> 3), n & 7));
}

// Up to 20 sprites covering line n, in list order; each pixel goes only where no earlier sprite has
// put one.
void draw_sprites(const Geometry& g, int n, uint8_t* out)
{
    NdSprite list[kNdSpriteEntries];
    const int count = nd_sprites(list);
    int taken = 0;
    for (int k = 0; k < count && taken < kSpritesPerLine; ++k) {
        const NdSprite& s = list[k];
        const int dy = n - s.y;
        if (dy < 0 || dy >= s.h * 8) continue;
        ++taken;
        const bool hflip = s.tile & 0x0800, vflip = s.tile & 0x1000;
        const int cell_y = vflip ? s.h - 1 - (dy >> 3) : dy >> 3;
        for (int cx = 0; cx < s.w; ++cx) {
            const int cell_x = hflip ? s.w - 1 - cx : cx;
            const uint16_t entry = static_cast<uint16_t>((s.tile & 0xF800) | ((s.tile + cell_x * s.h + cell_y) & 0x7FF));
            const int left = s.x + cx * 8;
            if (left <= -8 || left >= g.width) continue;
            const uint64_t pixels = tile_row(entry, dy & 7);   // the flips within the cell
            for (int c = 0; c < 8; ++c) {
                const int x = left + c;
                if (x >= 0 && x < g.width && !out[x]) out[x] = static_cast<uint8_t>(pixels >> (8 * c));
            }
        }
    }
}

// The first opaque pixel of: high sprite, high plane A (or window), high plane B, low sprite, low
// plane A, low plane B; else the backdrop. Taken from the lowest rank up, each opaque pixel replacing
// what is below it, so that the line's loop has no branches.
inline uint8_t compose(uint8_t s, uint8_t a, uint8_t b, uint8_t backdrop)
{
    uint8_t r = backdrop;
    r = b ? b : r;
    r = a ? a : r;
    r = s ? s : r;
    r = (b & kHigh) ? b : r;
    r = (a & kHigh) ? a : r;
    r = (s & kHigh) ? s : r;
    return r;
}

}  // namespace

namespace nd {

void draw_line(int n, int no_window)
{
    const uint8_t backdrop = m.reg[7] & 0x3F;
    if (!(m.reg[1] & 0x40)) {
        std::memset(nd_pix[n], backdrop, kNdWidth);
        return;
    }
    const Geometry g = geometry(n);
    // Plane lines carry eight bytes of padding for the spans' overrun.
    uint8_t a[kNdWidth + 8], b[kNdWidth + 8], s[kNdWidth] = {};
    draw_plane(g, n, 0, g.nt_a, g.hs_a, a);
    draw_plane(g, n, 1, g.nt_b, g.hs_b, b);
    int from, to;
    window_span(g, n, &from, &to);
    draw_window(g, n, from, to, no_window, a);
    draw_sprites(g, n, s);

    for (int x = 0; x < g.width; ++x) {
        nd_pix[n][x] = compose(s[x], a[x], b[x], backdrop) & 0x3F;
        nd_lb_pix[n][x] = b[x] & 0x3F;
    }
    std::memset(nd_pix[n] + g.width, 0, kNdWidth - g.width);
    std::memset(nd_lb_pix[n] + g.width, 0, kNdWidth - g.width);
    nd_la[n] = {g.hs_a, m.vsram[0] & 0x3FF, static_cast<int32_t>(g.nt_a), g.pw, g.ph};
    nd_lb[n] = {g.hs_b, m.vsram[1] & 0x3FF, static_cast<int32_t>(g.nt_b), g.pw, g.ph};
}

}  // namespace nd

int nd_sprites(NdSprite out[kNdSpriteEntries])
{
    const uint32_t table = static_cast<uint32_t>(m.reg[5] & ((m.reg[12] & 1) ? 0x7E : 0x7F)) << 9;
    unsigned index = 0;
    for (int k = 0; k < kNdSpriteEntries; ++k) {
        const uint32_t e = table + index * 8;
        const unsigned size = m.vram[(e + 2) & 0xFFFF];
        const unsigned link = m.vram[(e + 3) & 0xFFFF] & 0x7F;
        out[k].y = (vram16(e) & 0x3FF) - 128;
        out[k].h = (size & 3) + 1;
        out[k].w = (size >> 2 & 3) + 1;
        out[k].tile = vram16(e + 4);
        out[k].x = (vram16(e + 6) & 0x1FF) - 128;
        if (!link) return k + 1;
        index = link;
    }
    return kNdSpriteEntries;
}

int nd_plane_pixel(uint32_t nt, int pw, int ph, int x, int y)
{
    pw = pw == 128 ? 128 : pw == 64 ? 64 : 32;
    ph = ph == 128 ? 128 : ph == 64 ? 64 : 32;
    x &= pw * 8 - 1;
    y &= ph * 8 - 1;
    return entry_pixel(plane_entry(nt, pw, x >> 3, y >> 3), x & 7, y & 7) & 0x3F;
}

int nd_tile_pixel(unsigned tile, int x, int y)
{
    return entry_pixel(static_cast<uint16_t>(tile & 0x7FF), x & 7, y & 7) & 0xF;
}

uint32_t nd_col(unsigned word)
{
    return static_cast<uint32_t>(kLevels[word >> 1 & 7]) << 16 | static_cast<uint32_t>(kLevels[word >> 5 & 7]) << 8 |
           kLevels[word >> 9 & 7];
}

void nd_picture(uint32_t* out)
{
    uint32_t colour[64];
    for (int i = 0; i < 64; ++i) colour[i] = nd_col(m.cram[i]);
    for (int y = 0; y < kNdHeight; ++y)
        for (int x = 0; x < kNdWidth; ++x) out[y * kNdWidth + x] = colour[nd_pix[y][x] & 0x3F];
}
