// The console sound section: the console game's own Z80 sound driver, taken from the console ROM, run
// on a Z80 with a YM2612 and a PSG. Original Mode and the live console game send it driver commands,
// the console machine's bus reaches its Z80 RAM and reset line, and the board's mix adds its output.
// Everything runs on the main thread.
#pragma once

#include <cstdint>

// Boots the driver from the console ROM image, which is borrowed and must outlive the ready state.
// 0 and nothing changed when the image is null or too short to hold the driver; else 1.
int ndsnd_boot(const uint8_t* image, int size);
// 1 from a successful boot until ndsnd_shutdown.
int ndsnd_ready(void);
// Stops the sound section; a later boot starts the driver afresh.
void ndsnd_shutdown(void);
// Restarts the sound section with the driver reloaded, and queues the last song again.
void ndsnd_resync(void);

// Queues one driver command byte (songs 0x81..0x8A, stops 0xB0 and 0xB1, effects); the driver receives
// the queue at its own pace. Nothing while not ready.
void ndsnd_command(int command);
// The last song queued, 0 after a stop or a boot; the last command byte queued.
int ndsnd_last_music(void);
int ndsnd_last_command(void);

// The console 68000's accesses: reads and writes of the sound Z80's RAM (address & 0x1FFF; a write to
// the driver's mailbox becomes a queued command) and the Z80's reset line (run 1 released, 0 held).
int ndsnd_zread(int address);
void ndsnd_zwrite(int address, int byte);
void ndsnd_zreset(int run);

// Filters the command bytes the console game writes to the mailbox; a result of 0 drops the command.
// Null: no filter.
extern int (*ndsnd_command_hook)(int command);

// Emulates as much console sound as n stereo frames at rate Hz cover and adds it, scaled by level
// (0..100), to frames (16-bit left in the low half, right in the high half), saturating. Nothing while
// the driver is not booted.
void ndsnd_add(uint32_t* frames, int n, int rate, int level);

// Boots the driver from the console ROM image; 0 and nothing changed when the image is unusable.
int ndsnd_boot(const uint8_t* image, int size);
// 1 from a successful boot of the driver until it is shut down.
int ndsnd_ready(void);
// Queues one driver command byte (songs 0x81..0x8A, stops 0xB0 and 0xB1).
void ndsnd_command(int command);
// Stops the driver; a later boot starts it again.
void ndsnd_shutdown(void);

// Filters the command bytes the console game writes to the driver's mailbox; 0 drops one. Null: none.
extern int (*ndsnd_command_hook)(int command);
// The console 68000's reads and writes of the sound Z80's RAM (address & 0x1FFF), and its Z80 reset
// line (run 1 released, 0 held).
int ndsnd_zread(int address);
void ndsnd_zwrite(int address, int byte);
void ndsnd_zreset(int run);
