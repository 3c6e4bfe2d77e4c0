// The console sound driver as the board's mix, Original Mode and the console machine's bus take it.
#pragma once

#include <cstdint>

// Adds n stereo frames of the console sound driver at rate Hz, scaled by level (0..100), to frames
// (16-bit left in the low half, right in the high half), saturating. Nothing while the driver is not booted.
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
