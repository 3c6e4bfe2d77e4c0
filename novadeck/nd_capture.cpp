// Until the console emulation is built no file counts as a console ROM, so nothing is captured and
// ndgfx stays null.
#include "novadeck/nd_capture.h"

#include <cstdio>

NdGfx* ndgfx;

int ndgfx_check(const char*, char* msg, int msg_size) {
    if (msg && msg_size > 0) snprintf(msg, static_cast<size_t>(msg_size), "The console emulation is not built");
    return 0;
}

int ndgfx_capture(const char*, char* msg, int msg_size) {
    if (msg && msg_size > 0) snprintf(msg, static_cast<size_t>(msg_size), "The console emulation is not built");
    return 0;
}
