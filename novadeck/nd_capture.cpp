// The start-up capture: the console game is run headless from power-on with scripted pad presses, and
// chosen frames and video memory become the console screens, font, palettes and race display that
// Original Mode dresses itself in, with each race's scenery and roadside objects.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "m68k.h"
#include "novadeck/nd_capture.h"
#include "novadeck/nd_capture_internal.h"
#include "novadeck/nd_debug.h"
#include "novadeck/nd_machine.h"
#include "novadeck/nd_seams.h"

// Both are allocated on first use with calloc and kept across captures.
NdGfx* ndgfx;
NdHud* ndhud;
// Percentage of the capture done, raised at fixed points: 4 and 7 in the title run, 9 to 19 in the
// command menu, 30 upward after the races, and 100 only on success.
std::atomic<int> ndgfx_progress{0};
// When set, it is called after every emulated frame with the run's number (kRunTitle, kRunCommand,
// kRunRace0 + race) and the frame.
void (*ndgfx_frame_probe)(int run, int frame);

namespace {

constexpr int kHoldFrames = 5;   // a scripted press holds its buttons this many frames

struct Press {
    int frame;
    uint8_t buttons;
};

// Title and menu: the title with its menu cursor moved (frame 455), then the menu background (720).
constexpr Press kTitleRun[] = {{300, ND_START}, {360, ND_START}, {420, ND_DOWN},
                               {470, ND_START}, {560, ND_DOWN},  {620, ND_START}};
constexpr int kTitleFrame = 455;
constexpr int kMenuFrame = 720;

// The command menu with its cursor on each of its six items in turn.
constexpr Press kCommandRun[] = {{300, ND_START}, {360, ND_START}, {420, ND_DOWN}, {470, ND_START},
                                 {560, ND_START}, {720, ND_DOWN},  {800, ND_DOWN}, {880, ND_DOWN},
                                 {960, ND_DOWN},  {1040, ND_DOWN}};
constexpr int kCommandFrames[6] = {700, 780, 860, 940, 1020, 1100};

// A race: into the race choice, where the race is set in RAM, then on into the race itself.
constexpr Press kRaceRun[] = {{300, ND_START}, {360, ND_START}, {420, ND_DOWN}, {470, ND_START},
                              {560, ND_DOWN},  {600, ND_DOWN},  {640, ND_START}, {800, ND_START}};
constexpr int kRaceChoiceFrame = 550;     // the race words are set before this frame runs
constexpr int kRaceFrame = 1150;
constexpr uint32_t kRaceWords[2] = {0xB606, 0xC85A};

constexpr int kRunTitle = 0, kRunCommand = 1, kRunRace0 = 2;

// A press at frame 300 holds its buttons through frames 300 to 304. Overlapping presses OR their
// buttons together.
template <size_t N>
uint8_t held(const Press (&presses)[N], long frame)
{
    uint8_t b = 0;
    for (const Press& p : presses)
        if (frame >= p.frame && frame < p.frame + kHoldFrames) b |= p.buttons;
    return b;
}

// Runs frames *frame to `to` of a scripted run; the last one is drawn without the window when asked.
template <size_t N>
void run_until(int run, const Press (&presses)[N], int* frame, int to, bool draw_last)
{
    // Runs frames up to and including `to`, leaving *frame at to + 1, so the next call on the same
    // run picks up where this one stopped.
    for (; *frame <= to; ++*frame)
        nd_capture_frame(run, *frame, held(presses, *frame), *frame == to && draw_last ? ND_DRAW_NO_WINDOW : ND_RUN_ONLY);
}

void put_ram16(uint32_t a, unsigned v)
{
    nd_machine.ram[a & 0xFFFF] = static_cast<uint8_t>(v >> 8);
    nd_machine.ram[(a + 1) & 0xFFFF] = static_cast<uint8_t>(v);
}

unsigned vram8(uint32_t a) { return nd_machine.vram[a & 0xFFFF]; }

unsigned vram16(uint32_t a) { return vram8(a) << 8 | vram8(a + 1); }

// A tile's 64 pixel values from VRAM, two a byte, the high nibble first.
void unpack_tile(uint32_t address, uint8_t out[64])
{
    for (int i = 0; i < 32; ++i) {
        const unsigned b = vram8(address + static_cast<uint32_t>(i));
        out[2 * i] = static_cast<uint8_t>(b >> 4);
        out[2 * i + 1] = static_cast<uint8_t>(b & 0xF);
    }
}

// Each channel at or above 201 counts as near white; near_black takes each channel at or below 39.
bool near_white(uint32_t p) { return (p >> 16 & 0xFF) >= 201 && (p >> 8 & 0xFF) >= 201 && (p & 0xFF) >= 201; }
bool near_black(uint32_t p) { return (p >> 16 & 0xFF) <= 39 && (p >> 8 & 0xFF) <= 39 && (p & 0xFF) <= 39; }

// Clears a dithered 8×8 cell. Every pixel must be near white or near black, at least one must be
// white, and at least three rows must show a white pattern of 0x33 or 0xCC. A row white in columns
// 0, 1, 4 and 5 gives bits 0x33. Such a cell is painted entirely with the last near-black colour
// seen.
void flatten_cell(uint32_t screen[224][320], int y0, int x0)
{
    constexpr unsigned kDitherA = 0x33;   // white columns 0, 1, 4, 5 (bit c for column c)
    constexpr unsigned kDitherB = 0xCC;   // white columns 2, 3, 6, 7
    int dither_rows = 0;
    bool any_white = false;
    uint32_t last_black = 0;
    for (int y = y0; y < y0 + 8; ++y) {
        unsigned white = 0;
        for (int x = x0; x < x0 + 8; ++x) {
            const uint32_t p = screen[y][x];
            if (near_white(p)) {
                white |= 1u << (x - x0);
                any_white = true;
            } else if (near_black(p)) {
                last_black = p;
            } else {
                // Any pixel of another colour leaves the cell untouched.
                return;
            }
        }
        if (white == kDitherA || white == kDitherB) ++dither_rows;
    }
    if (!any_white || dither_rows < 3) return;
    for (int y = y0; y < y0 + 8; ++y)
        for (int x = x0; x < x0 + 8; ++x) screen[y][x] = last_black;
}

// Glyph tiles of the console font by character.
struct Glyph {
    char code;
    int tile;
};
constexpr Glyph kPunctuation[] = {{'!', 845}, {'"', 1597}, {'$', 842}, {'\'', 1596}, {',', 866}, {'-', 843},
                                  {'.', 1592}, {':', 844}, {'<', 1593}, {'>', 841},  {'?', 846}};
constexpr int kTileA = 1566, kTile0 = 1556;

void take_glyph(NdGfx* g, int code, int tile)
{
    // A tile takes 32 bytes of VRAM (four bits a pixel), so tile n starts at byte n·32.
    unpack_tile(static_cast<uint32_t>(tile) * 32, g->font[code]);
    g->present[code] = 1;
}

// The race display's cells that stay transparent: row, first and last column.
struct Gap {
    int row, first, last;
};
// These cells are skipped by nd_take_hud, so they stay at the zero the image is cleared to.
constexpr Gap kHudGaps[] = {{2, 13, 21}, {2, 30, 33}, {4, 3, 10}};
constexpr uint32_t kHudTiles[3] = {0xD860, 0xD7E0, 0xD960};

bool hud_gap(int row, int col)
{
    for (const Gap& g : kHudGaps)
        if (row == g.row && col >= g.first && col <= g.last) return true;
    return false;
}

void say(char* msg, int msg_size, const char* text)
{
    if (msg && msg_size > 0) std::snprintf(msg, static_cast<size_t>(msg_size), "%s", text);
}

// A screen of one colour throughout counts as not captured.
bool screen_varies(const uint32_t screen[224][320])
{
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 320; ++x)
            if (screen[y][x] != screen[0][0]) return true;
    return false;
}

