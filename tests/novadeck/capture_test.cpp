// The start-up capture of the synthetic console game, start to finish, and its steps on synthetic
// video memory: the title's flattening, the font, the palettes and the race display.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

#include "novadeck/nd_capture.h"
#include "novadeck/nd_capture_internal.h"
#include "novadeck/nd_debug.h"
#include "novadeck/nd_seams.h"
#include "support.h"

namespace {

using ndt::be16_at;

constexpr int kRuns = 9;   // title and menu, command menu, seven races

// What the capture's frames showed the probe.
struct Record {
    std::vector<std::vector<uint8_t>> buttons = std::vector<std::vector<uint8_t>>(kRuns);   // per run, per frame
    std::vector<int> progress;                                                            // each value seen
    uint16_t words_before[7][2] = {};   // the race words after frame 549 and after frame 550
    uint16_t words_after[7][2] = {};
};
// Filled by probe on the capture's thread and read by the test only after the worker has been
// joined; capture() resets it on every call.
Record rec;

// Called once per emulated frame with the run and frame index, copying the buttons, the progress
// and, in the races, two RAM words into rec.
void probe(int run, int frame)
{
    if (run < 0) return;   // a debugging aid's run

    // A failed ASSERT returns only from probe; the capture itself keeps going.
    ASSERT_LT(run, kRuns);
    std::vector<uint8_t>& b = rec.buttons[run];
    // The frame index must equal the count recorded so far, so any skipped or repeated frame
    // fails.
    ASSERT_EQ(static_cast<int>(b.size()), frame) << "run " << run << ": frames in order from 0";
    b.push_back(nd_buttons);
    const int p = ndgfx_progress;
    // Only changes are appended, so progress ends up as the distinct values in the order they were
    // set.
    if (rec.progress.empty() || rec.progress.back() != p) rec.progress.push_back(p);
    // Race runs start at 2, and run - 2 is the race. The test expects both words to be 0 after
    // frame 549 and to equal the race after frame 550.
    if (run >= 2 && (frame == 549 || frame == 550)) {
        uint16_t(&w)[2] = frame == 549 ? rec.words_before[run - 2] : rec.words_after[run - 2];
        w[0] = ndt::ram16(0xB606);
        w[1] = ndt::ram16(0xC85A);
    }
}

struct Outcome {
    int result = -1;
    std::string msg;
    std::vector<int> polled;   // the progress as another thread saw it meanwhile
};

// Runs the capture on a thread of its own while this thread polls the progress, as the launcher does.
Outcome capture(const std::string& path)
{
    rec = Record();
    ndgfx_frame_probe = probe;
    Outcome out;
    // Atomic so the polling loop sees the worker's store; out.result is read only after join.
    std::atomic<bool> done{false};
    // Preset so the test can tell whether the capture wrote a message at all.
    char msg[256] = "untouched";
    std::thread worker([&] {
        out.result = ndgfx_capture(path.c_str(), msg, sizeof msg);
        done = true;
    });
    // Records each distinct progress value this thread sees while the capture runs, yielding
    // between reads.
    while (!done) {
        const int p = ndgfx_progress;
        if (out.polled.empty() || out.polled.back() != p) out.polled.push_back(p);
        std::this_thread::yield();
    }
    worker.join();
    // After join the final value is appended, so the list ends at the capture's last progress even
    // if polling missed it.
    out.polled.push_back(ndgfx_progress);
    // Cleared so later runs record nothing.
    ndgfx_frame_probe = nullptr;
    out.msg = msg;
    return out;
}

// Sets the image's own CRC as the accepted checksum, so the synthetic game passes the capture's
// check, then writes the image to a temporary file and returns its path.
std::string game_file(const std::vector<uint8_t>& image, const char* name)
{
    const uint32_t crc = ndt::crc_of(image);
    ndgfx_crc_override(&crc);
    return ndt::temp_file(name, image);
}

// The buttons the script holds in a run's frame.
uint8_t scripted(int run, int frame)
{
    struct Press {
        int frame;
        uint8_t buttons;
    };
    static const std::vector<Press> kRun[3] = {
        {{300, ND_START}, {360, ND_START}, {420, ND_DOWN}, {470, ND_START}, {560, ND_DOWN}, {620, ND_START}},
        {{300, ND_START}, {360, ND_START}, {420, ND_DOWN}, {470, ND_START}, {560, ND_START}, {720, ND_DOWN},
         {800, ND_DOWN}, {880, ND_DOWN}, {960, ND_DOWN}, {1040, ND_DOWN}},
        {{300, ND_START}, {360, ND_START}, {420, ND_DOWN}, {470, ND_START}, {560, ND_DOWN}, {600, ND_DOWN},
         {640, ND_START}, {800, ND_START}},
    };
    if (run >= 2 && frame > 1150) return ND_B;   // the object search drives on
    uint8_t b = 0;
    // Runs 2 to 8 share the third script. Each press covers frames p.frame to p.frame + 4, so run
    // 0 holds Start on frames 300 to 304.
    for (const Press& p : kRun[std::min(run, 2)])
        if (frame >= p.frame && frame < p.frame + 5) b |= p.buttons;
    return b;
}

// Palette entries are big-endian words run through nd_col; each race's palette starts 128 bytes,
// or 64 entries, after the previous one.
uint32_t menu_colour(const std::vector<uint8_t>& image, int index) { return nd_col(be16_at(image, ndt::kGamePalMenu + 2 * index)); }
uint32_t race_colour(const std::vector<uint8_t>& image, int race, int index)
{
    return nd_col(be16_at(image, ndt::kGamePalRace + 128 * race + 2 * index));
}

// A menu screen: the backdrop (mode colour) and the checker of plane B; with a row, the cursor glyph
// '>' of palette 1 in its cell and the checker in the cell two rows above it.
void expect_menu_screen(const uint32_t (&screen)[224][320], const std::vector<uint8_t>& image, int backdrop, int row,
                        int col, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(screen[0][0], menu_colour(image, backdrop));
    EXPECT_EQ(screen[0][2], menu_colour(image, 8)) << "the checker";
    if (row < 0) return;
    for (int ty = 0; ty < 8; ++ty) {
        for (int tx = 0; tx < 8; ++tx) {
            // Glyph pixels are ('>' + column + row) & 15; pixels of value 0 are skipped, and the
            // rest use palette 1, colours 16 to 31.
            const int v = ('>' + tx + ty) & 15;
            if (v) {
                ASSERT_EQ(screen[8 * row + ty][8 * col + tx], menu_colour(image, 16 + v)) << tx << "," << ty;
            }
        }
    }
    // Needs row >= 2. The pixel two cell rows up is plain checker, so no second cursor is drawn
    // there.
    EXPECT_EQ(screen[8 * (row - 2)][8 * col + 2], menu_colour(image, 8)) << "no cursor above";
}

TEST(Capture, RunsTheGameThroughEveryCapturedStateOnAThreadOfItsOwn)
{
    const std::vector<uint8_t> image = ndt::console_game();
    // 524288 bytes; the capture keeps an exact copy of the image in ndgfx.
    ASSERT_EQ(image.size(), 524288u);
    const Outcome out = capture(game_file(image, "capture_game.bin"));
    // Success returns 1 and leaves the message buffer as it was.
    ASSERT_EQ(out.result, 1) << out.msg;
    EXPECT_EQ(out.msg, "untouched");
    ASSERT_TRUE(ndgfx);
    EXPECT_EQ(ndgfx->ok, 1u);
    ASSERT_EQ(ndgfx->rom_size, 524288);
    EXPECT_EQ(std::memcmp(ndgfx->rom, image.data(), image.size()), 0);

    // The script: each press held five frames, the race set before frame 550, B through the search.
    const int last[kRuns] = {720, 1100};
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        const std::vector<uint8_t>& b = rec.buttons[run];
        // Races 5 (no horizon) and 6 (no course) have no object search.
        if (run < 2) EXPECT_EQ(static_cast<int>(b.size()), last[run] + 1);
        else if (run < 7) EXPECT_GT(b.size(), 1151u);
        else EXPECT_EQ(b.size(), 1151u);
        // Every recorded frame held exactly the scripted buttons.
        for (size_t f = 0; f < b.size(); ++f) ASSERT_EQ(b[f], scripted(run, static_cast<int>(f))) << "frame " << f;
        if (run >= 2) {
            EXPECT_EQ(rec.words_before[run - 2][0], 0);
            EXPECT_EQ(rec.words_before[run - 2][1], 0);
            EXPECT_EQ(rec.words_after[run - 2][0], run - 2);
            EXPECT_EQ(rec.words_after[run - 2][1], run - 2);
        }
    }

