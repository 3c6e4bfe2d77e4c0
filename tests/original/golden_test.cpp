// Every screen of the mode as pictures at the view widths 320, 428 and 576 (one sheet a screen, the
// widths one above another), drawn from the made-up capture and board memory and compared exactly with
// the PNGs in golden/. A screen that differs writes its new sheet into the build tree; to accept a
// change, look at it and copy it over the golden one.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "board.h"
#include "nd_host.h"
#include "nd_live_game.h"
#include "nd_state.h"
#include "original.h"
#include "screens_support.h"
#include "support.h"

namespace {

// One screen of the table: name is both the test case's name and the sheet it is compared with.
// setup runs anew after each st::reset_screens call, once per width, so it must set every value
// the picture depends on.
struct Screen {
    const char* name;
    std::function<void()> setup;
    // Draws over the arcade frame; nd_compose unless given.
    std::function<void(st::Frame*)> draw;
};

// A career some way in: one course cleared, the second open, parts in mixed grades and conditions.
void career(void) {
    // These values are shared by most screens. The grade and condition tables hold kParts entries
    // each and are copied whole, so their sizes must match the arrays they are copied into.
    pf.money = 1234567;
    const int32_t grade[kParts] = {2, 1, 3, 0, 1, 2};
    const int32_t condition[kParts] = {15, 12, 6, 15, 9, 3};
    std::memcpy(pf.grade, grade, sizeof grade);
    std::memcpy(pf.condition, condition, sizeof condition);
    pf.rivals[0] = 4;
    pf.rivals[1] = 2;
    pf.wins = 7;
    pf.losses = 3;
    pf.unlocked = 2;
    pf.best[0] = 6480;
    have_save = 1;
    // browse starts on each part's fitted grade, so a parts screen shows the fitted grade for
    // every part its setup does not move.
    for (int k = 0; k < kParts; ++k) browse[k] = pf.grade[k];
}

// The console_ screens use the career with st::install_capture called. fallback below differs only
// in leaving that call out, and that difference is what the paired console_ and fallback_ sheets
// compare.
void console(int phase_now) {
    career();
    st::install_capture();
    phase = phase_now;
}

void fallback(int phase_now) {
    career();
    phase = phase_now;
}

// Sets up a race under way on course 1 at frame 4000, with the lap begun at 400, plus one
// put_sub16 and one put_main16 write for the race screens. back_held starts at 30, so screens that
// must not show it held set it back to 0.
void race_state(void) {
    career();
    phase = kPhaseRace;
    racing = 1;
    launch_course = 1;
    race_frames = 4000;
    lap_start_f = 400;
    put_sub16(0x060078, 200);
    put_main16(0x060438, 2);
    back_held = 30;
}

// Resets the pause menu, then handles each input with a null picture, then draws once with the
// frame's pixels and a null input. music and effects go by pointer, so any value the inputs change
// is the one drawn.
void pause_draw(st::Frame* f, const std::vector<GameInput>& inputs, int music, int effects) {
    nd_pause_reset();
    for (const GameInput& in : inputs) nd_pause_menu(nullptr, f->width, 0, &in, &music, &effects, "16:9");
    nd_pause_menu(f->px.data(), f->width, 0, nullptr, &music, &effects, "16:9");
}

// A pointer to member lets one helper build a one-button input for any GameInput field.
GameInput pressed(int32_t GameInput::*field) {
    GameInput in{};
    in.*field = 1;
    return in;
}

// Sized for the widest view, 576 columns by 224 rows, so every width fits. fin_bg is pointed at
// its data, so the buffer is kept at namespace scope rather than as a local of the draw.
std::vector<uint32_t> run_off_picture(576 * 224);

// Each entry becomes one parameterised case named after it, so names must be unique and usable in
// a test name.
const Screen kScreens[] = {
    {"console_title", [] { console(kPhaseTitle); cur_title = 1; }, nullptr},
    {"console_confirm", [] { console(kPhaseConfirm); cur_title = 1; }, nullptr},
    {"console_menu", [] { console(kPhaseCommand); cur_menu = 1; sel_course = 1; }, nullptr},
    {"console_course", [] { console(kPhaseCourse); sel_course = 0; }, nullptr},
    {"console_result",
     [] {
         // A won result on the second course: 6100 against the rival's 6300, with a prize and
         // per-part wear. result_ready is set, which the menus test shows SELECT needs before it
         // leaves the result.
         console(kPhaseResult);
         launch_course = 1;
         pf.rivals[1] = 3;  // the third rival just beaten
         result_win = 1;
         result_time = 6100;
         result_rival = 6300;
         result_prize = 25000;
         const int wear[kParts] = {2, 1, 3, 0, 0, 0};
         std::memcpy(wear_d, wear, sizeof wear);
         result_ready = 1;
     },
     nullptr},
    {"console_parts", [] { console(kPhaseParts); cur_part = 5; browse[5] = 4; }, nullptr},
    {"console_mech", [] { console(kPhaseMechanic); cur_mech = 2; }, nullptr},
    {"modesel_title", [] { console(kPhaseModeSelect); modesel_on_title = 1; cur_modesel = 1; }, nullptr},
    {"fallback_modesel", [] { fallback(kPhaseModeSelect); cur_modesel = 1; }, nullptr},
    // Where the races cannot start: ORIGINAL MODE dimmed and the reason under the items.
    {"modesel_title_unavailable",
     [] {
         console(kPhaseModeSelect);
         modesel_on_title = 1;
         cur_modesel = 1;
         vrc_nd_set_unavailable("ORIGINAL MODE RACES NEED A BUILD WITH YOUR ROM SET: SEE README");
     },
     nullptr},
    {"fallback_modesel_unavailable",
     [] {
         // cur_modesel is 0 here, against 1 in modesel_title_unavailable, so the dimmed item is
         // drawn without the cursor on it.
         fallback(kPhaseModeSelect);
         cur_modesel = 0;
         vrc_nd_set_unavailable("ORIGINAL MODE RACES NEED TRANSLATED CODE: THE INTERPRETER IS CHOSEN");
     },
     nullptr},
    {"fallback_title", [] { fallback(kPhaseTitle); cur_title = 0; }, nullptr},
    {"fallback_confirm", [] { fallback(kPhaseConfirm); cur_title = 1; }, nullptr},
    {"fallback_menu", [] { fallback(kPhaseCommand); cur_menu = 2; sel_course = 1; }, nullptr},
    {"fallback_parts",
     [] {
         fallback(kPhaseParts);
         cur_part = 1;
         browse[1] = 4;
         // snprintf bounded by sizeof msg cuts a longer text short. 150 is the value a fresh
         // message starts at, as the menus test counts it down from there.
         std::snprintf(msg, sizeof msg, "FITTED. TOP CONDITION!");
         msg_timer = 150;
     },
     nullptr},
    {"fallback_mech", [] { fallback(kPhaseMechanic); cur_mech = 6; }, nullptr},
    {"fallback_course", [] { fallback(kPhaseCourse); sel_course = 0; }, nullptr},
    {"fallback_result",
     [] {
         // A lost result on the first course: 13000 against the rival's 11998. result_win and
         // result_ready are not set and stay as st::reset_screens leaves them.
         fallback(kPhaseResult);
         launch_course = 0;
         result_time = 13000;
         result_rival = 11998;
         result_prize = 250;
         const int wear[kParts] = {0, 1, 2, 3, 0, 1};
         std::memcpy(wear_d, wear, sizeof wear);
     },
     nullptr},
    {"race_console",
     [] {
         race_state();
         st::install_capture();
         nd_race = 2;
         nd_laps = 3;
         // bar_acc is given as a multiple of 1 << 27. Here 1.4 × 134217728 = 187904819.2, which
         // the cast cuts to 187904819; run_off below uses 3 << 27, three whole units.
         bar_acc = static_cast<uint32_t>(1.4 * (1u << 27));
         back_held = 0;
         broken_part = kEngine;
         msg_t = 240;
         msg_you_cs = 3050;
         msg_rv_cs = 3112;
     },
     nullptr},
    {"race_fallback",
     [] {
         race_state();
         nd_race = 2;
         nd_laps = 3;
         gap_timer = 100;
         // The gap is negative here and positive in race_arcade_course, so both signs are drawn.
         gap_secs = -1.234f;
     },
     nullptr},
    {"race_arcade_course",
     [] {
         race_state();
         // nd_race -1 is what begin_race_r leaves when no console course is available, as
         // mode_test checks. The put_main16 write changes the value race_state set from 2 to 6.
         nd_race = -1;
         put_main16(0x060438, 6);
         gap_timer = 100;
         gap_secs = 0.5f;
         back_held = 0;
     },
     nullptr},
    {"pause_main", [] { st::install_capture(); },
     [](st::Frame* f) { pause_draw(f, {GameInput{}, pressed(&GameInput::down)}, 7, 4); }},
    {"pause_sound", [] { st::install_capture(); },
     [](st::Frame* f) {
         // Empty inputs between the presses release the buttons, so each counts as a fresh press:
         // down, down, select, down. The sheet shows music 10 and effects 0 as they stand after
         // those inputs.
         pause_draw(f, {GameInput{}, pressed(&GameInput::down), GameInput{}, pressed(&GameInput::down), GameInput{},
                        pressed(&GameInput::select), GameInput{}, pressed(&GameInput::down)},
                    10, 0);
     }},
    {"live",
     [] {
         st::install_capture();
         phase = kPhaseLive;
         nd_live = 1;
         // The live picture is 320 by 224, with its first column 0xC04040 and its last 0x40C040,
         // so each width shows where the two edges land. Elsewhere >> binds before |, so each
         // pixel is arcade_pixel shifted right 8 bits with 0x500000 or-ed in.
         for (int y = 0; y < 224; ++y)
             for (int x = 0; x < 320; ++x)
                 live_img[y][x] = x == 0 ? 0xC04040 : x == 319 ? 0x40C040 : st::arcade_pixel(x, y) >> 8 | 0x500000;
         cheat_text = "MAX MONEY!";
         cheat_msg = 150;
         dev_race = 3;
         nd_fake.course_available = 1;
     },
     nullptr},
    {"run_off",
     [] {
         race_state();
         st::install_capture();
         phase = kPhaseRunOff;
         nd_race = 2;
         nd_laps = 3;
         bar_acc = 3u << 27;
         back_held = 0;
         finish_t = 190;
     },
     [](st::Frame* f) {
         // The picture saved as the run-off began: the arcade picture without the race display.
         for (int y = 0; y < 224; ++y)
             for (int x = 0; x < f->width; ++x)
                 run_off_picture[static_cast<size_t>(y) * f->width + x] = st::arcade_pixel(x - f->xo(), y);
         // The saved picture covers the frame's full width, not only the arcade's 320 columns,
         // with each column read at x offset by f->xo(). fin_w is set to the same width the buffer
         // was filled at.
         fin_bg = run_off_picture.data();
         fin_w = f->width;
         nd_compose(f->px.data(), f->width);
     }},
};

// Google Test finds PrintTo by argument-dependent lookup to print a parameter in failure output;
// without it a Screen would print as raw bytes.
void PrintTo(const Screen& s, std::ostream* os) { *os << s.name; }

class Golden : public st::ScreenTest, public testing::WithParamInterface<Screen> {};

// Every width starts from st::reset_screens and a fresh setup, so no state left by one width's
// drawing reaches the next. The three frames make one sheet, and an empty string from
// st::compare_sheet means it matched golden/.
TEST_P(Golden, ScreenMatchesThePicture) {
    const Screen& s = GetParam();
    std::vector<st::Frame> frames;
    for (int width : {320, 428, 576}) {
        st::reset_screens();
        s.setup();
        st::Frame f = st::arcade_frame(width);
        if (s.draw)
            s.draw(&f);
        else
            nd_compose(f.px.data(), width);
        // A write past the frame fails the case at once, naming the width, before the damaged
        // frame is compared.
        ASSERT_TRUE(f.guard_intact()) << width;
        frames.push_back(std::move(f));
    }
    const std::string differs = st::compare_sheet(s.name, frames);
    EXPECT_EQ(differs, "");
}

// Names each case after its screen, so a failure names the sheet to look at in the build tree.
INSTANTIATE_TEST_SUITE_P(Screens, Golden, testing::ValuesIn(kScreens),
                         [](const testing::TestParamInfo<Screen>& i) { return std::string(i.param.name); });

}  // namespace
