// Files the user keeps (non-volatile RAM, the career save): written whole to a temporary file beside the
// target, flushed to the disk and renamed over the target, so a crash or a full disk never leaves a cut
// or half-written file behind.
#pragma once

#include <cstddef>

// Writes size bytes to path + ".tmp" (in text mode when text is 1, so lines end the platform's way),
// then puts it in place of path. Returns 1, or 0 with a message naming the file; the target is then
// untouched and no temporary file is left.
int vrc_file_replace(const char* path, const void* data, size_t size, int text, char* msg, int msg_size);

// Moves a file the program could not read out of the way of its next save, keeping it beside the
// original under the first free name of path + ".unreadable", ".unreadable2", ... ".unreadable99" (an
// earlier one is never replaced). Returns 1 with that name in kept, or 0 with a message naming the
// file (also when the new name would not fit kept); the file then stays where it is.
int vrc_file_keep_aside(const char* path, char* kept, int kept_size, char* msg, int msg_size);

#ifdef _WIN32
// The system's text for a Windows error code (GetLastError), without its closing full stop; "error N"
// where the system has none.
void vrc_system_reason(unsigned long error, char* why, size_t why_size);
#endif
