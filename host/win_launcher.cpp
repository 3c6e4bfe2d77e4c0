// The launcher phase of start-up: the settings record, the console capture beside the launcher, the
// launcher's own message loop, the chosen settings written back, and the loading screen that follows.
#include <cstdio>
#include <cstring>

#include "board.h"
#include "controls.h"
#include "controls_host.h"
#include "launch.h"
#include "launcher.h"
#include "music.h"
#include "nd_capture.h"
#include "romcheck.h"
#include "settings.h"
#include "win_host.h"

HANDLE g_nd_thread;

namespace {

constexpr int kBackgroundResource = 3;

// The record and the texts it points to live until lc_end.
LauncherSettings g_ls;
char g_folder_text[260];
const char* g_shape_labels[kShapeCount];

DWORD WINAPI nd_capture_thread(LPVOID) {
    capture_console();
    return 0;
}

// The loading bar's view of the capture, which runs on its own thread meanwhile.
int capture_progress(void) { return ndgfx_progress.load(); }

// What the player's check makes of each title row's file in the music folder (all missing when the
// folder's path does not fit, as the loading then looks for none).
void check_tracks(MusicFileCheck checks[4]) {
    char folder[260];
    const bool have = host_join_path(folder, sizeof folder, g_dir, "music");
    for (int t = 0; t < 4; ++t)
        checks[t] = have ? vrc_music_check_file(folder, t) : MusicFileCheck{kMusicMissing, nullptr};
}

bool will_play(const MusicFileCheck& check) { return check.state == kMusicPlays || check.state == kMusicCut; }

// The program folder as the launcher shows it: one character a byte, whatever the code page.
void folder_text(void) {
    wchar_t wide[260];
    uint16_t units[260];
    int n = MultiByteToWideChar(CP_ACP, 0, g_dir, -1, wide, 260);
    if (n <= 0) n = 1, wide[0] = 0;
    for (int i = 0; i < n; ++i) units[i] = static_cast<uint16_t>(wide[i]);
    units[n - 1] = 0;
    host_display_text(units, g_folder_text, sizeof g_folder_text);
}

const uint8_t* background(size_t* size) {
    *size = 0;
    HRSRC res = FindResourceA(nullptr, MAKEINTRESOURCEA(kBackgroundResource), MAKEINTRESOURCEA(10));  // RT_RCDATA
    HGLOBAL data = res ? LoadResource(nullptr, res) : nullptr;
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes) {
        vrc_diag("launcher: no background picture in the program");
        return nullptr;
    }
    *size = SizeofResource(nullptr, res);
    return static_cast<const uint8_t*>(bytes);
}

// Removes and dispatches pending messages; WM_QUIT sets the quit flag and ends the pumping.
void pump(void) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            g_running = 1;
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void present_loading(void) {
    pump();
    present_launcher();
}

void open_folder(void) {
    typedef HINSTANCE(WINAPI * ShellExecuteFn)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
    HMODULE shell = LoadLibraryA("shell32.dll");
    FARPROC proc = shell ? GetProcAddress(shell, "ShellExecuteA") : nullptr;
    ShellExecuteFn run = nullptr;
    static_assert(sizeof proc == sizeof run, "function pointers of one size");
    memcpy(&run, &proc, sizeof run);
    if (run) run(g_hwnd, "open", g_dir, nullptr, nullptr, SW_SHOWNORMAL);
    else vrc_diag("launcher: the folder cannot be opened without shell32");
}

void fill_record(void) {
    memset(&g_ls, 0, sizeof g_ls);
    g_ls.demo_sounds = ini_get_int("game", "demo_sounds", 1);
    g_ls.difficulty = ini_get_int("game", "difficulty", 1) & 3;
    g_ls.time = ini_get_int("game", "time", 1) & 3;
    g_ls.display = g_shape;
    g_ls.external_music = ini_get_int("audio", "external_music", 1) != 0;
    g_ls.nd_enhancements = ini_get_int("novadeck", "enhancements", 0) != 0;
    g_ls.nd_controls = ini_get_int("novadeck", "controls", 0) != 0;
    g_ls.nd_music = ini_get_int("novadeck", "music", 0) != 0;
    folder_text();
    g_ls.folder = g_folder_text;
    for (int i = 0; i < kShapeCount; ++i) g_shape_labels[i] = vrc_shapes[i].label;
    g_ls.display_names = g_shape_labels;
    g_ls.display_count = kShapeCount;
    g_ls.display_help = "F9 SWITCHES DURING PLAY";
    g_ls.nd_rom_check = launcher_nd_rom_check;
    g_ls.original_unavailable = host_original_unavailable(host_cpu_now());
    MusicFileCheck checks[4];
    check_tracks(checks);
    const char* titles[4];
    for (int t = 0; t < 4; ++t) {
        titles[t] = vrc_music_tracks[t].title;
        if (checks[t].state == kMusicRefused || checks[t].state == kMusicCut)
            vrc_diag("launcher: music: %s.mp3 %s", titles[t], checks[t].why);
    }
    host_music_note(checks, titles, g_ls.music_note, sizeof g_ls.music_note);
}

