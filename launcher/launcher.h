// The launcher screen that comes before play: the settings rows, the ROM status, the program folder,
// the loading bar, and the 1920x1080 picture the host presents. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct ControlsHost;  // the host's pad and key functions, used by the controls screen

// A ROM check: fills two status lines (each cut to its size); 1 when the ROM is usable, else 0.
typedef int (*LcRomCheck)(char* line1, int size1, char* line2, int size2);

// What the host fills before lc_begin and lc_finish writes back. The strings and the label array must
// stay valid until lc_end.
struct LauncherSettings {
    int32_t demo_sounds;      // 0 off, otherwise on
    int32_t difficulty;       // 0..3 (low two bits)
    int32_t time;             // 0..3 (low two bits)
    int32_t display;          // index into display_names
    int32_t external_music;   // 1: the arranged soundtrack
    int32_t nd_enhancements;  // 1: Original Mode
    int32_t nd_controls;      // 1: console-style steering
    int32_t nd_music;         // 1: the console soundtrack
    char music_note[128];     // the MUSIC row's help when not empty
    LcRomCheck nd_rom_check;  // may be null: no console options
    // Why Original Mode's races cannot start in this program, or null when they can: NOVADECK
    // ENHANCEMENTS is then dimmed and cannot change, and these words are its help and follow the
    // console ROM's status line. Must stay valid until lc_end.
    const char* original_unavailable;
    const char* folder;       // may be null
    const char* const* display_names;  // may be null: three built-in labels
    int32_t display_count;
    const char* display_help;  // may be null
};

// Logical keys the host passes to lc_key.
enum {
    kLcUp, kLcDown, kLcLeft, kLcRight, kLcEnter, kLcSpace, kLcEsc, kLcPadA, kLcPadStart,
    kLcPadUp, kLcPadDown, kLcPadLeft, kLcPadRight, kLcTab, kLcDelete
};

// The program's version: logged by the host at start-up, shown by the launcher at the bottom right.
constexpr const char* kVelocrestVersion = "0.9.34";

constexpr int kLcCanvasW = 640;
constexpr int kLcCanvasH = 360;
constexpr int kLcImageW = 1920;
constexpr int kLcImageH = 1080;
constexpr int kLcImageScale = 3;

// Lifecycle, in the order the host calls it.
void lc_set_controls_host(const ControlsHost* host);
void lc_begin(const LauncherSettings* settings, LcRomCheck check, const uint8_t* picture, size_t size);
void lc_key(int code);
void lc_click(int cx, int cy);  // canvas coordinates (lc_to_canvas)
int lc_folder_clicked(void);    // 1 once after a click on the folder line
void lc_tick(double now);       // seconds
int lc_result(void);            // -1 running, 0 quit, 1 play
void lc_finish(LauncherSettings* out);
void lc_end(void);
// The controls screen waits for a key to bind; such a key goes to lc_raw_key as a virtual-key code.
int lc_wants_key(void);
void lc_raw_key(int vk);

// Hooks the host sets, used by the loading screen: the clock in seconds, and a function that presents
// lc_image and keeps the window responsive. Null until set.
extern double (*lc_clock)(void);
extern void (*lc_present_hook)(void);
// The console capture's progress, 0..100 (negative: no capture); null counts as no capture.
extern int (*lc_capture_progress)(void);

// The screen image: 1920x1080 pixels 0x..RRGGBB (top byte meaningless), composed up to date; null when
// its buffers cannot be allocated.
const uint32_t* lc_image(void);
// The largest centred 16:9 rectangle of a W x H window, and a window point mapped into the canvas
// through it (not clamped; -1 for an empty rectangle).
void lc_view_rect(int W, int H, int* x, int* y, int* w, int* h);
void lc_to_canvas(int W, int H, int px, int py, int* cx, int* cy);
const uint32_t* lc_canvas(void);  // 640x360 pixels 0xAARRGGBB
const uint32_t* lc_background(int* width, int* height);  // the decoded picture, or null

// The loading screen. has_track[t] (or null: none) says which soundtrack rows will be decoded.
void lc_load_begin(const int has_track[4], int capture_running);
void lc_load_step(int step, float fraction, const char* message);  // step 0 ROM, 1 music, 2 capture, 3 start
void lc_music_progress(int track, float fraction);                  // the soundtrack decoder's progress
const char* lc_debug_load_msg(void);