    // Progress: each step in turn, never back, seen whole by the other thread.
    const std::vector<int> steps = {0, 4, 7, 9, 11, 13, 15, 17, 19, 30, 41, 53, 64, 76, 87};
    // As the capture's thread saw it; 100 is set only after the last probed frame.
    EXPECT_EQ(rec.progress, steps);
    EXPECT_EQ(ndgfx_progress, 100);
    // The polling thread's list never goes down and ends at 100.
    EXPECT_TRUE(std::is_sorted(out.polled.begin(), out.polled.end()));
    EXPECT_EQ(out.polled.back(), 100);

    // Screens: the title menu with its cursor on the second item and its dithered logo flattened, the
    // menu background, then the command menu with its cursor on items 1 to 6.
    const auto& s = ndgfx->screens;
    // Backdrop is menu colour 3, and the cursor sits at cell row 16, column 12.
    expect_menu_screen(s[0], image, 3, 16, 12, "title");
    // The logo area, cell rows 1 to 10 and columns 4 to 35, must be all black after flattening.
    for (int y = 8; y < 88; ++y)
        for (int x = 32; x < 288; ++x) ASSERT_EQ(s[0][y][x], 0u) << "the dither flattened to its black: " << x << "," << y;
    EXPECT_EQ(s[0][90][35], 0xFFFFFFu) << "a white cell is not a dither";
    EXPECT_EQ(s[0][96][32], menu_colour(image, 3)) << "below the logo";
    expect_menu_screen(s[1], image, 6, -1, 0, "menu background");
    // For k = 2 to 7 the cursor row is 4 + 2(k - 1): 6, 8, and so on up to 16, always in column 6.
    for (int k = 2; k < 8; ++k) expect_menu_screen(s[k], image, 5, 4 + 2 * (k - 1), 6, "command menu");

