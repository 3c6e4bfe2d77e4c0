// The main page's drawing rules and the drawing helpers: wrapped help, rounded rectangles, buttons,
// the status lines' positions, the folder line and the markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "support.h"

namespace {

class LauncherPage : public ::testing::Test {
protected:
    void SetUp() override {
        lt::reset();
        s_ = lt::host_settings();
    }
    void TearDown() override { lt::reset(); }
    LauncherSettings s_;
};

// The text is on the canvas at (x, y) in the colour: drawing it again changes nothing.
bool shows(int x, int y, const char* text, uint32_t colour) {
    std::vector<uint32_t> before(&cv[0][0], &cv[0][0] + kLcCanvasW * kLcCanvasH);
    text_at(x, y, text, colour, 1);
    bool same = std::equal(before.begin(), before.end(), &cv[0][0]);
    std::copy(before.begin(), before.end(), &cv[0][0]);
    return same && lt::count(x, y, x + 8 * static_cast<int>(strlen(text)) - 1, y + 7, colour) > 0;
}

TEST_F(LauncherPage, TextWrap) {
    lt::begin(s_);
    struct Case {
        const char* text;
        const char* line1;
        const char* line2;
    };
    const std::string word36(36, 'W');
    const std::string space_at_33 = std::string(33, 'X') + " " + "YYY";  // 37 characters
    const std::string tie = std::string(18, 'X') + " YY " + std::string(18, 'Z');
    const Case cases[] = {
        // Two lines are balanced: the longer one as short as it can be, so no word stands alone needlessly.
        {"TIME ALLOWED TO REACH EACH CHECKPOINT", "TIME ALLOWED TO REACH", "EACH CHECKPOINT"},
        {"PUT VELOCREST.ZIP IN THE GAME FOLDER", "PUT VELOCREST.ZIP", "IN THE GAME FOLDER"},
        {"ROM MISSING: VELOCREST.ZIP NOT FOUND", "ROM MISSING:", "VELOCREST.ZIP NOT FOUND"},
        {tie.c_str(), "XXXXXXXXXXXXXXXXXX YY", "ZZZZZZZZZZZZZZZZZZ"},  // of equals, the later break
        {space_at_33.c_str(), "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", "YYY"},
        {word36.c_str(), "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "W"},
        {"SHORT", "SHORT", nullptr},
        {"NEEDS THE VELOCREST (WORLD) NOVADECK ROM IN THE GAME FOLDER", "NEEDS THE VELOCREST (WORLD)",
         "NOVADECK ROM IN THE GAME FOLDER"},
        {"ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE TEN ELEVEN TWELVE THIRTEEN FOURTEEN",
         "ONE TWO THREE FOUR FIVE SIX SEVEN", "EIGHT NINE TEN ELEVEN TWELVE"},  // lines filled, a third dropped
    };
    for (const Case& c : cases) {
        cv_clear();
        int n = text_wrap(200, c.text, 0x123456);
        EXPECT_EQ(n, c.line2 ? 2 : 1) << c.text;
        std::vector<uint32_t> got(&cv[0][0], &cv[0][0] + kLcCanvasW * kLcCanvasH);
        cv_clear();
        text_at(16, 200, c.line1, 0xFF123456, 1);
        if (c.line2) text_at(16, 210, c.line2, 0xFF123456, 1);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), &cv[0][0])) << c.text;
    }
    cv_clear();
    EXPECT_EQ(text_wrap(200, "", 0x123456), 0);
    EXPECT_EQ(lt::count(0, 0, 639, 359, 0), kLcCanvasW * kLcCanvasH);
}

