#include "cmdline.h"

#include <cstdio>
#include <cstring>

namespace {

struct Option {
    const char* word;
    int CmdLine::*flag;
};

constexpr Option kOptions[] = {
    {"-window", &CmdLine::window},         {"-fullscreen", &CmdLine::fullscreen},
    {"-interpreter", &CmdLine::interpreter}, {"-gdi", &CmdLine::gdi},
    {"-play", &CmdLine::play},
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The option a word of length n names, or null.
const Option* find_option(const char* word, size_t n) {
    for (const Option& o : kOptions)
        if (strlen(o.word) == n && memcmp(o.word, word, n) == 0) return &o;
    return nullptr;
}

// Start of the first blank-preceded option word at or after p, or the end of the text.
const char* first_option_word(const char* p) {
    const char* word = p;
    while (*word) {
        const char* end = word;
        while (*end && !is_blank(*end)) ++end;
        if (find_option(word, static_cast<size_t>(end - word))) return word;
        while (*end && is_blank(*end)) ++end;
        word = end;
    }
    return word;
}

}  // namespace

int host_parse_cmdline(const char* line, CmdLine* out, char* msg, int msg_size) {
    memset(out, 0, sizeof *out);
    if (msg_size > 0) msg[0] = 0;
    if (!line) return 1;

    const char* p = line;
    while (is_blank(*p)) ++p;

    int ok = 1;
    if (*p && *p != '-') {
        const char* start = p;
        const char* end;
        if (*p == '"') {
            start = ++p;
            while (*p && *p != '"') ++p;
            end = p;
            if (*p == '"') ++p;
        } else {
            p = first_option_word(p);
            end = p;
        }
        while (end > start && is_blank(end[-1])) --end;
        size_t n = static_cast<size_t>(end - start);
        if (n >= sizeof out->rom) {
            if (msg_size > 0)
                snprintf(msg, static_cast<size_t>(msg_size),
                         "The ROM set path on the command line is too long (%zu characters, at most %zu).", n,
                         sizeof out->rom - 1);
            ok = 0;
        } else {
            memcpy(out->rom, start, n);
            out->rom[n] = 0;
        }
    }

    while (*p) {
        while (is_blank(*p)) ++p;
        const char* word = p;
        while (*p && !is_blank(*p)) ++p;
        if (const Option* o = find_option(word, static_cast<size_t>(p - word))) out->*(o->flag) = 1;
    }
    return ok;
}