void title_and_menu(NdGfx* g)
{
    nd_power_on();
    int f = 0;
    run_until(kRunTitle, kTitleRun, &f, kTitleFrame, true);
    // The title frame is drawn without the window. Its top rows are then undithered before the run
    // continues to the menu.
    nd_picture(&g->screens[0][0][0]);
    nd_flatten_title(g->screens[0]);
    ndgfx_progress = 4;
    run_until(kRunTitle, kTitleRun, &f, kMenuFrame, true);
    nd_picture(&g->screens[1][0][0]);
    ndgfx_progress = 7;
    // The font and palettes are read from video memory as it stands after the menu frame.
    nd_take_font(g);
    nd_take_palettes(g);
}

void command_menu(NdGfx* g)
{
    nd_power_on();
    int f = 0;
    // Screens 2 to 7 hold the six cursor positions, and progress rises 9, 11, up to 19.
    for (int k = 2; k < 8; ++k) {
        run_until(kRunCommand, kCommandRun, &f, kCommandFrames[k - 2], true);
        nd_picture(&g->screens[k][0][0]);
        ndgfx_progress = 2 * k + 5;
    }
}

void race(const NdRom& rom, int r)
{
    const int run = kRunRace0 + r;
    nd_power_on();
    int f = 0;
    // The run stops before kRaceChoiceFrame without drawing. The race number is written into both
    // RAM words, and that frame and the rest run with the chosen race.
    run_until(run, kRaceRun, &f, kRaceChoiceFrame - 1, false);
    for (uint32_t a : kRaceWords) put_ram16(a, static_cast<unsigned>(r));
    run_until(run, kRaceRun, &f, kRaceFrame, true);
    if (r == 0) {
        // The race display is taken only from race 0, and its buffer is allocated only once.
        if (!ndhud) ndhud = static_cast<NdHud*>(std::calloc(1, sizeof(NdHud)));
        if (ndhud) nd_take_hud(ndhud);
    }
    if (NdScene* scene = nd_scene_panoramas(r)) {
        if (r == 0 && nd_debug_env("STEERLOG")) nd_steer_log(run, &f);
        nd_object_search(rom, r, scene, &f);
    }
    // Race 0 gives 80/7 + 19 = 30.
    ndgfx_progress = (r + 1) * 80 / 7 + 19;
}

}  // namespace