    // Font and palettes as the menu background had them.
    for (int code = 0; code < 128; ++code) {
        // strchr also matches the terminator when code is 0, so the '&& code' tests below keep
        // code 0 out of the font.
        const bool glyph = (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') || std::strchr("!\"$',-.:<>?", code);
        ASSERT_EQ(ndgfx->present[code], glyph && code ? 1 : 0) << code;
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(ndgfx->font[code][i], glyph && code ? (code + i % 8 + i / 8) & 15 : 0) << code << " pixel " << i;
    }
    for (int i = 0; i < 64; ++i) EXPECT_EQ(ndgfx->palettes[i / 16][i % 16], menu_colour(image, i));
    EXPECT_EQ(ndgfx->backdrop, menu_colour(image, 6));

    // The race display of race 0, from the window's table: tiles unflipped, gaps left clear.
    ASSERT_TRUE(ndhud);
    EXPECT_EQ(ndhud->ok, 1u);
    const uint32_t tile_at[3] = {1727, 1731, 1739};   // the game's three tiles, k = 0, 1, 2
    const int taken[3] = {1, 0, 2};                    // the record's, from VRAM 0xD860, 0xD7E0, 0xD960
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(ndhud->tiles[t][i], (i % 8 + 2 * (i / 8) + 5 * taken[t]) & 15) << "tile " << t << " pixel " << i;
    for (int i = 0; i < 64; ++i) EXPECT_EQ(ndhud->palette[i], race_colour(image, 0, i));
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int row = y / 8, col = x / 8;
            const bool gap = (row == 2 && ((col >= 13 && col <= 21) || (col >= 30 && col <= 33))) || (row == 4 && col >= 3 && col <= 10);
            // Row tables hold 64 entries per row; the low 11 bits pick the tile, and bits 13 and
            // 14 pick one of four 16-colour palettes.
            const unsigned entry = be16_at(image, ndt::kGameHudRows + 2 * (64 * row + col));
            const int t = static_cast<int>(std::find(tile_at, tile_at + 3, entry & 0x7FF) - tile_at);
            // Every entry outside the gaps must name one of the three tiles.
            ASSERT_LT(t, 3);
            const int v = (x % 8 + 2 * (y % 8) + 5 * t) & 15;
            // Gaps and pixels of value 0 stay fully clear at 0; any other pixel is the race-0
            // colour with 0xFF000000 set.
            const uint32_t want = gap || !v ? 0 : 0xFF000000u | race_colour(image, 0, static_cast<int>(entry >> 13 & 3) * 16 + v);
            ASSERT_EQ(ndhud->image[y][x], want) << x << "," << y;
        }
    }
}

