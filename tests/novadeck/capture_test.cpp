// The start-up capture of the synthetic console game, start to finish, and its steps on synthetic
// video memory: the title's flattening, the font, the palettes and the race display.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "novadeck/nd_capture.h"
#include "novadeck/nd_capture_internal.h"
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
Record rec;

void probe(int run, int frame)
{
    if (run < 0) return;   // a debugging aid's run

    ASSERT_LT(run, kRuns);
    std::vector<uint8_t>& b = rec.buttons[run];
    ASSERT_EQ(static_cast<int>(b.size()), frame) << "run " << run << ": frames in order from 0";
    b.push_back(nd_buttons);
    const int p = ndgfx_progress;
    if (rec.progress.empty() || rec.progress.back() != p) rec.progress.push_back(p);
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
    std::atomic<bool> done{false};
    char msg[256] = "untouched";
    std::thread worker([&] {
        out.result = ndgfx_capture(path.c_str(), msg, sizeof msg);
        done = true;
    });
    while (!done) {
        const int p = ndgfx_progress;
        if (out.polled.empty() || out.polled.back() != p) out.polled.push_back(p);
        std::this_thread::yield();
    }
    worker.join();
    out.polled.push_back(ndgfx_progress);
    ndgfx_frame_probe = nullptr;
    out.msg = msg;
    return out;
}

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
    for (const Press& p : kRun[std::min(run, 2)])
        if (frame >= p.frame && frame < p.frame + 5) b |= p.buttons;
    return b;
}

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
            const int v = ('>' + tx + ty) & 15;
            if (v) {
                ASSERT_EQ(screen[8 * row + ty][8 * col + tx], menu_colour(image, 16 + v)) << tx << "," << ty;
            }
        }
    }
    EXPECT_EQ(screen[8 * (row - 2)][8 * col + 2], menu_colour(image, 8)) << "no cursor above";
}

TEST(Capture, RunsTheGameThroughEveryCapturedStateOnAThreadOfItsOwn)
{
    const std::vector<uint8_t> image = ndt::console_game();
    ASSERT_EQ(image.size(), 524288u);
    const Outcome out = capture(game_file(image, "capture_game.bin"));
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
    EXPECT_EQ(rec.progress, steps);
    EXPECT_EQ(ndgfx_progress, 100);
    EXPECT_TRUE(std::is_sorted(out.polled.begin(), out.polled.end()));
    EXPECT_EQ(out.polled.back(), 100);

    // Screens: the title menu with its cursor on the second item and its dithered logo flattened, the
    // menu background, then the command menu with its cursor on items 1 to 6.
    const auto& s = ndgfx->screens;
    expect_menu_screen(s[0], image, 3, 16, 12, "title");
    for (int y = 8; y < 88; ++y)
        for (int x = 32; x < 288; ++x) ASSERT_EQ(s[0][y][x], 0u) << "the dither flattened to its black: " << x << "," << y;
    EXPECT_EQ(s[0][90][35], 0xFFFFFFu) << "a white cell is not a dither";
    EXPECT_EQ(s[0][96][32], menu_colour(image, 3)) << "below the logo";
    expect_menu_screen(s[1], image, 6, -1, 0, "menu background");
    for (int k = 2; k < 8; ++k) expect_menu_screen(s[k], image, 5, 4 + 2 * (k - 1), 6, "command menu");

    // Font and palettes as the menu background had them.
    for (int code = 0; code < 128; ++code) {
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
            const unsigned entry = be16_at(image, ndt::kGameHudRows + 2 * (64 * row + col));
            const int t = static_cast<int>(std::find(tile_at, tile_at + 3, entry & 0x7FF) - tile_at);
            ASSERT_LT(t, 3);
            const int v = (x % 8 + 2 * (y % 8) + 5 * t) & 15;
            const uint32_t want = gap || !v ? 0 : 0xFF000000u | race_colour(image, 0, static_cast<int>(entry >> 13 & 3) * 16 + v);
            ASSERT_EQ(ndhud->image[y][x], want) << x << "," << y;
        }
    }
}

}  // namespace
