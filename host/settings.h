// The settings file's built-in template, its value rules, the display shapes, the sound-level rows,
// the DIP switch bytes and the window title: everything about the settings that needs no Windows call.
#pragma once

#include <cstdint>

// One display shape: the key text written as `aspect`, the launcher's label, the picture's aspect
// and the view width in pixels.
struct DisplayShape {
    const char* key;
    const char* label;
    double aspect;
    int width;
};
constexpr int kShapeCount = 6;
constexpr int kShape43 = 5;
extern const DisplayShape vrc_shapes[kShapeCount];

// The sound-level row's settings keys (all in section `audio`) and its music level's default.
struct LevelKeys {
    const char* music;
    const char* effects;
    int music_default;
};
extern const LevelKeys level_keys[3];

// The whole template, written when the settings file is missing.
const char* host_settings_template(void);

// A string value as read: cut at the first ';' and trailing blanks removed, in place.
void host_trim_value(char* value);
// Trailing blanks removed only: for a value whose own text holds ';' (the key table).
void host_trim_blanks(char* value);

// An integer key's value as the profile functions take it: def when the value is empty, else its leading
// decimal number (held to the int range), 0 when it has none.
int host_int_value(const char* value, int def);

// The shape named by a trimmed `aspect` text; unknown texts fall back on `widescreen`.
int host_shape_from_aspect(const char* aspect, int widescreen);
// Any shape number wrapped into 0..5 (-1 gives the last shape, 6 the first).
int host_shape_wrap(int shape);
// `filter` taken modulo 3 into 0..2; negative values wrap the same way.
int host_filter_from_setting(int value);
// `deadzone` in percent as the fraction the controls model expects: 0 up to 0.95.
float host_deadzone_from_setting(int percent);
// `steer_curve` x 100 as the exponent: 0.1 up to 10.
float host_steer_curve_from_setting(int percent);
// `renderer` and `cpu`: the special values, in any case.
int host_renderer_is_gdi(const char* renderer);
int host_cpu_is_interpreter(const char* cpu);

// Checks every key the settings file holds against what it takes, and hands a note for the log to note
// for each value that is no number, lies outside its range or is not one of its words, naming what is
// used instead. text fills out with the key's value (comment cut, blanks trimmed) and returns 1 when
// the file holds the key. The notes change nothing: the readers above make the same choices.
typedef int (*SettingText)(const char* section, const char* key, char* out, int size);
void host_check_settings(SettingText text, void (*note)(const char* line));

// The active sound-level row: 2 console, 1 arranged, 0 regular.
int host_sound_row(int nd_present, int enhancements, int nd_music, int external_music);

// The two DIP switch bytes for the game settings.
struct DipBytes {
    int coinage;
    int switches;
};
DipBytes host_dip_switches(int demo_sounds, int difficulty, int time, int free_play);

// What runs the 68000 programs. The arcade program's hooks, which Original Mode's races wait for, are
// spliced into translated routines only: with no routine in the main program's table (a build without
// the ROM set) or with the interpreter chosen (`cpu` in `advanced`, -interpreter) none of them runs.
enum HostCpu { kCpuTranslated, kCpuNoRoutines, kCpuInterpreter };
HostCpu host_cpu(int recomp, int main_slots);
// Why Original Mode's races cannot start on that CPU, in the words the launcher and the mode select
// show; null when they can.
const char* host_original_unavailable(HostCpu cpu);
// The kinds by name ("translated", "no-routines", "interpreter"), for the tools that draw what the
// program shows; 0 for another name.
int host_cpu_named(const char* name, HostCpu* out);

// The window title: shape, filter, presenter, processor mode and the console options in force, and
// whether the game is paused (the title says so under Original Mode's pause menu too).
struct TitleFacts {
    int shape;
    int filter;
    int use_d3d;
    HostCpu cpu;
    int nd_present;
    int nd_enhancements;
    int nd_controls;
    int nd_music;
    int paused;
};
void host_title(const TitleFacts* facts, char* out, int size);
