// The non-volatile RAM file: the raw image of the board's work RAM beside the executable.
#pragma once

// Reads up to size bytes of the file into data (a shorter file fills only its length) and clears the
// two bytes at 0x6052 and 0x6053 that the game must not find set after a load. Returns the bytes read,
// or -1 when the file cannot be opened (data is then untouched).
int host_nvram_load(const char* path, unsigned char* data, int size);

// Writes the image to a temporary file beside the target and renames it over the target, so a crash
// or a full disk never leaves a cut file behind. Returns 1, or 0 with a message.
int host_nvram_save(const char* path, const unsigned char* data, int size, char* msg, int msg_size);
