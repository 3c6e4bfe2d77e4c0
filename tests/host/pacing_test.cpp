#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pacing.h"

namespace {

// A display presenting at `actual` Hz while it reports `reported` Hz (the mode's whole-hertz value):
// every pass presents with vsync, so passes come one refresh apart.
struct SimRun {
    double game_rate;  // game frames a second over the run's second half
    int min_frames, max_frames;
    int snaps;
    int first_snap_pass;
    double o;
};

SimRun simulate(double actual, int reported_hz, int passes) {
    PaceState s;
    host_pace_init(&s);
    double J = host_reported_refresh(reported_hz);
    SimRun run{0, 99, -1, 0, -1, 0};
    long frames = 0;
    for (int i = 0; i < passes; ++i) {
        PacePass p = host_pace_display(&s, J, 1.0 / actual);
        if (p.snapped) {
            if (run.snaps == 0) run.first_snap_pass = i;
            ++run.snaps;
        }
        if (i >= passes / 2) {
            frames += p.frames;
            run.min_frames = std::min(run.min_frames, p.frames);
            run.max_frames = std::max(run.max_frames, p.frames);
        }
    }
    run.game_rate = frames / ((passes - passes / 2) / actual);
    run.o = s.o;
    return run;
}

TEST(Pacing, ReportedRefresh) {
    EXPECT_NEAR(host_reported_refresh(59), 60000.0 / 1001.0, 1e-9);
    EXPECT_NEAR(host_reported_refresh(119), 120000.0 / 1001.0, 1e-9);
    EXPECT_EQ(host_reported_refresh(60), 60.0);
    EXPECT_EQ(host_reported_refresh(144), 144.0);
    EXPECT_EQ(host_reported_refresh(0), 60.0);
    EXPECT_EQ(host_reported_refresh(1), 60.0);
}

TEST(Pacing, DisplaysOfCommonRates) {
    struct {
        double actual;
        int reported;
        double game_rate;  // expected game frames a second
        int min_frames, max_frames;
    } cases[] = {
        {60000.0 / 1001.0, 59, 60000.0 / 1001.0, 1, 1},  // locked: one frame a refresh, 0.19% slow
        {60.0, 60, 60.0, 1, 1},
        {120.0, 120, 60.0, 0, 1},                        // one frame every second refresh
        {144.0, 144, kArcadeRate, 0, 1},                 // not locked: the arcade rate
        {50.0, 50, kArcadeRate, 1, 2},
        {30.0, 30, kArcadeRate, 2, 3},
        {60.0, 120, 60.0, 1, 1},                         // presents at half the reported rate
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.actual);
        SimRun r = simulate(c.actual, c.reported, 6000);
        EXPECT_NEAR(r.game_rate, c.game_rate, c.game_rate * 0.002);
        EXPECT_EQ(r.min_frames, c.min_frames);
        EXPECT_EQ(r.max_frames, c.max_frames);
        EXPECT_EQ(r.snaps, 0);
    }
}

TEST(Pacing, LockedFrameDurationAt5994) {
    PaceState s;
    host_pace_init(&s);
    PacePass p = host_pace_display(&s, host_reported_refresh(59), 1001.0 / 60000.0);
    EXPECT_NEAR(p.d, 1001.0 / 60000.0, 1e-12);
    p = host_pace_display(&s, host_reported_refresh(144), 1.0 / 144);
    EXPECT_DOUBLE_EQ(p.d, kArcadePeriod);
}

TEST(Pacing, ReportedSixtyPresentingAtOneTwenty) {
    SimRun r = simulate(120.0, 60, 3000);
    EXPECT_EQ(r.snaps, 2);
    EXPECT_GE(r.first_snap_pass, 60);  // never before the 61st sample
    EXPECT_EQ(r.o, 120.0);
    EXPECT_NEAR(r.game_rate, 60.0, 0.1);
    EXPECT_EQ(r.max_frames, 1);
}

TEST(Pacing, SnapCandidates) {
    EXPECT_EQ(vrc_pace_snap(111.0, 60.0), 111.0);      // nothing within reach: the measurement
    EXPECT_EQ(vrc_pace_snap(118.0, 60.0), 120.0);      // a common rate 1.7% off
    EXPECT_EQ(vrc_pace_snap(30.2, 60.0), 30.0);        // half the reported rate
    EXPECT_EQ(vrc_pace_snap(60.5, 60.0), 60.0);        // the reported rate itself
    EXPECT_EQ(vrc_pace_snap(143.0, 60.0), 144.0);
}

