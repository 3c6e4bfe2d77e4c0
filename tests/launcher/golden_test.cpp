// The launcher's main states as pictures, compared exactly with the PNGs in golden/. A picture is the
// screen image without a background picture, where every canvas pixel is a uniform 3x3 block, taken at
// one pixel per block (640x360). A state that differs writes its new picture into the build tree; to
// accept a change, look at it and copy it over the golden one.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "png.h"
#include "support.h"

namespace {

struct State {
    const char* name;
    std::function<void()> setup;
};

LauncherSettings settings(void) {
    LauncherSettings s = lt::host_settings();
    s.folder = "C:\\Users\\Player\\Games\\Arcade\\Velocrest";
    return s;
}

void rom_found(void) {
    lt::install_tile_font();
    lt::rom = {1, "ROM OK: velocrest.zip verified", "All 25 files match Velocrest (MAME 'velocrest')", 0};
    lt::nd = {1, "Novadeck ROM OK: velocrest.nd verified", "Velocrest (World) - Novadeck options available", 0};
    LauncherSettings s = settings();
    s.nd_enhancements = 1;
    snprintf(s.music_note, sizeof s.music_note, "Arrange: all 4 tracks found in the music folder");
    lt::begin(s);
}

void loading(float fraction, int track) {
    rom_found();
    const int tracks[4] = {1, 1, 1, 1};
    lc_load_begin(tracks, 0);
    if (track < 0) lc_load_step(0, fraction, "CHECKING THE ARCADE ROM");
    else if (track < 4) lc_music_progress(track, fraction);
    else lc_load_step(3, fraction, "STARTING THE GAME");
}

// The controls screen opened with the fake host's controllers (none: no host at all).
void controls(int pads) {
    static const char* const kNames[] = {"XBOX CONTROLLER 1", "XBOX CONTROLLER 2",
                                         "A JOYSTICK WHOSE MAKER GAVE IT A VERY LONG NAME INDEED (3)"};
    lt::pads.count = pads;
    for (int i = 0; i < pads; ++i) lt::pads.names[i] = kNames[i];
    lc_set_controls_host(pads ? lt::fake_host() : nullptr);
    lt::begin(settings());
    lc.cur = kLcRowConfigure;
    lc_key(kLcEnter);
}

const State kStates[] = {
    {"rom_missing", [] {
         lt::begin(settings());
         lc_tick(0.4);  // the blinking marker shown
     }},
    {"rom_found", [] {
         rom_found();
         lc_tick(0.7);  // PLAY in yellow
     }},
    {"focus_value", [] {
         rom_found();
         lc_key(kLcDown);
         lc_key(kLcDown);
         lc_key(kLcRight);  // DIFFICULTY: HARD
         lc_tick(0.4);
     }},
    {"focus_checkbox", [] {
         rom_found();
         lc_key(kLcUp);
         lc_key(kLcUp);
         lc_key(kLcUp);  // NOVADECK ENHANCEMENTS
         lc_tick(0.4);
     }},
    {"focus_disabled_checkbox", [] {
         lt::rom = {1, "ROM OK: velocrest.zip verified", "All 25 files match Velocrest (MAME 'velocrest')", 0};
         lt::begin(settings());
         lc_key(kLcUp);
         lc_key(kLcUp);  // APPLY NOVADECK CONTROLS, without the console ROM
         lc_tick(0.4);
     }},
    {"focus_configure", [] {
         rom_found();
         lc_key(kLcUp);  // CONFIGURE CONTROLS
         lc_tick(0.4);
     }},
    {"focus_play_blink", [] {
         rom_found();
         lc_tick(0.4);  // PLAY in white
     }},
    {"loading_start", [] { loading(0.0f, -1); }},
    {"loading_music", [] { loading(0.5f, 1); }},
    {"loading_full", [] { loading(1.0f, 4); }},
    {"controls_no_host", [] {
         controls(0);
         lc_tick(0.4);  // DEVICE focused: ANY CONTROLLER (NONE CONNECTED)
     }},
    {"controls_live", [] {
         controls(2);
         snprintf(vrc_ctl.device, sizeof vrc_ctl.device, "XBOX CONTROLLER 1");
         // LT focused; A, the left trigger half-way, LB, the D-pad's left and the right stick's click held,
         // the stick up and to the left, the right trigger fully pressed.
         lt::pads.reading[0] = PadState{-1.0f, 1.0f, 0.5f, 1.0f,
                                        1u << kPadA | 1u << kPadLeftBumper | 1u << kPadRightTrigger |
                                            1u << kPadLeft | 1u << kPadRightStick | 1u << kPadStart};
         lc_tick(0.4);
     }},
    {"controls_action_list", [] {
         controls(1);
         cs.foc = kPadStart + kFocFirstPad;
         lc_key(kLcEnter);
         lc_key(kLcUp);  // TURBO highlighted
         lc_tick(0.4);
     }},
    {"controls_device_list", [] {
         controls(3);
         snprintf(vrc_ctl.device, sizeof vrc_ctl.device, "XBOX CONTROLLER 2");
         lc_key(kLcUp);
         lc_key(kLcEnter);
         lc_key(kLcDown);  // the long name highlighted
         lc_tick(0.7);
     }},
    {"controls_wizard", [] {
         controls(1);
         snprintf(vrc_ctl.device, sizeof vrc_ctl.device, "MY OLD WHEEL");  // unplugged
         cs.foc = kFocWizard;
         lc_key(kLcEnter);
         for (int i = 0; i < 3; ++i) lc_key(kLcSpace);  // step 4, STEER LEFT
         lc_tick(0.4);
     }},
    {"controls_keyboard", [] {
         controls(1);
         vrc_ctl.keys[7][1] = 0x5C;  // a long system name, cut
         vrc_ctl.keys[7][2] = 0x61;  // NUMPAD 1
         lc_key(kLcTab);
         for (int i = 0; i < 3; ++i) lc_key(kLcDown);
         lc_key(kLcRight);  // ACCELERATE, place 1
         lc_tick(0.4);
     }},
    {"controls_capture", [] {
         controls(1);
         lc_key(kLcTab);
         lc_key(kLcDown);
         lc_key(kLcEnter);  // STEER LEFT, place 0
         lc_tick(0.4);      // PRESS A KEY shown
     }},
};

class LauncherGolden : public ::testing::TestWithParam<State> {
protected:
    void SetUp() override { lt::reset(); }
    void TearDown() override { lt::reset(); }
};

TEST_P(LauncherGolden, MatchesItsPicture) {
    const State& st = GetParam();
    st.setup();
    const uint32_t* img = lc_image();
    ASSERT_NE(img, nullptr);
    std::vector<uint32_t> small(static_cast<size_t>(kLcCanvasW) * kLcCanvasH);
    int blocky = 0;
    for (int y = 0; y < kLcImageH; ++y)
        for (int x = 0; x < kLcImageW; ++x) {
            uint32_t p = img[static_cast<size_t>(y) * kLcImageW + x] & 0xFFFFFF;
            uint32_t& s = small[static_cast<size_t>(y / 3) * kLcCanvasW + x / 3];
            if (y % 3 == 0 && x % 3 == 0) s = p;
            else blocky += s != p;
        }
    EXPECT_EQ(blocky, 0) << "every canvas pixel is a 3x3 block of the image";
    std::string msg;
    const std::string out = std::string(VRC_LAUNCHER_OUT_DIR) + "/" + st.name + ".png";
    ASSERT_TRUE(vt::write_png(out, small.data(), kLcCanvasW, kLcCanvasH, &msg)) << msg;
    std::vector<uint32_t> golden;
    int gw = 0, gh = 0;
    ASSERT_TRUE(vt::read_png(std::string(VRC_LAUNCHER_GOLDEN_DIR) + "/" + st.name + ".png", &golden, &gw, &gh, &msg))
        << msg << "; the new picture is " << out;
    ASSERT_EQ(gw, kLcCanvasW);
    ASSERT_EQ(gh, kLcCanvasH);
    int differ = 0;
    for (size_t i = 0; i < small.size(); ++i) differ += golden[i] != small[i];
    EXPECT_EQ(differ, 0) << "pixels differing from golden/" << st.name << ".png; the new picture is " << out;
}

INSTANTIATE_TEST_SUITE_P(States, LauncherGolden, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<State>& info) { return std::string(info.param.name); });

}  // namespace
