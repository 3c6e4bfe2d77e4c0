// The last step of every host frame in Original Mode: over the arcade picture the board has just
// rendered, it decides from the phase whether the picture stays, goes black, is dimmed under a menu,
// is covered by a console-look screen, carries a race display, gives way to the live console picture
// or fades out at the end of a run-off, and calls the screen that draws.
#include <cstdio>

#include "board.h"
#include "nd_draw.h"
#include "nd_live_game.h"
#include "novadeck/nd_capture.h"
#include "novadeck/nd_course.h"
#include "original.h"

namespace {

constexpr int kMenuRanFrames = 3;   // the arcade's select screens ran this recently: they are still up
constexpr int kFadeFrom = 170;      // run-off frames before the fade, and its length
constexpr int kFadeFrames = 40;
constexpr int kNoticeRow = 216;

bool gfx_ok(void) { return ndgfx && ndgfx->ok; }
bool hud_ok(void) { return ndhud && ndhud->ok; }

void black(void) { fill_frame(0, 0, FW - 1, kRows - 1, 0); }

// In the live game the arcade's own launch screens would give the trick away.
void hide_launch(void) {
    if (phase == kPhaseRace) {
        const int gs = game_state();
        const bool menu_up = static_cast<int64_t>(vrc_frame_no) - vrc_menu_last_frame < kMenuRanFrames;
        if (!menu_up && (gs == 1 || gs == 2)) return;
    }
    black();
}

// The console picture over the arcade picture; wide views stretch its edge columns.
void live_picture(void) {
    for (int y = 0; y < kRows; ++y) {
        uint32_t* row = FB + y * FW;
        for (int x = 0; x < XO; ++x) row[x] = live_img[y][0];
        for (int x = 0; x < kPictureWidth; ++x) row[XO + x] = live_img[y][x];
        for (int x = XO + kPictureWidth; x < FW; ++x) row[x] = live_img[y][kPictureWidth - 1];
    }
    if (cheat_msg > 0 && gfx_ok()) {
        --cheat_msg;
        fill_frame(XO + 176, kNoticeRow, XO + 319, kRows - 1, 0);
        mtr(39, kNoticeRow / 8, cheat_text, 2);
    }
    if (dev_race != 0 && gfx_ok()) {
        NdCourseInfo info;
        const int laps = ndcourse_info(dev_race - 1, &info) ? info.laps : 0;
        char text[40];
        std::snprintf(text, sizeof text, "DEV RACE %d  %d LAPS", dev_race, laps);
        fill_frame(XO, kNoticeRow, XO + 159, kRows - 1, 0);
        nd_text(0, kNoticeRow, text, 1);
    }
}

void fade(void) {
    const int t = finish_t;
    if (t <= kFadeFrom) return;
    dim(t < kFadeFrom + kFadeFrames ? 1.0f - static_cast<float>(t - kFadeFrom) / static_cast<float>(kFadeFrames) : 0.0f);
}

void console_screen(void) {
    switch (phase) {
    case kPhaseTitle: nd_draw_title(); break;
    case kPhaseConfirm: nd_draw_confirm(); break;
    case kPhaseCommand: nd_draw_menu(); break;
    case kPhaseParts: nd_draw_parts(); break;
    case kPhaseMechanic: nd_draw_mech(); break;
    case kPhaseCourse: nd_draw_course(); break;
    default: nd_draw_result(); break;
    }
}

void fallback_screen(void) {
    dim(phase == kPhaseModeSelect ? 0.45f : 0.22f);
    switch (phase) {
    case kPhaseModeSelect: draw_modesel(); break;
    case kPhaseTitle: draw_title(); break;
    case kPhaseConfirm:
        draw_title();
        draw_confirm();
        break;
    case kPhaseCommand: draw_menu(); break;
    case kPhaseParts: draw_parts(); break;
    case kPhaseMechanic: draw_mech(); break;
    case kPhaseCourse: draw_course(); break;
    default: draw_result(); break;
    }
}

}  // namespace

void nd_compose(uint32_t* frame, int width) {
    if (!cfg_enh || !nd_target(frame, width) || phase == kPhaseArcade) return;
    if (nd_live && (phase == kPhaseLaunch || (phase == kPhaseRace && !racing))) {
        hide_launch();
        return;
    }
    switch (phase) {
    case kPhaseLaunch:
    case kPhaseRace:
        if (racing != 1) return;
        if (nd_race >= 0 && hud_ok() && gfx_ok())
            nd_race_hud();
        else
            draw_race_fallback();
        return;
    case kPhaseRunOff:
        if (hud_ok()) nd_race_hud();
        fade();
        return;
    case kPhaseLive: live_picture(); return;
    default: break;
    }
    if (!nd_menu_phase(phase)) return;
    if (gfx_ok() && phase != kPhaseModeSelect)
        console_screen();
    else if (phase == kPhaseModeSelect && modesel_on_title)
        draw_modesel_title();
    else
        fallback_screen();
}
