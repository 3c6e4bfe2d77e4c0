// The main loop: pacing, the game frames with their input and pause, wave-out with its cushion,
// the NVRAM autosave, the periodic log and presenting.
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "controls.h"
#include "cushion.h"
#include "nd_host.h"
#include "original.h"
#include "pacing.h"
#include "settings.h"
#include "win_host.h"

#include <mmsystem.h>

// Nonzero while the game is paused: game frames then skip the board and the sound blocks are
// silence. Set by a Start press and cleared when the pause menu ends.
BYTE g_paused;
// What vrc_pause_begin returned. While paused with this at zero, game_frame neither runs the board
// nor updates a menu.
int g_pause_menu;
// When positive, game_frame posts WM_CLOSE on the game frame that brings frames_run to this count.
long g_test_frames;

namespace {

// Null whenever no device is open; audio_close sets it so, and game_frame then skips audio_frame
// altogether.
HWAVEOUT g_wo;
WAVEHDR g_hdr[kRingBuffers];
uint32_t g_abuf[kRingBuffers][kBlockFramesMax];
// The ring slot write_block fills next; it advances only when a block is accepted.
int g_next_buf;
// Frames handed to wave-out in total, set against the played position in queued_frames to give
// what is still queued.
unsigned long long g_written;

// The autosave counter runs 0 to 3599; the pass that would reach 3600 saves the NVRAM and restarts
// it at 0.
constexpr int kAutosaveFrames = 3600;

// Guards the index into g_keys, so a negative or out-of-range key code reads as not held.
int key_held(int vk) { return vk >= 0 && vk < 256 && g_keys[vk]; }

// Test hook: VELOCREST_TEST_WAVEOUT_FAIL=N makes wave-out refuse the Nth block, as a device that went
// away would.
long g_test_refuse_block;
// Counts blocks that passed preparation, prefill included; since it is incremented before the
// test, a hook value of 0 never matches.
long g_blocks;

// Hands one block to wave-out. A block it refused would hold its ring slot for ever while the written
// count ran ahead of what plays: the sound ends there instead, logged, and the game goes on silent.
void write_block(const uint32_t* frames, int k) {
    WAVEHDR* h = &g_hdr[g_next_buf];
    // A slot still queued means the ring is full: the block is dropped and nothing is counted.
    if (!(h->dwFlags & WHDR_DONE)) return;
    // The memset below clears the flags, so a header prepared earlier must be unprepared first or
    // wave-out would keep it registered.
    if (h->dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(g_wo, h, sizeof *h);
    // Four bytes a frame, matching the 16-bit stereo format audio_open asks for.
    memcpy(g_abuf[g_next_buf], frames, static_cast<size_t>(k) * 4);
    memset(h, 0, sizeof *h);
    h->lpData = reinterpret_cast<LPSTR>(g_abuf[g_next_buf]);
    h->dwBufferLength = static_cast<DWORD>(k) * 4;
    MMRESULT r = waveOutPrepareHeader(g_wo, h, sizeof *h);
    // The test hook stands in for waveOutWrite on the chosen block, so the failure path below
    // runs.
    if (r == MMSYSERR_NOERROR) r = ++g_blocks == g_test_refuse_block ? MMSYSERR_ERROR : waveOutWrite(g_wo, h, sizeof *h);
    if (r != MMSYSERR_NOERROR) {
        vrc_diag("sound: wave-out refused a block (error %u): the game goes on without sound", r);
        audio_close();
        return;
    }
    g_written += static_cast<unsigned long long>(k);
    g_next_buf = (g_next_buf + 1) % kRingBuffers;
}

// Without a usable sample position, host_cushion_queued receives ok as 0 and a position of 0, and
// decides from the written count alone.
long queued_frames(void) {
    MMTIME t;
    t.wType = TIME_SAMPLES;
    int ok = waveOutGetPosition(g_wo, &t, sizeof t) == MMSYSERR_NOERROR && t.wType == TIME_SAMPLES;
    return host_cushion_queued(g_written, ok, ok ? t.u.sample : 0);
}

// Sleeps in steps chosen by host_wait_sleep_ms and re-reads the clock after each; a step of 0 ms
// means the loop spins until t.
void wait_until(double t) {
    for (;;) {
        double left = t - now_s();
        if (left <= 0) return;
        int ms = host_wait_sleep_ms(left);
        if (ms > 0) Sleep(static_cast<DWORD>(ms));
    }
}

// The loop's state that lives across passes and game frames.
struct Loop {
    PaceState pace;
    PaceNotes notes;
    double d;  // the last pass's game-frame duration
    Cushion cushion;
    // The display refresh in Hz from reported_refresh, re-read every 120th pass of main_loop.
    double J;
    // u is the start time of the previous pass, g the next deadline when pacing by the clock.
    double u, g;
    long frames_run;
    int passes;
    long autosave;
    // The previous frame's Start, so only a fresh press counts as an edge.
    int start_prev;
    int ptick;
    // The periodic log's window.
    double start, win_start;
    long win_frames;
    int windows;
    double board_s, present_s;  // time spent in the board and in presenting during the window
    long presents;
};

// Keyboard steering needs the window in the foreground. The ramp carries g_kb_steer across frames.
// The pads then see the keyboard's steer, accelerator and brake and may change them before they
// are stored.
void read_input(GameInput* in, double d) {
    memset(in, 0, sizeof *in);
    int fg = GetForegroundWindow() == g_hwnd;
    int menus = vrc_nd_overlay_active() || g_pause_menu;
    int left = fg && vrc_key_action_down(kRowSteerLeft, key_held);
    int right = fg && vrc_key_action_down(kRowSteerRight, key_held);
    g_kb_steer = host_steer_ramp(g_kb_steer, left, right, d);
    float steer = g_kb_steer, accel, brake;
    host_keyboard_input(in, &accel, &brake, key_held, fg, menus, GetKeyState(VK_CONTROL) < 0);
    pads_read_frame(menus, in, &steer, &accel, &brake);
    in->steer = steer;
    in->accel = accel;
    in->brake = brake;
}

// The block is generated, or zeroed while paused, on every call. It is written only when the
// cushion accepts the current queue, so a refused block is simply lost.
void audio_frame(Loop* L, double d) {
    long q = queued_frames();
    if (host_cushion_step(&L->cushion, q, g_paused, L->frames_run))
        vrc_diag("sound: queue ran dry (%ld samples); target now %d ms", q, L->cushion.target / 48);
    int k = host_cushion_block(&L->cushion, q, d);
    uint32_t block[kBlockFramesMax];
    if (g_paused) memset(block, 0, static_cast<size_t>(k) * 4);
    else vrc_audio(block, k);
    if (host_cushion_accepts(&L->cushion, q)) write_block(block, k);
}

void game_frame(Loop* L, double d) {
    GameInput in;
    read_input(&in, d);
    int edge = in.start && !L->start_prev;
    L->start_prev = in.start;
    bool run = true;
    if (!g_paused) {
        if (edge && vrc_nd_pause_allowed()) {
            g_paused = 1;
            g_pause_menu = vrc_pause_begin();
            L->ptick = 0;
            // The frame that starts the pause does not run the board.
            run = false;
            update_title();
            tell_save_problems();
        }
    } else if (g_pause_menu) {
        int r = vrc_pause_update(&in, L->ptick++);
        // Results 3 and 4 step the display shape and stay in the menu, and 0 stays as well. Any
        // other result leaves the pause, and 2 also returns to the title.
        if (r == 3 || r == 4 || r == 0) {
            if (r == 3) set_shape(g_shape + 1);
            if (r == 4) set_shape(g_shape - 1);
            run = false;
        } else {
            vrc_pause_end();
            apply_sound_levels(1);
            g_paused = 0;
            g_pause_menu = 0;
            update_title();
            if (r == 2) reset_to_title();
        }
    } else {
        run = false;
    }
    if (run) {
        double t0 = now_s();
        vrc_set_input(&in);
        vrc_run_frame();
        L->board_s += now_s() - t0;
        if (vrc_nd_exit_requested()) {
            g_running = 1;
            PostMessageA(g_hwnd, WM_CLOSE, 0, 0);
        }
        int reset = vrc_nd_reset_requested();
        // A full reset saves the NVRAM first. It reloads the NVRAM and reapplies the game settings
        // only when reset_board succeeds; a request of 1 returns to the title instead.
        if (reset == 2) {
            vrc_nd_before_reset();
            save_nvram();
            if (reset_board()) {
                load_nvram();
                apply_game_settings();
            }
        } else if (reset == 1) {
            reset_to_title();
        }
        // Original Mode's menus wait for the player: a file that failed meanwhile is told there.
        if (vrc_nd_overlay_active()) tell_save_problems();
    }
    // Runs on every game frame, paused ones too, so the queue keeps being fed with silence.
    if (g_wo) audio_frame(L, d);
    // Counts every game frame, paused ones included.
    if (L->autosave < kAutosaveFrames - 1) {
        ++L->autosave;
    } else {
        save_nvram();
        L->autosave = 0;
    }
    ++L->frames_run;
    if (g_test_frames > 0 && L->frames_run == g_test_frames) PostMessageA(g_hwnd, WM_CLOSE, 0, 0);
}

void periodic_log(Loop* L, int clock_mode) {
    double E = L->u - L->win_start;
    // The first two windows last 5 s and later ones 30 s, measured on pass start times. The first
    // window reports no speed, and a window that ends paused reports none either.
    if (E < (L->windows < 2 ? 5.0 : 30.0)) return;
    long frames = L->frames_run - L->win_frames;
    char note[400];
    if (!clock_mode && host_pace_note(&L->notes, L->J, L->pace.o, L->d, note, sizeof note)) vrc_diag("%s", note);
    if (L->windows != 0 && !g_paused) {
        // Example: 300 frames over a 5 s window gives r = 60, shown as 100 * 60 / kArcadeRate
        // percent.
        double r = frames / E;
        vrc_diag("%4.0f s: speed %.1f%% (%.2f game frames a second), refresh used %.2f Hz (reported %.2f), "
                 "sound cushion %d ms, ran dry %d times",
                 L->u - L->start, 100 * r / kArcadeRate, r, clock_mode ? 0.0 : L->pace.o, L->J,
                 L->cushion.target / 48, L->cushion.dry_count);
        // A window with no game frames or no presents reports 0 rather than dividing by zero.
        double board_ms = frames ? 1000 * L->board_s / frames : 0;
        double present_ms = L->presents ? 1000 * L->present_s / L->presents : 0;
        vrc_diag("timing: board %.3f ms a game frame (%.1f%% of the arcade frame), presenting %.3f ms a picture "
                 "(%.1f%%)",
                 board_ms, 100 * board_ms / (1000 * kArcadePeriod), present_ms,
                 100 * present_ms / (1000 * kArcadePeriod));
    }
    ++L->windows;
    L->win_start = L->u;
    L->win_frames = L->frames_run;
    L->board_s = L->present_s = 0;
    L->presents = 0;
}

// One picture: through Direct3D while it works, else (and from its first failure on) through GDI.
void present(int clock_mode) {
    if (g_use_d3d) {
        // An aspect of 0 is passed when stretching is on. Sync is off in clock mode, where the
        // loop does its own pacing.
        double aspect = g_stretch ? 0 : vrc_shapes[g_shape].aspect;
        int sync = clock_mode ? 0 : 1;
        if (d3d_present(game_picture(), vrc_width(), kGameHeight, aspect, g_filter, sync, g_vrr)) return;
        d3d_give_up("failed to present");
        update_title();
    }
    HDC dc = GetDC(g_hwnd);
    present_gdi(dc);
    ReleaseDC(g_hwnd, dc);
}

}  // namespace

double now_s(void) {
    // The counter's period in seconds is computed once, on the first call.
    static double period = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return 1.0 / static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * period;
}

// Falls back to 60.0 when the monitor or its current mode cannot be read; otherwise
// host_reported_refresh maps the integer rate.
double reported_refresh(void) {
    MONITORINFOEXA mi;
    memset(&mi, 0, sizeof mi);
    mi.cbSize = sizeof mi;
    DEVMODEA dm;
    memset(&dm, 0, sizeof dm);
    dm.dmSize = sizeof dm;
    if (GetMonitorInfoA(MonitorFromWindow(g_hwnd, MONITOR_DEFAULTTONEAREST), &mi) &&
        EnumDisplaySettingsA(mi.szDevice, ENUM_CURRENT_SETTINGS, &dm))
        return host_reported_refresh(static_cast<int>(dm.dmDisplayFrequency));
    return 60.0;
}

int audio_open(void) {
    WAVEFORMATEX wf = {};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = 2;
    wf.nSamplesPerSec = kSampleRate;
    wf.wBitsPerSample = 16;
    wf.nBlockAlign = 4;
    wf.nAvgBytesPerSec = kSampleRate * 4;
    if (waveOutOpen(&g_wo, WAVE_MAPPER, &wf, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        g_wo = nullptr;
        return 0;
    }
    // Marking every header done lets write_block treat each slot as free on first use.
    for (WAVEHDR& h : g_hdr) h.dwFlags = WHDR_DONE;
    const char* refuse = getenv("VELOCREST_TEST_WAVEOUT_FAIL");
    g_test_refuse_block = refuse ? strtol(refuse, nullptr, 10) : 0;
    static const uint32_t silence[kBlockFramesMax] = {};
    // Each prefill block is silence. A refused one closes the device, so the loop stops writing
    // and the function returns 0.
    for (int k : kPrefill)
        if (g_wo) write_block(silence, k);
    return g_wo != nullptr;
}

void audio_close(void) {
    if (!g_wo) return;
    // The reset returns every queued buffer, so each prepared header can be unprepared before the
    // close.
    waveOutReset(g_wo);
    for (WAVEHDR& h : g_hdr)
        if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(g_wo, &h, sizeof h);
    waveOutClose(g_wo);
    g_wo = nullptr;
}

void main_loop(void) {
    // Static, so every field starts at zero before the init calls.
    static Loop L;
    host_pace_init(&L.pace);
    host_pace_notes_init(&L.notes);
    host_cushion_init(&L.cushion);
    L.J = reported_refresh();
    L.start = L.u = L.g = L.win_start = now_s();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                g_running = 1;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // A WM_QUIT only ends the message loop; this ends the pass loop as well.
        if (g_running) break;
        // Every 120th pass re-reads the reported refresh, following a window moved to another
        // monitor or a changed mode.
        if (L.passes < 119) {
            ++L.passes;
        } else {
            L.J = reported_refresh();
            L.passes = 0;
        }
        // Pacing is by the clock under GDI or with variable refresh, and by the display only with
        // Direct3D and vsync.
        int clock_mode = !(g_use_d3d && !g_vrr);
        double H = now_s();
        // The clock path keeps this default of one game frame of kArcadePeriod; the display path
        // replaces it.
        PacePass pass{1, kArcadePeriod, 0};
        if (clock_mode) {
            if (L.g > H) {
                wait_until(L.g);
                H = now_s();
            }
            L.g = host_pace_clock_next(L.g, H);
        } else {
            double K = H - L.u;
            if (host_pace_too_early(K, L.J)) {
                // A pass that comes less than a refresh after the last one is held until one
                // refresh period has passed.
                wait_until(L.u + 1 / L.J);
                H = now_s();
                K = H - L.u;
            }
            pass = host_pace_display(&L.pace, L.J, K);
        }
        L.d = pass.d;
        // The display pacing may ask for several game frames in one pass, or none.
        for (int i = 0; i < pass.frames; ++i) game_frame(&L, pass.d);
        L.u = H;
        periodic_log(&L, clock_mode);
        double t0 = now_s();
        present(clock_mode);
        L.present_s += now_s() - t0;
        ++L.presents;
        // A game frame may have set g_running, through an exit request.
        if (g_running) break;
    }
}
