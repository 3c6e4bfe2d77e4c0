// What the host's Windows units share: the program's state and the functions one unit calls in
// another. Nothing outside host/ includes this.
#pragma once

#include <windows.h>

#include <cstdint>

#include "board.h"
#include "controls_host.h"
#include "settings.h"

// Start-up and paths.
extern char g_dir[260];
extern char g_ini[260];
extern char g_nv[260];
extern char g_cmd_rom[260];
extern char g_nd_path[260];
extern char g_rom_err[2048];
extern BYTE g_in_launcher;
extern BYTE g_running;  // the quit flag: 1 once the program is to end
extern int g_nd_present;
extern int g_use_d3d;

// Settings in force.
extern int g_shape;
extern int g_filter;
extern int g_stretch;
extern int g_vrr;
extern int g_dev_hotkeys;  // `hotkeys` in `dev`: the development hotkeys answer (controls.h)

// Window and keyboard.
extern HWND g_hwnd;
extern int g_fullscreen;
extern int g_keys[256];
extern float g_kb_steer;
extern BITMAPINFO g_bmi;

// Pause.
extern BYTE g_paused;
extern int g_pause_menu;

// Settings file.
int ini_get_int(const char* section, const char* key, int def);
// A string value, cut at ';' and trimmed; 0 (logged) when the value was too long for the buffer.
int ini_get_str(const char* section, const char* key, const char* def, char* out, int size);
// The same keeping ';' and what follows: for the key table, whose rows ';' separates.
int ini_get_raw(const char* section, const char* key, const char* def, char* out, int size);
// Writes one value; 0 when the file refused it, which is logged and kept for the player (notices.h).
int ini_set_int(const char* section, const char* key, int value);
int ini_set_str(const char* section, const char* key, const char* value);
void write_settings_template_if_missing(void);
// Logs every value of the settings file that is no number, out of its range or not one of its words.
void check_settings(void);
void set_shape(int shape);
void apply_sound_levels(int store);
void apply_game_settings(void);

// Window.
// 0 with the system's reason in why when the window class or the window is refused.
int create_window(HINSTANCE instance, char* why, size_t why_size);
void set_fullscreen(int on);
void update_title(void);
void cursor_show(int show);

// ROMs and the non-volatile RAM.
int rom_check(char* line1, int size1, char* line2, int size2);
int find_nd_rom(char* out);
int nd_rom_check(char* line1, int size1, char* line2, int size2);
// The two checks as the launcher repeats them: run again only when their files changed.
int launcher_rom_check(char* line1, int size1, char* line2, int size2);
int launcher_nd_rom_check(char* line1, int size1, char* line2, int size2);
void load_nvram(void);
void save_nvram(void);
// Resets the board during play; a board that cannot be reset cannot go on: the player is told, and the
// program ends with exit code 1 (0 is returned).
int reset_board(void);
void reset_to_title(void);

// Controllers.
extern BYTE g_dev_dirty;  // 0 when the controller list is to be rebuilt before the next frame's pads
void pads_load_xinput(void);
// Rebuilds the controller list; without force only when the last scan is 2 s old.
void devices_scan(int force);
// One listed controller, or with index -1 every controller merged; 1 when read.
int host_pad_read(int index, PadState* out);
// The pads' part of one frame's record, folded into the keyboard's accumulators.
void pads_read_frame(int menus, GameInput* in, float* steer, float* accel, float* brake);
void controls_save(void);

// Presenting. The game picture is always this tall.
constexpr int kGameHeight = 224;
// The Direct3D 11 presenter (win_d3d.cpp): d3d_init makes everything for the window and
// a texture of w x h, or returns 0 with nothing kept; d3d_present returns 1 when presented, 2 when the
// window is occluded and 0 on any failure, after which the host gives Direct3D up for GDI.
int d3d_init(HWND wnd, int w, int h);
int d3d_tearing_supported(void);
void d3d_resize(void);
int d3d_present(const uint32_t* pixels, int w, int h, double aspect, int filter, int sync, int vrr);
void d3d_shutdown(void);
// Gives Direct3D up for the rest of the run: GDI presents from now on.
void d3d_give_up(const char* why);
// The launcher's 1920x1080 picture through Direct3D while it is in use: 1 when that is done (an
// occluded window has slept 16 ms), 0 when the picture is to be drawn through GDI instead (Direct3D
// not in use, or given up after this present failed).
int present_launcher_d3d(const uint32_t* image);
// The game's frame as it is to be presented: marked "PAUSED" on a copy while paused without the pause
// menu (pausemark.h).
const uint32_t* game_picture(void);
void present_gdi(HDC dc);
void present_launcher_gdi(HDC dc);
void present_launcher(void);

// The launcher phase: 1 when the player chose to play (the loading screen is then up), 0 when the
// program is to end.
int launcher_phase(void);
extern HANDLE g_nd_thread;  // the console capture while it runs beside the launcher
// Waits for the capture thread (when there is one) in 5 ms steps, moving the loading bar when asked.
void wait_capture_thread(int show_progress);
// The console capture on g_nd_path, its outcome logged.
void capture_console(void);

// Main loop and sound.
double now_s(void);
double reported_refresh(void);
int audio_open(void);
void audio_close(void);
void main_loop(void);
// A message for the player: logged, then shown in a box unless the test hook suppresses boxes.
void host_message(const char* text);
// A line of what the screen shows: logged, and where boxes are suppressed (no display to see them on)
// printed on the terminal too.
void host_tell(const char* text);
// What runs the 68000 programs now (settings.h), which decides whether the arcade's hooks run.
HostCpu host_cpu_now(void);
// Shows, once each, the saves that failed since the last time (notices.h): at a pause or the end only.
void tell_save_problems(void);
// The test hook's frame limit: 0 runs until quit.
extern long g_test_frames;
// The test hook's board reset during play that fails (counting from 1): 0 none.
extern long g_test_reset_fail;
// The process's exit code after the main loop: 1 when a failure ended the game.
extern int g_exit_code;
