// Frame rendering: the two tile layers, the text layer, console-course scenery, and the composition
// of every layer into 0x00RRGGBB pixels.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "board/memory.h"
#include "board/video_internal.h"
#include "novadeck/nd_scene.h"

namespace vid {

uint16_t fb16[kLines][kStride];
uint8_t pri[kLines][kStride];
uint16_t sbm[kLines][kStride];
uint32_t ndo[kLines][kStride];
uint8_t ndo_pri[kLines][kStride];
uint8_t ndo_used;
void (*pass_probe)(int pass);
bool generic_paths;

namespace {

void pass(int which)
{
    if (pass_probe) pass_probe(which);
}

uint16_t lat_page[4];
uint16_t lat_ys[4];
uint16_t lat_xs[4];

// Sky scroll of the console-course scenery, carried across renders and resets. The accumulator is
// kept wide so that a long race scrolling one way cannot overflow it.
const NdScene* psc = nullptr;
int pv = -1;
int64_t acc = 0;

const uint8_t* text_ram(void) { return M + mem::kTextRam; }

uint16_t text_word(unsigned offset) { return be16(text_ram() + offset); }

uint16_t text_cell(int row, int col) { return text_word(0x80 * row + 2 * col); }

void latch_layer_words(void)
{
    for (int i = 0; i < 4; i++) {
        lat_page[i] = text_word(0xE80 + 2 * i);
        lat_ys[i] = text_word(0xE90 + 2 * i);
        lat_xs[i] = text_word(0xE98 + 2 * i);
    }
}

// First frame column after j at which the column-scroll column changes, and that column's scroll word.
struct ColumnScroll {
    unsigned y;
    int end;
};

ColumnScroll column_scroll(int layer, int j)
{
    int c = (j - g_xo + 72) / 16;
    c = std::clamp(c, 4, 24);
    int end;
    if (c == 4) end = g_xo + 8;
    else if (c == 24) end = g_w;
    else end = g_xo - 72 + 16 * (c + 1);
    return {text_word(0xF00 + 0x40 * layer + 2 * (c + 7)), end};
}

// What a tile's opaque pixels put into the layers, ready for eight columns at once: its colour group's
// first palette index in each 16-bit lane, and its priority bit in each byte.
struct TileInk {
    __m128i group, bit;
};

TileInk tile_ink(unsigned group, unsigned bit)
{
    return {_mm_set1_epi16(static_cast<short>(group)), _mm_set1_epi8(static_cast<char>(bit))};
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "tile pixels are taken as the bytes of a word");

// A row of a tile drawn eight pixels at once (SSE2, there on every x86-64): byte k of `pixels` goes to
// column k, a transparent (0) byte leaves its column as it was.
void draw_tile_row(uint64_t pixels, const TileInk& ink, uint16_t* o, uint8_t* po)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i wide = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(pixels)), zero);
    const __m128i opaque = _mm_cmpgt_epi16(wide, zero);
    const __m128i colour = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o));
    const __m128i drawn = _mm_add_epi16(wide, ink.group);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                     _mm_or_si128(_mm_andnot_si128(opaque, colour), _mm_and_si128(opaque, drawn)));
    const __m128i flags = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(po));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(po),
                     _mm_or_si128(flags, _mm_and_si128(_mm_packs_epi16(opaque, opaque), ink.bit)));
}

uint64_t tile_row_pixels(const uint8_t* row)
{
    uint64_t p;
    std::memcpy(&p, row, sizeof p);
    return p;
}

// The n (1..8) pixels of a span as lanes: a tile row read from column `from` rightward, or leftward
// where the margin mirrors the plane; the lanes past n are transparent.
uint64_t span_pixels(const uint8_t* row, unsigned from, int n, bool mirrored)
{
    uint64_t p = tile_row_pixels(row);
    p = mirrored ? __builtin_bswap64(p) >> (8 * (7 - from)) : p >> (8 * from);
    return n < 8 ? p & ((uint64_t{1} << (8 * n)) - 1) : p;
}

// The scroll words and page word of one line of a layer: the layer's own set, or the alternate set
// where the line's 8-line row asks for it.
struct LayerLine {
    unsigned X, Y, P;
    bool col_scroll;
};

