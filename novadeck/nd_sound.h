// The console sound driver as the board's mix and Original Mode take it.
#pragma once

#include <cstdint>

// Adds n stereo frames of the console sound driver at rate Hz, scaled by level (0..100), to frames
// (16-bit left in the low half, right in the high half), saturating. Nothing while the driver is not booted.
void ndsnd_add(uint32_t* frames, int n, int rate, int level);

// Boots the driver from the console ROM image; 0 and nothing changed when the image is unusable.
int ndsnd_boot(const uint8_t* image, int size);
// 1 once booted and until shut down.
int ndsnd_ready(void);
// Queues one driver command byte (songs 0x81..0x8A, stops 0xB0 and 0xB1).
void ndsnd_command(int command);
// Stops the driver; a later boot starts it again.
void ndsnd_shutdown(void);

// Filters the command bytes the console game writes to the driver's mailbox; 0 drops one. Null: none.
extern int (*ndsnd_command_hook)(int command);
