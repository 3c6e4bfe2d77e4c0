// The program's command line: five options and an optional ROM-set path.
#pragma once

constexpr int kHostPathMax = 260;  // buffer size of every path the host keeps, terminator included

struct CmdLine {
    int window;       // -window: start in a window
    int fullscreen;   // -fullscreen: start in full screen (wins over -window)
    int interpreter;  // -interpreter: run the 68000 programs in the interpreter
    int gdi;          // -gdi: present through GDI
    int play;         // -play: skip the launcher
    char rom[kHostPathMax];  // ROM-set path, empty when none was given
};

// Parses the text that follows the program's own path. Options count only as whole blank-separated
// words, so a path that merely contains "-play" keeps it. A path is the first word when the line does
// not begin with "-": a double-quoted path ends at its closing quote, an unquoted one runs up to the
// first option word (so it may hold blanks). Other words are ignored. Returns 1, or 0 with a message
// when the path does not fit (it is then left empty rather than cut).
int host_parse_cmdline(const char* line, CmdLine* out, char* msg, int msg_size);