// The log's pacing lines: a settled rate that is not the reported one is told once, in words that say
// what the game does; a rate that keeps changing is told once more as such, and then no more.
TEST(PacingNotes, ToldOnceInWords) {
    struct Step {
        double J, o, d;
        const char* says;  // a part of the line, or null for no line
    };
    const Step steps[] = {
        {60, 60, 1.0 / 60, nullptr},  // the reported rate in use: nothing to tell
        {60, 120, 2.0 / 120, "the display gets 120.00 pictures a second, not the 60.00 Hz Windows reports: "
                             "the game follows it, one game frame every 2 pictures"},
        {60, 120, 2.0 / 120, nullptr},  // told already
        {60, 60, 1.0 / 60, "keeps changing (now 60.00 a second; Windows reports 60.00 Hz)"},
        {60, 111.2, kArcadePeriod, nullptr},  // the budget is spent
        {144, 144, kArcadePeriod, nullptr},   // a new reported rate, and in use
        {144, 60, 1.0 / 60, "the display gets 60.00 pictures a second, not the 144.00 Hz Windows reports: "
                            "the game follows it, one game frame a picture"},
        {75, 72.5, kArcadePeriod, "the game keeps the arcade's 60.05 frames a second, so motion may judder; "
                                  "it is smooth at 60 or 120 Hz when every refresh gets its picture"},
    };
    PaceNotes notes;
    host_pace_notes_init(&notes);
    for (const Step& st : steps) {
        char line[400] = "";
        const int told = host_pace_note(&notes, st.J, st.o, st.d, line, sizeof line);
        SCOPED_TRACE(st.o);
        EXPECT_EQ(told, st.says ? 1 : 0) << line;
        if (st.says) {
            EXPECT_NE(std::strstr(line, st.says), nullptr) << line;
            EXPECT_EQ(std::strncmp(line, "pacing: ", 8), 0) << line;
        }
    }
}

// A display whose presents come unevenly (they swing between 60 and 50 a second, Windows reporting
// 60 Hz) snaps again and again; the log, asked at every periodic line, tells it twice in all.
TEST(PacingNotes, AnUnsteadyDisplayIsToldTwice) {
    PaceState s;
    host_pace_init(&s);
    PaceNotes notes;
    host_pace_notes_init(&notes);
    int snaps = 0, lines = 0;
    std::string last;
    for (int pass = 0; pass < 60 * 270; ++pass) {
        const double actual = pass / 400 % 2 ? 50.0 : 60.0;
        PacePass p = host_pace_display(&s, 60.0, 1.0 / actual);
        snaps += p.snapped;
        char line[400];
        if (pass % 1800 == 1799 && host_pace_note(&notes, 60.0, s.o, p.d, line, sizeof line)) {
            ++lines;
            last = line;
        }
    }
    EXPECT_GT(snaps, 20);
    EXPECT_EQ(lines, 2);
    EXPECT_NE(last.find("keeps changing"), std::string::npos) << last;
}

TEST(Pacing, DebtBeyondFourFramesIsDropped) {
    PaceState s;
    host_pace_init(&s);
    host_pace_display(&s, 60.0, 1.0 / 60);
    PacePass p = host_pace_display(&s, 60.0, 0.2);  // a stall of 12 refreshes... counted as 8
    EXPECT_EQ(p.frames, kMaxFramesPerPass);
    EXPECT_EQ(s.acc, 0.0);
}

// Clock mode on a simulated clock: each pass waits for its deadline and works for 4 ms; one pass
// stalls for half a second. Passes start one arcade period apart, and after the stall the loop
// resumes without a burst of passes to catch up the lost time.
TEST(Pacing, ClockModeKeepsTheArcadeRateAndGivesUpAStall) {
    double now = 0, g = 0;
    std::vector<double> starts;
    for (int pass = 0; pass < 3000; ++pass) {
        if (g > now) now = g;  // the wait
        starts.push_back(now);
        g = host_pace_clock_next(g, now);
        now += pass == 1000 ? 0.5 : 0.004;
    }
    for (int pass = 1; pass <= 1000; ++pass) EXPECT_NEAR(starts[pass] - starts[pass - 1], kArcadePeriod, 1e-9);
    EXPECT_NEAR(starts[1001] - starts[1000], 0.5, 1e-9);
    int quick = 0;
    for (int pass = 1002; pass < 3000; ++pass) quick += starts[pass] - starts[pass - 1] < kArcadePeriod - 1e-9;
    // Only the two passes right after the stall come early: the deadline restarts from the stalled
    // pass's start, not from its end.
    EXPECT_EQ(quick, 2);
    EXPECT_NEAR((starts[2999] - starts[1100]) / 1899, kArcadePeriod, 1e-9);
}

TEST(Pacing, EarlyPresentsAndClock) {
    EXPECT_TRUE(host_pace_too_early(0.001, 60.0));
    EXPECT_FALSE(host_pace_too_early(0.004, 60.0));
    double g = 10.0;
    g = host_pace_clock_next(g, 10.0);
    EXPECT_DOUBLE_EQ(g, 10.0 + kArcadePeriod);
    g = host_pace_clock_next(g, 11.0);  // far behind: give up the lost time
    EXPECT_DOUBLE_EQ(g, 11.0);
    EXPECT_EQ(host_wait_sleep_ms(0.0015), 0);
    EXPECT_EQ(host_wait_sleep_ms(0.0105), 9);
}

}  // namespace
