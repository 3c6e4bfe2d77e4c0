// The loading screen: after PLAY the main page stays up with a progress bar in place of the key help,
// fed by the host's steps (ROM check, soundtrack, console capture, start) in shares weighted by the
// work each will take.
#include <cstdio>
#include <cstring>

#include "lc_internal.h"
#include "music.h"

// Hook into the console capture's percentage; while it is null, capture_progress reports -1, which
// lc_load_begin treats as no capture to wait for.
int (*lc_capture_progress)(void);

namespace {

constexpr int kSteps = 4;
constexpr int kTracks = 4;
// The weights only matter relative to each other. With two soundtrack files and a capture at 40%,
// lc_load_begin sums 0.05 + 0.7 + 6·60/100 + 0.05 = 4.4, so the capture holds about 82% of the
// bar.
constexpr float kEndsWeight = 0.05f;    // the ROM check and the start, each
constexpr float kTrackWeight = 0.35f;   // one soundtrack file
constexpr int kCaptureWeight = 6;       // the whole console capture
constexpr double kRedrawSeconds = 0.03;
constexpr int kBarColumns = 294;
constexpr int kBarMessageMax = 36;
constexpr int kTitleMax = 31;

int mp3_total;
int mp3_before[kTracks];
int nd_p0;
float step_w[kSteps];
float step_at[kSteps];
float music_f;
double last_draw;

int capture_progress(void) { return lc_capture_progress ? lc_capture_progress() : -1; }

// NaN counts as 0.
float clamp01(float f) { return !(f > 0.0f) ? 0.0f : f > 1.0f ? 1.0f : f; }

}  // namespace

// Must run before any lc_load_step or lc_music_progress call. It fixes each step's share (step_w)
// and start (step_at) of the bar from which tracks exist and how much capture is left, so the four
// shares add up to 1.
void lc_load_begin(const int has_track[4], int capture_running) {
    lc.loading = 1;
    lc.load_frac = 0.0f;
    lc.load_msg[0] = 0;
    lc.cur = kLcRowPlay;
    mp3_total = 0;
    for (int t = 0; t < kTracks; ++t) {
        // mp3_before[t] counts the present tracks ahead of t, so lc_music_progress can place track
        // t's progress after the finished ones.
        mp3_before[t] = mp3_total;
        if (has_track && has_track[t]) ++mp3_total;
    }
    nd_p0 = -1;
    float capture_w = 0.0f;
    if (capture_running) {
        int p = capture_progress();
        // Capping the start at 99 keeps 100 - nd_p0 above zero, so the divisions here and in
        // lc_load_step never divide by zero. A progress of -1 leaves nd_p0 negative and the
        // capture share at 0.
        nd_p0 = p < 99 ? p : 99;
        if (p >= 0) capture_w = static_cast<float>(kCaptureWeight * (100 - nd_p0)) / 100.0f;
    }
    float music_w = kTrackWeight * static_cast<float>(mp3_total);
    float total = ((kEndsWeight + music_w) + capture_w) + kEndsWeight;
    step_w[0] = kEndsWeight / total;
    step_w[1] = music_w / total;
    step_w[2] = capture_w / total;
    step_w[3] = kEndsWeight / total;
    step_at[0] = 0.0f;
    step_at[1] = step_w[0];
    step_at[2] = step_w[0] + step_w[1];
    step_at[3] = step_w[0] + step_w[1] + step_w[2];
    // With no tracks, the music part counts as done, so the shared soundtrack/capture bar is not
    // held back by a step that never reports.
    music_f = mp3_total ? 0.0f : 1.0f;
    // A last draw far in the past makes the first step draw at once, whatever the clock reads.
    last_draw = -1.0e300;
}

void lc_load_step(int step, float fraction, const char* message) {
    if (step < 0 || step >= kSteps) return;
    fraction = clamp01(fraction);
    float bar;
    if (step == 1 || step == 2) {
        // The soundtrack and the capture run at the same time: the bar holds both parts.
        if (step == 1) music_f = fraction;
        float cf = 1.0f;
        // The capture's progress is measured from where it stood at lc_load_begin. Starting at 40
        // and now at 70 gives (70-40)/60 = 0.5.
        if (nd_p0 >= 0) cf = clamp01(static_cast<float>(capture_progress() - nd_p0) / static_cast<float>(100 - nd_p0));
        bar = music_f * step_w[1] + step_at[1] + step_w[2] * cf;
    } else {
        bar = step_w[step] * fraction + step_at[step];
    }
    // Computed before load_msg is overwritten, so a new message always forces a redraw below.
    bool changed = strncmp(lc.load_msg, message ? message : "", kLcLoadMsgSize - 1) != 0;
    lc.load_frac = bar;
    if (message) snprintf(lc.load_msg, sizeof lc.load_msg, "%.*s", kLcLoadMsgSize - 1, message);
    double now = lc_clock ? lc_clock() : 0.0;
    // The redraw is skipped only when a clock exists, the text is unchanged, the bar is not full
    // and under 30 ms have passed. Without a clock, every step draws.
    if (lc_clock && !changed && bar < 1.0f && now - last_draw < kRedrawSeconds) return;
    last_draw = now;
    draw();
    if (lc_present_hook) lc_present_hook();
}

void lc_music_progress(int track, float fraction) {
    if (track < 0 || track >= kTracks) return;
    char title[kTitleMax + 1];
    snprintf(title, sizeof title, "%.*s", kTitleMax, vrc_music_tracks[track].title);
    for (char* c = title; *c; ++c)
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 32);
    char message[kLcLoadMsgSize];
    snprintf(message, sizeof message, "LOADING MUSIC: %s", title);
    // Tracks 0 and 2 present, track 2 half done: (0.5 + 1) / 2 = 0.75 of the music step.
    float f = mp3_total ? (fraction + static_cast<float>(mp3_before[track])) / static_cast<float>(mp3_total) : 1.0f;
    lc_load_step(1, f, message);
}

const char* lc_debug_load_msg(void) { return lc.load_msg; }

void draw_loading_bar(void) {
    auto frame = [](int x0, int y0, int x1, int y1, uint32_t c) {
        cv_fill(x0, y0, x1, y0, c);
        cv_fill(x0, y1, x1, y1, c);
        cv_fill(x0, y0, x0, y1, c);
        cv_fill(x1, y0, x1, y1, c);
    };
    frame(11, 310, 310, 323, kLcBlack);
    frame(12, 311, 309, 322, kLcWhite);
    frame(13, 312, 308, 321, kLcBlack);
    // Rounded to whole columns: a fraction of 0.5 fills 147 of the 294 columns. The top row of the
    // filled part gets a lighter shade, and the unfilled rest gets the inside colour.
    int n = static_cast<int>(clamp01(lc.load_frac) * kBarColumns + 0.5f);
    cv_fill(14, 313, 14 + n - 1, 313, 0xFFF79C42);
    cv_fill(14, 314, 14 + n - 1, 320, 0xFFF74200);
    cv_fill(14 + n, 313, 14 + kBarColumns - 1, 320, 0xFF10184A);
    if (!lc.load_msg[0]) return;
    char shown[kBarMessageMax + 1];
    snprintf(shown, sizeof shown, "%.*s", kBarMessageMax, lc.load_msg);
    // Centred in the 298-pixel span starting at x 12, at 8 pixels per character. A 10-character
    // message starts at x 12 + 109 = 121.
    text_at(((298 - 8 * static_cast<int>(strlen(shown))) >> 1) + 12, 313, shown, kLcWhite, 1);
}
