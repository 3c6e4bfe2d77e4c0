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
    char ignored[256];       // the words not taken and why, for the log; empty when every word counted
};

// Parses the text that follows the program's own path. Options count only as whole blank-separated
// words, in lower case. Any other word that begins with "-" is ignored (noted in ignored, with a hint
// when it is an option in other letter case). A word that does not begin with "-" is the ROM-set path,
// wherever it stands: a double-quoted path ends at its closing quote, an unquoted one runs over the
// following words up to the next word that begins with "-" or a quote (so it may hold blanks). Only the
// first path counts; a second one is noted. Returns 1, or 0 with a message when the path does not fit
// (it is then left empty rather than cut).
int host_parse_cmdline(const char* line, CmdLine* out, char* msg, int msg_size);
