// Video set-up: graphics decoding at reset, colour ramps, palette conversion, view margins, and the
// read-only services over the video state.
#include <cstring>

#include "board/memory.h"
#include "board/video_internal.h"
#include "novadeck/nd_scene.h"

// Decodes the tile and road graphics from the memory block into per-pixel tables, builds 5-bit
// colour ramps, and converts palette RAM into 32-bit colours. vrc_video_init must run once the
// block is loaded, before the decoded tables or ramps are read. convert_palette keeps its last
// result while palette RAM is unchanged. The margin setter widens the view equally on both sides,
// and the queries read road RAM for the horizon and each line's road columns.
uint32_t framebuffer[kFrameMaxWidth * kFrameHeight];

NdScene* vrc_nd_scene;
int vrc_video_hide_title_text;
int vrc_video_hide_player;
uint16_t vrc_video_extra_sprites[4][6];
int vrc_video_nextra;

namespace vid {

// g_xo is the margin on each side, 0..128; g_w is 320 plus both margins, so a margin of 40 gives
// 400.
int32_t g_xo = 0;
int32_t g_w = 320;

// Each of the 4096 tiles is 8x8 bytes holding a 3-bit colour index; tile_blank marks tiles with
// every plane byte zero.
uint8_t tilepix[4096 * 64];
uint8_t tile_blank[4096];
// roadruns holds, per pixel, how many equal values start there going right, capped at 255.
uint8_t roadgfx[513 * 512];
uint8_t roadruns[513 * 512];
uint8_t pal_normal[32];
uint8_t pal_shadow[32];
uint8_t pal_hilight[32];
// Entries 0..4095 are normal colours; 4096..8191 are shadow or highlight, chosen per entry by bit
// 15 of its palette word.
uint32_t rgb[8192];
bool rgb_from_palette = false;
int32_t title_seen = 0;

namespace {

uint8_t converted_palette[0x2000];  // the palette RAM that rgb was last converted from

// A component's ramp value is the sum of the weights of its set bits, rounded; the five normal
// weights sum to about 255, so 31 maps to 255.
constexpr double kNormalWeight[5] = {8.429752066115702, 16.43801652892562, 32.87603305785124,
                                     65.75206611570248, 131.50413223140495};
constexpr double kShadowWeight[5] = {6.615151097005658, 12.89954463916103, 25.79908927832206,
                                     51.59817855664412, 103.19635711328824};
constexpr double kHilightLift = 54.89167931557886;

void decode_tiles(void)
{
    const uint8_t* p0 = M + mem::kTileGfx;
    const uint8_t* p1 = p0 + 0x8000;
    const uint8_t* p2 = p0 + 0x10000;
    // Three bitplanes lie 0x8000 apart, one byte per tile row, bit 7 leftmost: b0=0x80, b1=0x80,
    // b2=0 gives column 0 the value 3.
    for (int t = 0; t < 4096; t++) {
        uint8_t any = 0;
        for (int r = 0; r < 8; r++) {
            const int src = t * 8 + r;
            const uint8_t b0 = p0[src], b1 = p1[src], b2 = p2[src];
            any |= b0 | b1 | b2;
            uint8_t* out = &tilepix[t * 64 + r * 8];
            for (int c = 0; c < 8; c++) {
                const int k = 7 - c;
                out[c] = static_cast<uint8_t>(((b0 >> k) & 1) | (((b1 >> k) & 1) << 1) | (((b2 >> k) & 1) << 2));
            }
        }
        tile_blank[t] = any == 0;
    }
}

void decode_road(void)
{
    const uint8_t* rom = M + mem::kRoadGfx;
    for (int y = 0; y < 512; y++) {
        // Each row is 64 bytes (512 pixels); rows 256..511 are 0x8000 further on, and plane 1 is
        // 0x4000 past plane 0, so y=257 reads from 64+0x8000.
        const int src = (y & 0xFF) * 64 + ((y >> 8) & 1) * 0x8000;
        uint8_t* out = &roadgfx[y * 512];
        for (int x = 0; x < 512; x++) {
            const int k = 7 - (x & 7);
            const int p0 = (rom[src + (x >> 3)] >> k) & 1;
            const int p1 = (rom[src + 0x4000 + (x >> 3)] >> k) & 1;
            const int v = p0 | (p1 << 1);
            // Columns 248..255 carry a marker for the road priority: their background reads as 7.
            out[x] = static_cast<uint8_t>(x >= 248 && x <= 255 && v == 3 ? 7 : v);
        }
    }
    // The extra row is all background (3) and gets its runs measured with the others.
    std::memset(&roadgfx[kRoadBlankRow * 512], 3, 512);
    // The road is drawn by runs of one value; they are measured once, from each row's end back.
    for (int y = 0; y <= kRoadBlankRow; y++) {
        const uint8_t* row = &roadgfx[y * 512];
        uint8_t* runs = &roadruns[y * 512];
        runs[511] = 1;
        // Pixels 509..511 all equal give runs 3, 2, 1; the cap keeps a count within a byte.
        for (int x = 510; x >= 0; x--) runs[x] = row[x] == row[x + 1] && runs[x + 1] < 255 ? runs[x + 1] + 1 : 1;
    }
}

void build_ramps(void)
{
    for (int v = 0; v < 32; v++) {
        double n = 0, s = 0;
        for (int b = 0; b < 5; b++) {
            if (v & (1 << b)) {
                n += kNormalWeight[b];
                s += kShadowWeight[b];
            }
        }
        // Highlight is the shadow value lifted, clamped at 255.
        const double h = s + kHilightLift;
        pal_normal[v] = static_cast<uint8_t>(n + 0.5);
        pal_shadow[v] = static_cast<uint8_t>(s + 0.5);
        pal_hilight[v] = h > 255.0 ? 255 : static_cast<uint8_t>(h + 0.5);
    }
}

uint32_t ramp_colour(const uint8_t* ramp, unsigned r, unsigned g, unsigned b)
{
    return static_cast<uint32_t>(ramp[r]) << 16 | static_cast<uint32_t>(ramp[g]) << 8 | ramp[b];
}

// Bit 11 of a road's line word hides it; mode 0 checks road 0 only, mode 3 road 1 only, other
// modes need both hidden.
bool road_line_hidden(int line, int mode)
{
    const uint8_t* road = M + mem::kRoadRamVideo;
    const bool h0 = be16(road + 2 * line) & 0x800;
    const bool h1 = be16(road + 0x200 + 2 * line) & 0x800;
    if (mode == 0) return h0;
    if (mode == 3) return h1;
    return h0 && h1;
}

// Scans one road's line for columns that show road, widening first/last.
void scan_road_extent(int road, unsigned line, int* first, int* last)
{
    const uint8_t* ram = M + mem::kRoadRamVideo;
    const unsigned d = be16(ram + 0x200 * road + 2 * line);
    if (d & 0x800) return;
    // Bits 1-8 of the line word pick the graphics row of this road; bits 0-8 pick its horizontal
    // scroll word.
    const uint8_t* row = &roadgfx[(256 * road + ((d >> 1) & 0xFF)) * 512];
    const unsigned h = be16(ram + 0x400 + 0x400 * road + 2 * (d & 0x1FF));
    for (int j = 0; j < g_w; j++) {
        // u is the road pixel under screen column j, wrapped to 12 bits: h=0x600, g_xo=0, j=0
        // gives 0x008; only 0..511 can show road, and background 3 does not count.
        const unsigned u = (h - g_xo + 0xA08 + j) & 0xFFF;
        if (u <= 511 && row[u] != 3) {
            if (*first < 0) *first = j;
            *last = j;
        }
    }
}

bool power_of_two_width(int32_t w)
{
    // A scene width must be a power of two from 1 to kNdSceneCols.
    return w >= 1 && w <= kNdSceneCols && (w & (w - 1)) == 0;
}

}  // namespace

int road_mode(void)
{
    int32_t control;
    // The mode is the low two bits of the 32-bit word copied as it lies in the block.
    std::memcpy(&control, M + mem::kRoadControl, sizeof control);
    return control & 3;
}

void convert_palette(void)
{
    const uint8_t* pal = M + mem::kPaletteRam;
    // Palette RAM mostly stays as it was from one frame to the next: then so does its conversion.
    if (rgb_from_palette && std::memcmp(pal, converted_palette, sizeof converted_palette) == 0) return;
    std::memcpy(converted_palette, pal, sizeof converted_palette);
    rgb_from_palette = true;
    for (int i = 0; i < 4096; i++) {
        const unsigned w = be16(pal + 2 * i);
        // Each component is 5 bits: its 4-bit field as bits 1-4 and bit 12, 13 or 14 as bit 0, so
        // w=0x100F gives r=31.
        const unsigned r = ((w & 0xF) << 1) | ((w >> 12) & 1);
        const unsigned g = (((w >> 4) & 0xF) << 1) | ((w >> 13) & 1);
        const unsigned b = (((w >> 8) & 0xF) << 1) | ((w >> 14) & 1);
        rgb[i] = ramp_colour(pal_normal, r, g, b);
        rgb[4096 + i] = ramp_colour(w & 0x8000 ? pal_hilight : pal_shadow, r, g, b);
    }
}

int road_horizon(void)
{
    const int mode = road_mode();
    // The horizon is the first visible road line, or kLines when none is visible.
    for (int i = 0; i < kLines; i++) {
        if (!road_line_hidden(i, mode)) return i;
    }
    return kLines;
}

const NdScene* usable_scene(void)
{
    const NdScene* s = vrc_nd_scene;
    if (!s || !s->ok) return nullptr;
    // The capture's sizes index fixed arrays of the record: a scene that breaks them is left out.
    if (!power_of_two_width(s->planeA_w) || !power_of_two_width(s->planeB_w)) return nullptr;
    if (s->horizon < 0 || s->horizon > kNdSceneRows) return nullptr;
    if (s->nobj < 0 || s->nobj > kNdSceneMaxObjects) return nullptr;
    return s;
}

}  // namespace vid

