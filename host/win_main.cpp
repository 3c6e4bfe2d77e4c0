// The program's entry point: start-up in its fixed order, the main loop, and shutdown.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "cmdline.h"
#include "controls.h"
#include "launcher.h"
#include "music.h"
#include "nd_host.h"
#include "notices.h"
#include "romcheck.h"
#include "runtime.h"
#include "scaler.h"
#include "settings.h"
#include "win_host.h"

#include <mmsystem.h>

// The executable's folder without its trailing backslash; make_paths builds the other paths from
// it.
char g_dir[260];
char g_ini[260];
char g_nv[260];
char g_cmd_rom[260];
char g_nd_path[260];
char g_rom_err[2048];
// Set while the launcher's window and loading screen are up. It routes the music load and the
// capture wait to the loading screen, and is cleared when the loading ends.
BYTE g_in_launcher;
// Nonzero ends the launcher and main loops; it is set on WM_QUIT or an exit request.
BYTE g_running;
int g_nd_present;
int g_use_d3d;
// WinMain's return value after a normal shutdown.
int g_exit_code;
// Read by code outside these files; here it is only parsed from the environment.
long g_test_reset_fail;

namespace {

// Test hooks: VELOCREST_NO_MESSAGEBOX logs a message without showing its box; VELOCREST_TEST_FRAMES
// ends the program after that many game frames, as a close of the window would;
// VELOCREST_TEST_RESET_FAIL=N makes the Nth board reset during play fail.
bool g_no_boxes;

void dpi_aware(void) {
    typedef BOOL(WINAPI * SetContext)(HANDLE);
    HMODULE user32 = GetModuleHandleA("user32.dll");
    // Looked up at run time, so the program still starts where the function does not exist. When
    // it is missing or refuses, SetProcessDPIAware is used instead.
    FARPROC proc = user32 ? GetProcAddress(user32, "SetProcessDpiAwarenessContext") : nullptr;
    SetContext set = nullptr;
    static_assert(sizeof proc == sizeof set, "function pointers of one size");
    memcpy(&set, &proc, sizeof set);
    if (!set || !set(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4)))) SetProcessDPIAware();
}

// The program folder and the files beside the executable; 0 when a path would not fit.
int make_paths(void) {
    char exe[1024];
    DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    // GetModuleFileNameA returns the full buffer size when it cuts the path short, so n equal to
    // the size means a cut path.
    if (n == 0 || n >= sizeof exe) return 0;
    char* slash = strrchr(exe, '\\');
    if (!slash) return 0;
    *slash = 0;
    if (strlen(exe) >= sizeof g_dir) return 0;
    strcpy(g_dir, exe);
    return host_join_path(g_ini, sizeof g_ini, g_dir, "velocrest.ini") &&
           host_join_path(g_nv, sizeof g_nv, g_dir, "velocrest.nv");
}

// Returns 1 when the settings or the command line choose GDI.
int read_settings(CmdLine* cl) {
    // Settings are read first and the command line then overrides them; given both window and
    // fullscreen flags, fullscreen wins, as it is applied last.
    g_fullscreen = ini_get_int("video", "fullscreen", 1) != 0;
    char text[64];
    ini_get_str("video", "aspect", "", text, 16);
    g_shape = host_shape_from_aspect(text, ini_get_int("video", "widescreen", 1));
    g_filter = host_filter_from_setting(ini_get_int("video", "filter", 2));
    g_stretch = ini_get_int("video", "stretch", 0) != 0;
    g_vrr = ini_get_int("video", "vrr", 0) != 0;
    ini_get_str("video", "renderer", "d3d11", text, sizeof text);
    // Any renderer name other than the one host_renderer_is_gdi accepts keeps Direct3D as the
    // choice.
    int gdi = host_renderer_is_gdi(text);

    vrc_ctl.deadzone = host_deadzone_from_setting(ini_get_int("input", "deadzone", 15));
    vrc_ctl.steer_curve = host_steer_curve_from_setting(ini_get_int("input", "steer_curve", 100));
    // Pad defaults are installed before the saved actions are parsed, so a string that fails to
    // parse leaves the defaults in place.
    vrc_controls_pad_defaults(ini_get_int("input", "swap_pedals", 0));
    char actions[256];
    if (ini_get_str("pad", "actions", "", actions, sizeof actions) && actions[0] &&
        !vrc_controls_pad_from_str(actions))
        vrc_diag("settings: pad actions '%s' not understood, defaults used", actions);
    // A name cut short would match no controller; reading every one is what the player gets then.
    if (!ini_get_str("pad", "device", "", vrc_ctl.device, sizeof vrc_ctl.device)) vrc_ctl.device[0] = 0;
    vrc_controls_key_defaults(kDefaultKeys);
    char keys[256];
    if (ini_get_raw("keys_windows", "keys", "", keys, sizeof keys) && keys[0] && !vrc_controls_keys_from_str(keys))
        vrc_diag("settings: keys '%s' not understood, defaults used", keys);

    ini_get_str("advanced", "cpu", "recompiled", text, sizeof text);
    vrc_recomp = host_cpu_is_interpreter(text) ? 0 : 1;
    g_dev_hotkeys = ini_get_int("dev", "hotkeys", 0) != 0;

    if (cl->window) g_fullscreen = 0;
    if (cl->fullscreen) g_fullscreen = 1;
    if (cl->interpreter) vrc_recomp = 0;
    return gdi || cl->gdi;
}