LayerLine layer_line(int layer, int y)
{
    const uint16_t row_word = text_word(0xF80 + 0x40 * layer + 2 * (y / 8));
    if (row_word & 0x8000) return {lat_xs[layer + 2], lat_ys[layer + 2], lat_page[layer + 2], false};
    const unsigned X = lat_xs[layer] & 0x8000 ? row_word : lat_xs[layer];
    return {X, lat_ys[layer], lat_page[layer], (lat_ys[layer] & 0x8000) != 0};
}

// Draws one layer's tiles pixel by pixel, those with priority bit 0 ORing bit_low into `pri` and
// those with bit 1 ORing bit_high. Each pixel of a layer belongs to one tile, so this leaves the same
// layer as drawing the two priorities in two passes, one after the other.
void draw_layer_generic(int layer, int bit_low, int bit_high)
{
    const uint8_t* tram = M + mem::kTileRam;
    for (int y = 0; y < kLines; y++) {
        const LayerLine l = layer_line(layer, y);
        for (int j = 0; j < g_w; j++) {
            const unsigned Y = l.col_scroll ? column_scroll(layer, j).y : l.Y;
            const unsigned v = (Y + y) & 0x1FF;
            unsigned w = (((192 - l.X) & 0xFFFF) - g_xo + j) & 0x3FF;
            // The right margin repeats the plane's columns 511 downward rather than showing the next
            // page, whose content the game never prepared for this view.
            if (j - g_xo >= 320 && w >= 512 && static_cast<int>(w) < 528 + g_xo) w ^= 0x3FF;
            const unsigned q = 2 * ((v >> 8) & 1) + (w >> 9);
            const unsigned page = (l.P >> (4 * q)) & 0xF;
            const unsigned tile = be16(tram + 2 * (2048 * page + 64 * ((v >> 3) & 0x1F) + ((w >> 3) & 0x3F)));
            const uint8_t p = tilepix[64 * (tile & 0xFFF) + 8 * (v & 7) + (w & 7)];
            if (p) {
                fb16[y][j] = static_cast<uint16_t>(((tile & 0xFFF) >> 5) * 8 + p);
                pri[y][j] |= static_cast<uint8_t>(tile & 0x8000 ? bit_high : bit_low);
            }
        }
    }
}

// The tile rows that plane row v crosses in the left and the right half of the plane.
void plane_row_halves(const uint8_t* tram, unsigned P, unsigned v, const uint8_t* halves[2])
{
    for (unsigned h = 0; h < 2; h++) {
        const unsigned page = (P >> (4 * (2 * ((v >> 8) & 1) + h))) & 0xF;
        halves[h] = tram + 2 * (2048 * page + 64 * ((v >> 3) & 0x1F));
    }
}

// A run of whole tiles of a band: frame columns from..to, both on tile edges, all mirrored or none.
struct CellRun {
    int from, to;
    bool mirrored;
};

// Draws a run of whole tiles for the eight lines of a band from y0, which share their scroll and page
// words. Without column scroll each cell is one tile word for all the lines it covers: the band's
// plane rows lie in one tile row, or in two when the vertical scroll is not a multiple of 8. A
// mirrored cell shows its tile's columns from right to left.
void draw_cells(const LayerLine& l, int y0, unsigned base, const CellRun& run, int bit_low, int bit_high)
{
    const uint8_t* tram = M + mem::kTileRam;
    for (int y = y0; y < y0 + 8;) {
        const unsigned v = (l.Y + y) & 0x1FF;
        const int lines = std::min(8 - static_cast<int>(v & 7), y0 + 8 - y);
        const uint8_t* halves[2];
        plane_row_halves(tram, l.P, v, halves);
        for (int j = run.from; j < run.to; j += 8) {
            const unsigned w = ((base + j) & 0x3FF) ^ (run.mirrored ? 0x3FF : 0);
            const unsigned tile = be16(halves[w >> 9] + 2 * ((w >> 3) & 0x3F));
            const unsigned num = tile & 0xFFF;
            if (tile_blank[num]) continue;
            const TileInk ink = tile_ink((num >> 5) * 8, tile & 0x8000 ? bit_high : bit_low);
            const uint8_t* row = &tilepix[64 * num + 8 * (v & 7)];
            for (int k = 0; k < lines; k++, row += 8) {
                uint64_t pixels = tile_row_pixels(row);
                if (run.mirrored) pixels = __builtin_bswap64(pixels);
                if (pixels) draw_tile_row(pixels, ink, &fb16[y + k][j], &pri[y + k][j]);
            }
        }
        y += lines;
    }
}

