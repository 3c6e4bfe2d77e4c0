// The console ROM search: the named file first, then the folder's files by pattern, the files the search
// passes over, and the launcher's two lines for every outcome, with the check's own reasons.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ndrom.h"

namespace {

// A folder of files, each with the check's answer: "" accepts, anything else is its reason.
struct FakeFile {
    // Given to the search as the first field of FileFacts; the test at 102 shows that a folder
    // entry is never checked.
    bool dir;
    // Given as the second field of FileFacts; the test at 102 shows that a file one byte over
    // 0x800000 is never checked, while one of exactly 0x800000 is.
    uint64_t size;
    // Read by fake_check: an empty string accepts and reports "verified", and any other text is
    // the refusal reason.
    std::string refusal;
};
struct FakeFolder {
    // std::map iterates in key order, so fake_list visits files in name order; keys compare
    // case-sensitively.
    std::map<std::string, FakeFile> files;  // by full path
    // Each path handed to fake_check, in call order, so a test can prove which files were never
    // checked.
    std::vector<std::string> checked;
    std::vector<std::string> notes;
};
// The callbacks take no context, so each test points this at its own FakeFolder before calling the
// search.
FakeFolder* folder;

const char* kDir = "C:\\game";

int fake_exists(const char* path) { return folder->files.count(path) ? 1 : 0; }

// Uses .at, so checking a path that was never put in the folder throws and fails the test. The
// answer is truncated to size by snprintf.
int fake_check(const char* path, char* msg, int size) {
    folder->checked.push_back(path);
    const std::string& why = folder->files.at(path).refusal;
    snprintf(msg, static_cast<size_t>(size), "%s", why.empty() ? "verified" : why.c_str());
    return why.empty() ? 1 : 0;
}

// Compares case-insensitively, so ".zip" matches "VELOCREST.ZIP".
bool ends_with(const std::string& s, const std::string& end) {
    if (s.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i)
        if (tolower(s[s.size() - end.size() + i]) != tolower(end[i])) return false;
    return true;
}

// Lists the folder's entries whose name ends as the pattern "*.ext" says, in name order.
void fake_list(const char* dir, const char* pattern, FileVisit visit, void* ctx) {
    const std::string prefix = std::string(dir) + "\\";
    for (const auto& [path, file] : folder->files) {
        // pattern + 1 drops the leading '*', so "*.nd" keeps entries ending ".nd". The prefix test
        // drops entries outside kDir, such as D:\roms\nd.bin.
        if (path.rfind(prefix, 0) != 0 || !ends_with(path, pattern + 1)) continue;
        const FileFacts facts = {file.dir ? 1 : 0, file.size, 0};
        // The visitor gets the name relative to the folder, e.g. "a.nd" for C:\game\a.nd.
        visit(ctx, path.c_str() + prefix.size(), &facts);
    }
}

void fake_note(const char* text) { folder->notes.push_back(text); }

constexpr NdRomIo kIo = {fake_exists, fake_check, fake_list, fake_note};
// The size given to files meant to pass the size limit, well under 0x800000.
constexpr uint64_t kRom = 524288;
const char* kWrong = "wrong revision (needs World Rev A)";
const char* kNamedBy = "Named by rom= in [novadeck] of velocrest.ini";
const char* kOk2 = "Velocrest (World) - Novadeck options available";

TEST(NdRomSearch, EveryOutcomeSaysWhatItFoundOrWhatStoodInTheWay) {
    struct Case {
        const char* label;
        std::map<std::string, FakeFile> files;
        const char* named;
        int result;
        const char* path;  // the file found
        const char* line1;
        const char* line2;
    };
    const Case cases[] = {
        {"the named file", {{"D:\\roms\\nd.bin", {false, kRom, ""}}, {"C:\\game\\a.nd", {false, kRom, ""}}},
         "D:\\roms\\nd.bin", 1, "D:\\roms\\nd.bin", "Novadeck ROM OK: nd.bin verified", kOk2},
        {"named but absent, found in the folder", {{"C:\\game\\a.nd", {false, kRom, ""}}}, "C:\\game\\gone.nd", 1,
         "C:\\game\\a.nd", "Novadeck ROM OK: a.nd verified", kOk2},
        {"named but absent", {{"C:\\game\\a.txt", {false, kRom, ""}}}, "C:\\game\\gone.nd", 0, "",
         "Novadeck ROM missing: gone.nd not found", kNamedBy},
        {"named and refused", {{"C:\\game\\old.bin", {false, kRom, kWrong}}, {"C:\\game\\x.zip", {false, 9, "bad"}}},
         "C:\\game\\old.bin", 0, "", "Novadeck ROM problem: old.bin - wrong revision (needs World Rev A)", kNamedBy},
        {"refused in the folder",
         {{"C:\\game\\z.bin", {false, 100, "not Velocrest (Novadeck)"}}, {"C:\\game\\b.ndk", {false, kRom, kWrong}}},
         "", 0, "", "Novadeck ROM problem: b.ndk - wrong revision (needs World Rev A)",
         "Needs Velocrest (World) Rev A, raw or zipped, beside Velocrest.exe"},
        {"nothing", {{"C:\\game\\readme.txt", {false, 10, ""}}}, "", 0, "", "No Novadeck ROM found",
         "Add Velocrest (World) Novadeck ROM to enable its options"},
        {"by pattern order", {{"C:\\game\\a.zip", {false, 900, ""}}, {"C:\\game\\b.nd", {false, kRom, ""}}}, "", 1,
         "C:\\game\\b.nd", "Novadeck ROM OK: b.nd verified", kOk2},
    };
    for (const Case& c : cases) {
        // A fresh folder per case, so checked and notes start empty.
        FakeFolder f{c.files, {}, {}};
        folder = &f;
        // l1 and l2 start unset, so the string checks pass only if the search writes both lines on
        // every outcome.
        char out[260] = "", l1[256], l2[256];
        EXPECT_EQ(host_find_nd_rom(&kIo, kDir, c.named, out, l1, sizeof l1, l2, sizeof l2), c.result) << c.label;
        EXPECT_STREQ(out, c.path) << c.label;
        EXPECT_STREQ(l1, c.line1) << c.label;
        EXPECT_STREQ(l2, c.line2) << c.label;
    }
}

TEST(NdRomSearch, FoldersTheArcadeSetAndLargeFilesAreNeverChecked) {
    FakeFolder f{{{"C:\\game\\dir.bin", {true, 0, ""}},
                  {"C:\\game\\VELOCREST.ZIP", {false, kRom, ""}},
                  {"C:\\game\\big.bin", {false, 0x800001, ""}},
                  {"C:\\game\\edge.bin", {false, 0x800000, kWrong}}},
                 {},
                 {}};
    folder = &f;
    char out[260], l1[256], l2[256];
    EXPECT_EQ(host_find_nd_rom(&kIo, kDir, "", out, l1, sizeof l1, l2, sizeof l2), 0);
    // Only edge.bin reached the check: the folder, the .ZIP entry and big.bin were all passed over
    // before it.
    EXPECT_EQ(f.checked, std::vector<std::string>{"C:\\game\\edge.bin"});
    EXPECT_STREQ(l1, "Novadeck ROM problem: edge.bin - wrong revision (needs World Rev A)");
}

TEST(NdRomSearch, ANamedFilePassedOverForAnotherIsLogged) {
    FakeFolder f{{{"C:\\game\\old.bin", {false, kRom, kWrong}}, {"C:\\game\\good.nd", {false, kRom, ""}}}, {}, {}};
    folder = &f;
    char out[260], l1[256], l2[256];
    // ASSERT stops the test here, so out is not compared after a failed search.
    ASSERT_EQ(host_find_nd_rom(&kIo, kDir, "C:\\game\\old.bin", out, l1, sizeof l1, l2, sizeof l2), 1);
    EXPECT_STREQ(out, "C:\\game\\good.nd");
    EXPECT_EQ(f.notes, std::vector<std::string>{"C:\\game\\old.bin (named by rom=) wrong revision (needs World Rev A); "
                                                "using C:\\game\\good.nd instead"});
}

}  // namespace