// The arcade check as the launcher repeats it. Each new outcome is told, so that a launcher nobody
// sees (no display) does not wait in silence for a set it cannot find.
int launcher_rom_status(char* line1, int size1, char* line2, int size2) {
    static char told[1024];
    const int ok = launcher_rom_check(line1, size1, line2, size2);
    char now[sizeof told];
    if (ok)
        snprintf(now, sizeof now, "launcher: %s; %s", line1, line2);
    else
        snprintf(now, sizeof now, "launcher: %s; %s (the folder of Velocrest.exe is %s)", line1, line2, g_dir);
    if (strcmp(now, told) != 0) {
        memcpy(told, now, sizeof told);
        host_tell(now);
    }
    return ok;
}

void start_capture(void) {
    if (ini_get_int("novadeck", "enhancements", 0) == 0 || !find_nd_rom(g_nd_path)) return;
    g_nd_thread = CreateThread(nullptr, 0, nd_capture_thread, nullptr, 0, nullptr);
    if (g_nd_thread) vrc_diag("capture: started beside the launcher");
    else vrc_diag("capture: no thread (error %lu); it runs after the launcher", GetLastError());
}

void write_back(void) {
    lc_finish(&g_ls);
    ini_set_int("audio", "external_music", g_ls.external_music);
    ini_set_int("game", "demo_sounds", g_ls.demo_sounds);
    ini_set_int("game", "difficulty", g_ls.difficulty);
    ini_set_int("game", "time", g_ls.time);
    set_shape(g_ls.display);
    ini_set_int("novadeck", "enhancements", g_ls.nd_enhancements);
    ini_set_int("novadeck", "controls", g_ls.nd_controls);
    ini_set_int("novadeck", "music", g_ls.nd_music);
}

}  // namespace

void capture_console(void) {
    char msg[256];
    if (ndgfx_capture(g_nd_path, msg, sizeof msg))
        vrc_diag("capture: console screens, race display and scenery taken from %s", g_nd_path);
    else
        vrc_diag("capture: %s", msg);
}

void wait_capture_thread(int show_progress) {
    if (!g_nd_thread) return;
    while (WaitForSingleObject(g_nd_thread, 5) == WAIT_TIMEOUT)
        if (show_progress) lc_load_step(2, 0.0f, "PREPARING ORIGINAL MODE");
    CloseHandle(g_nd_thread);
    g_nd_thread = nullptr;
}

// Pad buttons pressed since the last pass, as the launcher's keys, in a fixed order.
void pad_keys(uint32_t pressed) {
    static constexpr struct {
        int button;
        int key;
    } kPadKeys[] = {{kPadUp, kLcPadUp},       {kPadDown, kLcPadDown}, {kPadLeft, kLcPadLeft},
                    {kPadRight, kLcPadRight}, {kPadA, kLcPadA},       {kPadStart, kLcPadStart}};
    for (const auto& k : kPadKeys)
        if (pressed & (1u << k.button)) lc_key(k.key);
}

int launcher_phase(void) {
    fill_record();
    start_capture();
    size_t size;
    const uint8_t* picture = background(&size);
    lc_set_controls_host(&g_controls_host);
    lc_capture_progress = capture_progress;
    lc_begin(&g_ls, launcher_rom_status, picture, size);
    lc_clock = now_s;
    lc_present_hook = present_loading;
    g_in_launcher = 1;
    cursor_show(1);
    uint32_t held_before = 0;
    while (!g_running && lc_result() == -1) {
        pump();
        devices_scan(0);
        PadState pad{};
        const uint32_t held = host_pad_read(-1, &pad) == 1 ? pad.buttons & 0xFFFF : 0;
        pad_keys(held & ~held_before);
        held_before = held;
        if (lc_folder_clicked()) open_folder();
        lc_tick(now_s());
        present_launcher();
    }
    if (g_running || lc_result() != 1) {
        vrc_diag("launcher: quit");
        wait_capture_thread(0);
        lc_end();
        return 0;
    }
    write_back();
    vrc_diag("launcher: play (demo sounds %d, difficulty %d, time %d, display %s, arranged music %d)",
             g_ls.demo_sounds, g_ls.difficulty, g_ls.time, vrc_shapes[g_shape].key, g_ls.external_music);
    MusicFileCheck checks[4];
    check_tracks(checks);
    int has[4];
    for (int t = 0; t < 4; ++t) has[t] = g_ls.external_music && will_play(checks[t]);
    int capture_running = g_nd_thread && WaitForSingleObject(g_nd_thread, 0) == WAIT_TIMEOUT;
    lc_load_begin(has, capture_running);
    lc_load_step(0, 0.0f, "CHECKING THE ARCADE ROM");
    return 1;
}
