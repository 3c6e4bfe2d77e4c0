// The host's side of the launcher that needs no Windows call: which key becomes which launcher code,
// the soundtrack note, and the program folder as the launcher shows it.
#pragma once

#include <cstdint>

#include "music.h"

// The launcher code of a Windows virtual key, or -1 when the launcher ignores it. Enter, Space and Esc
// count only on their first press (repeat 0); the arrows, Tab, Backspace and Delete also on repeats.
int host_launcher_code(int vk, int repeat);

// The MUSIC row's note from what the player's check makes of each title's file (vrc_music_check_file),
// titles[i] naming row i: how many tracks will play, and the first file refused or cut with why.
void host_music_note(const MusicFileCheck checks[4], const char* const titles[4], char* out, int size);

// A path as the launcher shows it, from its UTF-16 form: one byte a character, '?' for every character
// outside printable ASCII (a surrogate pair is one character), cut to the buffer on a character boundary.
void host_display_text(const uint16_t* wide, char* out, int size);