// ---- The capture's steps on synthetic pictures and video memory

// Paints an 8 x 8 cell from rows of letters: W near-white, w white just too dark, b black, k a black
// of its own, K black just too bright, g grey.
void paint(uint32_t (&screen)[224][320], int cy, int cx, const char* const rows[8])
{
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Any letter not listed leaves the grey 0x808080.
            uint32_t p = 0x808080;
            switch (rows[y][x]) {
            case 'W': p = 0xC9FFE0; break;
            case 'w': p = 0xC8FFFF; break;
            case 'b': p = 0x000000; break;
            case 'k': p = 0x271F27; break;
            case 'K': p = 0x002800; break;
            default: break;
            }
            screen[8 * cy + y][8 * cx + x] = p;
        }
    }
}

TEST(CaptureSteps, FlattensOnlyTheTitlesDitheredCells)
{
    const char* const dither[8] = {"WWbbWWbb", "bbWWbbWW", "WWbbWWbb", "bbWWbbWW", "WWbbWWbb", "bbWWbbWW", "WWbbWWbb", "bbWWbbbk"};
    const char* const three[8] = {"bbbbbbbb", "WWbbWWbb", "bbbbbbbb", "bbWWbbWW", "kbbbbbbb", "WWbbWWbb", "bbbbbbbb", "WbbbbbbW"};
    const char* const two[8] = {"bbbbbbbb", "WWbbWWbb", "bbbbbbbb", "bbWWbbWW", "bbbbbbbb", "WbbWbbbb", "bbbbbbbb", "bbbbbbbb"};
    const char* const grey[8] = {"WWbbWWbb", "bbWWbbWW", "WWbbWWbb", "bbWWbbWW", "WWbbWWbb", "bbWWbbWW", "WWbbWWbb", "bbWWbbWg"};
    const char* const dim[8] = {"WWbbWWbb", "bbWWbbWW", "WWbbWWbb", "bbWWbbWW", "WWbbWWbb", "bbWWbbWW", "WWbbWWbb", "bbWWbbWw"};
    const char* const bright[8] = {"WWbbWWbb", "bbWWbbWW", "WWbbWWbb", "bbWWbbWW", "WWbbWWbb", "bbWWbbWW", "WWbbWWbb", "bbWWbbWK"};
    const char* const black[8] = {"bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb"};
    struct Case {
        const char* label;
        const char* const* rows;
        int cy;
        // Each case occupies its own cell row cy, in column 4, which is x 32 to 39; cell row 12
        // starts at y 96.
        uint32_t fill;   // 0x808080: left as it was
    } cases[] = {
        {"eight dither rows: the last black pixel", dither, 0, 0x271F27},
        {"three dither rows", three, 3, 0x000000},
        {"two dither rows", two, 5, 0x808080},
        {"a grey pixel", grey, 7, 0x808080},
        {"a white of 200", dim, 9, 0x808080},
        {"a black of 40", bright, 10, 0x808080},
        {"no white", black, 11, 0x808080},
        {"below line 96", dither, 12, 0x808080},
    };
    // Static, which keeps both 224 x 320 screens off the stack.
    static uint32_t screen[224][320];
    for (auto& row : screen)
        for (uint32_t& p : row) p = 0x808080;
    for (const Case& c : cases) paint(screen, c.cy, 4, c.rows);
    // The unflattened copy, for the cases that must come out unchanged.
    static uint32_t before[224][320];
    std::memcpy(before, screen, sizeof screen);
    nd_flatten_title(screen);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const uint32_t want = c.fill == 0x808080 ? before[8 * c.cy + y][32 + x] : c.fill;
                ASSERT_EQ(screen[8 * c.cy + y][32 + x], want) << x << "," << y;
            }
        }
    }
}

