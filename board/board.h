// The arcade board as the host, the launcher and Original Mode see it: ROM set and non-volatile RAM,
// reset and frames, the input record, view width, pause, sound levels, DIP switches and the log.
#pragma once

#include <cstdint>
#include <cstdio>

// One frame's input from the host. Flags are non-zero while pressed; the board reads all but back.
struct GameInput {
    float steer;  // -1 full left .. 1 full right
    float accel;  // 0 .. 1
    float brake;  // 0 .. 1
    int32_t coin;
    int32_t start;
    int32_t turbo;
    int32_t service3;
    int32_t service2;
    int32_t select;
    int32_t up;
    int32_t down;
    int32_t left;
    int32_t right;
    int32_t back;
};
static_assert(sizeof(GameInput) == 56, "the input record is 56 bytes");

// Takes over every 68000 memory access while installed in vrc_alt_bus (the console emulation's bus).
struct AltBus {
    unsigned (*read8)(unsigned address);
    unsigned (*read16)(unsigned address);
    void (*write8)(unsigned address, unsigned value);
    void (*write16)(unsigned address, unsigned value);
};
extern const AltBus* vrc_alt_bus;

// ROM set: 0 when loaded and verified; else -1 with the reason in msg (at most msg_size bytes).
int vrc_load_roms(const char* path, char* msg, int msg_size);
// What the last vrc_load_roms found wrong, counted over every file of the set (the message's list
// stops after about 447 characters): files absent, files there but wrong (checksum, size, damaged),
// and a problem with the archive or file as a whole ("" when none; then nothing is said of files); and
// how many of the set's files this build has no name and checksum for (its table is not configured).
struct RomProblems {
    int missing;
    int wrong;
    char whole[128];
    int unnamed;
};
void vrc_rom_problems(RomProblems* out);
uint8_t* vrc_nvram(void);                 // the main CPU's work RAM; valid after a successful load
int vrc_nvram_size(void);                 // 0x8000
const uint8_t* vrc_text_font(void);       // the three tile bit planes, or null before the first load

// Frames. vrc_reset needs a loaded ROM set; vrc_run_frame needs a reset board.
// 1: translated code; 0: the interpreter. Set once before the first vrc_reset.
extern int vrc_recomp;
extern int vrc_frame_no;     // arcade frames emulated since start-up; a reset keeps it
// 0 when the board was reset; -1 (logged) when no set is loaded or its CPU contexts cannot be allocated,
// and then no frame runs.
int vrc_reset(void);
void vrc_run_frame(void);
int vrc_current_cpu(void);

// Input, once per game frame before vrc_run_frame.
void vrc_set_input(const GameInput* input);

// The step protocol with the hooked menu and initials-entry routines.
extern int32_t vrc_menu_step;
extern int32_t vrc_entry_step;
extern int32_t vrc_entry_select;
extern int32_t vrc_menu_last_frame;
extern int32_t vrc_entry_last_frame;

// View: margin on each side of the 320-pixel picture, 0..128.
extern int vrc_wide_xo;
void vrc_set_view_width(int width);
void vrc_set_widescreen(int on);
int vrc_view_width_for_aspect(double aspect);
int vrc_width(void);
uint32_t* vrc_framebuffer(void);

// Pause under Original Mode's menu, over a snapshot of the picture.
void vrc_pause_set_display(const char* text);
int vrc_pause_begin(void);
int vrc_pause_update(const GameInput* input, int tick);  // 0 stay, 1 continue, 2 exit, 3/4 next/previous shape
void vrc_pause_end(void);

// Sound levels 0..10.
extern int snd_music;
extern int snd_sfx;
void vrc_set_sound_levels(int music, int effects);
void vrc_get_sound_levels(int* music, int* effects);

// The sound of the frame just run as n stereo frames at 48000 Hz (16-bit left in the low half, right
// in the high half), after each frame; a second call without a new frame repeats the same sound.
void vrc_audio(uint32_t* buf, int n);
// The sixteen PCM voices' registers, one line each on standard error (for a debugger).
void vrc_debug_voices(void);

void vrc_set_dips(int coinage, int switches);

// Diagnostic log: one flushed line per vrc_diag call while a log is open.
FILE* vrc_diag_open(const char* path);
void vrc_diag(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// FNV-1a over the board's RAM regions and both CPUs' registers.
uint64_t vrc_state_hash(void);
