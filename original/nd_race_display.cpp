// The race display of a career race. On a console course with the console game's display captured it
// rebuilds the console look: the captured display, lap time, speed, breakdowns, the lap split against
// the rival and the stage-progress bar. Every other race gets a display of our own in the arcade font:
// race time, laps, a bar of the rival's progress and the gap to the rival.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "board.h"
#include "nd_draw.h"
#include "nd_live_game.h"
#include "novadeck/nd_capture.h"

namespace {

constexpr int kHudRows = 40;
constexpr int kLeftPartEnd = 104;     // display columns below this move to the frame's left edge in wide views
constexpr int kRightPartFrom = 176;   // and from this one to its right edge
constexpr int kRetireNoticeFrom = 11; // frames the give-up button is held before the notice shows
constexpr int kSplitLimit = 60000;    // hundredths: ten minutes no longer end at x 208
constexpr int kTrack = 64;            // pixels of the stage-progress track
constexpr uint32_t kBarBack = 0x405070;
constexpr int kFinMaxWidth = 576;     // the run-off's saved pictures hold rows of up to this many pixels

bool is_set(uint32_t pixel) { return pixel >= 0x1000000; }

const NdHud* fixed;  // the record whose image is repaired

// The captured display can carry the lap-time digits' top rows at the bottom of the display; they are
// moved up where they belong, once per record.
void repair_image(NdHud* hud) {
    if (hud == fixed) return;
    fixed = hud;
    for (int x = 16; x < kLeftPartEnd; ++x) {
        uint32_t(&img)[kHudRows][320] = hud->image;
        if (is_set(img[24][x]) || is_set(img[25][x]) || !(is_set(img[30][x]) || is_set(img[31][x]))) continue;
        img[24][x] = img[31][x];
        img[25][x] = img[30][x];
        img[30][x] = img[31][x] = 0;
    }
}

// A time text right-aligned so that its last character stands at end - 8: digits in one colour run,
// the apostrophe and the double quote in another.
void hud_time(int end, unsigned y, const char* text, const uint32_t* digits, const uint32_t* marks) {
    const int n = static_cast<int>(std::strlen(text));
    for (int k = 0; k < n; ++k) {
        const unsigned ch = static_cast<unsigned char>(text[k]);
        hud_glyph(end - 8 * n + 8 * k, y, ch, ch == '\'' || ch == '"' ? marks : digits);
    }
}

void hud_word(int x, unsigned y, const char* word, const uint32_t* colours) {
    for (int k = 0; word[k]; ++k) hud_glyph(x + 8 * k, y, static_cast<unsigned char>(word[k]), colours);
}

void lap_split(const uint32_t* pal) {
    if (msg_t <= 0 || !ndgfx) return;
    if ((msg_t / 12) % 2 == 0) {
        const uint32_t* colours = ndgfx->palettes[msg_you_cs <= msg_rv_cs ? 2 : 0];
        hud_word(128, 64, "LAP", colours);
        hud_word(160, 64, "TIME", colours);
    }
    hud_word(104, 80, "YOU", ndgfx->palettes[3]);
    hud_word(104, 96, "RIVAL", ndgfx->palettes[3]);
    const int values[2] = {msg_you_cs, msg_rv_cs};
    for (int i = 0; i < 2; ++i) {
        char text[16];
        short_time(text, sizeof text, values[i]);
        const int n = static_cast<int>(std::strlen(text));
        const int from = values[i] < kSplitLimit ? 8 * (27 - n) : 152;
        hud_time(from + 8 * n, static_cast<unsigned>(80 + 16 * i), text, pal + 16, pal + 32);
    }
}

void stage_progress(const NdHud* hud, int left) {
    const uint8_t* empty = hud->tiles[0];
    const uint8_t* mark = hud->tiles[1];
    const uint8_t* start = hud->tiles[2];
    const uint32_t* pal = hud->palette;
    const float p = nd_laps != 0 ? static_cast<float>(bar_acc) * (1.0f / 134217728.0f) / static_cast<float>(nd_laps) : 0.0f;
    for (int j = 0; j < 8; ++j) hud_tile(left + 24 + 8 * j, empty, pal + 16, nullptr);

    uint32_t fill = 0;
    for (int i = 0; i < 64; ++i) {
        const unsigned v = start[i] & 15u;
        if (v && v != (empty[i] & 15u)) {
            fill = pal[16 + v];
            break;
        }
    }
    int e = -1, g = -1;
    for (int i = 0; i < 8; ++i)
        if (empty[8 * i + 4]) {
            if (e < 0) e = i;
            g = i;
        }
    const float clamped = p < 0.0f ? 0.0f : p > 1.0f ? 1.0f : p;
    const int w = static_cast<int>(clamped * kTrack);
    if (e >= 0 && g >= e + 2 && w > 0) fill_frame(XO + left + 24, 33 + e, XO + left + 24 + w - 1, 31 + g, fill);

    hud_tile(left + 24, start, pal + 16, empty);
    int c = 0;
    for (int i = 0; i < 64; ++i)
        if ((mark[i] & 15u) != (empty[i] & 15u) && i % 8 > c) c = i % 8;
    for (int k = 1; k < nd_laps; ++k) hud_tile(left + 24 + k * kTrack / nd_laps - c, mark, pal + 32, empty);
}

void retire_notice(void) {
    if (back_held < kRetireNoticeFrom) return;
    bx(96, 100, 128, 14, kRed);
    chr_text(116, 103, "RETIRING...", kRed);
}

int stage_word(void) { return static_cast<int>(nd_main16(ndram::kStage)); }

}  // namespace

