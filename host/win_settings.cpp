// The settings file through the Windows profile functions, and the operations that write it back.
#include <cstdio>
#include <cstring>

#include "board.h"
#include "files.h"
#include "music.h"
#include "notices.h"
#include "settings.h"
#include "win_host.h"

int g_shape;
int g_filter = 2;
int g_stretch;
int g_vrr;
int g_dev_hotkeys;

int ini_get_int(const char* section, const char* key, int def) {
    return static_cast<int>(GetPrivateProfileIntA(section, key, def, g_ini));
}

static int get_value(const char* section, const char* key, const char* def, char* out, int size, bool comment) {
    DWORD n = GetPrivateProfileStringA(section, key, def, out, static_cast<DWORD>(size), g_ini);
    // The profile function cuts a value that does not fit and says so only by its length; a cut
    // within the comment is harmless, one before it loses part of the value.
    bool cut = size > 1 && n >= static_cast<DWORD>(size - 1) && !(comment && strchr(out, ';'));
    if (comment) host_trim_value(out);
    else host_trim_blanks(out);
    if (cut) {
        vrc_diag("settings: %s in [%s] is longer than %d characters", key, section, size - 1);
        return 0;
    }
    return 1;
}

int ini_get_str(const char* section, const char* key, const char* def, char* out, int size) {
    return get_value(section, key, def, out, size, true);
}

int ini_get_raw(const char* section, const char* key, const char* def, char* out, int size) {
    return get_value(section, key, def, out, size, false);
}

int ini_set_str(const char* section, const char* key, const char* value) {
    if (WritePrivateProfileStringA(section, key, value, g_ini)) return 1;
    char why[256];
    vrc_system_reason(GetLastError(), why, sizeof why);
    vrc_diag("settings: %s in [%s] could not be written to %s: %s", key, section, g_ini, why);
    host_save_failed("your settings", g_ini, why);
    return 0;
}

int ini_set_int(const char* section, const char* key, int value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return ini_set_str(section, key, text);
}

namespace {

// The key's text as the file holds it, for the checks; 0 when the file has no such key.
int setting_text(const char* section, const char* key, char* out, int size) {
    static constexpr const char* kAbsent = "\x01";
    GetPrivateProfileStringA(section, key, kAbsent, out, static_cast<DWORD>(size), g_ini);
    if (strcmp(out, kAbsent) == 0) return 0;
    host_trim_value(out);
    return 1;
}

void setting_note(const char* line) { vrc_diag("settings: %s", line); }

}  // namespace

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
