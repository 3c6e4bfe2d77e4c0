// The settings file beside the executable, read and written one value at a time (ini.h keeps every other
// byte of it), and the operations that write it back.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "files.h"
#include "ini.h"
#include "music.h"
#include "notices.h"
#include "settings.h"
#include "win_host.h"

int g_shape;
int g_filter = 2;
int g_stretch;
int g_vrr;
int g_dev_hotkeys;

namespace {

// The settings file's bytes: 1 with them (none when there is no file), 0 with the reason when the file
// is there but cannot be read.
int read_settings_file(std::string* bytes, char* why, size_t why_size) {
    bytes->clear();
    FILE* f = fopen(g_ini, "rb");
    if (!f) {
        if (errno == ENOENT) return 1;
        snprintf(why, why_size, "it cannot be read: %s", strerror(errno));
        return 0;
    }
    char block[4096];
    for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;) bytes->append(block, n);
    const bool ok = !ferror(f);
    fclose(f);
    if (!ok) snprintf(why, why_size, "it cannot be read");
    return ok;
}

// The key's value as the file holds it; 0 when the file lacks it. A file that cannot be read counts as
// empty (every key at its default), which is logged once.
int lookup(const char* section, const char* key, std::string* value) {
    std::string file;
    char why[160];
    if (!read_settings_file(&file, why, sizeof why)) {
        static bool told;
        if (!told) vrc_diag("settings: %s: %s; built-in defaults apply", g_ini, why);
        told = true;
        return 0;
    }
    return host_ini_find(file, section, key, value);
}

// The program speaks UTF-8 everywhere (its manifest makes that the code page of every "A" call). A value
// that is not UTF-8 was saved by an editor in the system's own ANSI code page, and is taken in that.
std::string as_utf8(const std::string& value) {
    if (host_is_utf8(value)) return value;
    UINT cp = 0;
    if (!GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                        reinterpret_cast<LPWSTR>(&cp), sizeof cp / sizeof(WCHAR)) ||
        cp == 0 || cp == CP_UTF8)
        return value;
    const int n = static_cast<int>(value.size());
    const int wide_n = MultiByteToWideChar(cp, 0, value.data(), n, nullptr, 0);
    if (wide_n <= 0) return value;
    std::wstring wide(static_cast<size_t>(wide_n), L'\0');
    MultiByteToWideChar(cp, 0, value.data(), n, &wide[0], wide_n);
    const int out_n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_n, nullptr, 0, nullptr, nullptr);
    if (out_n <= 0) return value;
    std::string out(static_cast<size_t>(out_n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_n, &out[0], out_n, nullptr, nullptr);
    return out;
}

// A string key: the file's value or def, in UTF-8, trimmed as the host's rules say.
std::vector<char> string_value(const char* section, const char* key, const char* def, bool comment) {
    std::string v;
    if (!lookup(section, key, &v)) v = def;
    v = as_utf8(v);
    std::vector<char> text(v.begin(), v.end());
    text.push_back(0);
    if (comment) host_trim_value(text.data());
    else host_trim_blanks(text.data());
    return text;
}

int get_value(const char* section, const char* key, const char* def, char* out, int size, bool comment) {
    const std::vector<char> text = string_value(section, key, def, comment);
    snprintf(out, static_cast<size_t>(size), "%s", text.data());
    if (strlen(text.data()) < static_cast<size_t>(size)) return 1;
    vrc_diag("settings: %s in [%s] is longer than %d characters", key, section, size - 1);
    return 0;
}

// The key's text as the file holds it, for the checks; 0 when the file has no such key.
int setting_text(const char* section, const char* key, char* out, int size) {
    std::string v;
    if (!lookup(section, key, &v)) return 0;
    snprintf(out, static_cast<size_t>(size), "%s", as_utf8(v).c_str());
    host_trim_value(out);
    return 1;
}

void setting_note(const char* line) { vrc_diag("settings: %s", line); }

}  // namespace

int ini_get_int(const char* section, const char* key, int def) {
    std::string v;
    return lookup(section, key, &v) ? host_int_value(v.c_str(), def) : def;
}

int ini_get_str(const char* section, const char* key, const char* def, char* out, int size) {
    return get_value(section, key, def, out, size, true);
}

int ini_get_raw(const char* section, const char* key, const char* def, char* out, int size) {
    return get_value(section, key, def, out, size, false);
}

int ini_set_str(const char* section, const char* key, const char* value) {
    std::string file, updated;
    char why[600];
    int ok = read_settings_file(&file, why, sizeof why);
    if (ok && !host_ini_set(file, section, key, value, &updated)) {
        snprintf(why, sizeof why, "it is UTF-16 text of an odd length, which would not survive a rewrite");
        ok = 0;
    }
    if (ok && updated == file) return 1;
    if (ok) ok = vrc_file_replace(g_ini, updated.data(), updated.size(), 0, why, sizeof why);
    if (ok) return 1;
    vrc_diag("settings: %s in [%s] could not be written to %s: %s", key, section, g_ini, why);
    host_save_failed("your settings", g_ini, why);
    return 0;
}

int ini_set_int(const char* section, const char* key, int value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return ini_set_str(section, key, text);
}

void check_settings(void) { host_check_settings(setting_text, setting_note); }

void write_settings_template_if_missing(void) {
    if (GetFileAttributesA(g_ini) != INVALID_FILE_ATTRIBUTES) return;
    FILE* f = fopen(g_ini, "wb");
    if (!f) {
        vrc_diag("settings: cannot write %s, built-in defaults apply", g_ini);
        return;
    }
    const char* text = host_settings_template();
    size_t n = strlen(text);
    bool ok = fwrite(text, 1, n, f) == n;
    if (fclose(f) != 0 || !ok) vrc_diag("settings: writing %s failed", g_ini);
    else vrc_diag("settings: wrote %s from the template", g_ini);
}

void set_shape(int shape) {
    g_shape = host_shape_wrap(shape);
    const DisplayShape& s = vrc_shapes[g_shape];
    vrc_pause_set_display(s.key);
    vrc_set_view_width(s.width);
    ini_set_str("video", "aspect", s.key);
    ini_set_int("video", "widescreen", g_shape == kShape43 ? 0 : 1);
    update_title();
    if (g_hwnd) InvalidateRect(g_hwnd, nullptr, FALSE);
}

static int active_sound_row(void) {
    return host_sound_row(g_nd_present, ini_get_int("novadeck", "enhancements", 0), ini_get_int("novadeck", "music", 0),
                          ini_get_int("audio", "external_music", 1));
}

void apply_sound_levels(int store) {
    int music, effects;
    vrc_get_sound_levels(&music, &effects);
    vrc_music_set_volume(ini_get_int("audio", "music_volume", 55) * music / 10);
    if (store == 1) {
        const LevelKeys& row = level_keys[active_sound_row()];
        ini_set_int("audio", row.music, music);
        ini_set_int("audio", row.effects, effects);
    }
}

void apply_game_settings(void) {
    DipBytes dips = host_dip_switches(ini_get_int("game", "demo_sounds", 1), ini_get_int("game", "difficulty", 1),
                                      ini_get_int("game", "time", 1), ini_get_int("game", "free_play", 0));
    vrc_set_dips(dips.coinage, dips.switches);
    vrc_pause_set_display(vrc_shapes[g_shape].key);
    vrc_set_view_width(vrc_shapes[g_shape].width);
}
