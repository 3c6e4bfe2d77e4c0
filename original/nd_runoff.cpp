// The finish run-off of a live console race: the arcade picture stands still with the player's bike
// taken out of it and drawn instead as an extra sprite that rides on up the road, shrinking towards
// the horizon and following the road's curve, until the screen has faded and the race goes back to the
// console game. The bike's size at each height is learnt from the rival riders seen during the race,
// its path from the road in the last race picture.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "nd_live_game.h"
#include "nd_state.h"
#include "original.h"
#include "video.h"

uint32_t* fin_bg;
int fin_w;

namespace {

constexpr FinishVideo kBoardVideo = {vrc_video_width, vrc_video_render, vrc_video_horizon, vrc_video_road_extent};

constexpr int kLines = kFrameHeight;
constexpr size_t kPictureWords = static_cast<size_t>(kFrameMaxWidth) * kFrameHeight;
constexpr int kPlaceUntil = 170;   // the bike rides on until this frame; the fade follows
constexpr int kRunOffFrames = 230;
constexpr int kFirstSpriteColumn = 184;  // sprite x of the picture's first column

// The player's bike at four sizes: natural height in lines, sprite word 2 (flags and pitch) and word 3
// (the picture's ROM address).
struct BikeTier {
    int height;
    uint16_t w2;
    uint16_t w3;
};
constexpr BikeTier kBikeTier[4] = {{71, 0x0109, 0xFFFF}, {35, 0x0105, 0x0287}, {17, 0x0103, 0x033B}, {8, 0x0102, 0x0371}};

uint32_t* fin_bike;
int fin_x0, fin_x1, fin_y0, fin_y1;  // the bike's box; empty when fin_x1 < fin_x0
int fin_hz;
bool fin_valid;
float fin_a, fin_yv;
float fin_c[kLines];
bool fin_rok;
float fin_rk, fin_ry0;
float fin_inv;

bool finish_debug(void) {
    static const bool on = std::getenv("FINDBG") != nullptr;
    return on;
}

// Where the two renders differ, the player's bike was drawn.
void find_bike(void) {
    fin_x0 = fin_w;
    fin_x1 = -1;
    fin_y0 = kLines;
    fin_y1 = -1;
    for (int y = 0; y < kLines; ++y)
        for (int x = 0; x < fin_w; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(fin_w) + static_cast<size_t>(x);
            if (fin_bike[i] == fin_bg[i]) continue;
            if (x < fin_x0) fin_x0 = x;
            if (x > fin_x1) fin_x1 = x;
            if (y < fin_y0) fin_y0 = y;
            if (y > fin_y1) fin_y1 = y;
        }
}

// The road's half-width grows linearly below the horizon: its slope and the line where it would be 0,
// then each line's road centre, smoothed over seven lines.
void fit_road(void) {
    int left[kLines], right[kLines];
    int n = 0;
    double sx = 0, sxx = 0, sv = 0, sxv = 0;
    for (int y = 0; y < kLines; ++y) {
        left[y] = right[y] = -1;
        int l, r;
        if (y < fin_hz || !nd_finish_video->road_extent(static_cast<unsigned>(y), &l, &r)) continue;
        left[y] = l;
        right[y] = r;
        if (l > 0 && r < fin_w - 1 && r - l >= 7) {
            const double v = (r - l) * 0.5;
            ++n;
            sx += y;
            sxx += static_cast<double>(y) * y;
            sv += v;
            sxv += y * v;
        }
    }
    const double det = n * sxx - sx * sx;
    if (n < 12 || det < 1) return;
    const double a = (n * sxv - sx * sv) / det;
    if (a < 0.2) return;
    fin_a = static_cast<float>(a);
    fin_yv = static_cast<float>(-(sv - a * sx) / n / a);

    float c[kLines];
    int first = -1;
    for (int y = 0; y < kLines; ++y) {
        c[y] = left[y] >= 0 && right[y] > left[y] ? static_cast<float>(left[y] + right[y]) / 2.0f : -1.0f;
        if (first < 0 && c[y] >= 0) first = y;
    }
    if (first < 0) return;
    for (int y = 0; y < kLines; ++y)
        if (c[y] < 0) c[y] = y < first ? c[first] : c[y - 1];
    for (int y = 0; y < kLines; ++y) {
        float sum = 0;
        int count = 0;
        for (int j = y - 3; j <= y + 3; ++j)
            if (j >= 0 && j < kLines) {
                sum += c[j];
                ++count;
            }
        fin_c[y] = sum / static_cast<float>(count);
    }
    fin_valid = true;
}

// A straight line through the rivals' heights against their bottom lines, over the samples a keep
// admits: true with its slope and zero line when the fit holds.
template <typename Keep>
bool fit_rivals(Keep keep, float* k_out, float* y0_out) {
    int n = 0, lo = 0, hi = 0;
    double sb = 0, sh = 0, sbb = 0, sbh = 0;
    for (int i = 0; i < rv_n && i < kRivalSamples; ++i) {
        const int b = rv_bot[i], h = rv_h[i];
        if (!keep(b, h)) continue;
        if (n == 0 || b < lo) lo = b;
        if (n == 0 || b > hi) hi = b;
        ++n;
        const float fb = static_cast<float>(b), fh = static_cast<float>(h);
        sb += fb;
        sh += fh;
        sbb += fb * fb;
        sbh += fb * fh;
    }
    const double det = n * sbb - sb * sb;
    if (n < 8 || hi - lo < 12 || det <= 0) return false;
    const double k = (n * sbh - sb * sh) / det;
    if (k < 0.5 || k > 1.1) return false;
    *k_out = static_cast<float>(k);
    *y0_out = static_cast<float>(-(sh - k * sb) / n / k);
    return true;
}

// The second pass refines the first over the samples near its line; when it fails the first fit
// stands, so the size never follows the fit of an earlier run-off.
void fit_rival_sizes(void) {
    float k = 0, y0 = 0;
    fin_rok = fit_rivals([](int, int) { return true; }, &k, &y0);
    if (fin_rok) {
        fin_rk = k;
        fin_ry0 = y0;
        const auto near = [k, y0](int b, int h) {
            return std::abs(static_cast<float>(h) - k * (static_cast<float>(b) - y0)) <= 3.0f;
        };
        if (fit_rivals(near, &k, &y0)) {
            fin_rk = k;
            fin_ry0 = y0;
        }
    }
    if (finish_debug())
        std::fprintf(stderr, "rival fit ok %d k %.3f y0 %.1f n %d\n", fin_rok ? 1 : 0, static_cast<double>(fin_rk),
                     static_cast<double>(fin_ry0), rv_n);
}

int clamp_line(float y) {
    const int v = static_cast<int>(y);
    return v < 0 ? 0 : v >= kLines ? kLines - 1 : v;
}

int tier_of(float height) { return height >= 35.5f ? 0 : height >= 17.5f ? 1 : height >= 9.5f ? 2 : 3; }

void place_bike(void) {
    if (finish_t <= 1) fit_rival_sizes();
    const float yb = static_cast<float>(fin_y1);
    const float xc = static_cast<float>(fin_x0 + fin_x1) / 2.0f;
    float s = 1.0f;
    if (finish_t <= 1) {
        fin_inv = 1.0f;
    } else {
        const float grow = 0.0005f * static_cast<float>(finish_t) + 0.03f;
        fin_inv += grow < 0.06f ? grow : 0.06f;
        s = 1.0f / fin_inv;
    }
    const float hz = fin_valid ? fin_yv : static_cast<float>(fin_hz);
    const float g = yb - hz;
    const float y0 = fin_rok ? fin_ry0 : hz - 0.06f * g;
    const float k = fin_rok ? fin_rk : 0.75f;
    const float ymin = yb - 30.0f < y0 ? yb - 30.0f : y0;
    const float yn = s * (yb - ymin) + ymin;

    float xn;
    const float half_w = static_cast<float>(fin_w) / 2.0f;
    if (fin_valid) {
        const float from = fin_a * (yb - fin_yv), to = fin_a * (yn - fin_yv);
        xn = (xc - fin_c[clamp_line(yb)]) / (from > 1.0f ? from : 1.0f) * (to > 0.0f ? to : 0.0f) + fin_c[clamp_line(yn)];
    } else {
        xn = (xc - half_w) * s + half_w;
    }

    // The bike starts at its picture's size and takes on the rivals' perspective as it moves away.
    const int bottom = static_cast<int>(yn + 0.5f);
    const float kb = 71.0f / (yb - ymin);
    const float blend_raw = (1.0f - s) / 0.3f;
    const float blend = blend_raw < 1.0f ? blend_raw : 1.0f;
    const float kk = kb + (k - kb) * blend;
    const float height = (static_cast<float>(bottom) - ymin) * kk;
    uint16_t* sprite = vrc_video_extra_sprites[0];
    if (!nd_bike_sprite(height, xn, bottom, fin_w, finish_t, sprite)) return;
    vrc_video_nextra = 1;
    if (finish_debug())
        std::fprintf(stderr, "FB t%d bot %d h %d tier %d z %d kr %.3f k0 %.3f y0 %.1f yv %.1f ok %d\n", finish_t,
                     bottom, bottom - (sprite[0] & 0xFF), tier_of(height), sprite[5] / 33, static_cast<double>(k),
                     static_cast<double>(kb), static_cast<double>(ymin), static_cast<double>(hz), fin_rok ? 1 : 0);
}

}  // namespace

