// The game window: creation, borderless full screen, title, cursor, messages, hotkeys and keys.
#include <cstring>

#include "board.h"
#include "controls.h"
#include "files.h"
#include "launch.h"
#include "launcher.h"
#include "nd_host.h"
#include "settings.h"
#include "win_host.h"

// Set by create_window; update_title does nothing while it is still null.
HWND g_hwnd;
// 1 while the window is borderless over the whole monitor; only set_fullscreen sets it.
int g_fullscreen;
// Held state by virtual-key code: 1 from WM_KEYDOWN (repeats included) until WM_KEYUP, with codes
// of 256 and up ignored. The whole table is cleared when focus is lost, so a key released in
// another window does not stay down.
int g_keys[256];
float g_kb_steer;

namespace {

// The windowed placement, saved on entering full screen and restored on leaving. Its length field
// is filled in because GetWindowPlacement and SetWindowPlacement require it.
WINDOWPLACEMENT g_wp = {sizeof(WINDOWPLACEMENT), 0, 0, {0, 0}, {0, 0}, {0, 0, 0, 0}};

// Both frame styles are cleared from the current style before either is added, so the window never
// carries both.
constexpr LONG kFrameBits = WS_OVERLAPPEDWINDOW | WS_POPUP;

// Pausing records what vrc_pause_begin returns. Resuming calls vrc_pause_end and reapplies the
// sound levels only when that value was non-zero. The title is updated either way so that it shows
// the pause state.
void toggle_pause(void) {
    if (g_paused) {
        if (g_pause_menu) {
            vrc_pause_end();
            apply_sound_levels(1);
        }
        g_paused = 0;
        g_pause_menu = 0;
    } else {
        g_paused = 1;
        g_pause_menu = vrc_pause_begin();
        tell_save_problems();
    }
    update_title();
}

// Key presses during play. g_keys is marked for every press and auto-repeat, but the hotkeys below
// act only on the first press: bit 30 of lparam is set when the key was already down.
void key_down_play(WPARAM vk, LPARAM lparam) {
    if (vk < 256) g_keys[vk] = 1;
    if (lparam & (1 << 30)) return;
    if (vk == VK_F11) set_fullscreen(!g_fullscreen);
    else if (vk == VK_ESCAPE && g_fullscreen) set_fullscreen(0);
    // Pause follows whichever key the key table binds to the pause row, so it can be rebound.
    if (vrc_key_is_action(kRowPause, static_cast<int>(vk))) toggle_pause();
    // Whether Control is held goes along with the developer-hotkey setting; a negative result
    // means no developer hotkey.
    const int dev = host_dev_hotkey(static_cast<int>(vk), GetKeyState(VK_CONTROL) < 0, g_dev_hotkeys);
    // The money and upgrade cheats end the handling here, so that key press triggers none of F9,
    // F8 or F3 below.
    if (dev == kDevMoney) {
        vrc_nd_cheat_money();
        return;
    }
    if (dev == kDevUpgrade) {
        vrc_nd_cheat_upgrade();
        return;
    }
    // Any other non-negative result is a race index; the race starts at once and is stored in the
    // settings.
    if (dev >= 0) {
        vrc_nd_dev_race(dev);
        ini_set_int("dev", "original_race", dev);
    }
    if (vk == VK_F9) {
        // Shift steps the shape down, otherwise up.
        set_shape(GetKeyState(VK_SHIFT) < 0 ? g_shape - 1 : g_shape + 1);
    } else if (vk == VK_F8) {
        // The filter cycles 0, 1, 2, 0 and is saved before the title shows the new value.
        g_filter = (g_filter + 1) % 3;
        ini_set_int("video", "filter", g_filter);
        update_title();
    } else if (vk == VK_F3) {
        reset_to_title();
    }
}

// Keys while the launcher is shown: F11 still switches full screen, a key being captured for the controls
// screen goes there raw, and the rest become launcher codes. g_keys is left alone.
void key_down_launcher(WPARAM vk, LPARAM lparam) {
    int repeat = (lparam & (1 << 30)) != 0;
    if (vk == VK_F11) {
        if (!repeat) {
            set_fullscreen(!g_fullscreen);
            lc_wants_key();
        }
        return;
    }
    // While a key is being captured, Escape always cancels it, repeats included. Function keys are
    // never captured, so they cannot be bound.
    if (lc_wants_key()) {
        if (vk == VK_ESCAPE) lc_key(kLcEsc);
        else if (!repeat && vk < 256 && !(vk >= VK_F1 && vk <= VK_F24)) lc_raw_key(static_cast<int>(vk));
        return;
    }
    // Other keys, repeats included, go through host_launcher_code; a negative code is ignored.
    int code = host_launcher_code(static_cast<int>(vk), repeat);
    if (code >= 0) lc_key(code);
}

LRESULT CALLBACK wndproc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        // Only the Direct3D path is told of the new size.
        if (g_use_d3d) d3d_resize();
        return 0;
    case WM_KILLFOCUS:
        memset(g_keys, 0, sizeof g_keys);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint run even when Direct3D presents. This validates the update
        // region so that Windows stops sending WM_PAINT.
        HDC dc = BeginPaint(hwnd, &ps);
        if (!g_use_d3d) {
            if (g_in_launcher) present_launcher_gdi(dc);
            else present_gdi(dc);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CLOSE:
        g_running = 1;
        DestroyWindow(hwnd);
        return 0;
    // Reporting the background as erased keeps the black class brush from flashing over the
    // picture before each paint.
    case WM_ERASEBKGND:
        return 1;
    case WM_SETCURSOR:
        // The cursor is hidden only over the client area, only in full screen and only during
        // play. Everywhere else the default handling shows the class cursor.
        if (LOWORD(lparam) == HTCLIENT && g_fullscreen && !g_in_launcher) {
            SetCursor(nullptr);
            return 1;
        }
        break;
    case WM_DEVICECHANGE:
        g_dev_dirty = 0;
        break;
    case WM_KEYDOWN:
        if (g_in_launcher) key_down_launcher(wparam, lparam);
        else key_down_play(wparam, lparam);
        return 0;
    case WM_KEYUP:
        if (wparam < 256) g_keys[wparam] = 0;
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+Enter: bit 29 says Alt is down. The first press toggles full screen and repeats are
        // swallowed. Returning 0 keeps the default system-key handling away from it.
        if (wparam == VK_RETURN && (lparam & (1 << 29))) {
            if (!(lparam & (1 << 30))) set_fullscreen(!g_fullscreen);
            return 0;
        }
        break;
    case WM_SYSCHAR:
        // The matching system character is swallowed too, so the default handling does not act on
        // Alt+Enter.
        if (wparam == VK_RETURN) return 0;
        break;
    case WM_LBUTTONDOWN:
        if (g_in_launcher) {
            RECT rc;
            GetClientRect(hwnd, &rc);
            int cx, cy;
            // The coordinates pass through short so that positions left of or above the client
            // stay negative. They are then mapped to canvas coordinates by lc_to_canvas for the
            // current client size.
            lc_to_canvas(rc.right - rc.left, rc.bottom - rc.top, static_cast<short>(LOWORD(lparam)),
                         static_cast<short>(HIWORD(lparam)), &cx, &cy);
            lc_click(cx, cy);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

}  // namespace

// ShowCursor moves a display counter, and the cursor is visible while that counter is zero or
// more. Looping until the counter crosses that line shows or hides the cursor whatever earlier
// calls left it at.
void cursor_show(int show) {
    if (show)
        while (ShowCursor(TRUE) < 0) {
        }
    else
        while (ShowCursor(FALSE) >= 0) {
        }
}

// On failure, the system's reason for the last error is written into why (why_size bytes) and 0 is
// returned. A return of 1 means the window exists and is shown.
int create_window(HINSTANCE instance, char* why, size_t why_size) {
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = wndproc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // the arrow
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "Velocrest";
    if (!RegisterClassA(&wc)) {
        vrc_system_reason(GetLastError(), why, why_size);
        return 0;
    }
    // The client area is 1280x720; AdjustWindowRect grows it to the outer size the frame needs.
    RECT r = {0, 0, 1280, 720};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    g_hwnd = CreateWindowExA(0, "Velocrest", "Velocrest", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                             r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    if (!g_hwnd) {
        vrc_system_reason(GetLastError(), why, why_size);
        return 0;
    }
    ShowWindow(g_hwnd, SW_SHOW);
    return 1;
}

void set_fullscreen(int on) {
    // The frame bits are removed first, so either branch adds exactly one frame style.
    LONG style = GetWindowLongA(g_hwnd, GWL_STYLE) & ~kFrameBits;
    if (on) {
        // The placement is saved before the style changes, so leaving full screen returns the
        // window to its earlier size and position.
        GetWindowPlacement(g_hwnd, &g_wp);
        MONITORINFO mi = {sizeof mi, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
        // The rectangle to cover is that of the monitor holding the window, or of the primary
        // monitor if the window is on none.
        GetMonitorInfoA(MonitorFromWindow(g_hwnd, MONITOR_DEFAULTTOPRIMARY), &mi);
        SetWindowLongA(g_hwnd, GWL_STYLE, style | WS_POPUP);
        SetWindowPos(g_hwnd, HWND_TOP, mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right - mi.rcMonitor.left,
                     mi.rcMonitor.bottom - mi.rcMonitor.top, SWP_NOOWNERZORDER | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        g_fullscreen = 1;
        // In full screen the cursor stays visible only on the launcher, which takes mouse clicks.
        cursor_show(g_in_launcher);
    } else {
        SetWindowLongA(g_hwnd, GWL_STYLE, style | WS_OVERLAPPEDWINDOW);
        SetWindowPlacement(g_hwnd, &g_wp);
        // With no move, size or z-order change, this call only applies the frame change to the
        // restored placement.
        SetWindowPos(g_hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOOWNERZORDER | SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
        g_fullscreen = 0;
        cursor_show(1);
    }
    // The whole client area is redrawn, without erasing, at its new size.
    InvalidateRect(g_hwnd, nullptr, FALSE);
}

// host_title builds the title from a snapshot of the display settings, the CPU reading, the
// novadeck options in the settings file and the pause state. The result is clipped to 160 bytes.
void update_title(void) {
    if (!g_hwnd) return;
    TitleFacts f;
    f.shape = g_shape;
    f.filter = g_filter;
    f.use_d3d = g_use_d3d;
    f.cpu = host_cpu_now();
    f.nd_present = g_nd_present;
    f.nd_enhancements = ini_get_int("novadeck", "enhancements", 0) != 0;
    f.nd_controls = ini_get_int("novadeck", "controls", 0) != 0;
    f.nd_music = ini_get_int("novadeck", "music", 0) != 0;
    f.paused = g_paused;
    char title[160];
    host_title(&f, title, sizeof title);
    SetWindowTextA(g_hwnd, title);
}