TEST(CaptureSteps, FontPalettesAndRaceDisplayFromVideoMemory)
{
    uint32_t seed = 12345;
    // A fixed-seed linear congruential sequence: each call advances the seed and returns its top
    // 16 bits, so VRAM and CRAM hold the same values on every run.
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (uint8_t& b : nd_machine.vram) b = static_cast<uint8_t>(next());
    for (uint16_t& w : nd_machine.cram) w = static_cast<uint16_t>(next());
    // 0xED & 0x3F = 0x2D.
    nd_machine.reg[7] = 0xED;   // backdrop colour 0x2D
    nd_machine.reg[3] = 0x3F;   // window table at 0xF000: the low bits do not count

    static NdGfx g;
    // Zeroed, so fields the takes never write read as 0.
    std::memset(&g, 0, sizeof g);
    nd_take_font(&g);
    nd_take_palettes(&g);
    // Pixel i of the tile at address: byte address + i / 2, high nibble for even i and low nibble
    // for odd, with addresses wrapping at 64 KiB. For i = 3 that is the low nibble of byte address
    // + 1.
    const auto nibble = [](uint32_t address, int i) { return (nd_machine.vram[(address + i / 2) & 0xFFFF] >> (i % 2 ? 0 : 4)) & 15; };
    struct Glyph {
        char code;
        int tile;
    } glyphs[] = {{'A', 1566}, {'Z', 1591}, {'0', 1556}, {'9', 1565}, {'!', 845}, {'"', 1597}, {'$', 842}, {'\'', 1596},
                  {',', 866}, {'-', 843}, {'.', 1592}, {':', 844}, {'<', 1593}, {'>', 841}, {'?', 846}};
    for (const Glyph& gl : glyphs) {
        ASSERT_EQ(g.present[static_cast<int>(gl.code)], 1) << gl.code;
        // Each glyph is read from its tile number times 32 bytes.
        for (int i = 0; i < 64; ++i) ASSERT_EQ(g.font[static_cast<int>(gl.code)][i], nibble(32u * gl.tile, i)) << gl.code << " " << i;
    }
    int glyph_count = 0;
    for (uint8_t p : g.present) glyph_count += p;
    // 26 letters, 10 digits and 11 punctuation marks.
    EXPECT_EQ(glyph_count, 47);
    EXPECT_EQ(g.present[' '] + g.present['a'] + g.present['z'] + g.present['#'], 0);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(g.palettes[i / 16][i % 16], nd_col(nd_machine.cram[i]));
    EXPECT_EQ(g.backdrop, nd_col(nd_machine.cram[0x2D]));

    static NdHud h;
    // Filled with 0xAB so a field the take leaves unwritten shows.
    std::memset(&h, 0xAB, sizeof h);
    nd_take_hud(&h);
    EXPECT_EQ(h.ok, 1u);
    // The record takes its three tiles from these VRAM addresses, in this order.
    const uint32_t tiles[3] = {0xD860, 0xD7E0, 0xD960};
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 64; ++i) ASSERT_EQ(h.tiles[t][i], nibble(tiles[t], i));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(h.palette[i], nd_col(nd_machine.cram[i]));
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int row = y / 8, col = x / 8;
            const bool gap = (row == 2 && ((col >= 13 && col <= 21) || (col >= 30 && col <= 33))) || (row == 4 && col >= 3 && col <= 10);
            // The window table starts at 0xF000, with 64 entries per row.
            const unsigned entry = ndt::vram16(0xF000 + 2 * (64 * row + col));
            const int v = nibble(32 * (entry & 0x7FF), 8 * (y % 8) + x % 8);   // as stored: the flips do not count
            const uint32_t want = gap || !v ? 0 : 0xFF000000u | nd_col(nd_machine.cram[(entry >> 13 & 3) * 16 + v]);
            ASSERT_EQ(h.image[y][x], want) << x << "," << y;
        }
    }
}