const FinishVideo* nd_finish_video = &kBoardVideo;

int nd_bike_sprite(float height, float xn, int bottom, int width, int t, uint16_t words[6]) {
    if (height < 6.5f) return 0;
    const BikeTier& tier = kBikeTier[tier_of(height)];
    int z = static_cast<int>(static_cast<float>(tier.height) * 32.0f / height - 32.0f + 0.5f);
    z = z < 0 ? 0 : z > 31 ? 31 : z;
    const int m = tier.height * 32 / (z + 32);
    int p = ((64 - z) * (tier.w2 & 0xFF) * 4) >> 6;
    if (p < 1) p = 1;
    const int left = static_cast<int>(xn - static_cast<float>(p) / 2.0f + 0.5f);
    const int top = bottom - m > 0 ? bottom - m : 0;
    words[0] = static_cast<uint16_t>((bottom & 0xFF) << 8 | (top & 0xFF));
    words[1] = static_cast<uint16_t>(left - (width - 320) / 2 + kFirstSpriteColumn);
    words[2] = tier.w2;
    words[3] = tier.w3;
    words[4] = static_cast<uint16_t>(0xC0 | ((t >> 2) & 1));  // the colour alternates every 4 frames
    words[5] = static_cast<uint16_t>(z * 33);
    return 1;
}