TEST_F(LauncherPage, RoundedRectangles) {
    lt::begin(s_);
    const uint32_t c = 0x80FF0000;  // written as it is, not blended
    // The example: w 20, h 12, r 4 at (10, 10).
    cv_clear();
    rrect(10, 10, 20, 12, 4, c);
    auto run = [](int y) {
        int first = -1, last = -1;
        for (int x = 0; x < 64; ++x)
            if (lt::at(x, y) == 0x80FF0000) {
                if (first < 0) first = x;
                last = x;
            }
        return std::make_pair(first, last);
    };
    EXPECT_EQ(run(10), std::make_pair(13, 26));
    EXPECT_EQ(run(11), std::make_pair(11, 28));
    for (int y = 13; y <= 18; ++y) EXPECT_EQ(run(y), std::make_pair(10, 29)) << y;
    EXPECT_EQ(run(21), std::make_pair(13, 26));
    EXPECT_EQ(lt::count(0, 0, 63, 63, c), lt::count(10, 10, 29, 21, c)) << "nothing outside the rectangle";
    // r 0: a plain rectangle; r beyond half the width: fully rounded ends.
    cv_clear();
    rrect(5, 5, 7, 3, 0, c);
    EXPECT_EQ(lt::count(0, 0, 63, 63, c), 21);
    cv_clear();
    rrect(10, 10, 11, 30, 9, c);  // r becomes 5
    EXPECT_EQ(run(10), std::make_pair(14, 16));
    EXPECT_EQ(run(15), std::make_pair(10, 20));
    EXPECT_EQ(run(39), std::make_pair(14, 16));
    // Clipped at the canvas edge.
    cv_clear();
    rrect(630, 350, 20, 20, 4, c);
    EXPECT_EQ(lt::count(630, 350, 639, 359, c), 100 - 5) << "less the rounded corner's five pixels";
}

TEST_F(LauncherPage, Buttons) {
    lt::begin(s_);
    cv_clear();
    button(100, "OK", 1);
    button(200, "BACK", 0);
    // "OK": x 100..131 (8 x 2 + 15), rows 290..305, a yellow frame around a blue fill.
    EXPECT_EQ(lt::at(100, 290), kLcYellow);
    EXPECT_EQ(lt::at(131, 305), kLcYellow);
    EXPECT_EQ(lt::at(101, 291), 0xFF283070u);
    EXPECT_EQ(lt::at(132, 298), 0u);
    EXPECT_TRUE(shows(108, 294, "OK", kLcYellow));
    EXPECT_EQ(lt::at(200, 298), 0xFF7078A0u);
    EXPECT_EQ(lt::at(247, 298), 0xFF7078A0u);  // 200 + 8 x 4 + 15
    EXPECT_EQ(lt::at(201, 291), 0xFF10184Au);
    EXPECT_TRUE(shows(208, 294, "BACK", kLcWhite));
}

TEST_F(LauncherPage, StatusLinesStackUp) {
    // A failing arcade check with two two-line messages puts the console status at y 304.
    lt::rom = {0, "ROM PROBLEM: VELOCREST.ZIP - 3 MISSING, 2 WRONG AND MORE", "FIRST PROBLEM: A VERY LONG NAME OF A FILE (MISSING)", 0};
    lt::begin(s_);
    EXPECT_TRUE(shows(16, 260, "ROM PROBLEM: VELOCREST.ZIP -", 0xFFF70000));
    EXPECT_TRUE(shows(16, 270, "3 MISSING, 2 WRONG AND MORE", 0xFFF70000));
    EXPECT_TRUE(shows(16, 280, "FIRST PROBLEM: A VERY LONG", 0xFFF74200));
    EXPECT_TRUE(shows(16, 290, "NAME OF A FILE (MISSING)", 0xFFF74200));
    EXPECT_TRUE(shows(16, 304, "NO NOVADECK ROM FOUND", kLcLavender));
    EXPECT_TRUE(shows(16, 314, "ADD VELOCREST (WORLD) NOVADECK", kLcGrey));
    // A passing arcade check: one green line, no detail; a passing console check: no detail either.
    lt::reset();
    lt::rom = {1, "ROM OK: velocrest.zip verified", "All 25 files match", 0};
    lt::nd = {1, "Novadeck ROM OK: v.nd verified", "Velocrest (World) - Novadeck options available", 0};
    lt::begin(s_);
    EXPECT_TRUE(shows(16, 260, "ROM OK: VELOCREST.ZIP VERIFIED", 0xFF00F700));
    EXPECT_TRUE(shows(16, 274, "NOVADECK ROM OK: V.ND VERIFIED", 0xFF00F700));
    EXPECT_EQ(lt::count(16, 284, 300, 330, kLcGrey), 0);
    // Where Original Mode's races cannot start, the reason follows the passing console check.
    lt::reset();
    lt::rom = {1, "ROM OK: velocrest.zip verified", "All 25 files match", 0};
    lt::nd = {1, "Novadeck ROM OK: v.nd verified", "Velocrest (World) - Novadeck options available", 0};
    s_.original_unavailable = "ORIGINAL MODE RACES NEED A BUILD WITH YOUR ROM SET: SEE README";
    lt::begin(s_);
    EXPECT_TRUE(shows(16, 284, "ORIGINAL MODE RACES NEED A BUILD", kLcGrey));
    EXPECT_TRUE(shows(16, 294, "WITH YOUR ROM SET: SEE README", kLcGrey));
    s_.original_unavailable = nullptr;
    // Without a console check no console line at all.
    lt::reset();
    s_.nd_rom_check = nullptr;
    lt::begin(s_);
    EXPECT_EQ(lt::count(16, 290, 300, 330, kLcLavender), 0);
}