TEST(Capture, FailuresBeforeItRunsChangeNothing)
{
    // An earlier, successful result is installed as ndgfx. Each failure must leave that pointer
    // and its fields as they were; the test restores the real one at the end.
    NdGfx* kept = ndgfx;
    NdGfx* earlier = static_cast<NdGfx*>(std::calloc(1, sizeof(NdGfx)));
    earlier->ok = 1;
    earlier->rom = static_cast<uint8_t*>(std::malloc(16));
    earlier->rom_size = 16;
    ndgfx = earlier;

    const std::vector<uint8_t> image = ndt::console_game();
    std::vector<uint8_t> other = image;
    // One flipped bit is enough to change the CRC.
    other[0x40000] ^= 1;
    const uint32_t crc = ndt::crc_of(image);
    struct Case {
        const char* label;
        std::vector<uint8_t> file;
        bool configured;
        const char* msg;
    } cases[] = {
        {"an empty file", {}, true, "Novadeck ROM not found"},
        {"a byte too many", std::vector<uint8_t>(524289, 0), true, "Novadeck ROM is not Velocrest (World) (Rev A)"},
        {"another revision", other, true, "Novadeck ROM is not Velocrest (World) (Rev A)"},
        {"no checksum configured", image, false,
         "Novadeck ROM not configured: this build has no checksum for the console ROM (novadeck/ndrom.txt)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // With a null pointer no checksum is configured, unless the build has one of its own.
        ndgfx_crc_override(c.configured ? &crc : nullptr);
        if (!c.configured && ndgfx_rom_configured()) continue;   // a build with the real checksum
        // Set to 55 so that the failure's reset to 0 shows.
        ndgfx_progress = 55;
        char msg[256] = "";
        EXPECT_EQ(ndgfx_capture(ndt::temp_file("failing.rom", c.file).c_str(), msg, sizeof msg), 0);
        EXPECT_STREQ(msg, c.msg);
        EXPECT_EQ(ndgfx_progress, 0);
        EXPECT_EQ(ndgfx, earlier);
        EXPECT_EQ(earlier->ok, 1u);
        EXPECT_EQ(earlier->rom_size, 16);
    }
    std::free(earlier->rom);
    std::free(earlier);
    ndgfx = kept;
}

TEST(Capture, AUniformScreenFailsButKeepsTheImageAndTheScenery)
{
    std::vector<uint8_t> image = ndt::console_game();
    image[ndt::kGameBlankMode] = 5;   // the menu background with its display off: one colour
    const Outcome out = capture(game_file(image, "blank_game.bin"));
    // The capture fails, but the copy of the image stays in ndgfx with ok 0, and the scenery and
    // race display taken before the failure stay whole.
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.msg, "Novadeck screens could not be captured");
    ASSERT_TRUE(ndgfx);
    EXPECT_EQ(ndgfx->ok, 0u);
    ASSERT_EQ(ndgfx->rom_size, 524288);
    EXPECT_EQ(std::memcmp(ndgfx->rom, image.data(), image.size()), 0);
    // No other value replaces the last one the capture reached.
    EXPECT_EQ(ndgfx_progress, 99) << "the last value it reached";
    ASSERT_TRUE(ndscene[0]);
    EXPECT_EQ(ndscene[0]->ok, 1u);
    EXPECT_EQ(ndscene[0]->nobj, 2);
    ASSERT_TRUE(ndhud);
    EXPECT_EQ(ndhud->ok, 1u);
}

// ---- The debugging aids

std::vector<uint8_t> file_bytes(const std::string& path)
{
    // Reads the file byte by byte. A missing file gives an empty vector, which the tests use to
    // show a file was not written.
    std::vector<uint8_t> b;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return b;
}

