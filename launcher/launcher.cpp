// The launcher's lifecycle: the settings copy and its nine rows, the repeated ROM checks, and what every
// key and click does on the main page. The controls screen is its second page.
#include <cstring>

#include "controls_screen.h"
#include "lc_internal.h"

// The one launcher state that every function here reads and writes; lc_begin fills it and lc_end
// frees only the image.
LauncherState lc;
double (*lc_clock)(void);
void (*lc_present_hook)(void);

namespace {

// Row indices of the settings; rows 1 and 2 (difficulty and time) are used by number below.
constexpr int kRowDemo = 0, kRowMusic = 3, kRowDisplay = 4, kRowNdEnh = 5, kRowNdCtl = 6;
constexpr double kRecheckSeconds = 2.5;
constexpr int kMusicConsole = 2;

// The host's label count only when both display_names and a positive display_count are given,
// otherwise the three built-in labels.
int display_count(void) { return lc.S.display_names && lc.S.display_count > 0 ? lc.S.display_count : 3; }

int console_music_possible(void) { return lc.nd_ok && lc.val[kRowNdEnh]; }

// Re-runs both ROM checks; without nd_rom_check the console lines are emptied and nd_ok is 0, and
// a MUSIC value of console music that is no longer possible falls back to the last other choice
// before the font is rebuilt.
void refresh(void) {
    lc.rom_ok = lc.check_rom(lc.rom_msg, kLcLineSize, lc.rom_detail, kLcLineSize) ? 1 : 0;
    if (lc.S.nd_rom_check) {
        lc.nd_ok = lc.S.nd_rom_check(lc.nd_msg, kLcLineSize, lc.nd_detail, kLcLineSize) ? 1 : 0;
    } else {
        lc.nd_msg[0] = lc.nd_detail[0] = 0;
        lc.nd_ok = 0;
    }
    if (!console_music_possible() && lc.val[kRowMusic] == kMusicConsole) lc.val[kRowMusic] = lc.last_nonnd;
    lc_font_build(lc.rom_ok);
}

// Steps a row's value by d with wrap-around; the two NOVADECK rows ignore d and just toggle, and
// only while the console ROM is usable.
void change(int row, int d) {
    if (row == kLcRowConfigure || row == kLcRowPlay) return;
    if ((row == kRowNdEnh || row == kRowNdCtl) && !lc.nd_ok) return;
    if (row == kRowNdEnh && lc.S.original_unavailable) return;
    if (row == kRowNdEnh || row == kRowNdCtl) {
        lc.val[row] ^= 1;
        if (row == kRowNdEnh && !console_music_possible() && lc.val[kRowMusic] == kMusicConsole)
            lc.val[kRowMusic] = lc.last_nonnd;
        return;
    }
    // Value counts of rows 0..4; the DISPLAY entry is unused because display_count replaces it.
    static constexpr int kCounts[5] = {2, 4, 4, 3, 0};
    int n = row == kRowDisplay ? display_count() : kCounts[row];
    // Adding n keeps a step back from 0 non-negative: demo sounds at 0 with d -1 gives (0 - 1 + 2)
    // % 2 = 1.
    int v = (lc.val[row] + d + n) % n;
    if (row == kRowMusic) {
        // Skips over console music when it is not possible: MUSIC at 1 with d +1 lands on 2, then
        // (2 + 1 + 4) % 4 = 3, which also becomes last_nonnd.
        if (v == kMusicConsole && !console_music_possible()) v = (v + d + n) % n;
        if (v != kMusicConsole) lc.last_nonnd = v;
    }
    lc.val[row] = v;
}

void open_controls(void) {
    controls_open();
    lc.page = 1;
}

void play_if_ready(void) {
    if (!lc.rom_ok) return;
    lc.cur = kLcRowPlay;
    lc.result = 1;
}

void main_page_key(int code) {
    // Pad directions become arrow keys because kLcPadUp..kLcPadRight follow the same order as
    // kLcUp..kLcRight: kLcPadLeft 11 minus 9 is kLcLeft 2.
    if (code >= kLcPadUp && code <= kLcPadRight) code -= kLcPadUp;
    bool on_configure = lc.cur == kLcRowConfigure;
    switch (code) {
    case kLcUp: lc.cur = (lc.cur + kLcRows - 1) % kLcRows; break;
    case kLcDown: lc.cur = (lc.cur + 1) % kLcRows; break;
    case kLcLeft:
        if (!on_configure) change(lc.cur, -1);
        break;
    case kLcRight:
        if (on_configure) open_controls();
        else change(lc.cur, +1);
        break;
    case kLcEnter:
        if (on_configure) open_controls();
        else play_if_ready();
        break;
    case kLcSpace:
    case kLcPadA:
        if (on_configure) open_controls();
        else if (lc.cur == kLcRowPlay) play_if_ready();
        else change(lc.cur, +1);
        break;
    case kLcEsc: lc.result = 0; break;
    case kLcPadStart: play_if_ready(); break;
    default: break;
    }
}

// The rows' click bands on the main page (both ends included).
struct Band {
    int y0, y1, row;
};
// Inclusive y ranges of each row; a click in a gap between bands does nothing.
constexpr Band kBands[] = {
    {110, 121, 0}, {122, 132, 1}, {133, 143, 2}, {144, 154, 3}, {155, 165, 4},
    {168, 179, 5}, {180, 190, 6}, {192, 203, 7}, {206, 225, 8},
};
constexpr int kFolderY0 = 333, kFolderY1 = 344;
constexpr int kPanelRight = 321;
constexpr int kValueX = 120;

void main_page_click(int cx, int cy) {
    // Clicks right of the settings panel are ignored; the folder line only raises a flag when a
    // folder was given.
    if (cx < 0 || cx > kPanelRight) return;
    if (cy >= kFolderY0 && cy <= kFolderY1) {
        if (lc.S.folder) lc.folder_click = 1;
        return;
    }
    for (const Band& b : kBands) {
        if (cy < b.y0 || cy > b.y1) continue;
        if (b.row == kLcRowConfigure) {
            lc.cur = kLcRowConfigure;
            open_controls();
        } else if (b.row == kLcRowPlay) {
            lc.cur = kLcRowPlay;
            if (lc.rom_ok) lc.result = 1;
        } else if (lc.cur != b.row) {
            lc.cur = b.row;
        } else {
            change(b.row, cx < kValueX && b.row != kRowNdEnh ? -1 : +1);
        }
        return;
    }
}

}  // namespace

