// The settings file's text: values found as the profile functions find them, and one value set with
// every other byte of the file left as it was (comments, their columns, line ends, code pages).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ini.h"
#include "settings.h"

namespace {

// Splits only at '\n', so a '\r' stays at the end of each line, and a last line without a line end
// is still kept.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// UTF-16 little-endian with its mark, from ASCII text.
std::string utf16le(const std::string& ascii) {
    // "\xFF\xFE" is the little-endian byte-order mark; each ASCII byte is then followed by a zero
    // high byte.
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// U+1F600 as a UTF-16 surrogate pair, and a line holding a high surrogate without its pair.
const std::string kU1F600("\x3D\xD8\x00\xDE", 4);
// Holds the high surrogate 0xD800, low byte first, followed by a '\n' unit, so the surrogate is
// broken by a line end instead of being paired.
const std::string kLoneSurrogateLine("\x00\xD8\n\x00", 4);

// Seeds the output with "unset" and expects host_ini_set to return 1, so a failed call shows both
// in the expectation and in the returned text.
std::string set(const std::string& file, const char* section, const char* key, const char* value) {
    std::string out = "unset";
    EXPECT_EQ(host_ini_set(file, section, key, value, &out), 1) << section << "/" << key;
    return out;
}

// A file and a key in it; the value found (null: none), or the value set and the file that gives.
struct Case {
    const char* what;
    std::string file;
    const char* section;
    const char* key;
    const char* value;
    // Only the set cases fill this in; the find cases leave it empty.
    std::string after = {};
};

// Each case's value is the exact text expected back, or null when the key must not be found.
TEST(IniFind, AsTheProfileFunctionsFindIt) {
    const Case cases[] = {
        {"case and blanks of names do not matter", "[ Video ]\n  Filter =  1 \n", "video", "filter", "1"},
        {"the value keeps its comment", "[video]\nfilter=2   ; 0 sharp\n", "video", "filter", "2   ; 0 sharp"},
        {"one pair of enclosing quotes goes", "[novadeck]\r\nrom = \"C:\\My Games\\v.nd\" \r\n", "novadeck", "rom",
         "C:\\My Games\\v.nd"},
        {"unpaired quotes stay", "[novadeck]\nrom=\"C:\\v.nd\n", "novadeck", "rom", "\"C:\\v.nd"},
        {"the first line of the key counts", "[video]\nfilter=1\nfilter=2\n", "video", "filter", "1"},
        {"a key of another section is not it", "[audio]\nfilter=1\n[video]\nvrr=0\n", "video", "filter", nullptr},
        {"a key before every section is not in one", "filter=1\n[video]\n", "video", "filter", nullptr},
        {"a commented-out key is not it", "[video]\n;filter=1\n", "video", "filter", nullptr},
        {"a line without '=' is no key", "[video]\nfilter\n", "video", "filter", nullptr},
        {"an empty value is a value", "[video]\nfilter=\n", "video", "filter", ""},
        {"a UTF-8 mark before the first section", "\xEF\xBB\xBF[video]\nfilter=0\n", "video", "filter", "0"},
        {"the last line needs no line end", "[video]\nfilter=1", "video", "filter", "1"},
        {"bytes that are not UTF-8 are handed out as they are", "[novadeck]\nrom=C:\\V\xE9lo\\v.nd\n", "novadeck",
         "rom", "C:\\V\xE9lo\\v.nd"},
        {"UTF-16 text is read in UTF-8", utf16le("[video]\r\naspect=21:9\r\n"), "video", "aspect", "21:9"},
        {"UTF-16 surrogate pairs become one character", utf16le("[p]\nd=") + kU1F600 + utf16le("\n").substr(2), "p",
         "d", "\xF0\x9F\x98\x80"},
    };
    // The value starts as "untouched", so a key that is not found must leave it alone, and a found
    // key must overwrite it completely.
    for (const Case& c : cases) {
        std::string value = "untouched";
        const int found = host_ini_find(c.file, c.section, c.key, &value);
        EXPECT_EQ(found, c.value ? 1 : 0) << c.what;
        EXPECT_EQ(value, c.value ? c.value : "untouched") << c.what;
    }
}

// Each case gives the whole file text expected after setting one key.
TEST(IniSet, ChangesOnlyTheValue) {
    const Case cases[] = {
        {"the comment stays in its column", "[video]\naspect=16:9         ; shapes\n", "video", "aspect", "4:3",
         "[video]\naspect=4:3          ; shapes\n"},
        {"a value too long for the column pushes the comment one blank on",
         "[video]\nfilter=2  ; f\n", "video", "filter", "12345", "[video]\nfilter=12345 ; f\n"},
        {"a value with ';' but no blank before it has no comment", "[keys_windows]\nkeys=37,65;39,68\n",
         "keys_windows", "keys", "1,2;3,4", "[keys_windows]\nkeys=1,2;3,4\n"},
        {"an empty value before a comment", "[video]\nfilter=; f\n", "video", "filter", "1",
         "[video]\nfilter=1 ; f\n"},
        {"blanks after a value without comment stay", "[video]\nfilter=2   \n", "video", "filter", "0",
         "[video]\nfilter=0   \n"},
        {"quotes go with the old value", "[pad]\ndevice=\"OLD\"\n", "pad", "device", "NEW", "[pad]\ndevice=NEW\n"},
        {"a key the section lacks follows its last line", "[video]\nfilter=2\n\n[audio]\nx=1\n", "video", "vrr",
         "1", "[video]\nfilter=2\nvrr=1\n\n[audio]\nx=1\n"},
        {"the file's own line ends", "[video]\r\nfilter=2\r\n", "video", "vrr", "1",
         "[video]\r\nfilter=2\r\nvrr=1\r\n"},
        {"a section the file lacks goes at its end", "[video]\nfilter=2", "pad", "actions", "1",
         "[video]\nfilter=2\n[pad]\nactions=1\n"},
        {"an empty file", "", "pad", "actions", "1", "[pad]\nactions=1\n"},
        {"a UTF-8 mark stays first", "\xEF\xBB\xBF", "pad", "actions", "1", "\xEF\xBB\xBF[pad]\nactions=1\n"},
        {"bytes of other code pages stay",
         "; r\xE9glages\n[video]\nfilter=2 ; \xE9\n[novadeck]\nrom=C:\\V\xE9lo\\v.nd\n", "video", "filter", "1",
         "; r\xE9glages\n[video]\nfilter=1 ; \xE9\n[novadeck]\nrom=C:\\V\xE9lo\\v.nd\n"},
        {"UTF-16 stays UTF-16", utf16le("[video]\r\nfilter=2 ; f\r\n"), "video", "filter", "0",
         utf16le("[video]\r\nfilter=0 ; f\r\n")},
        {"an unpaired UTF-16 surrogate survives", utf16le("[v]\n") + kLoneSurrogateLine, "v", "k", "1",
         utf16le("[v]\n") + kLoneSurrogateLine + utf16le("k=1\n").substr(2)},
    };
    // The whole file text is compared, so any byte changed outside the value fails the case.
    for (const Case& c : cases) EXPECT_EQ(set(c.file, c.section, c.key, c.value), c.after) << c.what;

    // A UTF-16 text of odd byte length cannot be split into whole units; the set is refused with
    // 0, and the output is never written.
    std::string out = "untouched";
    EXPECT_EQ(host_ini_set(utf16le("[v]\n") + "x", "v", "k", "1", &out), 0) << "UTF-16 of an odd length";
    EXPECT_EQ(out, "untouched");
}

// Every line of the template the program writes keeps its comment, in its column, and no other line moves.
TEST(IniSet, TemplateLinesKeepTheirComments) {
    const std::string file = host_settings_template();
    const std::vector<std::string> before = lines_of(file);
    std::string section;
    int commented = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const std::string& line = before[i];
        // Expects a header line to end with ']' right after the name; stripping the first and last
        // characters gives the section.
        if (line[0] == '[') section = line.substr(1, line.size() - 2);
        const size_t eq = line.find('=');
        // eq is looked up before the skip but is used only on key lines, where the text up to the
        // '=' is the key.
        if (line[0] == ';' || line[0] == '[') continue;
        const std::string key = line.substr(0, eq);
        SCOPED_TRACE(line);

        // Find hands back the value with anything that follows it on the line. A NUL-terminated
        // copy is passed through host_trim_value, and setting that result back must leave the file
        // unchanged byte for byte.
        std::string raw;
        ASSERT_EQ(host_ini_find(file, section.c_str(), key.c_str(), &raw), 1);
        std::vector<char> value(raw.begin(), raw.end());
        value.push_back(0);
        host_trim_value(value.data());
        EXPECT_EQ(set(file, section.c_str(), key.c_str(), value.data()), file) << "the same value changes nothing";

        // Setting "7" must keep the line count, so a key the template already has is changed in
        // place rather than added.
        std::vector<std::string> after = lines_of(set(file, section.c_str(), key.c_str(), "7"));
        ASSERT_EQ(after.size(), before.size());
        const size_t semi = line.find(';');
        if (semi != std::string::npos) {
            ++commented;
            // The first eq+2 characters are the key, the '=' and the new value. For a key
            // "filter", eq is 6 and this yields "filter=7".
            EXPECT_EQ(after[i].substr(0, eq + 2), key + "=7");
            // The ';' keeps its old index and everything from it on is unchanged, so a shorter
            // value is padded out with blanks.
            EXPECT_EQ(after[i].find(';'), semi) << "in its column";
            EXPECT_EQ(after[i].substr(semi), line.substr(semi));
        } else {
            // A line without a comment becomes exactly key=7, so the template's uncommented lines
            // carry nothing after their value.
            EXPECT_EQ(after[i], key + "=7");
        }
        // Putting the original line back lets one comparison show that every other line is
        // untouched.
        after[i] = line;
        EXPECT_EQ(after, before) << "every other line as it was";
    }
    // Pins the number of template lines that hold a ';', so a change to the template must update
    // this count.
    EXPECT_EQ(commented, 21) << "the template's commented entries";
}

// Valid UTF-8 gives 1, empty text included. Overlong forms, encoded surrogates, code points past
// U+10FFFF, cut-short sequences and a stray continuation byte give 0.
TEST(IniText, WellFormedUtf8) {
    struct Case {
        const char* text;
        int utf8;
    };
    const Case cases[] = {
        {"", 1},
        {"C:\\Games\\Velocrest", 1},
        {"V\xC3\xA9lo \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0 \xF0\x9F\x98\x80", 1},
        {"V\xE9lo", 0},            // Windows-1252
        {"\xC0\xAF", 0},           // an overlong '/'
        {"\xE0\x80\xAF", 0},       // another
        {"\xED\xA0\x80", 0},       // a surrogate
        {"\xF4\x90\x80\x80", 0},   // beyond U+10FFFF
        {"\xE2\x82", 0},           // cut short
        {"\x80", 0},               // a continuation byte alone
    };
    for (const Case& c : cases) EXPECT_EQ(host_is_utf8(c.text), c.utf8) << c.text;
}

}  // namespace