using namespace vid;

void vrc_video_init(void)
{
    if (!M) return;
    decode_tiles();
    decode_road();
    build_ramps();
    // Clearing the flag makes the next convert_palette convert even if palette RAM matches the
    // saved copy.
    rgb_from_palette = false;
}

void vrc_video_set_margin(int margin)
{
    g_xo = margin > 0 ? margin : 0;
    if (g_xo > 128) g_xo = 128;
    g_w = 320 + 2 * g_xo;
}

int vrc_video_width(void)
{
    return g_w;
}

int vrc_video_title_recent(void)
{
    // True while title_seen is below 150.
    return title_seen < 150;
}

void vrc_video_arcade_text(uint32_t* buf, int width, int x, int y, const char* text, int colour)
{
    if (!buf || !text) return;
    // The colour selects one of eight groups of 8 rgb entries; pixel 0 is transparent and skipped,
    // and X is 64-bit so stepping by 8 cannot overflow.
    const uint32_t* group = &rgb[(colour & 7) * 8];
    for (int64_t X = x; *text; text++, X += 8) {
        if (X >= width) break;
        const uint8_t* tile = &tilepix[64 * static_cast<uint8_t>(*text)];
        for (int r = 0; r < 8; r++) {
            const int64_t py = static_cast<int64_t>(y) + r;
            if (py < 0 || py >= kFrameHeight) continue;
            for (int c = 0; c < 8; c++) {
                const uint8_t p = tile[r * 8 + c];
                if (p && X + c >= 0 && X + c < width) buf[py * width + X + c] = group[p];
            }
        }
    }
}

int vrc_video_horizon(void)
{
    return M ? road_horizon() : kLines;
}

int vrc_video_road_extent(unsigned line, int* first, int* last)
{
    *first = -1;
    *last = -1;
    // Both outputs stay -1 and 0 is returned for no block, an out-of-range line, or a line with no
    // road shown.
    if (!M || line >= static_cast<unsigned>(kLines)) return 0;
    const int mode = road_mode();
    if (mode != 3) scan_road_extent(0, line, first, last);
    if (mode != 0) scan_road_extent(1, line, first, last);
    return *first >= 0;
}
