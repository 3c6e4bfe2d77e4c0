// The career of the mode's own menus: one record, written as a small text file of key=value lines
// after every change that matters and read back when the mode is chosen.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "files.h"
#include "nd_state.h"

OriginalProfile pf;

namespace {

constexpr int kLineMax = 127;      // longer lines are read in pieces, each taken as a line of its own
constexpr int kKeyMax = 31;
constexpr int kTextMax = 1024;
constexpr int kVersion = 1;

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

// What a reading found beyond the values: the version line and which of the career's values were named.
struct Reading {
    bool versioned;
    int32_t version;
    uint32_t named;  // one bit per value, in the order of the table below
};

// The values a save names, each by its bit in Reading::named: money, wins, losses, unlocked, then the
// part grades, the conditions, the rivals and the best times.
constexpr int kAtGrade = 4, kAtCondition = kAtGrade + kParts, kAtRivals = kAtCondition + kParts,
              kAtBest = kAtRivals + kCourses, kValues = kAtBest + kCourses;
static_assert(kValues == 24, "a save names every value of the profile");

void apply(OriginalProfile* p, const char* key, int32_t v, Reading* r) {
    int d, at = -1;
    if (!std::strcmp(key, "version")) {
        r->versioned = true;
        r->version = v;
    } else if (!std::strcmp(key, "money")) {
        p->money = v < 0 ? 0 : v;
        at = 0;
    } else if (!std::strcmp(key, "wins")) {
        p->wins = v;
        at = 1;
    } else if (!std::strcmp(key, "losses")) {
        p->losses = v;
        at = 2;
    } else if (!std::strcmp(key, "unlocked")) {
        p->unlocked = clamp(v, 1, kCourses);
        at = 3;
    } else if ((d = indexed(key, "part", kParts)) >= 0) {
        p->grade[d] = v < 0 ? 0 : clamp(v, 0, ngrades[d] - 1);
        at = kAtGrade + d;
    } else if ((d = indexed(key, "cond", kParts)) >= 0) {
        p->condition[d] = clamp(v, 0, kTopCondition);
        at = kAtCondition + d;
    } else if ((d = indexed(key, "rival", kCourses)) >= 0) {
        p->rivals[d] = clamp(v, 0, kRivalsPerCourse);
        at = kAtRivals + d;
    } else if ((d = indexed(key, "best", kCourses)) >= 0) {
        p->best[d] = v < 0 ? 0 : v;
        at = kAtBest + d;
    }
    if (at >= 0) r->named |= 1u << at;
}

// Why a save that was read cannot be taken for the career it holds, or null. The program writes every
// value after its version line, so a file naming only some was cut short; one naming none is a new
// career. Without a version line, or with another version, nothing says what the numbers mean.
const char* unreadable(const Reading* r, char* why, size_t size) {
    constexpr uint32_t kAll = (1u << kValues) - 1;
    if (!r->versioned) return "it has no version line";
    if (r->version != kVersion) {
        std::snprintf(why, size, "it is a save of version %ld, not %d", static_cast<long>(r->version), kVersion);
        return why;
    }
    if (r->named != 0 && r->named != kAll) {
        int missing = 0;
        for (int i = 0; i < kValues; ++i) missing += (r->named >> i & 1) ? 0 : 1;
        std::snprintf(why, size, "it is cut short: %d of its %d values are missing", missing, kValues);
        return why;
    }
    return nullptr;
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
                     "; Velocrest Original Mode save\nversion=%d\nmoney=%ld\nwins=%d\nlosses=%d\nunlocked=%d\n",
                     kVersion, static_cast<long>(p->money), p->wins, p->losses, p->unlocked);
    for (int i = 0; i < kParts && ok; ++i)
        ok = append(out, size, &n, "part%d=%d\ncond%d=%d\n", i, p->grade[i], i, p->condition[i]);
    for (int i = 0; i < kCourses && ok; ++i)
        ok = append(out, size, &n, "rival%d=%d\nbest%d=%ld\n", i, p->rivals[i], i, static_cast<long>(p->best[i]));
    return ok ? static_cast<int>(n) : 0;
}

int profile_save(void) {
    char text[kTextMax], msg[1200];
    const int n = profile_text(&pf, text, sizeof text);
    const char* why = nullptr;
    if (n <= 0)
        why = "the record does not fit its text";
    else if (!nd_may_write(save_path))
        why = kHeldReason;
    else if (!vrc_file_replace(save_path, text, static_cast<size_t>(n), 1, msg, sizeof msg))
        why = msg;
    if (why) {
        nd_save_failed(kCareerFile, save_path, why);
        return 0;
    }
    have_save = 1;
    return 1;
}

int profile_load(void) {
    FILE* f = std::fopen(save_path, "r");
    if (!f) return 0;
    profile_new(&pf);
    Reading reading{};
    char line[kLineMax + 1], key[kKeyMax + 1];
    int32_t value;
    while (std::fgets(line, sizeof line, f)) {
        if (parse_line(line, key, &value)) apply(&pf, key, value, &reading);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    char text[96];
    const char* why = failed ? "it cannot be read" : unreadable(&reading, text, sizeof text);
    if (why) {
        nd_keep_unreadable(kCareerFile, save_path, why);
        return 0;
    }
    return 1;
}
