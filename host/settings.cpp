/*
 * Turns the settings file's text into the values the host uses: it builds the default file from a
 * fixed line table, converts raw numbers and words into shapes, filters, dead zones, curve
 * exponents and CPU kinds, packs the game options into two DIP switch bytes and formats the window
 * title. host_check_settings reads each known key through the caller's reader. For every value the
 * converters would change, it works out the replacement the same way they do and hands over one
 * note. The only state is the template string, which is built on first use.
 */
#include "settings.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The order is part of the contract: index 0 is the widescreen fall-back, index 5 must stay
// kShape43, and host_shape_wrap steps through the shapes in this order.
const DisplayShape vrc_shapes[kShapeCount] = {
    {"16:9", "16:9 WIDESCREEN", 16.0 / 9.0, 428}, {"18:9", "18:9 ULTRAWIDE", 2.0, 480},
    {"19:9", "19:9 ULTRAWIDE", 19.0 / 9.0, 506},  {"20:9", "20:9 ULTRAWIDE", 20.0 / 9.0, 534},
    {"21:9", "21:9 ULTRAWIDE", 64.0 / 27.0, 568}, {"4:3", "4:3 ORIGINAL", 4.0 / 3.0, 320},
};

// The row index is what host_sound_row returns (0 regular, 1 arrange, 2 novadeck), and each
// music_default matches that key's template value (10, 6, 10).
const LevelKeys level_keys[3] = {
    {"music_level_regular", "effects_level_regular", 10},
    {"music_level_arrange", "effects_level_arrange", 6},
    {"music_level_novadeck", "effects_level_novadeck", 10},
};

