/*
 * Reads the command line in one left-to-right pass over blank-separated words. A dash word is
 * looked up in the option table and sets its flag through a member pointer. A quoted word, or any
 * other word, becomes the ROM-set path through take_path. Anything not taken is appended to the
 * ignored text by note. The record is zeroed first, so flags not named stay 0 and the path stays
 * empty.
 */
#include "cmdline.h"

#include <cstdio>
#include <cstring>

namespace {

struct Option {
    const char* word;
    // Points at the int member of CmdLine that the option sets, so one table drives every flag.
    int CmdLine::*flag;
};

constexpr Option kOptions[] = {
    {"-window", &CmdLine::window},         {"-fullscreen", &CmdLine::fullscreen},
    {"-interpreter", &CmdLine::interpreter}, {"-gdi", &CmdLine::gdi},
    {"-play", &CmdLine::play},
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The option a word of length n names, exactly or (with any_case) in other letter case; or null.
const Option* find_option(const char* word, size_t n, bool any_case) {
    for (const Option& o : kOptions) {
        // Lengths must match first, so a prefix such as "-win" never matches "-window".
        if (strlen(o.word) != n) continue;
        size_t i = 0;
        while (i < n && (any_case ? lower(word[i]) == o.word[i] : word[i] == o.word[i])) ++i;
        if (i == n) return &o;
    }
    return nullptr;
}

const char* word_end(const char* p) {
    while (*p && !is_blank(*p)) ++p;
    return p;
}

// The end of an unquoted path that starts at p: its words up to the next one that begins with "-" or
// a quote.
const char* path_end(const char* p) {
    const char* end = word_end(p);
    for (;;) {
        const char* next = end;
        while (is_blank(*next)) ++next;
        // Example: for `C:\My Roms -play`, the blank inside "My Roms" stays in the path, and the
        // path ends before "-play".
        if (!*next || *next == '-' || *next == '"') return end;
        end = word_end(next);
    }
}

void note(CmdLine* out, const char* word, size_t n, const char* why) {
    // Once the 256-byte buffer is full, snprintf cuts the text and later notes write only a
    // terminator.
    size_t used = strlen(out->ignored);
    snprintf(out->ignored + used, sizeof out->ignored - used, "%s%.*s (%s)", used ? ", " : "", static_cast<int>(n),
             word, why);
}

// Takes the path start..start+n unless one was taken already; 0 when it does not fit.
int take_path(CmdLine* out, const char* start, size_t n, char* msg, int msg_size) {
    // An empty quoted path ("") takes nothing and does not count as the first path.
    if (n == 0) return 1;
    if (out->rom[0]) {
        note(out, start, n, "a second ROM set path");
        return 1;
    }
    // The path must leave room for its terminator, so at 260 characters or more it is refused
    // whole rather than cut.
    if (n >= sizeof out->rom) {
        if (msg_size > 0)
            snprintf(msg, static_cast<size_t>(msg_size),
                     "The ROM set path on the command line is too long (%zu characters, at most %zu).", n,
                     sizeof out->rom - 1);
        return 0;
    }
    memcpy(out->rom, start, n);
    out->rom[n] = 0;
    return 1;
}

}  // namespace

int host_parse_cmdline(const char* line, CmdLine* out, char* msg, int msg_size) {
    memset(out, 0, sizeof *out);
    if (msg_size > 0) msg[0] = 0;
    if (!line) return 1;

    int ok = 1;
    const char* p = line;
    for (;;) {
        while (is_blank(*p)) ++p;
        if (!*p) break;
        if (*p == '"') {
            const char* start = ++p;
            while (*p && *p != '"') ++p;
            const char* end = p;
            if (*p == '"') ++p;
            while (end > start && is_blank(end[-1])) --end;
            // Because ok is ANDed, one too-long path makes the result 0, while the words after it
            // are still read.
            ok &= take_path(out, start, static_cast<size_t>(end - start), msg, msg_size);
        } else if (*p == '-') {
            const char* end = word_end(p);
            const size_t n = static_cast<size_t>(end - p);
            if (const Option* o = find_option(p, n, false)) out->*(o->flag) = 1;
            else if (find_option(p, n, true)) note(out, p, n, "options are written in lower case");
            else note(out, p, n, "not an option");
            p = end;
        } else {
            const char* end = path_end(p);
            ok &= take_path(out, p, static_cast<size_t>(end - p), msg, msg_size);
            p = end;
        }
    }
    return ok;
}