TEST_F(LauncherPage, FolderLine) {
    struct Case {
        const char* folder;
        const char* shown;
    };
    const Case cases[] = {
        {"C:\\GAMES\\VELOCREST\\ARCADE\\V2", "FOLDER C:\\GAMES\\VELOCREST\\ARCADE\\V2"},     // 28 characters
        // 29: the end from the first separator among the last 25 characters, no name cut
        {"C:\\GAMES\\VELOCREST\\ARCADE\\V23", "FOLDER ...\\VELOCREST\\ARCADE\\V23"},
        {"C:\\Users\\Player\\Games\\Arcade\\Velocrest", "FOLDER ...\\Games\\Arcade\\Velocrest"},
        {"C:/Users/Player/Games/Velocrest", "FOLDER .../Player/Games/Velocrest"},
        // A last name longer than that: its last 25 characters.
        {"C:\\GAMES\\A_FOLDER_NAME_TOO_LONG_TO_SHOW", "FOLDER ...DER_NAME_TOO_LONG_TO_SHOW"},
        {nullptr, "FOLDER"},
    };
    for (const Case& c : cases) {
        lt::reset();
        s_.folder = c.folder;
        lt::begin(s_);
        EXPECT_TRUE(shows(16, 335, c.shown, kLcGrey)) << c.shown;
        EXPECT_EQ(lt::count(16 + 8 * static_cast<int>(strlen(c.shown)), 335, 330, 342, kLcGrey), 0) << c.shown;
    }
}