namespace {

// A template line: the text, and the comment that follows it in column 19 (null for none).
struct TemplateLine {
    const char* text;
    const char* comment;
};

// Lines are written in this order, so each entry must follow its section header; headers and the
// title carry no comment.
constexpr TemplateLine kTemplate[] = {
    {"; Velocrest settings", nullptr},
    {"[video]", nullptr},
    {"fullscreen=1", "start in fullscreen (Alt+Enter / F11 toggles)"},
    {"aspect=16:9", "16:9, 18:9, 19:9, 20:9, 21:9 or 4:3 (F9 steps through them, Shift+F9 back)"},
    {"filter=2", "0 sharp, 1 smooth, 2 sharp-bilinear (F8 cycles)"},
    {"stretch=0", "1 = stretch to fill the screen (distorts the picture)"},
    {"renderer=d3d11", "d3d11 or gdi"},
    {"vrr=0", "1 = for G-Sync/FreeSync displays: present at the arcade rate with tearing allowed"},
    {"[input]", nullptr},
    {"deadzone=15", "left stick dead zone in percent"},
    {"steer_curve=100", "100 = linear; higher = finer control near centre"},
    {"swap_pedals=0", "1 = left trigger accelerates, right trigger brakes"},
    {"[audio]", nullptr},
    {"external_music=1", "use MP3s from the music folder"},
    {"music_volume=55", "replacement music volume, 0..100"},
    {"music_level_regular=10", "pause menu SOUND levels, 0..10, per soundtrack"},
    {"effects_level_regular=10", nullptr},
    {"music_level_arrange=6", nullptr},
    {"effects_level_arrange=10", nullptr},
    {"music_level_novadeck=10", nullptr},
    {"effects_level_novadeck=10", nullptr},
    {"[game]", nullptr},
    {"demo_sounds=1", "sound during attract mode"},
    {"difficulty=1", "0 easy, 1 normal, 2 hard, 3 hardest"},
    {"time=1", "time limit: 0 easy, 1 normal, 2 hard, 3 hardest"},
    {"free_play=0", "1 = no coins needed (press Start)"},
    {"[novadeck]", nullptr},
    {"enhancements=0", "1 = Original Mode (press Start on the title screen to choose it)"},
    {"controls=0", "1 = Novadeck steering response (virtual handlebar)"},
    {"music=0", "1 = Novadeck soundtrack throughout the game"},
    {"[launcher]", nullptr},
    {"show=1", "1 = show the settings launcher first (or start with -play to skip it)"},
    {"[advanced]", nullptr},
    {"cpu=recompiled", "recompiled = translated 68000 routines, interpreter = processor emulation"},
};

// For example, "fullscreen=1" is 12 characters, so 6 blanks follow and "; " starts in column 19.
constexpr size_t kCommentColumn = 18;  // a padded entry is 18 characters, its ';' the 19th

std::string build_template() {
    std::string text;
    for (const TemplateLine& line : kTemplate) {
        text += line.text;
        if (line.comment) {
            // An entry too long for the column (the sound-level line) is followed by four blanks.
            size_t len = strlen(line.text);
            // "music_level_regular=10" is 22 characters, which is not below 18, so it gets 4
            // blanks instead of a negative count.
            text.append(len < kCommentColumn ? kCommentColumn - len : 4, ' ');
            text += "; ";
            text += line.comment;
        }
        text += '\n';
    }
    return text;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Folds only ASCII A..Z and is true only when both strings end together, so "GDI" matches "gdi"
// but "gdi2" does not.
bool equal_nocase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
        char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

}  // namespace

// Built once on the first call; the returned pointer stays valid for the rest of the run because
// the string is a function-local static.
const char* host_settings_template(void) {
    static const std::string text = build_template();
    return text.c_str();
}

// Leading blanks are kept; only the text after the first ';' and the trailing spaces and tabs are
// removed.
void host_trim_value(char* value) {
    char* cut = strchr(value, ';');
    if (cut) *cut = 0;
    host_trim_blanks(value);
}

void host_trim_blanks(char* value) {
    size_t n = strlen(value);
    while (n > 0 && is_blank(value[n - 1])) value[--n] = 0;
}

// The match is exact and case-sensitive, so "16:9 " or "4:3x" falls back: 0 (16:9) when widescreen
// is nonzero, else 5 (4:3).
int host_shape_from_aspect(const char* aspect, int widescreen) {
    for (int i = 0; i < kShapeCount; ++i)
        if (strcmp(aspect, vrc_shapes[i].key) == 0) return i;
    return widescreen ? 0 : kShape43;
}

// Adding kShapeCount undoes C++'s negative remainder: -7 gives (-1 + 6) % 6 = 5, and 12 gives 0.
int host_shape_wrap(int shape) { return (shape % kShapeCount + kShapeCount) % kShapeCount; }

// Same wrap as the shapes: -1 gives 2, and 5 gives 2.
int host_filter_from_setting(int value) { return (value % 3 + 3) % 3; }

float host_deadzone_from_setting(int percent) {
    // The stick response divides by 1 - dead zone: 1.0 or more would leave no travel at all.
    if (percent < 0) percent = 0;
    // For example, 120 is held to 95 and gives 0.95; -5 gives 0.
    if (percent > 95) percent = 95;
    return static_cast<float>(percent) / 100.0f;
}

float host_steer_curve_from_setting(int percent) {
    // A zero or negative exponent turns the smallest deflection into full lock (or infinity).
    if (percent < 10) percent = 10;
    // 100 gives 1.0 (linear), 5 is raised to 10 and gives 0.1, and 5000 gives 10.
    if (percent > 1000) percent = 1000;
    return static_cast<float>(percent) / 100.0f;
}

int host_renderer_is_gdi(const char* renderer) { return equal_nocase(renderer, "gdi"); }

int host_cpu_is_interpreter(const char* cpu) { return equal_nocase(cpu, "interpreter"); }

HostCpu host_cpu(int recomp, int main_slots) {
    // No routines overrides the recomp flag, so a build without routines is never reported as
    // translated.
    if (main_slots <= 0) return kCpuNoRoutines;
    return recomp ? kCpuTranslated : kCpuInterpreter;
}

const char* host_original_unavailable(HostCpu cpu) {
    switch (cpu) {
    case kCpuNoRoutines: return "ORIGINAL MODE RACES NEED A BUILD WITH YOUR ROM SET: SEE README";
    case kCpuInterpreter: return "ORIGINAL MODE RACES NEED TRANSLATED CODE: THE INTERPRETER IS CHOSEN";
    default: return nullptr;
    }
}

// Names are compared exactly and case-sensitively; out is written only on a match.
int host_cpu_named(const char* name, HostCpu* out) {
    static constexpr struct {
        const char* name;
        HostCpu cpu;
    } kNames[] = {{"translated", kCpuTranslated}, {"no-routines", kCpuNoRoutines}, {"interpreter", kCpuInterpreter}};
    for (const auto& n : kNames)
        if (strcmp(name, n.name) == 0) {
            *out = n.cpu;
            return 1;
        }
    return 0;
}

int host_sound_row(int nd_present, int enhancements, int nd_music, int external_music) {
    // The novadeck row needs all three flags; otherwise external music alone picks between
    // arranged and regular.
    if (nd_present && enhancements && nd_music) return 2;
    return external_music ? 1 : 0;
}

DipBytes host_dip_switches(int demo_sounds, int difficulty, int time, int free_play) {
    static constexpr int kDifficulty[4] = {0x04, 0x06, 0x02, 0x00};
    static constexpr int kTime[4] = {0x10, 0x18, 0x08, 0x00};
    DipBytes dips;
    dips.coinage = free_play ? 0x00 : 0xFF;
    // difficulty and time are masked to 0..3, so any int indexes the tables safely. 0xE0 is always
    // set, and bit 0 is set when demo sounds are off: demo 1, difficulty 1, time 1 gives
    // 0xE0|0x06|0x18 = 0xFE.
    dips.switches = 0xE0 | (demo_sounds ? 0 : 0x01) | kDifficulty[difficulty & 3] | kTime[time & 3];
    return dips;
}

void host_title(const TitleFacts* f, char* out, int size) {
    static constexpr const char* kFilters[3] = {"sharp", "smooth", "sharp-bilinear"};
    // Nothing is written when there is no room; otherwise snprintf truncates and terminates the
    // title.
    if (size <= 0) return;
    snprintf(out, static_cast<size_t>(size), "Velocrest  [%s, %s, %s, %s%s%s%s]%s",
             vrc_shapes[host_shape_wrap(f->shape)].key, kFilters[host_filter_from_setting(f->filter)],
             f->use_d3d ? "Direct3D 11" : "GDI", f->cpu == kCpuTranslated ? "translated" : "interpreter",
             f->nd_present && f->nd_enhancements ? ", ND Enhancements" : "",
             f->nd_present && f->nd_controls ? ", ND Controls" : "",
             f->nd_present && f->nd_enhancements && f->nd_music ? ", ND Music" : "", f->paused ? " - paused" : "");
}

namespace {

// How a key's value is taken: any number (its truth or its own meaning), wrapped into lo..hi, held to
// lo..hi, or a development race (1..7, anything else off).
enum class Take { Number, Wrap, Clamp, Race };

// lo and hi bound Wrap, Clamp and Race values; Number keys ignore them.
struct IntKey {
    const char* section;
    const char* key;
    Take take;
    int lo;
    int hi;
};

// Checked in this order. widescreen and the dev keys are read but have no line in the template.
constexpr IntKey kIntKeys[] = {
    {"video", "fullscreen", Take::Number, 0, 0},
    {"video", "widescreen", Take::Number, 0, 0},
    {"video", "filter", Take::Wrap, 0, 2},
    {"video", "stretch", Take::Number, 0, 0},
    {"video", "vrr", Take::Number, 0, 0},
    {"input", "deadzone", Take::Clamp, 0, 95},
    {"input", "steer_curve", Take::Clamp, 10, 1000},
    {"input", "swap_pedals", Take::Number, 0, 0},
    {"audio", "external_music", Take::Number, 0, 0},
    {"audio", "music_volume", Take::Clamp, 0, 100},
    {"audio", "music_level_regular", Take::Clamp, 0, 10},
    {"audio", "effects_level_regular", Take::Clamp, 0, 10},
    {"audio", "music_level_arrange", Take::Clamp, 0, 10},
    {"audio", "effects_level_arrange", Take::Clamp, 0, 10},
    {"audio", "music_level_novadeck", Take::Clamp, 0, 10},
    {"audio", "effects_level_novadeck", Take::Clamp, 0, 10},
    {"game", "demo_sounds", Take::Number, 0, 0},
    {"game", "difficulty", Take::Wrap, 0, 3},
    {"game", "time", Take::Wrap, 0, 3},
    {"game", "free_play", Take::Number, 0, 0},
    {"novadeck", "enhancements", Take::Number, 0, 0},
    {"novadeck", "controls", Take::Number, 0, 0},
    {"novadeck", "music", Take::Number, 0, 0},
    {"launcher", "show", Take::Number, 0, 0},
    {"dev", "original_race", Take::Race, 1, 7},
    {"dev", "hotkeys", Take::Number, 0, 0},
};

// The value as the profile functions read it: the leading number, 0 when there is none.
bool leading_number(const char* text, long* value) {
    // strtol skips leading white space and takes a sign, so " 12abc" gives 12 and true. On
    // overflow the result is pinned to the int32 limits and still counts as a number; "abc" gives
    // 0 and false.
    char* end = nullptr;
    errno = 0;
    *value = strtol(text, &end, 10);
    if (errno == ERANGE) *value = *value < 0 ? INT32_MIN : INT32_MAX;
    if (end != text) return true;
    *value = 0;
    return false;
}

// An empty out means the value needs no note.
void int_note(const IntKey& k, const char* text, char* out, size_t size) {
    long v = 0;
    const bool number = leading_number(text, &v);
    out[0] = 0;
    if (!number) {
        if (k.take == Take::Number) {
            snprintf(out, size, "%s=%s in [%s] is not a number: 0 is used", k.key, text, k.section);
            return;
        }
    } else if (k.take == Take::Number || (v >= k.lo && v <= k.hi) || (k.take == Take::Race && v == 0)) {
        return;
    }
    // A non-number on a Wrap, Clamp or Race key reaches here with v = 0, so steer_curve=abc
    // reports 10 as used.
    long used = v;
    if (k.take == Take::Wrap) {
        const long span = k.hi - k.lo + 1;
        // For example, difficulty=5 gives span 4 and 0 + ((5 % 4) + 4) % 4 = 1; -1 gives 3.
        used = k.lo + ((v - k.lo) % span + span) % span;
    } else if (k.take == Take::Clamp) {
        used = v < k.lo ? k.lo : v > k.hi ? k.hi : v;
    } else if (k.take == Take::Race) {
        used = 0;
    }
    snprintf(out, size, "%s=%s in [%s] %s: %ld is used", k.key, text, k.section,
             number ? "is outside its range" : "is not a number", used);
}

}  // namespace

// Only an empty value gives def; non-empty text without a number gives 0, as the note in int_note
// says.
int host_int_value(const char* value, int def) {
    if (!value[0]) return def;
    long v = 0;
    leading_number(value, &v);
    // Holds a long wider than int to the int32 range before the cast.
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
}

void host_check_settings(SettingText text, void (*note)(const char* line)) {
    char value[300];
    char line[400];
    for (const IntKey& k : kIntKeys) {
        // A key the file does not hold gives no note, since its default applies.
        if (!text(k.section, k.key, value, sizeof value)) continue;
        int_note(k, value, line, sizeof line);
        if (line[0]) note(line);
    }
    bool shape = false;
    // An empty aspect gives no note.
    if (text("video", "aspect", value, sizeof value) && value[0]) {
        // The same exact, case-sensitive comparison host_shape_from_aspect makes, so the note
        // names the shape that function picks.
        for (const DisplayShape& d : vrc_shapes) shape = shape || strcmp(value, d.key) == 0;
        if (!shape) {
            char wide[32];
            // Starts at 1, so without a widescreen key the fall-back named is 16:9, the first
            // shape.
            long w = 1;
            if (text("video", "widescreen", wide, sizeof wide)) leading_number(wide, &w);
            snprintf(line, sizeof line, "aspect=%s in [video] is not a display shape: %s is used", value,
                     vrc_shapes[host_shape_from_aspect(value, w != 0)].key);
            note(line);
        }
    }
    static constexpr struct {
        const char* section;
        const char* key;
        const char* special;
        const char* other;
    } kWords[] = {{"video", "renderer", "gdi", "d3d11"}, {"advanced", "cpu", "interpreter", "recompiled"}};
    for (const auto& w : kWords) {
        if (!text(w.section, w.key, value, sizeof value)) continue;
        // Checked without regard to case, like host_renderer_is_gdi and host_cpu_is_interpreter.
        // Any other word acts as the non-special one (d3d11 or recompiled), and the note names it
        // as used.
        if (equal_nocase(value, w.special) || equal_nocase(value, w.other)) continue;
        snprintf(line, sizeof line, "%s=%s in [%s] is neither %s nor %s: %s is used", w.key, value, w.section,
                 w.other, w.special, w.other);
        note(line);
    }
}
