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
    double measured;  // the measured rate of a snap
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

// Clock mode: the next deadline after a pass that started at now.
double host_pace_clock_next(double deadline, double now);

// How long to Sleep, in whole milliseconds, while L seconds remain; 0 means poll the clock.
int host_wait_sleep_ms(double remaining);
