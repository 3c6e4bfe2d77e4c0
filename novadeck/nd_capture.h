// The console ROM check and the start-up capture, as the host calls them.
#pragma once

// 1 when the file is a usable console ROM, else 0 with the reason in msg.
int ndgfx_check(const char* path, char* msg, int msg_size);
// Captures the console game's screens from the ROM; 1 on success, else 0 with the reason in msg.
int ndgfx_capture(const char* path, char* msg, int msg_size);