void draw(void) {
    if (lc.page == 1) draw_controls();
    else draw_main();
}

void lc_set_controls_host(const ControlsHost* host) { lc.host = host; }

// refresh must run before lc.cur is chosen, since the cursor starts on PLAY only when the ROM
// check passed.
void lc_begin(const LauncherSettings* settings, LcRomCheck check, const uint8_t* picture, size_t size) {
    lc.S = *settings;
    lc.check_rom = check;
    lc.val[kRowDemo] = settings->demo_sounds != 0;
    lc.val[1] = settings->difficulty & 3;
    lc.val[2] = settings->time & 3;
    lc.last_nonnd = settings->external_music != 0;
    lc.val[kRowMusic] = settings->nd_music && settings->nd_enhancements ? kMusicConsole : lc.last_nonnd;
    // An out-of-range display index falls back to 0.
    lc.val[kRowDisplay] = settings->display >= 0 && settings->display < display_count() ? settings->display : 0;
    lc.val[kRowNdEnh] = settings->nd_enhancements != 0;
    lc.val[kRowNdCtl] = settings->nd_controls != 0;
    lc.val[kLcRowConfigure] = lc.val[kLcRowPlay] = 0;
    lc.result = -1;
    lc.folder_click = 0;
    lc.loading = 0;
    // A negative last_check means no tick yet; the first lc_tick takes its time as the start of
    // the recheck interval.
    lc.last_check = -1.0;
    lc.page = 0;
    controls_reset();
    refresh();
    lc.cur = lc.rom_ok ? kLcRowPlay : kRowDemo;
    lc_picture_load(picture, size);
    lc_image_invalidate();
    draw();
}

void lc_tick(double now) {
    if (lc.last_check < 0) lc.last_check = now;
    // Checks repeat only while a ROM is unusable and no result is set: last_check 10.0 and now
    // 12.6 triggers one.
    if (now - lc.last_check > kRecheckSeconds && (!lc.rom_ok || !lc.nd_ok) && lc.result == -1) {
        refresh();
        lc.last_check = now;
    }
    // Toggles three times a second: now 0.4 gives 1, now 0.7 gives 0.
    lc.blink = static_cast<int>(now * 3.0) & 1;
    if (lc.page == 1) controls_pad_step(now);
    draw();
}

void lc_key(int code) {
    // Input is dropped once a result is set or while loading.
    if (lc.result != -1 || lc.loading) return;
    if (lc.page == 1) {
        // The controls page ignores pad key codes here; controls_pad_step reads the pad itself.
        if (code >= kLcPadA && code <= kLcPadRight) return;
        controls_nav(code, 0);
    } else {
        main_page_key(code);
    }
    draw();
}

void lc_click(int cx, int cy) {
    if (lc.result != -1 || lc.loading) return;
    if (lc.page == 1) controls_click(cx, cy);
    else main_page_click(cx, cy);
    draw();
}

// Read-and-clear, so each folder click is reported once.
int lc_folder_clicked(void) {
    int clicked = lc.folder_click;
    lc.folder_click = 0;
    return clicked;
}

int lc_result(void) { return lc.result; }

void lc_finish(LauncherSettings* out) {
    out->demo_sounds = lc.val[kRowDemo];
    out->difficulty = lc.val[1];
    out->time = lc.val[2];
    out->external_music = lc.val[kRowMusic] == 1;
    // Console music is written only when console music is chosen, enhancements are on and the
    // console ROM passed.
    out->nd_music = lc.val[kRowMusic] == kMusicConsole && lc.val[kRowNdEnh] && lc.nd_ok;
    out->display = lc.val[kRowDisplay];
    // Without a usable console ROM the host's enhancement and control values stay as they were.
    if (lc.nd_ok) {
        out->nd_enhancements = lc.val[kRowNdEnh];
        out->nd_controls = lc.val[kRowNdCtl];
    }
}

void lc_end(void) {
    lc_image_free();
    lc.loading = 0;
}
