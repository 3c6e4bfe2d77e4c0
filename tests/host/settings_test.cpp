/*
 * Checks the host's settings layer from outside: the default settings text, the trimming and
 * conversion of single values, the display-shape table, the DIP switch bytes, the window title,
 * the choice of what runs the game, the validation notes and the development hotkeys. Two helpers
 * reparse the template the way the profile reader does, trimming each value with host_trim_value,
 * so its layout and its defaults are tested together. The validation test replaces the settings
 * file with the map g_file: host_check_settings pulls each key through file_text and passes every
 * note to file_note, which appends to g_notes, so each case resets both before the call.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "controls.h"
#include "settings.h"

namespace {

// Splits the template at newlines; because getline drops the final '\n', a text ending in one
// gives no empty last line.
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
        // Blank lines and lines starting with ';' carry no key, so the header and whole-line
        // comments are skipped.
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // The name runs from after '[' up to the first ']': for "[video]", find gives 6 and
            // substr(1, 5) is "video".
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        size_t eq = line.find('=');
        // host_trim_value works in place on a writable char buffer, so the value text is copied
        // into one first; snprintf cuts anything past 299 characters.
        char value[300];
        snprintf(value, sizeof value, "%s", line.substr(eq + 1).c_str());
        host_trim_value(value);
        // Keys are stored as "section/key"; a key repeated in a section keeps its last value.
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
    // The count includes the header line, so adding or removing any template line must update this
    // number and the index 15 below.
    ASSERT_EQ(lines.size(), 34u);
    EXPECT_EQ(lines[0], "; Velocrest settings");
    for (size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        size_t semi = lines[i].find(';');
        if (semi == std::string::npos) continue;
        // Comments otherwise start at column 18. "music_level_regular=10" is 22 characters long,
        // so its ';' sits at 26, and substr(22, 6) is four blanks, ';' and one blank.
        if (i == 15)  // the one entry too long for the column: four blanks after its value
            EXPECT_EQ(lines[i].substr(semi - 4, 6), "    ; ");
        else
            EXPECT_EQ(semi, 18u);
        // Exactly one blank follows every ';': the character after it must not be another blank.
        EXPECT_EQ(lines[i][semi + 1], ' ');
        EXPECT_NE(lines[i][semi + 2], ' ');
    }
    EXPECT_EQ(lines[15], "music_level_regular=10    ; pause menu SOUND levels, 0..10, per soundtrack");
}

// The template must hold exactly these 26 keys with these values: map equality fails on a missing
// key, an extra key or a different text.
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

// The value is cut at its first ';' and trailing blanks and tabs are dropped, while blanks inside
// are kept: "a b ;c;d" becomes "a b". An all-comment or empty value becomes empty.
TEST(SettingsValues, TrimCutsCommentAndTrailingBlanks) {
    const char* cases[][2] = {
        {"21:9   ; wide", "21:9"}, {"gdi\t ", "gdi"}, {"; all comment", ""}, {"a b ;c;d", "a b"}, {"", ""},
    };
    for (auto& c : cases) {
        char v[64];
        // The literals are read-only, so each one is copied into a writable buffer before the
        // in-place trim.
        snprintf(v, sizeof v, "%s", c[0]);
        host_trim_value(v);
        EXPECT_STREQ(v, c[1]) << c[0];
    }
}

// Known keys give their own shape whatever widescreen says. An unknown text (including "" and
// "16:9 " with a trailing blank, so matching is exact) gives shape 0 when widescreen is set and 5
// when it is not.
TEST(SettingsValues, ShapeFromAspect) {
    struct {
        const char* aspect;
        int widescreen, shape;
    } cases[] = {
        {"16:9", 0, 0}, {"18:9", 1, 1}, {"19:9", 1, 2}, {"20:9", 1, 3}, {"21:9", 0, 4}, {"4:3", 1, 5},
        {"5:4", 1, 0},  {"5:4", 0, 5},  {"", 1, 0},     {"", 0, 5},     {"16:9 ", 0, 5},
    };
    for (auto& c : cases) EXPECT_EQ(host_shape_from_aspect(c.aspect, c.widescreen), c.shape) << c.aspect;
    // Shape 4 is the 21:9 entry: 568 pixels wide, with aspect 64/27.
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
    // Shapes wrap over six entries in both directions: -1 and -7 both give 5, and 6 gives 0.
    EXPECT_EQ(host_shape_wrap(-1), 5);
    EXPECT_EQ(host_shape_wrap(6), 0);
    EXPECT_EQ(host_shape_wrap(-7), 5);
    // The filter setting wraps into 0..2 (4 gives 1, 3 gives 0), and the loop checks every value
    // from -7 to 7 lands in that range.
    EXPECT_EQ(host_filter_from_setting(4), 1);
    EXPECT_EQ(host_filter_from_setting(3), 0);
    for (int v = -7; v <= 7; ++v) {
        int f = host_filter_from_setting(v);
        EXPECT_GE(f, 0);
        EXPECT_LE(f, 2);
    }
    // The deadzone is a percentage turned into a fraction: 15 gives 0.15, and negative values
    // clamp to 0.
    EXPECT_FLOAT_EQ(host_deadzone_from_setting(15), 0.15f);
    EXPECT_LT(host_deadzone_from_setting(100), 1.0f);  // 1.0 would divide by zero in the stick response
    EXPECT_LT(host_deadzone_from_setting(250), 1.0f);
    EXPECT_FLOAT_EQ(host_deadzone_from_setting(-5), 0.0f);
    // A curve of 100 gives 1.0. Zero and negative settings must still give a positive factor.
    EXPECT_FLOAT_EQ(host_steer_curve_from_setting(100), 1.0f);
    EXPECT_GT(host_steer_curve_from_setting(0), 0.0f);
    EXPECT_GT(host_steer_curve_from_setting(-100), 0.0f);
    // Both names match case-insensitively but only as whole words, so "gdi2" and "interp" are
    // rejected.
    EXPECT_TRUE(host_renderer_is_gdi("GDI"));
    EXPECT_FALSE(host_renderer_is_gdi("gdi2"));
    EXPECT_TRUE(host_cpu_is_interpreter("INTERPRETER"));
    EXPECT_FALSE(host_cpu_is_interpreter("interp"));
}

// Each row pins both bytes for one setting combination, including out-of-range difficulty 6 and
// demo 2. Free play alone changes the coinage byte, from 0xFF to 0x00.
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
    // Each expected title shows the first TitleFacts field choosing the shape name by the same
    // index as the shape table: 0 gives 16:9, 5 gives 4:3 and 4 gives 21:9.
    EXPECT_EQ(host_sound_row(1, 1, 1, 1), 2);
    EXPECT_EQ(host_sound_row(0, 1, 1, 1), 1);
    EXPECT_EQ(host_sound_row(1, 0, 1, 0), 0);

    char title[160];
    TitleFacts f{0, 2, 0, kCpuTranslated, 0, 1, 1, 1, 0};
    host_title(&f, title, sizeof title);
    EXPECT_STREQ(title, "Velocrest  [16:9, sharp-bilinear, GDI, translated]");
    f = TitleFacts{5, 1, 1, kCpuInterpreter, 1, 1, 0, 1, 0};
    host_title(&f, title, sizeof title);
    EXPECT_STREQ(title, "Velocrest  [4:3, smooth, Direct3D 11, interpreter, ND Enhancements, ND Music]");
    f = TitleFacts{4, 0, 0, kCpuNoRoutines, 1, 0, 1, 1, 0};
    host_title(&f, title, sizeof title);
    // kCpuNoRoutines is named "interpreter" in the title.
    EXPECT_STREQ(title, "Velocrest  [21:9, sharp, GDI, interpreter, ND Controls]");
    // Only the paused flag changes here, and it adds " - paused" after the bracket.
    f.paused = 1;
    host_title(&f, title, sizeof title);
    EXPECT_STREQ(title, "Velocrest  [21:9, sharp, GDI, interpreter, ND Controls] - paused");
}

// The hooks run only in translated code: the translated runtime chosen and routines built in. A build
// without routines says so whatever the setting, since changing it would not help.
TEST(SettingsValues, WhatRunsTheProgramsAndWhetherOriginalModeCanRace) {
    struct {
        int recomp, main_slots;
        HostCpu cpu;
        const char* unavailable;
    } cases[] = {
        {1, 5000, kCpuTranslated, nullptr},
        {0, 5000, kCpuInterpreter, "ORIGINAL MODE RACES NEED TRANSLATED CODE: THE INTERPRETER IS CHOSEN"},
        {1, 0, kCpuNoRoutines, "ORIGINAL MODE RACES NEED A BUILD WITH YOUR ROM SET: SEE README"},
        {0, 0, kCpuNoRoutines, "ORIGINAL MODE RACES NEED A BUILD WITH YOUR ROM SET: SEE README"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.recomp << " " << c.main_slots);
        // With main_slots 0 the result is kCpuNoRoutines whatever recomp says; otherwise recomp
        // picks translated or interpreter.
        EXPECT_EQ(host_cpu(c.recomp, c.main_slots), c.cpu);
        const char* why = host_original_unavailable(c.cpu);
        // A null reason is mapped to "", so a null and a non-null result can be compared as
        // strings.
        EXPECT_EQ(why ? std::string(why) : "", c.unavailable ? std::string(c.unavailable) : "");
    }
    // The variable starts as kCpuTranslated so that each successful lookup shows up as a change.
    HostCpu named = kCpuTranslated;
    EXPECT_TRUE(host_cpu_named("no-routines", &named));
    EXPECT_EQ(named, kCpuNoRoutines);
    EXPECT_TRUE(host_cpu_named("interpreter", &named));
    EXPECT_EQ(named, kCpuInterpreter);
    // Names match exactly and case-sensitively. A failed lookup returns false and leaves the
    // variable at its previous value.
    EXPECT_FALSE(host_cpu_named("Interpreter", &named));
    EXPECT_EQ(named, kCpuInterpreter);
}

// A settings file as the checks see it: its keys' texts (comments already cut).
std::map<std::string, std::string> g_file;
std::vector<std::string> g_notes;

// Looks up "section.key" and returns 0 when it is absent, so the check treats that key as not
// written. Otherwise it copies the text, cut to fit size.
int file_text(const char* section, const char* key, char* out, int size) {
    auto it = g_file.find(std::string(section) + "." + key);
    if (it == g_file.end()) return 0;
    snprintf(out, static_cast<size_t>(size), "%s", it->second.c_str());
    return 1;
}

// Collects each note in order so the test can compare the whole list.
void file_note(const char* line) { g_notes.push_back(line); }

TEST(SettingsChecks, EachValueNotTakenAsWrittenIsNamedWithWhatIsUsed) {
    struct Case {
        const char* key;
        const char* text;
        const char* note;  // "" when the value is taken as written
    };
    const Case cases[] = {
        {"video.filter", "2", ""},
        {"video.filter", "4", "filter=4 in [video] is outside its range: 1 is used"},
        {"video.filter", "-1", "filter=-1 in [video] is outside its range: 2 is used"},
        {"video.filter", "abc", "filter=abc in [video] is not a number: 0 is used"},
        {"game.difficulty", "4", "difficulty=4 in [game] is outside its range: 0 is used"},
        {"game.difficulty", "6", "difficulty=6 in [game] is outside its range: 2 is used"},
        {"audio.music_volume", "150", "music_volume=150 in [audio] is outside its range: 100 is used"},
        {"audio.effects_level_arrange", "-3", "effects_level_arrange=-3 in [audio] is outside its range: 0 is used"},
        {"input.deadzone", "100", "deadzone=100 in [input] is outside its range: 95 is used"},
        {"input.steer_curve", "0", "steer_curve=0 in [input] is outside its range: 10 is used"},
        {"video.fullscreen", "7", ""},
        {"video.fullscreen", "yes", "fullscreen=yes in [video] is not a number: 0 is used"},
        {"dev.original_race", "0", ""},
        {"dev.original_race", "9", "original_race=9 in [dev] is outside its range: 0 is used"},
        {"video.aspect", "21:9", ""},
        {"video.aspect", "", ""},
        {"video.aspect", "banana", "aspect=banana in [video] is not a display shape: 16:9 is used"},
        {"video.renderer", "GDI", ""},
        {"video.renderer", "vulkan", "renderer=vulkan in [video] is neither d3d11 nor gdi: d3d11 is used"},
        {"advanced.cpu", "Interpreter", ""},
        {"advanced.cpu", "jit", "cpu=jit in [advanced] is neither recompiled nor interpreter: recompiled is used"},
    };
    for (const Case& c : cases) {
        // The file holds only the case's key; every other key reads as absent, so any note can
        // only come from that one value.
        g_file = {{c.key, c.text}};
        g_notes.clear();
        host_check_settings(file_text, file_note);
        // An empty note string means the value is taken as written and no note may appear at all.
        const std::vector<std::string> want = c.note[0] ? std::vector<std::string>{c.note} : std::vector<std::string>{};
        EXPECT_EQ(g_notes, want) << c.key << "=" << c.text;
    }
    // The shape an unknown aspect gives follows `widescreen`, as the reader does.
    g_file = {{"video.aspect", "5:4"}, {"video.widescreen", "0"}};
    g_notes.clear();
    host_check_settings(file_text, file_note);
    // With widescreen=0, an unknown aspect falls to shape 5, which the note names 4:3, matching
    // the "5:4" case of ShapeFromAspect.
    EXPECT_EQ(g_notes, std::vector<std::string>{"aspect=5:4 in [video] is not a display shape: 4:3 is used"});
}

// Ctrl with a digit reaches the development race and the cheats only while they are switched on: Ctrl
// accelerates by default, and a coin or a start pressed meanwhile must stay just that.
TEST(DevHotkeys, AnswerOnlyWhenSwitchedOn) {
    // Returns -1 unless both flags are set and the key is a digit the hotkeys handle. '5' gives
    // race 5, '8' and '9' give the upgrade and money codes, and '1' is refused while switched off.
    EXPECT_EQ(host_dev_hotkey('5', 1, 0), -1);
    EXPECT_EQ(host_dev_hotkey('1', 1, 0), -1);
    EXPECT_EQ(host_dev_hotkey('5', 1, 1), 5);
    EXPECT_EQ(host_dev_hotkey('8', 1, 1), kDevUpgrade);
    EXPECT_EQ(host_dev_hotkey('9', 1, 1), kDevMoney);
    EXPECT_EQ(host_dev_hotkey('5', 0, 1), -1);
    EXPECT_EQ(host_dev_hotkey('A', 1, 1), -1);
}

}  // namespace
