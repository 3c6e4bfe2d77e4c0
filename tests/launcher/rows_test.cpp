// The launcher's rows: their start values, keys and clicks on the main page, the ROM re-checks, the
// result and what lc_finish writes back.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace {

// Each test starts and ends with lt::reset, so the launcher's globals carry nothing over. s_ is a
// fresh copy of the host record that a test may edit before lt::begin.
class LauncherRows : public ::testing::Test {
protected:
    void SetUp() override {
        lt::reset();
        s_ = lt::host_settings();
    }
    void TearDown() override { lt::reset(); }
    // Each code is a separate press, taken in order.
    void keys(std::initializer_list<int> codes) {
        for (int c : codes) lc_key(c);
    }
    // The MUSIC values met by pressing Right from REGULAR.
    std::string music_cycle(void) {
        // Row 3 from value 0, with the value written down before each of the four presses: "0101"
        // means it switches between two values, and "0120" means it goes through three.
        lc.cur = 3;
        lc.val[3] = 0;
        std::string seen;
        for (int i = 0; i < 4; ++i) {
            seen += std::to_string(lc.val[3]);
            lc_key(kLcRight);
        }
        return seen;
    }
    LauncherSettings s_;
};

TEST_F(LauncherRows, StartValuesFromTheRecord) {
    struct Case {
        const char* what;
        LauncherSettings change;
        int rom_ok, nd_ok;
        int cur;
        int val[7];
    };
    // Each case's record differs from the host record only in the fields its lambda sets.
    auto rec = [&](auto edit) {
        LauncherSettings s = lt::host_settings();
        edit(&s);
        return s;
    };
    // Rows 0 to 6 in order. The cursor starts on PLAY (8) only when the arcade check passes.
    // demo_sounds 2 starts row 0 at 1, and difficulty 6 and time 7 start at 2 and 3, their low two
    // bits. A display of 6 with six names, or of 3 with no names, starts at 0.
    const Case cases[] = {
        {"defaults, set missing", rec([](LauncherSettings*) {}), 0, 0, 0, {1, 1, 1, 1, 0, 0, 0}},
        {"set found", rec([](LauncherSettings*) {}), 1, 0, 8, {1, 1, 1, 1, 0, 0, 0}},
        {"levels masked, demo sounds 2",
         rec([](LauncherSettings* s) { s->demo_sounds = 2; s->difficulty = 6; s->time = 7; }), 1, 1, 8,
         {1, 2, 3, 1, 0, 0, 0}},
        {"console music needs a passing console check",
         rec([](LauncherSettings* s) { s->nd_music = 1; s->nd_enhancements = 1; s->external_music = 0; }), 1, 0, 8,
         {1, 1, 1, 0, 0, 1, 0}},
        {"console music with the console ROM",
         rec([](LauncherSettings* s) { s->nd_music = 1; s->nd_enhancements = 1; s->nd_controls = 1; }), 1, 1, 8,
         {1, 1, 1, 2, 0, 1, 1}},
        {"display out of range", rec([](LauncherSettings* s) { s->display = 6; }), 0, 0, 0, {1, 1, 1, 1, 0, 0, 0}},
        {"display 5 of 6", rec([](LauncherSettings* s) { s->display = 5; }), 0, 0, 0, {1, 1, 1, 1, 5, 0, 0}},
        {"three built-in labels", rec([](LauncherSettings* s) { s->display_names = nullptr; s->display = 3; }), 0, 0,
         0, {1, 1, 1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // ok must be set before begin, because begin runs the checks.
        lt::reset();
        lt::rom.ok = c.rom_ok;
        lt::nd.ok = c.nd_ok;
        lt::begin(c.change);
        EXPECT_EQ(lc.cur, c.cur) << c.what;
        for (int r = 0; r < 7; ++r) EXPECT_EQ(lc.val[r], c.val[r]) << c.what << ", row " << r;
        // No key was pressed, so there is no result yet; -1 means undecided.
        EXPECT_EQ(lc_result(), -1);
    }
}

TEST_F(LauncherRows, UpAndDownWrapOverAllNineRows) {
    lt::begin(s_);
    keys({kLcUp});
    EXPECT_EQ(lc.cur, 8);
    keys({kLcDown});
    EXPECT_EQ(lc.cur, 0);
    // From row 0, seven steps down (two pad, five keys) reach row 7, so rows 5 and 6 are stepped
    // over as rows even while the console check fails.
    keys({kLcPadDown, kLcPadDown, kLcDown, kLcDown, kLcDown, kLcDown, kLcDown});  // disabled rows 5 and 6 too
    EXPECT_EQ(lc.cur, 7);
    keys({kLcPadUp});
    EXPECT_EQ(lc.cur, 6);
}

TEST_F(LauncherRows, StepsAndWraps) {
    // With the console check passing, rows 5 and 6 can change.
    lt::nd.ok = 1;
    lt::begin(s_);
    struct Case {
        int row, start;
        int key;
        int want;
    };
    // Rows 1 and 2 have four values, wrapping 0 to 3 and back. Row 0 has two, and Space steps it.
    // Row 4 has the six display shapes, so Left from 0 gives 5. Rows 5 and 6 toggle. Pad
    // directions and A act like the keys.
    const Case cases[] = {
        {1, 0, kLcLeft, 3},  {1, 3, kLcRight, 0},   {2, 2, kLcPadRight, 3}, {0, 1, kLcRight, 0},
        {0, 0, kLcSpace, 1}, {4, 0, kLcLeft, 5},    {4, 5, kLcPadA, 0},     {5, 0, kLcLeft, 1},
        {5, 1, kLcLeft, 0},  {6, 0, kLcRight, 1},   {2, 1, kLcPadLeft, 0},
    };
    for (const Case& c : cases) {
        lc.cur = c.row;
        lc.val[c.row] = c.start;
        lc_key(c.key);
        EXPECT_EQ(lc.val[c.row], c.want) << "row " << c.row << " from " << c.start << " key " << c.key;
        EXPECT_EQ(lc.cur, c.row);
    }
    EXPECT_EQ(lc_result(), -1);
}

TEST_F(LauncherRows, MusicAndTheConsoleSoundtrack) {
    lt::begin(s_);
    EXPECT_EQ(music_cycle(), "0101") << "without the console ROM: REGULAR, ARRANGE, REGULAR";
    lc.cur = 3;
    lc.val[3] = 0;
    lc_key(kLcLeft);
    EXPECT_EQ(lc.val[3], 1) << "0 - 1 skips the console soundtrack";

    // The console check now passes, but only the re-check can see that: the first tick starts the
    // clock and 2.6 s later is past the interval.
    lt::nd.ok = 1;
    lc_tick(0.0);
    lc_tick(2.6);  // the console check passes on the re-check
    EXPECT_EQ(lc.nd_ok, 1);
    EXPECT_EQ(music_cycle(), "0101") << "NOVADECK ENHANCEMENTS is off";
    lc.cur = 5;
    lc_key(kLcRight);
    EXPECT_EQ(lc.val[5], 1);
    // Once row 5 is on, Right from 0 reaches NOVADECK MUSIC (2) and then wraps to 0.
    EXPECT_EQ(music_cycle(), "0120");

    // Switching the enhancements off while NOVADECK MUSIC shows brings back the last other value.
    for (int last : {0, 1}) {
        // The pair of opposite presses leaves the row on last again, so last_nonnd must still hold
        // last. The row is then forced to 2 and row 5 switched off with Space, which must put back
        // last.
        lc.cur = 3;
        lc.val[3] = last;
        lc.last_nonnd = last;
        lc_key(last == 0 ? kLcLeft : kLcRight);
        lc_key(last == 0 ? kLcRight : kLcLeft);  // back and forth once: last_nonnd keeps the last value shown
        lc.val[3] = 2;
        lc.cur = 5;
        lc_key(kLcSpace);
        EXPECT_EQ(lc.val[5], 0);
        EXPECT_EQ(lc.val[3], last);
        // Switches row 5 back on, so the next pass starts with the console soundtrack available.
        lc_key(kLcSpace);
    }
}

TEST_F(LauncherRows, DisabledConsoleRowsDoNotChange) {
    // The record asks for the enhancements, but the console check fails after reset, so rows 5 and
    // 6 are disabled; neither keys nor clicks on their boxes may change them.
    s_.nd_enhancements = 1;
    lt::begin(s_);
    for (int row : {5, 6}) {
        lc.cur = row;
        int before = lc.val[row];
        keys({kLcLeft, kLcRight, kLcSpace, kLcPadA});
        lc_click(200, row == 5 ? 170 : 182);
        EXPECT_EQ(lc.val[row], before) << row;
    }
    // Without a console check at all the console lines are empty.
    s_.nd_rom_check = nullptr;
    lt::begin(s_);
    EXPECT_EQ(lc.nd_ok, 0);
    EXPECT_STREQ(lc.nd_msg, "");
}

// A program whose races cannot start keeps Original Mode as the settings have it: its row does not
// change, while the console steering beside it still does.
TEST_F(LauncherRows, OriginalModeRowIsLockedWhereItsRacesCannotStart) {
    lt::nd.ok = 1;
    for (int start : {0, 1}) {
        s_.nd_enhancements = start;
        s_.nd_controls = 0;
        // Any text here locks row 5.
        s_.original_unavailable = "ORIGINAL MODE RACES NEED A BUILD WITH YOUR ROM SET: SEE README";
        lt::begin(s_);
        lc.cur = 5;
        keys({kLcLeft, kLcRight, kLcSpace, kLcPadA});
        lc_click(200, 170);
        EXPECT_EQ(lc.val[5], start);
        lc.cur = 6;
        lc_key(kLcRight);
        EXPECT_EQ(lc.val[6], 1);
        // lc_finish writes row 5 back as the record had it, while row 6's new 1 reaches
        // nd_controls.
        LauncherSettings out = s_;
        lc_finish(&out);
        EXPECT_EQ(out.nd_enhancements, start);
        EXPECT_EQ(out.nd_controls, 1);
    }
}

TEST_F(LauncherRows, PlayQuitAndConfigure) {
    struct Case {
        const char* what;
        int rom_ok;
        int cur;
        int key;
        int result, cur_after;
        int page;  // after the key
    };
    // A play moves the cursor to PLAY (8). Without the arcade set, play keys do nothing. Esc quits
    // with 0 with or without the set. Page 1 is the controls screen: Enter, Right, Space and A on
    // row 7 open it, while START there plays.
    const Case cases[] = {
        {"Enter on a row plays", 1, 2, kLcEnter, 1, 8, 0},
        {"Enter without the set", 0, 2, kLcEnter, -1, 2, 0},
        {"START on a row plays", 1, 4, kLcPadStart, 1, 8, 0},
        {"START on CONFIGURE CONTROLS plays", 1, 7, kLcPadStart, 1, 8, 0},
        {"Space on PLAY", 1, 8, kLcSpace, 1, 8, 0},
        {"A on PLAY without the set", 0, 8, kLcPadA, -1, 8, 0},
        {"Esc quits", 0, 3, kLcEsc, 0, 3, 0},
        {"Esc on CONFIGURE CONTROLS quits", 1, 7, kLcEsc, 0, 7, 0},
        {"Enter on CONFIGURE CONTROLS opens the controls screen", 1, 7, kLcEnter, -1, 7, 1},
        {"Right on CONFIGURE CONTROLS opens it too", 1, 7, kLcRight, -1, 7, 1},
        {"Left on CONFIGURE CONTROLS changes nothing", 1, 7, kLcLeft, -1, 7, 0},
        {"Space on CONFIGURE CONTROLS opens it", 1, 7, kLcSpace, -1, 7, 1},
        {"A on CONFIGURE CONTROLS opens it", 1, 7, kLcPadA, -1, 7, 1},
        {"Tab does nothing", 1, 2, kLcTab, -1, 2, 0},
        {"Delete does nothing", 1, 2, kLcDelete, -1, 2, 0},
    };
    for (const Case& c : cases) {
        // A fresh start for each case, because a result is final.
        lt::reset();
        lt::rom.ok = c.rom_ok;
        lt::begin(s_);
        lc.cur = c.cur;
        lc_key(c.key);
        EXPECT_EQ(lc_result(), c.result) << c.what;
        EXPECT_EQ(lc.cur, c.cur_after) << c.what;
        EXPECT_EQ(lc.page, c.page) << c.what;
    }
}

TEST_F(LauncherRows, AResultIsFinal) {
    lt::rom.ok = 1;
    lt::begin(s_);
    // The start on PLAY plus Down wraps to row 0, and then Esc quits.
    keys({kLcDown, kLcEsc});
    ASSERT_EQ(lc_result(), 0);
    // A pixel written after the result; if anything redrew the canvas it would be lost.
    cv[0][0] = 0x12345678;  // no redraw either
    keys({kLcEnter, kLcUp, kLcRight});
    lc_click(100, 208);
    EXPECT_EQ(lc_result(), 0);
    EXPECT_EQ(lc.cur, 0);
    EXPECT_EQ(lc.val[0], 1);
    EXPECT_EQ(lt::at(0, 0), 0x12345678u);
    // The re-check stops too.
    int calls = lt::rom.calls;
    lc_tick(0.0);
    lc_tick(10.0);
    EXPECT_EQ(lt::rom.calls, calls);
}

TEST_F(LauncherRows, Clicks) {
    lt::nd.ok = 1;
    lt::rom.ok = 1;
    lt::begin(s_);
    struct Case {
        int cx, cy;
        int cur, val1, val5;  // after the click
    };
    // In order, starting with PLAY selected.
    const Case cases[] = {
        {50, 122, 1, 1, 0},   // an unselected row: only selected
        {50, 132, 1, 0, 0},   // its label (x below 120): down
        {200, 125, 1, 1, 0},  // its value: up
        {322, 125, 1, 1, 0},  // right of the panel: nothing
        {50, 166, 1, 1, 0},   // the gap between DISPLAY and the console rows: nothing
        {50, 168, 5, 1, 0},   // NOVADECK ENHANCEMENTS: selected
        {50, 179, 5, 1, 1},   // its label toggles too
        {300, 170, 5, 1, 0},  // and its box
    };
    // The clicks build on each other: each one acts on the cursor and values the previous clicks
    // left.
    for (const Case& c : cases) {
        lc_click(c.cx, c.cy);
        EXPECT_EQ(lc.cur, c.cur) << c.cx << "," << c.cy;
        EXPECT_EQ(lc.val[1], c.val1) << c.cx << "," << c.cy;
        EXPECT_EQ(lc.val[5], c.val5) << c.cx << "," << c.cy;
    }
    // A click on row 7 both selects it and opens page 1, and Esc on that page returns to page 0
    // with row 7 still selected.
    lc_click(0, 192);
    EXPECT_EQ(lc.cur, 7) << "a click on CONFIGURE CONTROLS selects it";
    EXPECT_EQ(lc.page, 1) << "and opens the controls screen at once";
    lc_key(kLcEsc);
    EXPECT_EQ(lc.page, 0) << "Esc there goes back";
    EXPECT_EQ(lc.cur, 7);
    EXPECT_EQ(lc_result(), -1);
    EXPECT_EQ(lc_folder_clicked(), 0);
    // A folder click raises a flag that lc_folder_clicked reports once and then clears.
    lc_click(321, 333);
    EXPECT_EQ(lc_folder_clicked(), 1);
    EXPECT_EQ(lc_folder_clicked(), 0) << "read once";
    lc_click(10, 225);
    EXPECT_EQ(lc.cur, 8);
    EXPECT_EQ(lc_result(), 1);
}

TEST_F(LauncherRows, ClickOnPlayWithoutTheSetAndTheFolderWithoutAFolder) {
    // With no folder, clicks in the folder area are ignored. A click on PLAY without the set only
    // selects row 8.
    s_.folder = nullptr;
    lt::begin(s_);
    lc_click(160, 206);
    EXPECT_EQ(lc.cur, 8);
    EXPECT_EQ(lc_result(), -1);
    lc_click(100, 340);
    EXPECT_EQ(lc_folder_clicked(), 0);
}

TEST_F(LauncherRows, RechecksEveryTwoAndAHalfSecondsWhileAnythingFails) {
    lt::begin(s_);
    // begin has already run each check once.
    ASSERT_EQ(lt::rom.calls, 1);
    lc_tick(100.0);  // the first tick only starts the clock
    lc_tick(102.5);  // 2.5 s is not more than 2.5 s
    EXPECT_EQ(lt::rom.calls, 1);
    // 102.51 - 100 = 2.51 s, past 2.5, so both checks run again together.
    lc_tick(102.51);
    EXPECT_EQ(lt::rom.calls, 2);
    EXPECT_EQ(lt::nd.calls, 2);
    // The arcade set appears: PLAY becomes available, the selection stays.
    lc.cur = 2;
    lt::rom.ok = 1;
    // 105.1 - 102.51 = 2.59 s, so another re-check runs, and this time it sees the arcade set.
    lc_tick(105.1);
    EXPECT_EQ(lc.rom_ok, 1);
    EXPECT_EQ(lc.cur, 2);
    lc_key(kLcEnter);
    EXPECT_EQ(lc_result(), 1);
    // With both checks passing no check runs again.
    lt::reset();
    lt::rom.ok = lt::nd.ok = 1;
    lt::begin(s_);
    lc_tick(0.0);
    lc_tick(50.0);
    EXPECT_EQ(lt::rom.calls, 1);
    // Blink: the integer part of now x 3, low bit.
    lc_tick(50.34);
    EXPECT_EQ(lc.blink, 1);
    lc_tick(50.67);
    EXPECT_EQ(lc.blink, 0);
}

TEST_F(LauncherRows, FinishWritesTheChosenValues) {
    struct Case {
        const char* what;
        int nd_ok;
        int val[7];
        int ext, nd_music, nd_enh, nd_ctl;
    };
    const Case cases[] = {
        {"console music", 1, {0, 3, 2, 2, 4, 1, 1}, 0, 1, 1, 1},
        {"arranged", 1, {1, 0, 0, 1, 5, 0, 1}, 1, 0, 0, 1},
        {"console options kept without the console ROM", 0, {1, 1, 1, 0, 0, 0, 0}, 0, 0, 7, 8},
    };
    for (const Case& c : cases) {
        lt::reset();
        lt::nd.ok = c.nd_ok;
        lt::begin(s_);
        for (int r = 0; r < 7; ++r) lc.val[r] = c.val[r];
        LauncherSettings out = lt::host_settings();
        // The odd starting values show which console fields lc_finish overwrites. Without the
        // console ROM, nd_music still becomes 0, while the enhancements and controls keep 7 and 8.
        out.nd_enhancements = 7;
        out.nd_controls = 8;
        out.nd_music = 9;
        lc_finish(&out);
        EXPECT_EQ(out.demo_sounds, c.val[0]) << c.what;
        EXPECT_EQ(out.difficulty, c.val[1]) << c.what;
        EXPECT_EQ(out.time, c.val[2]) << c.what;
        EXPECT_EQ(out.display, c.val[4]) << c.what;
        EXPECT_EQ(out.external_music, c.ext) << c.what;
        EXPECT_EQ(out.nd_music, c.nd_music) << c.what;
        EXPECT_EQ(out.nd_enhancements, c.nd_enh) << c.what;
        EXPECT_EQ(out.nd_controls, c.nd_ctl) << c.what;
        EXPECT_STREQ(out.folder, s_.folder);
    }
}

}  // namespace
