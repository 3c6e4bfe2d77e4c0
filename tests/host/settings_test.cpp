#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "settings.h"

namespace {

std::vector<std::string> template_lines() {
    std::vector<std::string> lines;
    std::istringstream in(host_settings_template());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Reads the template the way the profile functions do: section/key -> value as a string read would
// give it after the host's trimming.
std::map<std::string, std::string> template_values() {
    std::map<std::string, std::string> values;
    std::string section;
    for (const std::string& line : template_lines()) {
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        size_t eq = line.find('=');
        char value[300];
        snprintf(value, sizeof value, "%s", line.substr(eq + 1).c_str());
        host_trim_value(value);
        values[section + "/" + line.substr(0, eq)] = value;
    }
    return values;
}

TEST(SettingsTemplate, LayoutOfEveryLine) {
    const std::string text = host_settings_template();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
    std::vector<std::string> lines = template_lines();
    ASSERT_EQ(lines.size(), 34u);
    EXPECT_EQ(lines[0], "; Velocrest settings");
    for (size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        size_t semi = lines[i].find(';');
        if (semi == std::string::npos) continue;
        if (i == 15)  // the one entry too long for the column: four blanks after its value
            EXPECT_EQ(lines[i].substr(semi - 4, 6), "    ; ");
        else
            EXPECT_EQ(semi, 18u);
        EXPECT_EQ(lines[i][semi + 1], ' ');
        EXPECT_NE(lines[i][semi + 2], ' ');
    }
    EXPECT_EQ(lines[15], "music_level_regular=10    ; pause menu SOUND levels, 0..10, per soundtrack");
}

TEST(SettingsTemplate, ValuesReadBackAsTheDefaults) {
    const std::map<std::string, std::string> expected = {
        {"video/fullscreen", "1"},          {"video/aspect", "16:9"},           {"video/filter", "2"},
        {"video/stretch", "0"},             {"video/renderer", "d3d11"},        {"video/vrr", "0"},
        {"input/deadzone", "15"},           {"input/steer_curve", "100"},       {"input/swap_pedals", "0"},
        {"audio/external_music", "1"},      {"audio/music_volume", "55"},       {"audio/music_level_regular", "10"},
        {"audio/effects_level_regular", "10"}, {"audio/music_level_arrange", "6"},
        {"audio/effects_level_arrange", "10"}, {"audio/music_level_novadeck", "10"},
        {"audio/effects_level_novadeck", "10"}, {"game/demo_sounds", "1"},     {"game/difficulty", "1"},
        {"game/time", "1"},                 {"game/free_play", "0"},            {"novadeck/enhancements", "0"},
        {"novadeck/controls", "0"},         {"novadeck/music", "0"},            {"launcher/show", "1"},
        {"advanced/cpu", "recompiled"},
    };
    EXPECT_EQ(template_values(), expected);
}

TEST(SettingsValues, TrimCutsCommentAndTrailingBlanks) {
    const char* cases[][2] = {
        {"21:9   ; wide", "21:9"}, {"gdi\t ", "gdi"}, {"; all comment", ""}, {"a b ;c;d", "a b"}, {"", ""},
    };
    for (auto& c : cases) {
        char v[64];
        snprintf(v, sizeof v, "%s", c[0]);
        host_trim_value(v);
        EXPECT_STREQ(v, c[1]) << c[0];
    }
}

TEST(SettingsValues, ShapeFromAspect) {
    struct {
        const char* aspect;
        int widescreen, shape;
    } cases[] = {
        {"16:9", 0, 0}, {"18:9", 1, 1}, {"19:9", 1, 2}, {"20:9", 1, 3}, {"21:9", 0, 4}, {"4:3", 1, 5},
        {"5:4", 1, 0},  {"5:4", 0, 5},  {"", 1, 0},     {"", 0, 5},     {"16:9 ", 0, 5},
    };
    for (auto& c : cases) EXPECT_EQ(host_shape_from_aspect(c.aspect, c.widescreen), c.shape) << c.aspect;
    EXPECT_EQ(vrc_shapes[4].width, 568);
    EXPECT_DOUBLE_EQ(vrc_shapes[4].aspect, 64.0 / 27.0);
    for (const DisplayShape& s : vrc_shapes) {
        // Each view width keeps the 320-pixel picture centred between two equal margins.
        EXPECT_EQ((s.width - 320) % 2, 0) << s.key;
        EXPECT_GE(s.width, 320);
        EXPECT_LE(s.width, 576);
    }
}

TEST(SettingsValues, WrapsAndRanges) {
    EXPECT_EQ(host_shape_wrap(-1), 5);
    EXPECT_EQ(host_shape_wrap(6), 0);
    EXPECT_EQ(host_shape_wrap(-7), 5);
    EXPECT_EQ(host_filter_from_setting(4), 1);
    EXPECT_EQ(host_filter_from_setting(3), 0);
    for (int v = -7; v <= 7; ++v) {
        int f = host_filter_from_setting(v);
        EXPECT_GE(f, 0);
        EXPECT_LE(f, 2);
    }
    EXPECT_FLOAT_EQ(host_deadzone_from_setting(15), 0.15f);
    EXPECT_LT(host_deadzone_from_setting(100), 1.0f);  // 1.0 would divide by zero in the stick response
    EXPECT_LT(host_deadzone_from_setting(250), 1.0f);
    EXPECT_FLOAT_EQ(host_deadzone_from_setting(-5), 0.0f);
    EXPECT_FLOAT_EQ(host_steer_curve_from_setting(100), 1.0f);
    EXPECT_GT(host_steer_curve_from_setting(0), 0.0f);
    EXPECT_GT(host_steer_curve_from_setting(-100), 0.0f);
    EXPECT_TRUE(host_renderer_is_gdi("GDI"));
    EXPECT_FALSE(host_renderer_is_gdi("gdi2"));
    EXPECT_TRUE(host_cpu_is_interpreter("INTERPRETER"));
    EXPECT_FALSE(host_cpu_is_interpreter("interp"));
}

TEST(SettingsValues, DipSwitchBytes) {
    struct {
        int demo, difficulty, time, free_play, coinage, switches;
    } cases[] = {
        {1, 1, 1, 0, 0xFF, 0xFE}, {1, 1, 1, 1, 0x00, 0xFE}, {0, 0, 0, 0, 0xFF, 0xF5},
        {1, 3, 3, 0, 0xFF, 0xE0}, {1, 6, 1, 0, 0xFF, 0xFA}, {2, 2, 2, 0, 0xFF, 0xEA},
    };
    for (auto& c : cases) {
        DipBytes d = host_dip_switches(c.demo, c.difficulty, c.time, c.free_play);
        EXPECT_EQ(d.coinage, c.coinage);
        EXPECT_EQ(d.switches, c.switches) << c.demo << c.difficulty << c.time;
    }
}

TEST(SettingsValues, SoundRowAndTitle) {
    EXPECT_EQ(host_sound_row(1, 1, 1, 1), 2);
    EXPECT_EQ(host_sound_row(0, 1, 1, 1), 1);
    EXPECT_EQ(host_sound_row(1, 0, 1, 0), 0);

    char title[160];
    TitleFacts f{0, 2, 0, 1, 0, 1, 1, 1};
    host_title(&f, title, sizeof title);
    EXPECT_STREQ(title, "Velocrest  [16:9, sharp-bilinear, GDI, translated]");
    f = TitleFacts{5, 1, 1, 0, 1, 1, 0, 1};
    host_title(&f, title, sizeof title);
    EXPECT_STREQ(title, "Velocrest  [4:3, smooth, Direct3D 11, interpreter, ND Enhancements, ND Music]");
    f = TitleFacts{4, 0, 0, 0, 1, 0, 1, 1};
    host_title(&f, title, sizeof title);
    EXPECT_STREQ(title, "Velocrest  [21:9, sharp, GDI, interpreter, ND Controls]");
}

}  // namespace