TEST(DebugAids, ObjectPicturesAndLines)
{
    // A zero pixel is written to the picture as 20 00 FF, as the expected bytes show; every other
    // pixel writes its low three bytes as RGB.
    uint32_t pixels[6] = {0xFF102030u, 0, 0xFF405060u, 0, 0xFF708090u, 0xFFA0B0C0u};
    const NdSceneObject o = {0x2A, 3, 2, 1, 1, pixels, 7};
    const std::string folder = ND_OUT_DIR;
    // OBJPPM names the folder for the pictures, and OBJDBG turns on the note's line on standard
    // error.
    setenv("OBJPPM", folder.c_str(), 1);
    setenv("OBJDBG", "1", 1);
    testing::internal::CaptureStderr();
    nd_object_note(3, &o, 8, 0x2100, 2);
    // The note's arguments appear in the line as race 3, frame 8, base 2100 and pieces 2; the kind
    // prints in hexadecimal.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "obj race 3 kind 2a base 2100 frame 8 pieces 2 3x2 ref_h 7\n");
    // Binary PPM: the header, then one RGB triple for each pixel, row by row.
    const std::string header = "P6\n3 2\n255\n";
    std::vector<uint8_t> want(header.begin(), header.end());
    for (uint8_t b : {0x10, 0x20, 0x30, 0x20, 0x00, 0xFF, 0x40, 0x50, 0x60, 0x20, 0x00, 0xFF, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0})
        want.push_back(b);
    // The file name is built from the race, the kind in hexadecimal and the frame.
    EXPECT_EQ(file_bytes(folder + "/o_r3_k2a_f8.ppm"), want);

    // A folder name too long for a file name is refused, not cut short or overrun.
    const std::string long_folder(2000, 'd');
    setenv("OBJPPM", long_folder.c_str(), 1);
    // With OBJDBG unset, standard error holds only the refusal.
    unsetenv("OBJDBG");
    testing::internal::CaptureStderr();
    nd_object_note(3, &o, 8, 0x2100, 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("too long"), std::string::npos);
    unsetenv("OBJPPM");
}

TEST(DebugAids, FlowRunWritesPicturesSnapshotsAndStateChanges)
{
    // A fresh folder as the working directory, so every file the flow writes lands in it and files
    // from an earlier run cannot pass the checks. The old directory is restored at the end.
    const std::string dir = std::string(ND_OUT_DIR) + "/flow";
    std::string cwd(4096, 0);
    ASSERT_TRUE(getcwd(&cwd[0], cwd.size()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    setenv("NDP3", "5:128,12:2,oops,40:1", 1);   // the list ends at the first entry it cannot read
    // NDSHOT writes a picture every 10 frames, NDSNAPAT takes one snapshot per listed frame, and
    // NDGAS starts holding B after the given frame.
    setenv("NDSHOT", "10", 1);
    setenv("NDSNAPAT", "6,20", 1);
    setenv("NDGAS", "25", 1);
    const std::vector<uint8_t> image = ndt::console_game();
    ndt::boot(image);
    // The flow runs its frames as run -1, which probe returns from at once.
    ndgfx_frame_probe = [](int run, int) { ASSERT_EQ(run, -1); };
    testing::internal::CaptureStderr();
    nd_flow("30");
    const std::string lines = testing::internal::GetCapturedStderr();
    ndgfx_frame_probe = nullptr;
    // Copied before stop, to compare with the flow's final RAM file.
    const std::vector<uint8_t> last_ram(nd_machine.ram, nd_machine.ram + sizeof nd_machine.ram);
    ndt::stop();
    for (const char* v : {"NDP3", "NDSHOT", "NDSNAPAT", "NDGAS"}) unsetenv(v);

    EXPECT_EQ(lines.rfind("FLOW f5 c704 0001 c85a 0 0616 0000 pc ", 0), 0u) << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << "Down on the title changes no state";
    // 15 bytes of header, "P6\n320 224\n255\n", plus three bytes for each of the 320 x 224 pixels.
    for (const char* name : {"flow_00000.ppm", "flow_00010.ppm", "flow_00020.ppm"})
        EXPECT_EQ(file_bytes(name).size(), 15u + 320 * 224 * 3) << name;
    // The 30-frame run writes pictures at 0, 10 and 20, but none at 30.
    EXPECT_TRUE(file_bytes("flow_00030.ppm").empty());
    // Snapshots are the 64 KiB of work RAM, one file per NDSNAPAT frame.
    EXPECT_EQ(file_bytes("snap_0.bin").size(), 65536u);
    EXPECT_EQ(file_bytes("snap_1.bin").size(), 65536u);
    EXPECT_TRUE(file_bytes("snap_2.bin").empty());
    // RAM as it stood at the start of the flow, all zero, and as it stood at the end.
    EXPECT_EQ(file_bytes("flow_ram0.bin"), std::vector<uint8_t>(65536, 0));
    EXPECT_EQ(file_bytes("flow_ram1.bin"), last_ram);
    EXPECT_EQ(last_ram[0x0101], ND_B) << "B held after frame 25, nothing else";
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

}  // namespace