void nd_capture_frame(int run, int frame, uint8_t buttons, NdDraw draw)
{
    // Sets the frame number and buttons before the frame runs; the probe then sees the state after
    // it.
    nd_machine.cur_frame = static_cast<uint32_t>(frame);
    nd_buttons = buttons;
    nd_run_frame(draw);
    if (ndgfx_frame_probe) ndgfx_frame_probe(run, frame);
}

void nd_flatten_title(uint32_t screen[224][320])
{
    // Only the top 96 rows are examined, 12 rows of 40 cells.
    for (int y = 0; y < 96; y += 8)
        for (int x = 0; x < 320; x += 8) flatten_cell(screen, y, x);
}

void nd_take_font(NdGfx* g)
{
    for (int i = 0; i < 26; ++i) take_glyph(g, 'A' + i, kTileA + i);
    for (int i = 0; i < 10; ++i) take_glyph(g, '0' + i, kTile0 + i);
    for (const Glyph& p : kPunctuation) take_glyph(g, static_cast<unsigned char>(p.code), p.tile);
}

void nd_take_palettes(NdGfx* g)
{
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 16; ++c) g->palettes[p][c] = nd_col(nd_machine.cram[p * 16 + c]);
    // Register 7's low six bits pick the backdrop's colour-RAM entry.
    g->backdrop = nd_col(nd_machine.cram[nd_machine.reg[7] & 0x3F]);
}