void set_sound_levels(void) {
    // The level row depends on which mode and music the settings select. Each row has its own ini
    // keys and defaults for music and effects.
    int row = host_sound_row(g_nd_present, ini_get_int("novadeck", "enhancements", 0),
                             ini_get_int("novadeck", "music", 0), ini_get_int("audio", "external_music", 1));
    vrc_set_sound_levels(ini_get_int("audio", level_keys[row].music, level_keys[row].music_default),
                         ini_get_int("audio", level_keys[row].effects, 10));
    int music, effects;
    vrc_get_sound_levels(&music, &effects);
    // The music volume is scaled by the music level out of 10 with integer division: 55 at level 5
    // gives 275 / 10 = 27.
    vrc_music_set_volume(ini_get_int("audio", "music_volume", 55) * music / 10);
}

// One copy of the program per folder: a second would tear the first one's log and overwrite its
// NVRAM and saves. The claim is a named mutex that lives as long as the process, named after the
// folder itself (its volume and file index), which every way to it shares: a symbolic link, a
// junction, another drive letter or another case. A folder the system will not describe is named by
// its path (case-folded, as Windows compares paths).
int claim_folder(void) {
    char name[64];
    HANDLE dir = CreateFileA(g_dir, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    if (dir != INVALID_HANDLE_VALUE && GetFileInformationByHandle(dir, &info)) {
        snprintf(name, sizeof name, "Local\\Velocrest-%08lx-%08lx%08lx", info.dwVolumeSerialNumber,
                 info.nFileIndexHigh, info.nFileIndexLow);
    } else {
        // Only ASCII A to Z are folded to lower case before hashing; other bytes are hashed as
        // they are.
        uint64_t h = 14695981039346656037ull;
        for (const char* p = g_dir; *p; ++p) {
            unsigned char c = static_cast<unsigned char>(*p);
            h = (h ^ (c >= 'A' && c <= 'Z' ? c + 32 : c)) * 1099511628211ull;
        }
        snprintf(name, sizeof name, "Local\\Velocrest-%016llx", static_cast<unsigned long long>(h));
    }
    if (dir != INVALID_HANDLE_VALUE) CloseHandle(dir);
    // The handle is never closed, so the name stays claimed until the process ends.
    // ERROR_ALREADY_EXISTS means another process holds it.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    return mutex && GetLastError() != ERROR_ALREADY_EXISTS;
}

void configure_original_mode(void) {
    static constexpr NdNotices kNotices = {host_save_failed, host_read_failed};
    vrc_nd_notices = &kNotices;
    char path[1024], msg[256];
    if (host_join_path(path, sizeof path, g_dir, "velocrest_original.sav") &&
        !vrc_nd_set_save_path(path, msg, sizeof msg))
        vrc_diag("original mode: %s", msg);
    int enh = ini_get_int("novadeck", "enhancements", 0) != 0;
    int ctl = ini_get_int("novadeck", "controls", 0) != 0;
    int mus = ini_get_int("novadeck", "music", 0) != 0;
    // Every Original Mode feature needs the console ROM present; its music also needs the
    // enhancements on.
    vrc_nd_configure(g_nd_present && enh, g_nd_present && ctl);
    vrc_nd_set_unavailable(host_original_unavailable(host_cpu_now()));
    vrc_nd_dev_race(ini_get_int("dev", "original_race", 0));
    vrc_nd_set_music(g_nd_present && enh && mus);
    // While Original Mode supplies the music, the arcade music is silenced.
    if (vrc_nd_music_active()) vrc_silence_music();
}

}  // namespace

