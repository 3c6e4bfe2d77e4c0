// Files the user keeps (non-volatile RAM, the career save): written whole to a temporary file beside the
// target, flushed to the disk and renamed over the target, so a crash or a full disk never leaves a cut
// or half-written file behind.
#pragma once

#include <cstddef>

// Writes size bytes to path + ".tmp" (in text mode when text is 1, so lines end the platform's way),
// then puts it in place of path. Returns 1, or 0 with a message naming the file; the target is then
// untouched and no temporary file is left.
int vrc_file_replace(const char* path, const void* data, size_t size, int text, char* msg, int msg_size);

#ifdef _WIN32
// The system's text for a Windows error code (GetLastError), without its closing full stop; "error N"
// where the system has none.
void vrc_system_reason(unsigned long error, char* why, size_t why_size);
#endif
