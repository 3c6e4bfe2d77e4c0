// The settings file's text: finding one value, and setting one value while every other byte stays.
#include "ini.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kNone = std::string::npos;
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// Where the text begins: after a UTF-8 byte-order mark, when the file has one.
size_t body_start(const std::string& t) { return t.compare(0, 3, kUtf8Mark) == 0 ? 3 : 0; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool same_name(const std::string& t, size_t at, size_t n, const char* name) {
    if (strlen(name) != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (lower(t[at + i]) != lower(name[i])) return false;
    return true;
}

// A file of UTF-16 text starts with its byte-order mark; any other file is taken byte for byte.
enum Coding { kBytes, kUtf16Le, kUtf16Be };

Coding coding_of(const std::string& file) {
    if (file.size() < 2) return kBytes;
    const uint8_t a = static_cast<uint8_t>(file[0]), b = static_cast<uint8_t>(file[1]);
    if (a == 0xFF && b == 0xFE) return kUtf16Le;
    if (a == 0xFE && b == 0xFF) return kUtf16Be;
    return kBytes;
}

void put_utf8(std::string* out, uint32_t c) {
    if (c < 0x80) {
        *out += static_cast<char>(c);
        return;
    }
    const int n = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    static constexpr uint8_t kLead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
    *out += static_cast<char>(kLead[n] | c >> (6 * (n - 1)));
    for (int k = n - 2; k >= 0; --k) *out += static_cast<char>(0x80 | (c >> (6 * k) & 0x3F));
}

// The code point of the UTF-8 sequence at t[i] and its length; 0 when it is malformed. With surrogates,
// the three-byte forms of UTF-16 surrogates count too (the UTF-16 reading keeps unpaired ones that way).
size_t utf8_at(const std::string& t, size_t i, uint32_t* cp, bool surrogates) {
    const uint8_t b = static_cast<uint8_t>(t[i]);
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    size_t n;
    uint32_t c, least;
    if ((b & 0xE0) == 0xC0) {
        n = 2;
        c = b & 0x1F;
        least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3;
        c = b & 0x0F;
        least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4;
        c = b & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (i + n > t.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const uint8_t x = static_cast<uint8_t>(t[i + k]);
        if ((x & 0xC0) != 0x80) return 0;
        c = c << 6 | (x & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (!surrogates && c >= 0xD800 && c < 0xE000)) return 0;
    *cp = c;
    return n;
}

// The UTF-16 text after its mark in UTF-8; a surrogate without its pair keeps its own three bytes, so
// that the text converts back to the same units.
std::string from_utf16(const std::string& file, bool big) {
    auto unit = [&](size_t i) {
        const uint32_t a = static_cast<uint8_t>(file[i]), b = static_cast<uint8_t>(file[i + 1]);
        return big ? a << 8 | b : b << 8 | a;
    };
    std::string out;
    for (size_t i = 2; i + 1 < file.size(); i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < file.size()) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        put_utf8(&out, c);
    }
    return out;
}

std::string to_utf16(const std::string& text, bool big) {
    std::string out;
    auto put = [&](uint32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += big ? hi : lo;
        out += big ? lo : hi;
    };
    put(0xFEFF);
    for (size_t i = 0; i < text.size();) {
        uint32_t c;
        size_t n = utf8_at(text, i, &c, true);
        if (n == 0) {  // only a value the program writes could hold such a byte
            c = 0xFFFD;
            n = 1;
        }
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
        i += n;
    }
    return out;
}

// One line: where it starts, where its text ends (before "\r\n" or "\n") and where the next one starts.
struct Line {
    size_t begin, end, next;
};

Line line_at(const std::string& t, size_t at) {
    const size_t nl = t.find('\n', at);
    Line l{at, nl == kNone ? t.size() : nl, nl == kNone ? t.size() : nl + 1};
    if (l.end > at && t[l.end - 1] == '\r') --l.end;
    return l;
}

// Where the section's last line that is not blank ends, and the key's value with the blanks around it
// left out; kNone for a section or a key the text lacks.
struct Spot {
    size_t section_end;
    size_t value_begin, value_end;
};

Spot locate(const std::string& t, const char* section, const char* key) {
    Spot s{kNone, kNone, kNone};
    bool inside = false;
    for (size_t at = body_start(t); at < t.size();) {
        const Line l = line_at(t, at);
        at = l.next;
        size_t b = l.begin;
        while (b < l.end && is_blank(t[b])) ++b;
        if (b == l.end) continue;
        if (t[b] == '[') {
            if (inside) break;  // only the first section of the name counts
            size_t close = t.find(']', b);
            if (close == kNone || close > l.end) close = l.end;
            size_t nb = b + 1, ne = close;
            while (nb < ne && is_blank(t[nb])) ++nb;
            while (ne > nb && is_blank(t[ne - 1])) --ne;
            inside = same_name(t, nb, ne - nb, section);
            if (inside) s.section_end = l.next;
            continue;
        }
        if (!inside) continue;
        s.section_end = l.next;
        size_t eq = t.find('=', b);
        if (eq == kNone || eq >= l.end) continue;
        size_t ke = eq;
        while (ke > b && is_blank(t[ke - 1])) --ke;
        if (!same_name(t, b, ke - b, key)) continue;
        size_t vb = eq + 1, ve = l.end;
        while (vb < ve && is_blank(t[vb])) ++vb;
        while (ve > vb && is_blank(t[ve - 1])) --ve;
        s.value_begin = vb;
        s.value_end = ve;
        break;
    }
    return s;
}

// The key's line with the new value: a comment (';' at the value's start or after a blank) stays in
// its column when the value leaves room, else follows it after one blank.
std::string with_value(const std::string& t, const Spot& s, const std::string& value) {
    size_t c = kNone;
    for (size_t i = s.value_begin; i < s.value_end && c == kNone; ++i)
        if (t[i] == ';' && (i == s.value_begin || is_blank(t[i - 1]))) c = i;
    if (c == kNone) return t.substr(0, s.value_begin) + value + t.substr(s.value_end);
    const size_t gap = c - s.value_begin > value.size() ? c - s.value_begin - value.size() : 1;
    return t.substr(0, s.value_begin) + value + std::string(gap, ' ') + t.substr(c);
}

// The file's own line end, "\n" for a file that has none yet.
std::string line_end(const std::string& t) {
    const size_t nl = t.find('\n');
    return nl != kNone && nl > 0 && t[nl - 1] == '\r' ? "\r\n" : "\n";
}

}  // namespace

int host_ini_find(const std::string& file, const char* section, const char* key, std::string* value) {
    const Coding coding = coding_of(file);
    const std::string t = coding == kBytes ? file : from_utf16(file, coding == kUtf16Be);
    const Spot s = locate(t, section, key);
    if (s.value_begin == kNone) return 0;
    std::string v = t.substr(s.value_begin, s.value_end - s.value_begin);
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    *value = v;
    return 1;
}

int host_ini_set(const std::string& file, const char* section, const char* key, const char* value, std::string* out) {
    const Coding coding = coding_of(file);
    if (coding != kBytes && file.size() % 2 != 0) return 0;
    std::string t = coding == kBytes ? file : from_utf16(file, coding == kUtf16Be);
    const Spot s = locate(t, section, key);
    if (s.value_begin != kNone) {
        t = with_value(t, s, value);
    } else {
        const std::string eol = line_end(t);
        std::string entry = std::string(key) + "=" + value + eol;
        if (s.section_end == kNone) entry = "[" + std::string(section) + "]" + eol + entry;
        const size_t at = s.section_end == kNone ? t.size() : s.section_end;
        if (at > body_start(t) && t[at - 1] != '\n') entry = eol + entry;  // a last line without its end
        t.insert(at, entry);
    }
    *out = coding == kBytes ? t : to_utf16(t, coding == kUtf16Be);
    return 1;
}

int host_is_utf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        uint32_t c;
        const size_t n = utf8_at(text, i, &c, false);
        if (n == 0) return 0;
        i += n;
    }
    return 1;
}