// Draws the pixels of a line's frame columns from..to a tile span at a time: a span ends at a tile
// edge, at a column-scroll column edge, and where the right margin's mirroring starts or stops.
void draw_spans(int layer, int y, const LayerLine& l, unsigned base, int from, int to, int bit_low, int bit_high)
{
    const uint8_t* tram = M + mem::kTileRam;
    const int right = g_xo + 320;
    const int mirror_end = 528 + g_xo;
    uint16_t* out = fb16[y];
    uint8_t* pout = pri[y];
    for (int j = from; j < to;) {
        unsigned yv = l.Y;
        int limit = to;
        if (l.col_scroll) {
            const ColumnScroll cs = column_scroll(layer, j);
            yv = cs.y;
            limit = std::min(limit, cs.end);
        }
        const unsigned v = (yv + y) & 0x1FF;
        unsigned w = (base + j) & 0x3FF;
        bool mirrored = false;
        int n;
        if (j >= right && w >= 512 && static_cast<int>(w) < mirror_end) {
            n = mirror_end - static_cast<int>(w);
            w ^= 0x3FF;
            mirrored = true;
            n = std::min(n, static_cast<int>(w & 7) + 1);
        } else {
            n = 8 - static_cast<int>(w & 7);
            if (j < right) n = std::min(n, right - j);
            else if (w < 512) n = std::min(n, 512 - static_cast<int>(w));
        }
        n = std::min(n, limit - j);
        const int q = 2 * ((v >> 8) & 1) + (w >> 9);
        const unsigned page = (l.P >> (4 * q)) & 0xF;
        const unsigned tile = be16(tram + 2 * (2048 * page + 64 * ((v >> 3) & 0x1F) + ((w >> 3) & 0x3F)));
        const unsigned num = tile & 0xFFF;
        if (!tile_blank[num]) {
            uint64_t pixels = span_pixels(&tilepix[64 * num + 8 * (v & 7)], w & 7, n, mirrored);
            const uint16_t group = static_cast<uint16_t>((num >> 5) * 8);
            const uint8_t bit = static_cast<uint8_t>(tile & 0x8000 ? bit_high : bit_low);
            uint16_t* o = out + j;
            uint8_t* po = pout + j;
            // All eight lanes are written back unless they would run past the line's buffer.
            if (j + 8 <= kStride) {
                draw_tile_row(pixels, tile_ink(group, bit), o, po);
            } else {
                for (int k = 0; k < n; k++, pixels >>= 8) {
                    const uint8_t p = static_cast<uint8_t>(pixels);
                    if (p) {
                        o[k] = group + p;
                        po[k] |= bit;
                    }
                }
            }
        }
        j += n;
    }
}

// The first and the last tile edge at or after, and at or before, frame column j. Tile edges fall
// where the plane column is a multiple of 8, mirrored or not.
int edge_after(unsigned base, int j) { return j + static_cast<int>((0 - (base + j)) & 7); }
int edge_before(unsigned base, int j) { return j - static_cast<int>((base + j) & 7); }