int finish_begin(void) {
    if (!fin_bg) fin_bg = static_cast<uint32_t*>(std::calloc(kPictureWords, sizeof *fin_bg));
    if (!fin_bike) fin_bike = static_cast<uint32_t*>(std::calloc(kPictureWords, sizeof *fin_bike));
    if (!fin_bg || !fin_bike) return 0;

    const FinishVideo& video = *nd_finish_video;
    video.render(fin_bike);
    vrc_video_hide_player = 1;
    video.render(fin_bg);
    vrc_video_hide_player = 0;
    const int w = video.width();
    fin_w = w < 320 ? 320 : w > kFrameMaxWidth ? kFrameMaxWidth : w;
    find_bike();

    fin_hz = video.horizon();
    fin_valid = false;
    fit_road();
    if (finish_debug())
        std::fprintf(stderr, "finish: horizon %d valid %d a %.3f yv %.1f bike x %d-%d y %d-%d\n", fin_hz,
                     fin_valid ? 1 : 0, static_cast<double>(fin_a), static_cast<double>(fin_yv), fin_x0, fin_x1,
                     fin_y0, fin_y1);
    finish_t = 1;
    phase = kPhaseRunOff;
    return 1;
}

void nd_run_off_step(void) {
    nd_set_sub32(ndram::kSpeed, 0);
    nd_set_main8(ndram::kCountdown, ndram::kCountdownRace);
    vrc_video_hide_player = 1;
    vrc_video_nextra = 0;
    if (finish_t <= kPlaceUntil && fin_x1 >= fin_x0) place_bike();
    if (msg_t > 0) --msg_t;
    const int t = finish_t++;
    if (t < kRunOffFrames) return;
    vrc_video_hide_player = 0;
    vrc_video_nextra = 0;
    finish_t = 0;
    phase = kPhaseRace;
    finish_race();
    nd_set_main16(ndram::kCountdown, ndram::kCountdownEnd);
}