void host_message(const char* text) {
    char line[512];
    // Each line is logged on its own and cut at 511 characters. The box or stderr still receives
    // the whole text.
    for (const char* p = text; *p;) {
        const char* lf = strchr(p, '\n');
        size_t n = lf ? static_cast<size_t>(lf - p) : strlen(p);
        snprintf(line, sizeof line, "%.*s", static_cast<int>(n), p);
        vrc_diag("message box: %s", line);
        p += n + (lf ? 1 : 0);
    }
    if (g_no_boxes)
        fprintf(stderr, "message box: %s\n", text);
    else
        MessageBoxA(IsWindow(g_hwnd) ? g_hwnd : nullptr, text, "Velocrest", MB_OK | MB_ICONERROR);
}

// Unlike host_message, nothing is shown on screen; the text reaches stderr only when boxes are
// off.
void host_tell(const char* text) {
    vrc_diag("%s", text);
    if (g_no_boxes) fprintf(stderr, "%s\n", text);
}

HostCpu host_cpu_now(void) { return host_cpu(vrc_recomp, rc_table_slots(0)); }

// Shows each pending save notice in turn until host_save_notice returns null.
void tell_save_problems(void) {
    while (const char* text = host_save_notice()) host_message(text);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdline, int) {
    const char* no_boxes = getenv("VELOCREST_NO_MESSAGEBOX");
    // Any value other than an empty one or "0" turns the boxes off.
    g_no_boxes = no_boxes && no_boxes[0] && strcmp(no_boxes, "0") != 0;
    const char* frames = getenv("VELOCREST_TEST_FRAMES");
    g_test_frames = frames ? strtol(frames, nullptr, 10) : 0;
    const char* reset_fail = getenv("VELOCREST_TEST_RESET_FAIL");
    g_test_reset_fail = reset_fail ? strtol(reset_fail, nullptr, 10) : 0;

    dpi_aware();
    if (!make_paths()) {
        host_message("The folder of Velocrest.exe has too long a path for its settings and saves.\n"
                     "Move the program to a shorter folder.");
        return 1;
    }
    // The claim needs g_dir from make_paths. The log is opened only after it, so a second copy
    // never writes into the first one's log.
    if (!claim_folder()) {
        char text[400];
        snprintf(text, sizeof text,
                 "Velocrest is already running from this folder:\n%s\n\nClose it first: two copies would "
                 "overwrite each other's high scores, saves and log.",
                 g_dir);
        host_message(text);
        return 1;
    }
    char log[260];
    if (host_join_path(log, sizeof log, g_dir, "velocrest.log")) vrc_diag_open(log);
    vrc_diag("Velocrest %s (Windows)", kVelocrestVersion);

    write_settings_template_if_missing();
    check_settings();
    CmdLine cl;
    char msg[256];
    if (!host_parse_cmdline(cmdline, &cl, msg, sizeof msg)) {
        host_message(msg);
        return 1;
    }
    if (cl.ignored[0]) vrc_diag("command line: ignored %s", cl.ignored);
    int want_gdi = read_settings(&cl);
    memcpy(g_cmd_rom, cl.rom, sizeof g_cmd_rom);
    // A play request on the command line skips the launcher whatever the settings say.
    const int show_launcher = ini_get_int("launcher", "show", 1) != 0 && !cl.play;
    pads_load_xinput();

    char why[256];
    if (!create_window(instance, why, sizeof why)) {
        char text[320];
        snprintf(text, sizeof text, "The game window could not be created: %s.", why);
        vrc_diag("window: %s", text);
        host_message(text);
        return 1;
    }
    if (g_fullscreen) set_fullscreen(1);
    g_bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    g_bmi.bmiHeader.biWidth = 320;
    g_bmi.bmiHeader.biHeight = -kGameHeight;
    g_bmi.bmiHeader.biPlanes = 1;
    g_bmi.bmiHeader.biBitCount = 32;
    g_bmi.bmiHeader.biCompression = BI_RGB;
    g_use_d3d = 0;
    if (!want_gdi) {
        g_use_d3d = d3d_init(g_hwnd, kTexW, kTexH);
        if (g_use_d3d)
            vrc_diag("display: Direct3D 11 ready; tearing presents %s",
                     d3d_tearing_supported() ? "allowed" : "not supported");
        else
            vrc_diag("display: Direct3D 11 could not start, GDI presents");
    }
    // Variable refresh is switched off unless Direct3D started and allows tearing presents.
    if (g_vrr && !(g_use_d3d && d3d_tearing_supported())) {
        vrc_diag("display: variable refresh needs Direct3D 11 with tearing presents: off");
        g_vrr = 0;
    }

    // A launcher that ends in quit exits with 0, having already waited for the capture thread.
    if (show_launcher && !launcher_phase()) return 0;

    char line1[256], line2[256];
    int rom_ok = rom_check(line1, sizeof line1, line2, sizeof line2);
    vrc_diag("rom: %s; %s", line1, line2);
    if (!rom_ok) {
        char text[kRomMessageMax];
        host_rom_message(text, sizeof text, line1, line2, g_rom_err);
        host_message(text);
        // The capture thread is waited for before exiting.
        wait_capture_thread(0);
        if (g_use_d3d) d3d_shutdown();
        return 1;
    }

    if (ini_get_int("audio", "external_music", 1) != 0) {
        char folder[260], music_msg[512];
        if (host_join_path(folder, sizeof folder, g_dir, "music")) {
            // The load reports progress to the loading screen only while the launcher is up; the
            // hook is cleared right after.
            if (g_in_launcher) vrc_music_load_progress = lc_music_progress;
            int loaded = vrc_load_music(folder, 48000, music_msg, sizeof music_msg);
            vrc_music_load_progress = nullptr;
            vrc_diag("music: %d of 4 arranged tracks loaded", loaded);
            for (int row = 0; row < 4; ++row)
                if (const char* why = vrc_music_loaded(row).why)
                    vrc_diag("music: %s.mp3 %s", vrc_music_tracks[row].title, why);
        }
    }
    char scratch[260];
    // The search writes into a scratch buffer, leaving g_nd_path as the launcher's capture set it.
    g_nd_present = find_nd_rom(scratch);
    set_sound_levels();
    // A capture started beside the launcher is awaited here, with progress shown if the launcher
    // is up. Without one, the capture runs now on this thread when the enhancements are on.
    if (g_nd_thread) {
        wait_capture_thread(g_in_launcher);
    } else if (ini_get_int("novadeck", "enhancements", 0) != 0 && find_nd_rom(g_nd_path)) {
        capture_console();
    }

    if (vrc_reset() != 0) {
        host_message("Velocrest could not start the arcade board: out of memory.");
        return 1;
    }
    const HostCpu cpu = host_cpu_now();
    if (cpu == kCpuTranslated)
        vrc_diag("translated routines: %d main, %d sub", rc_table_routines(0), rc_table_routines(1));
    else
        vrc_diag("cpu: the 68000 interpreter (%s)", cpu == kCpuNoRoutines ? "this build has no translated routines"
                                                                         : "chosen in the settings or on the command line");
    load_nvram();
    apply_game_settings();
    configure_original_mode();

    // Ends the loading screen only after the board, NVRAM and Original Mode are ready. The cursor
    // stays hidden in fullscreen.
    if (g_in_launcher) {
        lc_load_step(3, 1.0f, "STARTING THE GAME");
        lc_present_hook = nullptr;
        lc_end();
        g_in_launcher = 0;
        cursor_show(!g_fullscreen);
    }

    // Clears keys held during the launcher so they do not reach the first game frame.
    memset(g_keys, 0, sizeof g_keys);
    update_title();
    InvalidateRect(g_hwnd, nullptr, FALSE);
    // One-millisecond timer resolution makes the Sleep calls in wait_until finer; it is ended
    // again at shutdown.
    timeBeginPeriod(1);
    // Keeps the system and the display awake during play; the plain ES_CONTINUOUS call at shutdown
    // lifts this.
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);

    const char* sound = audio_open() ? "waveOut 48000 Hz" : "none";
    vrc_diag("display: %s, reported refresh %.2f Hz, %s", g_use_d3d ? "Direct3D 11" : "GDI", reported_refresh(),
             g_vrr ? "VRR (clock paced)" : "vsync");
    vrc_diag("sound: %s", sound);

    // A quit that arrived during the loading skips the main loop but still goes through the
    // shutdown below.
    if (!g_running) main_loop();

    // The NVRAM is saved one last time and any save failures are shown before the music, display
    // and sound are released.
    save_nvram();
    tell_save_problems();
    vrc_music_unload();
    if (g_use_d3d) d3d_shutdown();
    audio_close();
    timeEndPeriod(1);
    SetThreadExecutionState(ES_CONTINUOUS);
    vrc_diag("shutdown: done");
    return g_exit_code;
}
