// The race display: the console look on console courses (the captured display placed for wide views,
// lap time, speed, breakdowns, the lap split and the stage-progress bar) and the display of our own
// (race time, laps, the rival's bar, the player's mark and the gap), with the retire notice in both.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board.h"
#include "nd_draw.h"
#include "nd_live_game.h"
#include "nd_state.h"
#include "screens_support.h"
#include "support.h"

namespace {

// Puts the game in race 2 of a 3-lap console course with the captured display installed. time_at
// reads a time cell by cell.
class RaceDisplay : public st::ScreenTest {
protected:
    void SetUp() override {
        st::ScreenTest::SetUp();
        st::install_capture();
        phase = kPhaseRace;
        racing = 1;
        nd_race = 2;
        nd_laps = 3;
    }
    // A time of the display: digits in the colours from 16, its marks in those from 32.
    static std::string time_at(const st::Frame& f, int x, int y, int n) {
        // A cell that reads blank as a digit is read again as a mark, so digits and marks join
        // into one string such as 0'59"95.
        std::string text;
        for (int k = 0; k < n; ++k) {
            const std::string digit = st::read_console(f, x + 8 * k, y, 1, fake_hud.palette + 16);
            text += digit != " " ? digit : st::read_console(f, x + 8 * k, y, 1, fake_hud.palette + 32);
        }
        return text;
    }
};

TEST_F(RaceDisplay, TheCapturedDisplaySpreadsToTheEdgesOfWideViews) {
    struct Case {
        int column, width, frame_x;
    };
    // Columns 0 to 103 stay in place, 176 to 319 move right by width - 320, and 104 to 175 move by
    // half of that. At 428, 104 goes to 104 + 54 = 158 and 176 to 176 + 108 = 284. At 322, 104
    // goes to 105.
    const Case cases[] = {{0, 320, 0},   {176, 320, 176}, {0, 322, 0},     {104, 322, 105}, {176, 322, 178},
                          {0, 428, 0},   {103, 428, 103}, {104, 428, 158}, {175, 428, 229}, {176, 428, 284},
                          {319, 428, 427}, {319, 576, 575}};
    for (const Case& c : cases) {
        fake_hud.image[0][c.column] = 0xFF000000 | 0x00ABCDEF;
        const st::Frame f = st::composed(c.width);
        EXPECT_EQ(f.at(c.frame_x, 0), 0xABCDEFu) << "column " << c.column << " width " << c.width;
        // Cleared so the next case starts from a blank record.
        fake_hud.image[0][c.column] = 0;
    }
}

TEST_F(RaceDisplay, TheImageIsRepairedOncePerRecord) {
    // Both pixels lie outside columns 16 to 103, where composing changes the record.
    fake_hud.image[30][15] = fake_hud.image[30][104] = 0xFF000000 | 0x123456;
    st::composed(320);
    EXPECT_EQ(fake_hud.image[24][48], 0xFF000000 | st::hud_colour(10)) << "the stroke moved up";
    EXPECT_EQ(fake_hud.image[30][48], 0u);
    EXPECT_EQ(fake_hud.image[30][15], 0xFF123456u) << "columns 16 to 103 only";
    EXPECT_EQ(fake_hud.image[30][104], 0xFF123456u);
    // A second compose of the same record must leave this new stroke where it is.
    fake_hud.image[24][50] = fake_hud.image[25][50] = 0;
    fake_hud.image[31][50] = 0xFF000000 | 0x123456;
    st::composed(320);
    EXPECT_EQ(fake_hud.image[31][50], 0xFF123456u) << "the same record is not repaired again";
}

TEST_F(RaceDisplay, LapTimeAndSpeed) {
    struct Case {
        int race_frames, lap_start, speed;
        const char* lap;
        const char* kmh;
    };
    // The lap time counts race_frames - lap_start_f: 3600 frames show 0'59"95 and 60 show 0'01"00.
    // A start at or after the current frame shows zeros. The raw speed 100 reads as 116.
    const Case cases[] = {{4000, 400, 100, "0'59\"95", "116"}, {60, 0, 255, "0'01\"00", "296"},
                          {500, 500, 0, "0'00\"00", "0"},      {100, 200, 1, "0'00\"00", "1"}};
    for (int width : {320, 428}) {
        for (const Case& c : cases) {
            race_frames = c.race_frames;
            lap_start_f = c.lap_start;
            put_sub16(0x060078, static_cast<uint16_t>(c.speed));
            const st::Frame f = st::composed(width);
            EXPECT_EQ(time_at(f, 112, 16, 7), c.lap) << width;  // ending at frame x 168 at every width
            const int n = static_cast<int>(std::string(c.kmh).size());
            // On views wider than 320 the speed's right edge is read at 272 + 2 * f.xo(), one
            // offset further right than the lap time.
            const int right = width > 320 ? f.xo() : 0;
            EXPECT_EQ(st::read_console(f, f.xo() + right + 272 - 8 * n, 16, n, fake_hud.palette + 48), c.kmh) << width;
        }
    }
}

TEST_F(RaceDisplay, BreakdownsAskToRetireWhenTheBikeCannotGoOn) {
    struct Case {
        int part, frame;
        const char* retire;
        const char* text;
    };
    // Only the engine and the oil ask to retire, and the question blinks: it shows at frames 0 and
    // 32 and hides at 16. The message is centred at 160 - 8 * (n / 2), so the 22 characters of the
    // engine line start at 72.
    const Case cases[] = {{kMuffler, 0, "       ", "YOUR MUFFLER IS BROKEN!"},
                          {kBrake, 0, "       ", "YOUR BRAKE IS BROKEN!"},
                          {kEngine, 0, "RETIRE?", "YOUR ENGINE IS BROKEN!"},
                          {kEngine, 16, "       ", "YOUR ENGINE IS BROKEN!"},
                          {kOil, 32, "RETIRE?", "YOUR OIL IS EMPTY!"}};
    for (const Case& c : cases) {
        broken_part = c.part;
        vrc_frame_no = c.frame;
        const st::Frame f = st::composed(320);
        EXPECT_EQ(st::read_console(f, 128, 40, 7, 2), c.retire) << c.text << " at frame " << c.frame;
        const int n = static_cast<int>(std::string(c.text).size());
        EXPECT_EQ(st::read_console(f, 160 - 8 * (n / 2), 48, n, 1), c.text);
    }
}

TEST_F(RaceDisplay, TheLapSplitShowsItsTitleTwelveFramesOnTwelveOff) {
    struct Case {
        int t;
        bool title;
    };
    // The title shows while t / 12 is even: 240 / 12 = 20 shows, 239 / 12 = 19 hides, 227 / 12 =
    // 18 shows and 11 / 12 = 0 shows.
    const Case cases[] = {{240, true}, {239, false}, {228, false}, {227, true},  {216, true},
                          {215, false}, {12, false},  {11, true},   {1, true}};
    // Times are in hundredths: 3050 shows 0'30"50.
    msg_you_cs = 3050;
    msg_rv_cs = 3112;
    for (const Case& c : cases) {
        msg_t = c.t;
        const st::Frame f = st::composed(320);
        EXPECT_EQ(st::read_console(f, 128, 64, 8, 2), c.title ? "LAP TIME" : "        ") << c.t;
        EXPECT_EQ(st::read_console(f, 104, 80, 3, 3), "YOU") << c.t;
        EXPECT_EQ(st::read_console(f, 104, 96, 5, 3), "RIVAL") << c.t;
        EXPECT_EQ(time_at(f, 160, 80, 7), "0'30\"50") << "ending at 208";
        EXPECT_EQ(time_at(f, 160, 96, 7), "0'31\"12");
    }
    // At 0 the whole split is gone, the row labels too.
    msg_t = 0;
    EXPECT_EQ(st::read_console(st::composed(320), 104, 80, 3, 3), "   ");

    // 60000 hundredths make ten minutes, one character longer, so the time starts a cell further
    // left at 152 and still ends at 208.
    msg_t = 240;
    msg_you_cs = 60000;
    msg_rv_cs = 59999;
    const st::Frame f = st::composed(320);
    EXPECT_EQ(st::read_console(f, 128, 64, 8, 0), "LAP TIME") << "a slower lap in line 0";
    EXPECT_EQ(time_at(f, 152, 80, 8), "10'00\"00") << "ten minutes start at 152";
    EXPECT_EQ(time_at(f, 160, 96, 7), "9'59\"99");
}

TEST_F(RaceDisplay, StageProgress) {
    const uint32_t track = st::hud_colour(16 + 4), fill = st::hud_colour(16 + 6), mark = st::hud_colour(32 + 5);
    struct Case {
        int laps;
        double run;  // laps run
        int filled;
        std::vector<int> marks;  // frame columns of the lap marks
    };
    // bar_acc holds laps run times 2^27. The 64 bar columns from 24 fill in proportion: 1.5 of 3
    // laps fill 32, 0.5 of 2 fill 16, and 5.0 of 3 stops at 64. The marks 45 and 66 match 24 +
    // 64/3 and 24 + 128/3 rounded down, and 56 matches 24 + 32.
    const Case cases[] = {{3, 1.5, 32, {45, 66}}, {3, 0.0, 0, {45, 66}}, {3, 5.0, 64, {45, 66}},
                          {2, 0.5, 16, {56}},      {0, 1.0, 0, {}}};
    for (const Case& c : cases) {
        nd_laps = c.laps;
        bar_acc = static_cast<uint32_t>(c.run * (1u << 27));
        const st::Frame f = st::composed(320);
        int filled = 0;  // beside the start tile, which has the fill's colour, and under no lap mark
        for (int x = 26; x < 24 + c.filled; ++x) filled += std::find(c.marks.begin(), c.marks.end(), x) == c.marks.end() ? 2 : 0;
        EXPECT_EQ(st::count(f, 26, 35, 87, 36, fill), filled) << c.laps << " " << c.run;
        // The track row loses the 2 start-tile columns and one column per mark.
        EXPECT_EQ(st::count(f, 24, 34, 87, 34, track), 64 - 2 - static_cast<int>(c.marks.size())) << "the track";
        EXPECT_EQ(st::count(f, 24, 33, 25, 38, fill), 12) << "the start tile";
        // Each mark is 6 pixels tall, rows 33 to 38.
        EXPECT_EQ(st::count(f, 24, 33, 87, 38, mark), 6 * static_cast<int>(c.marks.size()));
        for (int x : c.marks) EXPECT_EQ(f.at(x, 33), mark) << x;
    }
}

TEST_F(RaceDisplay, TheRetireNoticeShowsOnceTheButtonIsHeld) {
    // The notice needs back held for more than 10 frames, on the console display and on the
    // fallback one alike.
    for (bool console : {true, false}) {
        if (!console) nd_race = -1;
        back_held = 10;
        st::Frame f = st::composed(428);
        EXPECT_NE(f.pic(96, 100), kRed);
        back_held = 11;
        f = st::composed(428);
        EXPECT_EQ(f.pic(96, 100), kRed);
        EXPECT_EQ(f.pic(223, 113), kRed);
        EXPECT_EQ(st::read_tiles(f, f.xo() + 116, 103, 11, kRed), "RETIRING...");
    }
}

class FallbackDisplay : public st::ScreenTest {
protected:
    // Sets up a race with no console course and installs no capture, so the game's own display is
    // drawn.
    void SetUp() override {
        st::ScreenTest::SetUp();
        phase = kPhaseRace;
        racing = 1;
        nd_race = -1;
        launch_course = 0;
    }
};

TEST_F(FallbackDisplay, RaceTimeRivalBarAndThePlayersMark) {
    nd_live = 1;
    live_rival = 2000;
    struct Case {
        int frames, stage;
        const char* time;
        int orange, mark;
    };
    // The rival bar spans 44 columns from 146 and fills frames / live_rival of them, holding at
    // full: 1000 of 2000 frames fill 22. The player's mark moves with the stage, from 146 at stage
    // 1 to 187 at stage 9. With no frames run, the time shows dashes.
    const Case cases[] = {{0, 1, "-'--\"--", 0, 146},      {1000, 1, "0'16\"65", 22, 146},
                          {2000, 6, "0'33\"30", 44, 180}, {5000, 9, "1'23\"26", 44, 187}};
    for (const Case& c : cases) {
        race_frames = c.frames;
        put_main16(0x060438, static_cast<uint16_t>(c.stage));
        const st::Frame f = st::composed(320);
        EXPECT_EQ(st::read_tiles(f, 132, 34, 7, kWhite), c.time);
        // These are the orange columns hidden under the 3-column mark. At 1000 frames, min(168,
        // 149) - 146 = 3.
        const int under_mark = std::max(0, std::min(146 + c.orange, c.mark + 3) - std::max(146, c.mark));
        EXPECT_EQ(st::count(f, 146, 48, 189, 50, kOrange), 3 * (c.orange - under_mark)) << c.frames;
        // Every pixel in the bar's 3 rows is its background, orange or yellow.
        EXPECT_EQ(st::count(f, 146, 48, 189, 50, 0x405070) + st::count(f, 146, 48, 189, 50, kOrange) +
                      st::count(f, 146, 48, 189, 50, kYellow),
                  3 * 44);
        EXPECT_EQ(st::count(f, c.mark, 46, c.mark + 2, 52, kYellow), 21) << "stage " << c.stage;
        EXPECT_EQ(st::read_tiles(f, 136, 45, 1, kOrange), "R");
    }
}

TEST_F(FallbackDisplay, LapsOnAConsoleCourse) {
    nd_race = 2;
    nd_laps = 3;
    for (int stage : {2, 5}) {
        put_main16(0x060438, static_cast<uint16_t>(stage));
        const st::Frame f = st::composed(320);
        EXPECT_EQ(st::read_tiles(f, 132, 60, 7, kYellow), stage == 2 ? "LAP 2/3" : "LAP 3/3");
        EXPECT_EQ(f.at(132, 57), kCyan);
    }
    nd_race = -1;
    EXPECT_NE(st::composed(320).at(132, 57), kCyan) << "no laps on an arcade course";
}

TEST_F(FallbackDisplay, TheGapToTheRival) {
    struct Case {
        float gap;
        const char* text;
        uint32_t colour;
    };
    // A gap at or below zero is green and shown with a minus, a gap above zero red with a plus.
    // -1.234 shows as -1.23.
    const Case cases[] = {{-1.234f, "RIVAL -1.23", kGreen}, {0.5f, "RIVAL +0.50", kRed}, {0.0f, "RIVAL -0.00", kGreen}};
    for (const Case& c : cases) {
        gap_timer = 10;
        gap_secs = c.gap;
        st::Frame f = st::composed(320);
        EXPECT_EQ(st::read_tiles(f, 116, 75, 11, c.colour), c.text);
        EXPECT_EQ(f.at(104, 72), c.colour);
        // A spent gap_timer hides the gap.
        gap_timer = 0;
        f = st::composed(320);
        EXPECT_NE(f.at(104, 72), c.colour);
    }
}

}  // namespace
