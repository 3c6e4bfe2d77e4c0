// Road and sprites: the two generated roads merged by the road mode, the zoomed sprite list with its
// write-back into sprite RAM, and console objects drawn in place of roadside sprites.
#include <algorithm>
#include <array>
#include <cstring>

#include "board/memory.h"
#include "board/video_internal.h"
#include "novadeck/nd_scene.h"

namespace vid {
namespace {

// Per mode 1 and 2, indexed by road 0's pixel: bit b set when road 1's pixel b is in front.
constexpr uint8_t prio_map[16] = {0x80, 0x81, 0x81, 0x87, 0x00, 0x00, 0x00, 0x00,
                                  0x81, 0x81, 0x81, 0x8F, 0x00, 0x00, 0x00, 0x80};

// Console objects larger than this on either side are taken as a broken capture.
constexpr int32_t kMaxObjectSide = 4096;

const uint8_t* road_ram(void) { return M + mem::kRoadRamVideo; }

struct RoadLine {
    const uint8_t* row;     // graphics row, 512 pixels
    const uint8_t* runs;    // and its runs
    unsigned u;             // road column at frame column 0
    uint16_t colour[8];     // palette index per pixel value
};

void road_line(int road, unsigned d, RoadLine* out)
{
    const uint8_t* ram = road_ram();
    const unsigned e = d & 0x1FF;
    const int row = d & 0x800 ? kRoadBlankRow : 256 * road + ((d >> 1) & 0xFF);
    out->row = &roadgfx[row * 512];
    out->runs = &roadruns[row * 512];
    out->u = (be16(ram + 0x400 + 0x400 * road + 2 * e) + 0xA08 - g_xo) & 0xFFF;
    const unsigned ct = be16(ram + 0xC00 + 2 * e);
    const unsigned hi = ct >> 8, lo = ct & 0xFF;
    const int sh = road == 0 ? 0 : 4;
    const unsigned top = road == 0 ? 0x7F0 : 0x7F8;
    std::fill(out->colour, out->colour + 8, 0);
    out->colour[0] = static_cast<uint16_t>(top + 6 + ((lo >> sh) & 1));
    out->colour[1] = static_cast<uint16_t>(top + 4 + ((lo >> (sh + 1)) & 1));
    out->colour[2] = static_cast<uint16_t>(top + 2 + ((lo >> (sh + 2)) & 1));
    out->colour[3] = d & 0x200 ? out->colour[0] : static_cast<uint16_t>((road == 0 ? 0x7C0 : 0x7D0) + (hi & 0xF));
    out->colour[7] = static_cast<uint16_t>(top + ((lo >> (sh + 3)) & 1));
}

// A road's pixel value at road column u (0..4095): beyond the graphics, the background.
unsigned road_value(const RoadLine& r, unsigned u) { return u > 511 ? 3 : r.row[u]; }

// How many road columns from u on show u's value, `most` at the most: beyond the graphics the background
// lasts to column 4095, after which the graphics start again; within, as long as its run lasts.
int road_run(const RoadLine& r, unsigned u, int most)
{
    return std::min(most, u > 511 ? static_cast<int>(0x1000 - u) : r.runs[u]);
}

// Where a road's run of one value ends, as a line is drawn by runs.
struct RoadRun {
    int end;          // the frame column after the run
    unsigned value;
};

// At frame column j, when the road's run has ended there, the next one.
void next_road_run(const RoadLine& r, int j, RoadRun* run)
{
    if (j < run->end) return;
    const unsigned u = (r.u + j) & 0xFFF;
    run->value = road_value(r, u);
    run->end = j + road_run(r, u, g_w - j);
}

struct Extent {
    int x0, x1, y0, y1;
    bool any;
};

void draw_console_object(const NdSceneObject* o, const Extent& ex, unsigned w4)
{
    if (o->w <= 0 || o->h <= 0 || o->w > kMaxObjectSide || o->h > kMaxObjectSide) return;
    const int64_t n = static_cast<int64_t>(ex.y1 - ex.y0 + 1) * o->ref_h;
    ndo_used = 1;
    if (n < 58) return;
    const int64_t H = n / 58;
    int64_t W = H * o->w / o->h;
    if (W < 2) W = 1;
    const int64_t x0 = (ex.x0 + ex.x1) / 2 - (W >> 1);
    const int64_t y0 = ex.y1 + 1 - H;
    const uint8_t prio = static_cast<uint8_t>((w4 >> 6) & 3);
    const int64_t r0 = std::max<int64_t>(0, -y0), r1 = std::min<int64_t>(H, kLines - y0);
    const int64_t i0 = std::max<int64_t>(0, -x0), i1 = std::min<int64_t>(W, g_w - x0);
    for (int64_t r = r0; r < r1; r++) {
        const int y = static_cast<int>(y0 + r);
        const uint32_t* src = o->pixels + static_cast<int64_t>(o->h) * r / H * o->w;
        for (int64_t i = i0; i < i1; i++) {
            const uint32_t p = src[i * o->w / W];
            if (p >= 0x01000000) {
                const int x = static_cast<int>(x0 + i);
                ndo[y][x] = p | 0xFF000000;
                ndo_pri[y][x] = prio;
                sbm[y][x] = 0xFFFF;
            }
        }
    }
}

uint16_t sprite_word(const uint8_t* bank, unsigned index)
{
    uint16_t w;
    std::memcpy(&w, bank + 2 * index, sizeof w);
    return w;
}

// What a byte of a sprite word, two pixels, puts on a line: its kept pixels as 16-bit lanes in the
// order the walk takes them (lane i in bits 16i..16i+15), and 0xFFFF in the lanes of those drawn
// (1..14: 0 is transparent, and 15, which ends a row, is too).
struct BytePixels {
    uint32_t lanes, drawn;
};

// Per flip, 256 bytes for each pixel the zoom may drop from a byte: none, the first the walk takes,
// the second. Unflipped rows take each byte's high nibble first, flipped rows its low nibble.
using BytePixelTable = std::array<std::array<BytePixels, 3 * 256>, 2>;

constexpr BytePixelTable make_byte_pixels(void)
{
    BytePixelTable t{};
    for (int flip = 0; flip < 2; flip++) {
        for (int drop = 0; drop < 3; drop++) {
            for (unsigned byte = 0; byte < 256; byte++) {
                const unsigned walk[2] = {flip ? byte & 0xF : byte >> 4, flip ? byte >> 4 : byte & 0xF};
                BytePixels& e = t[flip][256 * drop + byte];
                unsigned lane = 0;
                for (int i = 0; i < 2; i++) {
                    if (drop == i + 1) continue;
                    e.lanes |= walk[i] << (16 * lane);
                    if (walk[i] >= 1 && walk[i] <= 14) e.drawn |= 0xFFFFu << (16 * lane);
                    lane++;
                }
            }
        }
    }
    return t;
}

constexpr BytePixelTable byte_pixels = make_byte_pixels();

// The kept pixels of a word as lanes, and the mask of those drawn.
struct WordPixels {
    uint64_t lanes, drawn;
};

// A word's second byte in walk order, its lanes already where they begin in the word: per flip, the
// entries of byte_pixels moved up two lanes (the first byte kept both its pixels), then one lane (it kept one).
using SecondBytePixelTable = std::array<std::array<WordPixels, 6 * 256>, 2>;

constexpr SecondBytePixelTable make_second_byte_pixels(void)
{
    SecondBytePixelTable t{};
    for (int flip = 0; flip < 2; flip++) {
        for (int i = 0; i < 6 * 256; i++) {
            const BytePixels& b = byte_pixels[flip][i % (3 * 256)];
            const int shift = i < 3 * 256 ? 32 : 16;
            t[flip][i] = {uint64_t{b.lanes} << shift, uint64_t{b.drawn} << shift};
        }
    }
    return t;
}

constexpr SecondBytePixelTable second_byte_pixels = make_second_byte_pixels();

// What the horizontal zoom does to a word of four pixels, given the zoom accumulator's phase (0..63)
// as the word starts: each pixel adds the zoom to it, and a pixel that carries it past 63 is dropped.
// A zoom below 32 never drops two pixels side by side, so each byte loses one pixel at most. Eight
// bytes, so that an entry is found by a scaled index.
struct alignas(8) ZoomWord {
    uint16_t first;           // where the word's first byte in walk order looks up its pixels in byte_pixels
    uint16_t second;          // and its second byte in second_byte_pixels
    uint8_t kept;             // the columns the word takes
    uint8_t next;             // the phase the next word starts at
};

constexpr std::array<std::array<ZoomWord, 64>, 32> make_zoom_words(void)
{
    std::array<std::array<ZoomWord, 64>, 32> t{};
    for (unsigned hz = 0; hz < 32; hz++) {
        for (unsigned phase = 0; phase < 64; phase++) {
            ZoomWord& z = t[hz][phase];
            z.kept = 4;
            unsigned a = phase;
            for (unsigned i = 0; i < 4; i++) {
                a += hz;
                if (a > 63) {
                    a -= 64;
                    z.kept--;
                    const uint16_t at = static_cast<uint16_t>(256 * (1 + i % 2));
                    if (i < 2) {
                        z.first = at;
                        z.second = static_cast<uint16_t>(z.second + 3 * 256);
                    } else {
                        z.second = static_cast<uint16_t>(z.second + at);
                    }
                }
            }
            z.next = static_cast<uint8_t>(a);
        }
    }
    return t;
}

constexpr std::array<std::array<ZoomWord, 64>, 32> zoom_words = make_zoom_words();

// The most words a row of each zoom takes: it ends after 512 words, or on the word that brings its
// column count to 511 modulo 512 (the columns depend on the zoom alone, not on the pixels).
constexpr std::array<uint16_t, 32> make_row_words(void)
{
    std::array<uint16_t, 32> t{};
    for (unsigned hz = 0; hz < 32; hz++) {
        unsigned h = 4 * hz, c = 0, n = 0;
        while (n < 512) {
            for (int i = 0; i < 4; i++) {
                h = (h & 63) + hz;
                if (h <= 63) c++;
            }
            n++;
            if ((c & 0x1FF) == 511) break;
        }
        t[hz] = static_cast<uint16_t>(n);
    }
    return t;
}

constexpr std::array<uint16_t, 32> row_words = make_row_words();

struct SpriteRow {
    const uint8_t* bank;
    unsigned w1;        // word 1 as given: the row's column count is taken from it
    int x;
    unsigned hz;
    bool flip;
    uint16_t tag;
    Extent* extent;
    // Set up once for the fast walks:
    const ZoomWord* zoom;   // the zoom table of hz
    uint64_t tags;          // the tag in each of four lanes
    int first;              // a row's first column
    unsigned phase;         // the zoom accumulator's phase as a row starts
    unsigned words;         // the most words a row takes
};

// The line a row is walked onto.
struct RowLine {
    uint16_t* out;      // the line of `sbm`, or null when the sprite is only measured
    int y;
    bool want_last;     // whether the caller uses the index of the row's last word
};

// A pixel the walk puts on its line (drawn into it, or only widening the measured extent).
void put_sprite_pixel(const SpriteRow& r, const RowLine& l, int sx, unsigned value)
{
    if (l.out) {
        l.out[sx] = static_cast<uint16_t>(r.tag + value);
        return;
    }
    Extent* ex = r.extent;
    ex->x0 = std::min(ex->x0, sx);
    ex->x1 = std::max(ex->x1, sx);
    ex->y0 = std::min(ex->y0, l.y);
    ex->y1 = std::max(ex->y1, l.y);
    ex->any = true;
}

// Walks one source row from addr pixel by pixel as the board does, the rule every faster walk keeps;
// returns the bank index of the last word read. The horizontal zoom adds hz to an accumulator at each
// pixel and drops the pixel that carries it past 63; a row ends on a word whose last pixel is 15, after
// 511 columns (modulo 512), or after 512 words.
unsigned sprite_row_generic(const SpriteRow& r, const RowLine& l, unsigned addr)
{
    unsigned c = static_cast<unsigned>(r.x);
    unsigned h = 4 * r.hz;
    unsigned index = addr & 0xFFFF;
    for (unsigned n = 0; n < 512; n++) {
        index = (r.flip ? addr - n : addr + n) & 0xFFFF;
        const unsigned word = sprite_word(r.bank, index);
        unsigned value = 0;
        for (int i = 0; i < 4; i++) {
            value = (word >> (r.flip ? 4 * i : 12 - 4 * i)) & 0xF;
            h = (h & 63) + r.hz;
            if (h > 63) continue;
            const int sx = static_cast<int>(c) - 184 + g_xo;
            if (sx >= 0 && sx < g_w && value >= 1 && value <= 14) put_sprite_pixel(r, l, sx, value);
            c++;
        }
        if (value == 15 || ((r.w1 - c) & 0x1FF) == 1) break;
    }
    return index;
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "lane i of a 64-bit store lands in its i-th column");

// Where a fast walk is along its row.
struct RowWalk {
    const uint8_t* at;     // the word at hand
    const uint8_t* last;   // the last word the row may take
    unsigned word;
    int first;             // the word's first column
    unsigned phase;        // the zoom accumulator as the word starts
};

// Moves on to the next word; false when the row ends with the word at hand.
template <bool Flip, bool Zoom>
bool next_word(RowWalk* w, const ZoomWord* zoom)
{
    if ((Flip ? w->word >> 12 : w->word & 0xF) == 15 || w->at == w->last) return false;
    if (Zoom) {
        const ZoomWord& z = zoom[w->phase];
        w->first += z.kept;
        w->phase = z.next;
    } else {
        w->first += 4;
    }
    w->at += Flip ? -2 : 2;
    w->word = sprite_word(w->at, 0);
    return true;
}

// Crosses the words left of the line four at a time while the four end left of column 0, none of
// them ends the row and the row may take a word after them: only their columns and the zoom
// accumulator move on (each of their 16 pixels adds the zoom, each carry past 63 drops one).
template <bool Flip, bool Zoom>
void cross_left(RowWalk* w, unsigned hz)
{
    constexpr uint64_t kLanes = 0x0001000100010001;
    for (;;) {
        const unsigned total = w->phase + 16 * hz;
        const int after = w->first + 16 - static_cast<int>(Zoom ? total >> 6 : 0);
        if (after > 0 || (Flip ? w->at - w->last : w->last - w->at) < 8) return;
        uint64_t four;
        std::memcpy(&four, Flip ? w->at - 6 : w->at, sizeof four);
        // 16 in each lane whose word's last pixel in walk order is 15.
        const uint64_t ends = ((Flip ? four >> 12 : four) & (15 * kLanes)) + kLanes;
        if (ends & (16 * kLanes)) return;
        w->first = after;
        w->phase = total & 63;
        w->at += Flip ? -8 : 8;
        w->word = sprite_word(w->at, 0);
    }
}

// The word at hand's kept pixels, and the mask of those drawn.
template <bool Flip, bool Zoom>
WordPixels word_pixels(const RowWalk& w, const ZoomWord* zoom)
{
    const ZoomWord z = Zoom ? zoom[w.phase] : ZoomWord{0, 0, 4, 0};
    const BytePixels a = byte_pixels[Flip][z.first + (Flip ? w.word & 0xFF : w.word >> 8)];
    const WordPixels b = second_byte_pixels[Flip][z.second + (Flip ? w.word >> 8 : w.word & 0xFF)];
    return {a.lanes | b.lanes, a.drawn | b.drawn};
}

// A word's drawn pixels from column `first` on, each checked against the line.
template <bool Flip, bool Zoom>
void put_word_clipped(const SpriteRow& r, const RowLine& l, const RowWalk& w, const ZoomWord* zoom, int first)
{
    WordPixels p = word_pixels<Flip, Zoom>(w, zoom);
    for (int i = 0; i < 4; i++, p.lanes >>= 16, p.drawn >>= 16) {
        const int sx = first + i;
        if ((p.drawn & 1) && sx >= 0 && sx < g_w) put_sprite_pixel(r, l, sx, p.lanes & 0xF);
    }
}

// Walks one source row from addr as sprite_row_generic does; returns the bank index of the last word
// read, or, when the row's last word is not wanted, of some word past the line's right edge. Drawing
// writes the row into its line; measuring (Draw false) only widens the extent. A word of four
// transparent pixels only moves the walk on.
template <bool Flip, bool Zoom, bool Draw>
unsigned sprite_row(const SpriteRow& r, const RowLine& l, unsigned addr)
{
    // The walk steps a pointer along the bank: a row that could run past either end of it, where the index
    // wraps, is walked by the generic rule.
    const unsigned start = addr & 0xFFFF;
    if (Flip ? start + 1 < r.words : start + r.words > 0x10000) return sprite_row_generic(r, l, addr);
    // Copied out of r: stores into the line could alias it.
    const uint8_t* const bank = r.bank;
    uint16_t* const out = l.out;
    const int width = g_w;
    const ZoomWord* const zoom = r.zoom;
    const int steps = static_cast<int>(r.words) - 1;
    RowWalk w = {bank + 2 * start, bank + 2 * (Flip ? start - steps : start + steps), 0, r.first, r.phase};
    w.word = sprite_word(w.at, 0);
    const auto index = [&w, bank] { return static_cast<unsigned>(w.at - bank) / 2; };
    // A word's first column only grows along the row: the words left of the line come first, then those
    // wholly on it, then the rest.
    if (Draw) {
        cross_left<Flip, Zoom>(&w, r.hz);
        for (int first; (first = w.first) < 0;) {
            if (w.word != 0 && first + 4 > 0) put_word_clipped<Flip, Zoom>(r, l, w, zoom, first);
            if (!next_word<Flip, Zoom>(&w, zoom)) return index();
        }
        const uint64_t tag = r.tags;
        for (int first; (first = w.first) <= width - 4;) {
            if (w.word != 0) {
                // All four lanes lie on the line: the drawn ones go in with one store.
                const WordPixels p = word_pixels<Flip, Zoom>(w, zoom);
                uint64_t line;
                std::memcpy(&line, out + first, sizeof line);
                line ^= ((p.lanes | tag) ^ line) & p.drawn;
                std::memcpy(out + first, &line, sizeof line);
            }
            if (!next_word<Flip, Zoom>(&w, zoom)) return index();
        }
    }
    const bool want_last = l.want_last;
    for (;;) {
        const int first = w.first;
        if (first >= width) {
            if (!want_last) return index();
        } else if (w.word != 0 && first + 4 > 0) {
            put_word_clipped<Flip, Zoom>(r, l, w, zoom, first);
        }
        if (!next_word<Flip, Zoom>(&w, zoom)) return index();
    }
}

// Walks the sprite's lines from top to bottom - 1 with Walk, from the row after `addr`. Before each
// line, also one that is not drawn, the vertical zoom adds vz to an accumulator and the address moves
// on by the pitch, once more when the accumulator carries past 31. Lines past 223 are not walked.
// Returns the accumulator after the last line; *last gets the index of the last word read on the last
// line walked, and keeps its value when none is.
template <unsigned (*Walk)(const SpriteRow&, const RowLine&, unsigned)>
unsigned walk_lines(const SpriteRow* row, bool draw, int top, int bottom, unsigned vz, int pitch, unsigned addr,
                    unsigned* last)
{
    unsigned k = 0;
    const int last_row = std::min(bottom, kLines) - 1;
    for (int y = top; y < bottom; y++) {
        k += vz;
        addr += pitch;
        if (k >= 32) {
            k -= 32;
            addr += pitch;
        }
        if (y > last_row) continue;
        // Only the last row walked gives the write-back its last word.
        const RowLine line = {draw ? sbm[y] : nullptr, y, y == last_row};
        *last = Walk(*row, line, addr);
    }
    return k;
}

using LineWalk = unsigned (*)(const SpriteRow*, bool, int, int, unsigned, int, unsigned, unsigned*);

// The walk for a sprite's flip, zoom and purpose.
template <bool Draw>
LineWalk line_walk(bool flip, bool zoom)
{
    if (flip) return zoom ? walk_lines<sprite_row<true, true, Draw>> : walk_lines<sprite_row<true, false, Draw>>;
    return zoom ? walk_lines<sprite_row<false, true, Draw>> : walk_lines<sprite_row<false, false, Draw>>;
}

void draw_one_sprite(const NdScene* scene, const uint16_t* w, int slot)
{
    uint8_t* entry = slot >= 0 ? M + mem::kSpriteRam + slot : nullptr;
    const unsigned w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5];
    const int x = g_xo == 0 ? static_cast<int>(w1 & 0x1FF) : static_cast<int>(w1 & 0xFFF);
    const int top = w[0] & 0xFF, bottom = w[0] >> 8;
    if ((w2 & 0x4000) || top >= bottom) {
        if (entry) put_be16(entry + 14, w3);
        return;
    }
    if (entry && vrc_video_hide_player && bottom >= 0xBE && x >= 264 && x <= 424) return;
    const int kind = scene ? nd_obj_kind[w4 & 0x3F] : 0;
    const unsigned vz = (w5 >> 5) & 0x1F;
    const int pitch = static_cast<int8_t>(w2 & 0xFF);
    const bool flip = w2 & 0x100;
    Extent ex = {g_w, -1, kLines, -1, false};
    const unsigned hz = w5 & 0x1F;
    const uint16_t tag = static_cast<uint16_t>((w4 & 0xFF) << 4);
    SpriteRow row = {M + mem::kSpriteGfx + ((w4 >> 8) & 7) * 0x20000, w1, x, hz, flip, tag, &ex,
                     zoom_words[hz].data(), tag * uint64_t{0x0001000100010001}, x - 184 + g_xo, (4 * hz) & 63,
                     row_words[hz]};
    LineWalk walk = kind ? line_walk<false>(flip, row.hz) : line_walk<true>(flip, row.hz);
    if (generic_paths) walk = walk_lines<sprite_row_generic>;
    unsigned last = w3;
    // A sprite that stands for a console object is only measured.
    const unsigned k = walk(&row, !kind, top, bottom, vz, pitch, w3, &last);
    if (kind && ex.any) {
        const NdSceneObject* o = ndscene_object(scene, kind - 1);
        if (o) draw_console_object(o, ex, w4);
    }
    if (entry) {
        put_be16(entry + 10, (w5 & 0x3FF) | (k << 10));
        put_be16(entry + 14, last & 0xFFFF);
    }
}

}  // namespace