// The runs of whole tiles of a band without column scroll, left to right. The right margin mirrors
// one interval of frame columns (those whose plane column lies in 512 .. 527 + g_xo): the whole tiles
// before it, in it and after it make up to three runs.
int cell_runs(unsigned base, CellRun runs[3])
{
    const int width = g_w;
    const int right = g_xo + 320;
    const int mirror_end = 528 + g_xo;
    const unsigned w_right = (base + right) & 0x3FF;
    int m0, m1;
    if (w_right >= 512 && static_cast<int>(w_right) < mirror_end) {
        m0 = right;
        m1 = right + mirror_end - static_cast<int>(w_right);
    } else {
        m0 = right + static_cast<int>((512 - w_right) & 0x3FF);
        m1 = m0 + mirror_end - 512;
    }
    m0 = std::min(m0, width);
    m1 = std::min(m1, width);
    const CellRun all[3] = {{edge_after(base, 0), edge_before(base, m0), false},
                            {edge_after(base, m0), edge_before(base, m1), true},
                            {edge_after(base, m1), edge_before(base, width), false}};
    int n = 0;
    for (const CellRun& r : all) {
        if (r.from < r.to) runs[n++] = r;
    }
    return n;
}

// Draws one layer's tiles as draw_layer_generic does: a band of eight lines at a time, its whole tiles
// by cells unless column scroll is on, the other pixels of its lines by spans.
void draw_layer(int layer, int bit_low, int bit_high)
{
    if (generic_paths) {
        draw_layer_generic(layer, bit_low, bit_high);
        return;
    }
    for (int y0 = 0; y0 < kLines; y0 += 8) {
        const LayerLine l = layer_line(layer, y0);
        const unsigned base = ((192 - l.X) & 0xFFFF) - g_xo;
        CellRun runs[3];
        const int n = l.col_scroll ? 0 : cell_runs(base, runs);
        for (int i = 0; i < n; i++) draw_cells(l, y0, base, runs[i], bit_low, bit_high);
        for (int y = y0; y < y0 + 8; y++) {
            // Most gaps between the runs of whole tiles are empty.
            int j = 0;
            for (int i = 0; i < n; i++) {
                if (j < runs[i].from) draw_spans(layer, y, l, base, j, runs[i].from, bit_low, bit_high);
                j = runs[i].to;
            }
            if (j < g_w) draw_spans(layer, y, l, base, j, g_w, bit_low, bit_high);
        }
    }
}

void put_text_tile(unsigned code, int row, int x)
{
    const unsigned num = code & 0xFF;
    if (tile_blank[num] || x >= g_w || x <= -8) return;
    const uint8_t* tp = &tilepix[64 * num];
    const uint16_t group = static_cast<uint16_t>(((code >> 8) & 7) * 8);
    // A tile wholly on the line is drawn a row of eight pixels at a time.
    if (!generic_paths && x >= 0 && x + 8 <= g_w) {
        const TileInk ink = tile_ink(group, 8);
        for (int k = 0; k < 8; k++) {
            draw_tile_row(tile_row_pixels(tp + 8 * k), ink, &fb16[8 * row + k][x], &pri[8 * row + k][x]);
        }
        return;
    }
    const int i0 = std::max(0, -x), i1 = std::min(8, g_w - x);
    for (int k = 0; k < 8; k++) {
        uint16_t* out = fb16[8 * row + k];
        uint8_t* pout = pri[8 * row + k];
        for (int i = i0; i < i1; i++) {
            const uint8_t p = tp[8 * k + i];
            if (p) {
                out[x + i] = group + p;
                pout[x + i] |= 8;
            }
        }
    }
}

bool race_display_bytes(void)
{
    return (text_cell(1, 26) & 0xFF) == 0x94 && (text_cell(1, 40) & 0xFF) == 0xA0 &&
           (text_cell(1, 47) & 0xFF) == 0xB0;
}

bool title_text_shown(void)
{
    static const char kInsertCoins[] = "INSERT COINS";
    for (int i = 0; i < 12; i++) {
        if ((text_cell(14, 37 + i) & 0xFF) != static_cast<uint8_t>(kInsertCoins[i])) return false;
    }
    return true;
}

// Where a race-display cell is drawn: the left part moves to the wide picture's left edge, the right
// part to its right edge.
int race_display_x(int row, int col, int x)
{
    if (row == 6) return x - g_xo;
    const int left_end = row <= 3 ? 39 : 40;
    const int right_start = row <= 3 ? 47 : 46;
    if (col <= left_end) return x - g_xo;
    if (col >= right_start) return x + g_xo;
    return x;
}

