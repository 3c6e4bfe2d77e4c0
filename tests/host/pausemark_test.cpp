#include <gtest/gtest.h>

#include <vector>

#include "pausemark.h"

namespace {

constexpr int kH = 224;
constexpr long kRoom = 576L * kH;

// The panel as it is to look: '+' the grey edge, '.' black, '#' the white letters.
constexpr const char* kPanel[] = {
    "+++++++++++++++++++++++++++++++++++++++++++",
    "+.........................................+",
    "+.........................................+",
    "+.........................................+",
    "+...####...###..#...#..####.#####.####....+",
    "+...#...#.#...#.#...#.#.....#.....#...#...+",
    "+...#...#.#...#.#...#.#.....#.....#...#...+",
    "+...####..#####.#...#..###..####..#...#...+",
    "+...#.....#...#.#...#.....#.#.....#...#...+",
    "+...#.....#...#.#...#.....#.#.....#...#...+",
    "+...#.....#...#..###..####..#####.####....+",
    "+.........................................+",
    "+.........................................+",
    "+.........................................+",
    "+++++++++++++++++++++++++++++++++++++++++++",
};
constexpr int kPanelW = 43, kPanelH = 15;

uint32_t panel_colour(char c) { return c == '+' ? 0x808080 : c == '#' ? 0xF8F8F8 : 0x000000; }

// A game frame whose every pixel differs from its neighbours, seeded so that two frames differ too.
std::vector<uint32_t> frame(int w, uint32_t seed) {
    std::vector<uint32_t> p(static_cast<size_t>(w) * kH);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint32_t>((i + seed) * 2654435761u) & 0xFFFFFF;
    return p;
}

// The presented picture is the frame with the panel at (x0, y0), and nothing else changed.
void expect_marked(const uint32_t* shown, const std::vector<uint32_t>& game, int w, int x0, int y0) {
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < w; ++x) {
            const bool in = x >= x0 && x < x0 + kPanelW && y >= y0 && y < y0 + kPanelH;
            const uint32_t want = in ? panel_colour(kPanel[y - y0][x - x0]) : game[static_cast<size_t>(y) * w + x];
            if (shown[static_cast<size_t>(y) * w + x] != want && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << (in ? " in the panel" : " outside the panel");
        }
    EXPECT_EQ(wrong, 0);
}

TEST(PauseMark, PlainPauseCentresThePanelOnACopyOfEveryViewWidth) {
    struct {
        int w, x0;
    } cases[] = {{320, 138}, {428, 192}, {480, 218}, {568, 262}, {576, 266}};
    std::vector<uint32_t> out(kRoom);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        const std::vector<uint32_t> game = frame(c.w, 7), kept = game;
        const uint32_t* shown = host_pause_picture(game.data(), c.w, kH, 1, 0, out.data(), kRoom);
        ASSERT_EQ(shown, out.data());
        expect_marked(shown, game, c.w, c.x0, 104);
        EXPECT_EQ(game, kept) << "the game's frame itself is never written";
    }
}

TEST(PauseMark, RunningOrUnderThePauseMenuTheFrameIsPresentedAsItIs) {
    struct {
        int paused, pause_menu;
        long room;
    } cases[] = {
        {0, 0, kRoom},
        {1, 1, kRoom},           // Original Mode's pause menu is the game's own picture
        {0, 1, kRoom},
        {1, 0, 428L * kH - 1},   // no room for the copy: unmarked rather than written past its end
    };
    const std::vector<uint32_t> game = frame(428, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paused << c.pause_menu << " room " << c.room);
        std::vector<uint32_t> out(kRoom, 0xDEADBEEF);
        EXPECT_EQ(host_pause_picture(game.data(), 428, kH, c.paused, c.pause_menu, out.data(), c.room), game.data());
        EXPECT_EQ(out, std::vector<uint32_t>(kRoom, 0xDEADBEEF)) << "the copy is left alone";
    }
}

// A pause, a shape changed while paused (the board draws its frame again at the new width), and the
// pause's end: every picture is whole, none keeps anything of an earlier mark, and the last one is the
// game's own.
TEST(PauseMark, NothingOfTheMarkOutlivesAShapeChangeOrThePause) {
    std::vector<uint32_t> out(kRoom);
    const std::vector<uint32_t> wide = frame(428, 11), narrow = frame(320, 12), moved_on = frame(320, 13);
    expect_marked(host_pause_picture(wide.data(), 428, kH, 1, 0, out.data(), kRoom), wide, 428, 192, 104);
    const uint32_t* shown = host_pause_picture(narrow.data(), 320, kH, 1, 0, out.data(), kRoom);
    expect_marked(shown, narrow, 320, 138, 104);
    shown = host_pause_picture(narrow.data(), 320, kH, 1, 0, out.data(), kRoom);  // presented again
    expect_marked(shown, narrow, 320, 138, 104);
    EXPECT_EQ(host_pause_picture(moved_on.data(), 320, kH, 0, 0, out.data(), kRoom), moved_on.data());
}

}  // namespace