void road_background(void)
{
    const uint8_t* ram = road_ram();
    const int mode = road_mode();
    for (int y = 0; y < kLines; y++) {
        const unsigned d0 = be16(ram + 2 * y), d1 = be16(ram + 0x200 + 2 * y);
        const bool h0 = d0 & 0x800, h1 = d1 & 0x800;
        int fill = -1;
        switch (mode) {
        case 0: if (h0) fill = static_cast<int>(d0); break;
        case 1: if (h0) fill = static_cast<int>(d0); else if (h1) fill = static_cast<int>(d1); break;
        case 2: if (h1) fill = static_cast<int>(d1); else if (h0) fill = static_cast<int>(d0); break;
        default: if (h1) fill = static_cast<int>(d1); break;
        }
        if (fill >= 0) std::fill(fb16[y], fb16[y] + g_w, static_cast<uint16_t>(0x7C0 + (fill & 0x3F)));
    }
}

// The road's pixels of one line, pixel by pixel as the board takes them: the rule the runs of
// road_foreground keep.
void road_line_generic(const RoadLine& r0, const RoadLine& r1, int mode, uint16_t* out)
{
    for (int j = 0; j < g_w; j++) {
        const unsigned a = road_value(r0, (r0.u + j) & 0xFFF), b = road_value(r1, (r1.u + j) & 0xFFF);
        if (mode == 0) out[j] = r0.colour[a];
        else if (mode == 3) out[j] = r1.colour[b];
        else out[j] = (prio_map[8 * (mode - 1) + a] >> b) & 1 ? r1.colour[b] : r0.colour[a];
    }
}

