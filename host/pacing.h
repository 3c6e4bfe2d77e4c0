// Frame pacing arithmetic: the display-refresh mode (game frames locked to whole refreshes or kept at
// the arcade rate, with the measured present period snapped to the real refresh) and the clock mode.
// Times are seconds of the high-resolution counter; no clock is read here.
#pragma once

constexpr double kArcadeRate = 60.0546;
constexpr double kArcadePeriod = 1.0 / kArcadeRate;
constexpr int kMaxFramesPerPass = 4;

// The display mode's refresh rate as reported (the whole-hertz value of the display mode): 59, 119,
// 239 ... Hz are the 1000/1001 rates; 0 and 1 Hz (unknown) count as 60.
double host_reported_refresh(int hz);

struct PaceState {
    double R;    // reported rate at the last reset
    double o;    // refresh rate in use
    double t;    // smoothed duration of one refresh
    int n;       // consecutive samples that disagree with o
    int l;       // samples since the last reset
    double acc;  // game time owed
};

// The display-refresh mode's result for one pass.
struct PacePass {
    int frames;       // game frames to run, 0..4
    double d;         // duration of each
    int snapped;      // 1 when this pass snapped o to the measured rate
};

// Zero state: the first pass resets the pacing.
void host_pace_init(PaceState* s);
// One pass: J the reported rate, K the time since the previous pass (after the caller's wait when
// the present came back early; see host_pace_too_early).
PacePass host_pace_display(PaceState* s, double J, double K);
// 1 when a present that came back K after the last one cannot have waited for the display.
int host_pace_too_early(double K, double J);
// The snap: the rate nearest the measured one among the reported rate, its fractions and the common
// rates, or the measurement itself.
double vrc_pace_snap(double measured, double reported);

// What the log tells of the display-refresh pacing, once it has settled between two periodic lines:
// a rate in use that is not the reported one is told once, in words; a second change under the same
// reported rate is told as a rate that keeps changing, and later changes are not told.
struct PaceNotes {
    double reported;  // the reported rate the notes are about
    double told;      // the rate in use last told (the reported rate until a change is told)
    int changes;      // changes told under this reported rate
};
// Zero notes: the first call takes the reported rate as the one told.
void host_pace_notes_init(PaceNotes* n);
// The line for the rate o in use (with game frames of d seconds) under the reported rate J: 1 with it
// in out, 0 when there is nothing new to tell.
int host_pace_note(PaceNotes* n, double J, double o, double d, char* out, int size);

// Clock mode: the next deadline after a pass that started at now.
double host_pace_clock_next(double deadline, double now);

// How long to Sleep, in whole milliseconds, while L seconds remain; 0 means poll the clock.
int host_wait_sleep_ms(double remaining);