void draw_text(int pass)
{
    const bool race_bytes = race_display_bytes();
    const bool race = g_xo != 0 && race_bytes;
    const bool title = title_text_shown();
    if (pass == 0) {
        if (title) title_seen = 0;
        else if (title_seen <= 999) title_seen++;
    }
    // Original Mode draws its own race display over a console course.
    if (vrc_nd_scene && race_bytes) return;
    for (int r = 0; r < 28; r++) {
        for (int k = 0; k < 40; k++) {
            const int col = 24 + k;
            const uint16_t cell = text_cell(r, col);
            if (static_cast<int>(cell >> 15) != pass) continue;
            int x = g_xo + 8 * k;
            if (race && r >= 1 && r <= 6) {
                x = race_display_x(r, col, x);
            } else if (title && r == 14) {
                if (vrc_video_hide_title_text) continue;
                x += 15;
            }
            put_text_tile(cell, r, x);
        }
    }
    if (g_xo == 0) return;
    for (int r = 0; r < 28; r++) {
        const uint16_t a = text_cell(r, 24), b = text_cell(r, 63);
        if ((a & 0xFFF) == 0 || (b & 0xFFF) == 0) continue;
        if (static_cast<int>(a >> 15) == pass) {
            for (int x = g_xo - 8;; x -= 8) {
                put_text_tile(a, r, x);
                if (x <= 0) break;
            }
        }
        if (static_cast<int>(b >> 15) == pass) {
            for (int x = g_xo + 320; x < g_w; x += 8) put_text_tile(b, r, x);
        }
    }
}

void scene_colours(const NdScene* s)
{
    rgb_from_palette = false;
    static constexpr uint8_t kTail[8] = {4, 9, 0, 5, 3, 8, 2, 7};   // road colours of entries 0x7F0..0x7F7, again for 0x7F8..0x7FF
    for (int i = 0; i < 16; i++) rgb[0x7C0 + i] = s->colours[i & 1 ? 6 : 1];
    for (int i = 0x7D0; i <= 0x7EF; i++) rgb[i] = s->colour48;
    for (int i = 0; i < 8; i++) {
        rgb[0x7F0 + i] = s->colours[kTail[i]];
        rgb[0x7F8 + i] = s->colours[kTail[i]];
    }
}

// The sky follows the back layer's scroll just above the horizon; returns the plane B offset g.
int64_t sky_scroll(const NdScene* s, int horizon)
{
    unsigned X = lat_xs[1];
    if (X & 0x8000) {
        const int n = std::max(horizon, 8) / 8 - 1;
        X = text_word(0xFC0 + 2 * n);
    }
    const int B = static_cast<int>((192 - X) & 0x3FF);
    if (psc != s || pv < 0) {
        acc = B;
    } else {
        const int m = (B - pv) & 0x3FF;
        if (m <= 256) acc += m;
        else if (m <= 767) acc += m - 512;
        else acc += m - 1024;
    }
    psc = s;
    pv = B;
    return acc * s->planeB_w / 1024;
}

uint32_t layer_pixel(uint16_t f, uint8_t b, uint16_t s)
{
    if (s == 0xFFFF) return rgb[f];
    const int p = (s >> 10) & 3;
    if (b >> p) return rgb[f];
    if (((s >> 4) & 63) == 63) return rgb[4096 + f];
    return rgb[0x400 + (s & 0x3FF)];
}

// The width is read once: stores through out may alias the globals.
void compose_line(uint32_t* out, int y)
{
    const int width = g_w;
    const uint16_t* f = fb16[y];
    const uint8_t* b = pri[y];
    const uint16_t* s = sbm[y];
    if (ndo_used || generic_paths) {
        const uint32_t* o = ndo[y];
        const uint8_t* op = ndo_pri[y];
        for (int j = 0; j < width; j++) {
            out[j] = ndo_used && o[j] && (1u << op[j]) > b[j] ? o[j] & 0xFFFFFF : layer_pixel(f[j], b[j], s[j]);
        }
    } else {
        // Eight pixels at a time where no sprite covers them, the most of a picture.
        int j = 0;
        for (; j + 8 <= width; j += 8) {
            uint64_t left, right;
            std::memcpy(&left, s + j, sizeof left);
            std::memcpy(&right, s + j + 4, sizeof right);
            if ((left & right) == ~uint64_t{0}) {
                for (int k = j; k < j + 8; k++) out[k] = rgb[f[k]];
            } else {
                for (int k = j; k < j + 8; k++) out[k] = s[k] == 0xFFFF ? rgb[f[k]] : layer_pixel(f[k], b[k], s[k]);
            }
        }
        for (; j < width; j++) out[j] = s[j] == 0xFFFF ? rgb[f[j]] : layer_pixel(f[j], b[j], s[j]);
    }
}