TEST_F(LauncherPage, SelectionChangesColoursAndMarkersOnly) {
    lt::rom.ok = 1;
    lt::begin(s_);
    lc_tick(0.4);  // blink on
    ASSERT_EQ(lc.blink, 1);
    EXPECT_TRUE(shows(109, 212, ">", kLcYellow));
    EXPECT_TRUE(shows(205, 212, "<", kLcYellow));
    EXPECT_GT(lt::count(129, 208, 192, 223, kLcWhite), 0) << "selected PLAY turns white while blinking";
    EXPECT_EQ(lt::count(129, 208, 192, 223, kLcYellow), 0);
    EXPECT_EQ(lt::count(0, 208, 8, 215, kLcYellow), 0) << "PLAY gets no blinking marker";
    lc_tick(0.7);  // blink off: PLAY yellow, its markers stay
    EXPECT_GT(lt::count(129, 208, 192, 223, kLcYellow), 0);
    EXPECT_TRUE(shows(109, 212, ">", kLcYellow));

    // A value row: markers around the value, the blinking ">" at x 4.
    lc_key(kLcDown);
    lc_key(kLcDown);  // DIFFICULTY
    lc_tick(1.0);  // blink on
    EXPECT_TRUE(shows(4, 123, ">", kLcYellow));
    EXPECT_TRUE(shows(16, 123, "DIFFICULTY", kLcYellow));
    EXPECT_TRUE(shows(110, 123, "<", kLcYellow));
    EXPECT_TRUE(shows(120, 123, "NORMAL", kLcYellow));
    EXPECT_TRUE(shows(122 + 8 * 6, 123, ">", kLcYellow));
    EXPECT_TRUE(shows(16, 112, "DEMO SOUNDS", kLcWhite));
    EXPECT_TRUE(shows(120, 112, "ON", kLcWhite));
    EXPECT_GT(lt::count(129, 208, 192, 223, kLcYellow), 0) << "PLAY not selected: yellow";
    EXPECT_EQ(lt::count(100, 200, 220, 225, kLcYellow) - lt::count(129, 208, 192, 223, kLcYellow), 0)
        << "no PLAY markers";

    // A disabled console row selected keeps its grey label and box; only the blinking ">" shows it.
    lc.cur = 6;
    lc_tick(1.0);
    EXPECT_TRUE(shows(4, 181, ">", kLcYellow));
    EXPECT_TRUE(shows(16, 181, "APPLY NOVADECK CONTROLS", kLcGrey));
    EXPECT_TRUE(shows(224, 181, "[ ]", kLcGrey));
    lc_tick(1.4);  // blink off
    EXPECT_EQ(lt::count(4, 181, 11, 188, kLcYellow), 0);

    // CONFIGURE CONTROLS: its ">" just after the label.
    lc.cur = 7;
    lc_tick(1.4);
    EXPECT_TRUE(shows(166, 194, ">", kLcYellow));
    EXPECT_TRUE(shows(16, 194, "CONFIGURE CONTROLS", kLcYellow));

    // The version at the bottom right and the key help.
    EXPECT_TRUE(shows(504, 344, "V0.9.34 ALPHA", kLcWhite));
    EXPECT_TRUE(shows(16, 349, "ARROWS SET  ENTER PLAYS  ESC QUITS", kLcGrey));
}

TEST_F(LauncherPage, HelpOfEachRow) {
    lt::nd.ok = 0;
    s_.display_help = nullptr;
    s_.music_note[0] = 0;
    lt::begin(s_);
    const char* first_lines[kLcRows] = {
        "SOUND DURING THE ATTRACT MODE", "HOW OFTEN RIVAL BIKES APPEAR", "TIME ALLOWED TO REACH",
        "THE FOUR MUSIC-SELECT SONGS",   "F9 SWITCHES DURING PLAY",      "NEEDS THE VELOCREST (WORLD)",
        "NEEDS THE VELOCREST (WORLD)",   "CONTROLLER BUTTONS AND KEYBOARD", "PUT VELOCREST.ZIP",
    };
    for (int row = 0; row < kLcRows; ++row) {
        lc.cur = row;
        lc_tick(0.0);
        EXPECT_TRUE(shows(16, 234, first_lines[row], kLcLavender)) << row;
    }
    // Where Original Mode's races cannot start its row says why, console ROM or not; its box is grey.
    for (int nd_ok : {0, 1}) {
        lt::reset();
        lt::nd.ok = nd_ok;
        s_.original_unavailable = "ORIGINAL MODE RACES NEED TRANSLATED CODE: THE INTERPRETER IS CHOSEN";
        lt::begin(s_);
        lc.cur = 5;
        lc_tick(0.0);
        EXPECT_TRUE(shows(16, 234, "ORIGINAL MODE RACES NEED TRANSLATED", kLcLavender)) << nd_ok;
        EXPECT_TRUE(shows(16, 244, "CODE: THE INTERPRETER IS CHOSEN", kLcLavender)) << nd_ok;
        EXPECT_TRUE(shows(16, 170, "NOVADECK ENHANCEMENTS", kLcGrey)) << nd_ok;
    }
}

}  // namespace
