// The board's interface to the host: input mapping with auto-repeated steps, view width, pause,
// sound levels, DIP switches, the diagnostic log and the state hash.
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "board.h"
#include "board_internal.h"
#include "m68k.h"
#include "memory.h"
#include "original.h"
#include "video.h"

int32_t vrc_menu_step;
int32_t vrc_entry_step;
int32_t vrc_entry_select;
// Starting at -100 puts both routines far outside kRecentFrames at start-up: 0 - (-100) = 100
// frames ago.
int32_t vrc_menu_last_frame = -100;
int32_t vrc_entry_last_frame = -100;
int vrc_wide_xo;
int snd_music = 10;
int snd_sfx = 10;
uint8_t vrc_debug_adc;

namespace {

// With kRepeatEvery, a held direction fires on its first call, then on held counts 22, 27, 32 and
// so on.
constexpr int kRepeatDelay = 17;   // held calls before the auto-repeat starts
constexpr int kRepeatEvery = 5;
constexpr int kRecentFrames = 3;   // a hooked routine that ran this recently counts as running
constexpr int kMinWidth = 320;
constexpr int kMaxWidth = 576;
constexpr int kDisplayText = 24;

int nav_held[4];
int pad_a_prev;
int rt_held;

uint32_t pause_keep[kFrameMaxWidth * kFrameHeight];
int pause_kept;
int pause_tick;
char pause_display[kDisplayText] = "16:9";

FILE* diag_f;

// Counts consecutive pressed calls in *held and resets the count on release. Each fire becomes one
// step added to or taken from the step counters.
bool repeat_fires(int pressed, int* held) {
    if (!pressed) {
        *held = 0;
        return false;
    }
    const int h = (*held)++;
    return h == 0 || (h > kRepeatDelay && (h - kRepeatDelay) % kRepeatEvery == 0);
}

// Negative and NaN input give 0, and anything above 1 gives 0xFF. Otherwise the value is rounded,
// so 0.5 gives 127.5 + 0.5, truncated to 128.
uint8_t pedal_byte(float v) {
    if (!(v >= 0.0f)) return 0;  // also NaN
    if (v > 1.0f) return 0xFF;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

uint8_t steering_byte(float steer) {
    if (std::isnan(steer)) steer = 0.0f;
    steer = steer < -1.0f ? -1.0f : steer > 1.0f ? 1.0f : steer;
    // When Original Mode supplies its own steering value it replaces the linear mapping below.
    if (nd_enabled) {
        int out = 0x80;
        if (nd_steer_adc(steer, &out)) return static_cast<uint8_t>(out & 0xFF);
    }
    // Centre is 0x80 and the scale is 96 per unit: full right (1) gives 0x20 and full left (-1)
    // gives 0xE0.
    return static_cast<uint8_t>((0x80 - static_cast<int>(steer * 96.0f)) & 0xFF);
}

}  // namespace

void vrc_set_input(const GameInput* input) {
    GameInput in = *input;
    if (nd_enabled) nd_filter_input(&in);

    const int32_t dirs[4] = {in.up, in.down, in.left, in.right};
    bool fired[4];
    for (int i = 0; i < 4; ++i) fired[i] = repeat_fires(dirs[i] != 0, &nav_held[i]);
    const bool up = fired[0], down = fired[1], left = fired[2], right = fired[3];
    if (up) ++vrc_entry_step;
    if (down) --vrc_entry_step;
    if (down || right) ++vrc_menu_step;
    if (up || left) --vrc_menu_step;

    const int select = in.select != 0;
    // A routine counts as running if its last-frame stamp is within the last three frames, for
    // example stamped at frame 10 and checked at frames 10 to 12.
    const bool entry_recent = vrc_frame_no - vrc_entry_last_frame < kRecentFrames;
    const bool menu_recent = vrc_frame_no - vrc_menu_last_frame < kRecentFrames;
    // Only a select press that was not held on the previous call sets vrc_entry_select, so holding
    // select sets it once.
    if (select && !pad_a_prev && entry_recent) vrc_entry_select = 1;
    pad_a_prev = select;

    // Hysteresis: the accelerator engages above 0.5 and then stays held until it falls to 0.3 or
    // below, so a pedal resting near one threshold does not flicker.
    rt_held = rt_held ? in.accel > 0.3f : in.accel > 0.5f;

    uint8_t buttons = 0xFF;
    if (in.coin) buttons &= ~0x01;
    if (in.service2) buttons &= ~0x04;
    if (in.service3) buttons &= ~0x08;
    // Buttons are active low. While the menu routine is running, select or a held accelerator also
    // presses start.
    if (in.start || (menu_recent && (select || rt_held))) buttons &= ~0x10;
    if (in.turbo) buttons &= ~0x20;
    in_unknown = buttons;

    adc[0] = steering_byte(in.steer);
    vrc_debug_adc = adc[0];
    adc[2] = pedal_byte(in.brake);
    // Select pressed while neither hooked routine is running drives the accelerator channel to
    // full.
    adc[1] = select && !menu_recent && !entry_recent ? 0xFF : pedal_byte(in.accel);
}

// Widths up to 320 become 320, and 576 or more become 576. The margin is width/2 - 160, so 428
// gives 54 and 429 gives 54 too. The picture is redrawn only if the width really changed and a
// frame has been run. While paused, the snapshot is retaken from the new render and the menu is
// drawn over it.
void vrc_set_view_width(int width) {
    if (width < kMinWidth + 1) width = kMinWidth;
    if (width >= kMaxWidth) width = kMaxWidth;
    const int margin = width / 2 - kMinWidth / 2;
    const int old_width = vrc_video_width();
    vrc_wide_xo = margin;
    vrc_video_set_margin(margin);
    const int new_width = vrc_video_width();
    if (new_width == old_width || !frame_drawn) return;
    vrc_video_render(framebuffer);
    if (nd_enabled) nd_compose(framebuffer, new_width);
    if (pause_kept) {
        std::memcpy(pause_keep, framebuffer, sizeof pause_keep);
        nd_pause_menu(framebuffer, new_width, pause_tick, nullptr, &snd_music, &snd_sfx, pause_display);
    }
}

void vrc_set_widescreen(int on) { vrc_set_view_width(on ? 428 : kMinWidth); }

// Non-positive and NaN aspects give 428. Half the width is aspect × 120, rounded: 16/9 gives
// 213.83, which truncates to 213 and yields 426. The early return keeps huge aspects from reaching
// the int conversion.
int vrc_view_width_for_aspect(double aspect) {
    if (!(aspect > 0.0)) return 428;
    const double half = aspect * 120.0 + 0.5;
    if (half >= kMaxWidth) return kMaxWidth;
    const int width = 2 * static_cast<int>(half);
    return width < kMinWidth ? kMinWidth : width > kMaxWidth ? kMaxWidth : width;
}

int vrc_width(void) { return vrc_video_width(); }

uint32_t* vrc_framebuffer(void) { return framebuffer; }

void vrc_pause_set_display(const char* text) {
    std::memset(pause_display, 0, sizeof pause_display);
    // The memset and the size - 1 limit keep the text terminated. Null text leaves it empty.
    if (text) std::strncpy(pause_display, text, sizeof pause_display - 1);
}

int vrc_pause_begin(void) {
    if (!nd_enabled || !vrc_nd_pause_allowed()) return 0;
    std::memcpy(pause_keep, framebuffer, sizeof pause_keep);
    pause_kept = 1;
    nd_pause_reset();
    return 1;
}

int vrc_pause_update(const GameInput* input, int tick) {
    // Without a begun pause the host is told to continue. Each update redraws the menu over the
    // kept snapshot, not over the previous menu.
    if (!pause_kept) return 1;
    std::memcpy(framebuffer, pause_keep, sizeof pause_keep);
    pause_tick = tick;
    return nd_pause_menu(framebuffer, vrc_width(), tick, input, &snd_music, &snd_sfx, pause_display);
}

void vrc_pause_end(void) {
    if (pause_kept) std::memcpy(framebuffer, pause_keep, sizeof pause_keep);
    pause_kept = 0;
}

void vrc_set_sound_levels(int music, int effects) {
    snd_music = music < 0 ? 0 : music > 10 ? 10 : music;
    snd_sfx = effects < 0 ? 0 : effects > 10 ? 10 : effects;
}

void vrc_get_sound_levels(int* music, int* effects) {
    *music = snd_music;
    *effects = snd_sfx;
}

void vrc_set_dips(int coinage, int switches) {
    in_coinage = static_cast<uint8_t>(coinage);
    in_dsw = static_cast<uint8_t>(switches);
}

// Any open log is closed first. A null path just turns logging off.
FILE* vrc_diag_open(const char* path) {
    if (diag_f) std::fclose(diag_f);
    diag_f = path ? std::fopen(path, "w") : nullptr;
    return diag_f;
}

void vrc_diag(const char* format, ...) {
    if (!diag_f) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(diag_f, format, args);
    va_end(args);
    std::fputc('\n', diag_f);
    std::fflush(diag_f);
}

// Covers every block byte from main RAM up to road control, which is main, sub, road, tile, text,
// palette, sprite and Z80 RAM, but not the control word or latches. It then covers each allocated
// context's registers, low byte first.
uint64_t vrc_state_hash(void) {
    uint64_t h = 0x14650FB0739D0383ull;
    auto mix = [&h](uint8_t byte) {
        h ^= byte;
        h *= 0x100000001B3ull;
    };
    if (M) {
        for (uint32_t i = mem::kMainRam; i < mem::kRoadControl; ++i) mix(M[i]);
    }
    static constexpr int kRegs[] = {
        M68K_REG_D0, M68K_REG_D1, M68K_REG_D2, M68K_REG_D3, M68K_REG_D4, M68K_REG_D5,
        M68K_REG_D6, M68K_REG_D7, M68K_REG_A0, M68K_REG_A1, M68K_REG_A2, M68K_REG_A3,
        M68K_REG_A4, M68K_REG_A5, M68K_REG_A6, M68K_REG_A7, M68K_REG_PC, M68K_REG_SR,
    };
    for (void* c : ctx) {
        if (!c) continue;
        for (int reg : kRegs) {
            const uint32_t v = m68k_get_reg(c, reg);
            for (int b = 0; b < 4; ++b) mix(static_cast<uint8_t>(v >> (8 * b)));
        }
    }
    return h;
}