// Draws the road's lines. A line is drawn by runs of columns where neither road's pixel changes: a road
// row is mostly long runs of one value (the asphalt, the stripes, the verge), and beyond its graphics a
// road shows its background.
void road_foreground(void)
{
    const uint8_t* ram = road_ram();
    const int mode = road_mode();
    const int width = g_w;
    for (int y = 0; y < kLines; y++) {
        const unsigned d0 = be16(ram + 2 * y), d1 = be16(ram + 0x200 + 2 * y);
        const bool h0 = d0 & 0x800, h1 = d1 & 0x800;
        if ((h0 && h1) || (mode == 0 && h0) || (mode == 3 && h1)) continue;
        RoadLine r0, r1;
        road_line(0, d0, &r0);
        road_line(1, d1, &r1);
        uint16_t* out = fb16[y];
        if (generic_paths) {
            road_line_generic(r0, r1, mode, out);
        } else if (mode == 0 || mode == 3) {
            const RoadLine& r = mode == 0 ? r0 : r1;
            RoadRun run = {0, 0};
            for (int j = 0; j < width; j = run.end) {
                next_road_run(r, j, &run);
                std::fill(out + j, out + run.end, r.colour[run.value]);
            }
        } else {
            const uint8_t* map = &prio_map[8 * (mode - 1)];
            RoadRun run0 = {0, 0}, run1 = {0, 0};
            for (int j = 0; j < width;) {
                next_road_run(r0, j, &run0);
                next_road_run(r1, j, &run1);
                const int to = std::min(run0.end, run1.end);
                const unsigned a = run0.value, b = run1.value;
                std::fill(out + j, out + to, (map[a] >> b) & 1 ? r1.colour[b] : r0.colour[a]);
                j = to;
            }
        }
    }
}

void draw_sprites(void)
{
    const NdScene* scene = usable_scene();
    if (scene && scene->nobj < 1) scene = nullptr;
    if (ndo_used == 1) {
        std::memset(ndo, 0, sizeof ndo);
        ndo_used = 0;
    }
    const uint8_t* ram = M + mem::kSpriteRam;
    for (int e = 0; e < 256; e++) {
        const uint8_t* p = ram + 16 * e;
        if (be16(p + 4) & 0x8000) break;
        uint16_t w[6];
        for (int i = 0; i < 6; i++) w[i] = be16(p + 2 * i);
        draw_one_sprite(scene, w, 16 * e);
    }
    const int n = std::clamp(vrc_video_nextra, 0, 4);
    for (int i = 0; i < n; i++) draw_one_sprite(scene, vrc_video_extra_sprites[i], -1);
}

}  // namespace vid
