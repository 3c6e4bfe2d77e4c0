// The career of the mode's own menus: one record, written as a small text file of key=value lines
// after every change that matters and read back when the mode is chosen.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board.h"
#include "files.h"
#include "nd_state.h"

OriginalProfile pf;

namespace {

constexpr int kLineMax = 127;      // longer lines are read in pieces, each taken as a line of its own
constexpr int kKeyMax = 31;
constexpr int kTextMax = 1024;

// Appends to out at *n; false once the text does not fit.
bool append(char* out, size_t size, size_t* n, const char* format, ...) {
    if (*n >= size) return false;
    va_list args;
    va_start(args, format);
    const int k = std::vsnprintf(out + *n, size - *n, format, args);
    va_end(args);
    if (k < 0 || static_cast<size_t>(k) >= size - *n) return false;
    *n += static_cast<size_t>(k);
    return true;
}

int clamp(int64_t v, int lo, int hi) { return static_cast<int>(v < lo ? lo : v > hi ? hi : v); }

// "key=number": a key of 1 to 31 of a-z and 0-9, "=", blanks, an optional sign and decimal digits that
// fit a signed 32-bit value; whatever follows the digits is not looked at. False for any other line.
bool parse_line(const char* s, char* key, int32_t* value) {
    int k = 0;
    while ((s[k] >= 'a' && s[k] <= 'z') || (s[k] >= '0' && s[k] <= '9')) {
        if (k == kKeyMax) return false;
        key[k] = s[k];
        ++k;
    }
    if (k == 0 || s[k] != '=') return false;
    key[k] = 0;
    const char* p = s + k + 1;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p < '0' || *p > '9') return false;
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > INT32_MAX + int64_t{1}) return false;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// The part, course or rival keys are known by their first letters and their last character.
int indexed(const char* key, const char* prefix, int count) {
    const size_t n = std::strlen(prefix), len = std::strlen(key);
    if (len <= n || std::strncmp(key, prefix, n) != 0) return -1;
    const int d = key[len - 1] - '0';
    return d >= 0 && d < count ? d : -1;
}

void apply(OriginalProfile* p, const char* key, int32_t v, bool* version) {
    int d;
    if (!std::strcmp(key, "version"))
        *version = true;
    else if (!std::strcmp(key, "money"))
        p->money = v < 0 ? 0 : v;
    else if (!std::strcmp(key, "wins"))
        p->wins = v;
    else if (!std::strcmp(key, "losses"))
        p->losses = v;
    else if (!std::strcmp(key, "unlocked"))
        p->unlocked = clamp(v, 1, kCourses);
    else if ((d = indexed(key, "part", kParts)) >= 0)
        p->grade[d] = v < 0 ? 0 : clamp(v, 0, ngrades[d] - 1);
    else if ((d = indexed(key, "cond", kParts)) >= 0)
        p->condition[d] = clamp(v, 0, kTopCondition);
    else if ((d = indexed(key, "rival", kCourses)) >= 0)
        p->rivals[d] = clamp(v, 0, kRivalsPerCourse);
    else if ((d = indexed(key, "best", kCourses)) >= 0)
        p->best[d] = v < 0 ? 0 : v;
}

}  // namespace

void profile_new(OriginalProfile* p) {
    std::memset(p, 0, sizeof *p);
    for (int32_t& c : p->condition) c = kTopCondition;
    p->unlocked = 1;
}

int profile_text(const OriginalProfile* p, char* out, size_t size) {
    size_t n = 0;
    bool ok = append(out, size, &n,
                     "; Velocrest Original Mode save\nversion=1\nmoney=%ld\nwins=%d\nlosses=%d\nunlocked=%d\n",
                     static_cast<long>(p->money), p->wins, p->losses, p->unlocked);
    for (int i = 0; i < kParts && ok; ++i)
        ok = append(out, size, &n, "part%d=%d\ncond%d=%d\n", i, p->grade[i], i, p->condition[i]);
    for (int i = 0; i < kCourses && ok; ++i)
        ok = append(out, size, &n, "rival%d=%d\nbest%d=%ld\n", i, p->rivals[i], i, static_cast<long>(p->best[i]));
    return ok ? static_cast<int>(n) : 0;
}

int profile_save(void) {
    char text[kTextMax], msg[1200];
    const int n = profile_text(&pf, text, sizeof text);
    if (n <= 0 || !vrc_file_replace(save_path, text, static_cast<size_t>(n), 1, msg, sizeof msg)) {
        vrc_diag("original mode: the career was not saved: %s", n > 0 ? msg : "the record does not fit its text");
        return 0;
    }
    have_save = 1;
    return 1;
}

int profile_load(void) {
    FILE* f = std::fopen(save_path, "r");
    if (!f) return 0;
    profile_new(&pf);
    bool version = false;
    char line[kLineMax + 1], key[kKeyMax + 1];
    int32_t value;
    while (std::fgets(line, sizeof line, f)) {
        if (parse_line(line, key, &value)) apply(&pf, key, value, &version);
    }
    std::fclose(f);
    return version ? 1 : 0;
}