void nd_test_forget_display(void) { fixed = nullptr; }

void nd_race_hud(void) {
    NdHud* hud = ndhud;
    if (!hud || !FB) return;
    repair_image(hud);
    const int left = FW < 321 ? 0 : -XO;
    const int right = FW < 321 ? 0 : XO;
    const uint32_t* pal = hud->palette;

    for (int y = 0; y < kHudRows; ++y)
        for (int j = 0; j < kPictureWidth; ++j) {
            const uint32_t v = hud->image[y][j];
            if (!is_set(v)) continue;
            const int shift = j < kLeftPartEnd ? left : j >= kRightPartFrom ? right : 0;
            put_px(XO + j + shift, y, v & 0xFFFFFF);
        }

    char text[24];
    const int64_t d = static_cast<int64_t>(race_frames) - lap_start_f;
    if (d > 0) long_time(text, sizeof text, nd_centis(d));
    if (d <= 0 || text[0] == '-') std::snprintf(text, sizeof text, "%s", kZeroTime);
    hud_time(left + 168, 16, text, pal + 16, pal + 32);

    if (phase == kPhaseRunOff) {
        if (fin_bg && fin_w >= kPictureWidth && fin_w <= kFinMaxWidth)
            for (int y = 8; y <= 23; ++y)
                for (int k = 0; k < 144; ++k) put_px(XO + right + 176 + k, y, fin_bg[y * fin_w + fin_w - 144 + k]);
    } else {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(nd_sub16(ndram::kSpeed)) * 324 / 279);
        hud_time(right + 272, 16, text, pal + 48, pal + 48);
    }

    if (broken_part >= 0 && broken_part < kParts && ndgfx && ndgfx->ok) {
        const char* what = broken_msg[broken_part];
        if (broken_part != kBrake && broken_part != kMuffler && blink_b())
            for (int k = 0; k < 7; ++k) nd_chr(128 + 8 * k, 40, static_cast<unsigned char>("RETIRE?"[k]), 2);
        const int n = static_cast<int>(std::strlen(what));
        for (int k = 0; k < n; ++k) nd_chr(160 - 8 * (n / 2) + 8 * k, 48, static_cast<unsigned char>(what[k]), 1);
    }
    lap_split(pal);
    stage_progress(hud, left);
    retire_notice();
}

void draw_race_fallback(void) {
    char text[64];
    bx(132, 30, 62, 26, kCyan);
    if (race_frames > 0)
        long_time(text, sizeof text, nd_centis(race_frames));
    else
        std::snprintf(text, sizeof text, "%s", kNoTime);
    chr_text_centred(34, text, kWhite);

    const int course = launch_course;
    const int rival = rival_frames(course);
    const int s = stage_word();
    const int total = nd_race == -1 ? course_stages[course] : nd_laps;
    if (nd_race != -1) {
        std::snprintf(text, sizeof text, "LAP %d/%d", s < nd_laps ? s : nd_laps, nd_laps);
        bx(132, 57, 62, 13, kCyan);
        chr_text_centred(60, text, kYellow);
    }
    chr_text(136, 45, "R", kOrange);

    // Without a rival time the bar stays empty, and without stages the mark stays at the start.
    fill_frame(XO + 146, 48, XO + 189, 50, kBarBack);
    if (rival > 0) {
        const float share = static_cast<float>(race_frames) / static_cast<float>(rival);
        const int n = static_cast<int>(44.0f * (share < 1.0f ? share : 1.0f));
        if (n > 0) fill_frame(XO + 146, 48, XO + 146 + n - 1, 50, kOrange);
    }
    float run = total > 0 ? static_cast<float>(s - 1) / static_cast<float>(total) : 0.0f;
    run = run < 0.0f ? 0.0f : run > 1.0f ? 1.0f : run;
    const int q = static_cast<int>(41.0f * run);
    fill_frame(XO + 146 + q, 46, XO + 148 + q, 52, kYellow);

    if (gap_timer > 0) {
        const bool ahead = gap_secs <= 0.0f;
        std::snprintf(text, sizeof text, "RIVAL %s%.2f", ahead ? "-" : "+", static_cast<double>(std::fabs(gap_secs)));
        const uint32_t colour = ahead ? kGreen : kRed;
        bx(104, 72, 112, 14, colour);
        chr_text_centred(75, text, colour);
    }
    retire_notice();
}