void compose_scenery_line(uint32_t* out, int y, const NdScene* sc, int horizon, int64_t g)
{
    const int width = g_w;
    const uint16_t* f = fb16[y];
    const uint8_t* b = pri[y];
    const uint16_t* s = sbm[y];
    const uint32_t* o = ndo[y];
    const int r = y - horizon + sc->horizon;
    const uint32_t amask = static_cast<uint32_t>(sc->planeA_w - 1);
    const uint32_t bmask = static_cast<uint32_t>(sc->planeB_w - 1);
    const int64_t a64 = 4 * g / 3;
    // Unsigned arithmetic: the offsets come from the capture and wrap modulo the plane width.
    const uint32_t abase = r >= 0 ? static_cast<uint32_t>(a64 - g_xo) + static_cast<uint32_t>(sc->planeA_x[r]) : 0;
    const uint32_t bbase = r >= 0 ? static_cast<uint32_t>(g - g_xo) + static_cast<uint32_t>(sc->planeB_x[r]) : 0;
    for (int j = 0; j < width; j++) {
        if (ndo_used && o[j]) {
            out[j] = o[j] & 0xFFFFFF;
        } else if (b[j] == 0 && s[j] == 0xFFFF) {
            if (r < 0) {
                out[j] = sc->colour48;
            } else {
                const uint32_t a = sc->planeA[r][(abase + j) & amask];
                out[j] = a >= 0x01000000 ? a & 0xFFFFFF : sc->planeB[r][(bbase + j) & bmask];
            }
        } else {
            out[j] = layer_pixel(f[j], b[j], s[j]);
        }
    }
}

void menu_margin(uint32_t* dst)
{
    if (g_xo == 0 || vrc_frame_no - vrc_menu_last_frame > 2) return;
    for (int y = 0; y < kLines; y++) {
        uint32_t* row = dst + static_cast<size_t>(y) * g_w;
        std::fill(row + g_xo + 320, row + g_w, row[0]);
    }
}

}  // namespace
}  // namespace vid

using namespace vid;

void vrc_video_render(uint32_t* dst)
{
    if (!M) {
        std::fill(dst, dst + static_cast<size_t>(g_w) * kLines, 0u);
        return;
    }
    pass(kPassPalette);
    convert_palette();
    const NdScene* scene = usable_scene();
    if (scene) scene_colours(scene);
    latch_layer_words();
    pass(kPassClear);
    for (int y = 0; y < kLines; y++) {
        std::memset(fb16[y], 0, sizeof(uint16_t) * g_w);
        std::memset(pri[y], 0, g_w);
        std::fill(sbm[y], sbm[y] + g_w, 0xFFFF);
    }
    pass(kPassRoadBack);
    road_background();
    pass(kPassTileLayers);
    if (!scene) {
        draw_layer(1, 1, 2);
        draw_layer(0, 2, 4);
    }
    pass(kPassRoadFront);
    road_foreground();
    pass(kPassText);
    draw_text(0);
    draw_text(1);
    pass(kPassSprites);
    draw_sprites();
    pass(kPassCompose);
    int horizon = kLines;
    int64_t g = 0;
    if (scene) {
        horizon = road_horizon();
        g = sky_scroll(scene, horizon);
    }
    for (int y = 0; y < kLines; y++) {
        uint32_t* out = dst + static_cast<size_t>(y) * g_w;
        if (scene && y < horizon) compose_scenery_line(out, y, scene, horizon, g);
        else compose_line(out, y);
    }
    menu_margin(dst);
    pass(kRenderPasses);
}