void nd_take_hud(NdHud* h)
{
    std::memset(h->image, 0, sizeof h->image);
    // Register 3's bits 2 to 5 times 0x400 give the table's address: 0x38 gives 0xE000.
    const uint32_t table = static_cast<uint32_t>(nd_machine.reg[3] & 0x3C) << 10;
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 40; ++col) {
            if (hud_gap(row, col)) continue;
            // The display's tiles are drawn as stored: its flip bits are not used.
            const unsigned entry = vram16(table + static_cast<uint32_t>(row * 64 + col) * 2);
            const unsigned line = entry >> 13 & 3;
            for (int ty = 0; ty < 8; ++ty) {
                for (int tx = 0; tx < 8; ++tx) {
                    const int v = nd_tile_pixel(entry & 0x7FF, tx, ty);
                    // Pixel value 0 stays transparent.
                    if (v) h->image[8 * row + ty][8 * col + tx] = 0xFF000000u | nd_col(nd_machine.cram[line * 16 + v]);
                }
            }
        }
    }
    for (int i = 0; i < 64; ++i) h->palette[i] = nd_col(nd_machine.cram[i]);
    for (int t = 0; t < 3; ++t) unpack_tile(kHudTiles[t], h->tiles[t]);
    h->ok = 1;
}

// Returns 1 with ndgfx filled and ok set, or 0 with an explanation in msg when msg is given. The
// ROM is checked, the console bus installed, then the title and menu, command menu and every race
// are run, each from its own power-on.
int ndgfx_capture(const char* path, char* msg, int msg_size)
{
    ndgfx_progress = 0;
    int32_t size = 0;
    uint8_t* image = load_rom_file(path, &size);
    if (!image) {
        say(msg, msg_size, "Novadeck ROM not found");
        return 0;
    }
    switch (nd_rom_verdict(image, size)) {
    case kNdRomVerified: break;
    case kNdRomNotConfigured:
        std::free(image);
        if (msg && msg_size > 0) std::snprintf(msg, static_cast<size_t>(msg_size), "Novadeck ROM %s", kNdRomNotConfiguredText);
        return 0;
    default:
        std::free(image);
        say(msg, msg_size, "Novadeck ROM is not Velocrest (World) (Rev A)");
        return 0;
    }
    if (!ndgfx) ndgfx = static_cast<NdGfx*>(std::calloc(1, sizeof(NdGfx)));
    if (!ndgfx) {
        std::free(image);
        say(msg, msg_size, "out of memory");
        return 0;
    }
    NdGfx* g = ndgfx;
    g->ok = 0;
    const NdRom rom = {image, static_cast<uint32_t>(size)};
    nd_set_rom(image, static_cast<uint32_t>(size));
    // During the capture the CPU's memory accesses go to nd_bus; both the bus and the ROM are
    // unset again after the runs.
    vrc_alt_bus = &nd_bus;

    title_and_menu(g);
    if (const char* frames = nd_debug_env("NDFLOW")) nd_flow(frames);
    command_menu(g);
    for (int r = 0; r < kNdRaces; ++r) race(rom, r);
    nd_complete_scenes(rom);

    vrc_alt_bus = nullptr;
    nd_set_rom(nullptr, 0);
    // The captured ROM image replaces and frees the one held before, and is kept by ndgfx from
    // here.
    std::free(g->rom);
    g->rom = image;
    g->rom_size = size;

    for (int k = 0; k < 8; ++k) {
        // If any of the eight screens is a single colour, the capture fails: ok stays 0 and
        // progress never reaches 100.
        if (!screen_varies(g->screens[k])) {
            say(msg, msg_size, "Novadeck screens could not be captured");
            return 0;
        }
    }
    g->ok = 1;
    ndgfx_progress = 100;
    return 1;
}
