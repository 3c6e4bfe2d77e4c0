/*
 * Tests the ROM-set check, the file fingerprint that decides when to re-run it, and the cache
 * around it, all against in-memory fakes. The check's file access goes through the function table
 * kIo, whose functions read and record into the FakeFs that the global fs points at; each RomCheck
 * fixture points fs at its own files in SetUp. The fingerprint reads folder facts through kTreeIo
 * from the FakeTree at tree, set the same way by RomWatch. Each test sets answers, runs
 * host_rom_check through check(), then compares the two status lines, the error text, the paths
 * tried and the notes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "romcheck.h"

namespace {

// A file system of named paths, each with the loader's answer for it.
struct Answer {
    // An empty report means the path loads; any text means it fails with that text as the board's
    // report.
    std::string report;  // "" loads
    RomProblems problems;
};
struct FakeFs {
    std::map<std::string, Answer> answers;
    std::vector<std::string> tried;
    std::vector<std::string> notes;
};
// Global because the plain function pointers in kIo carry no context; it must point at a live
// FakeFs before any fake runs.
FakeFs* fs;

int fake_exists(const char* path) { return fs->answers.count(path) ? 1 : 0; }

// The report is cut to size by snprintf, and the result is 0 on an empty report and -1 otherwise,
// so success and report text never disagree.
int fake_load(const char* path, char* report, int size, RomProblems* problems) {
    fs->tried.push_back(path);
    const Answer& a = fs->answers[path];
    snprintf(report, static_cast<size_t>(size), "%s", a.report.c_str());
    *problems = a.problems;
    return a.report.empty() ? 0 : -1;
}

void fake_note(const char* text) { fs->notes.push_back(text); }

constexpr RomCheckIo kIo = {fake_exists, fake_load, fake_note};

// The board's answer for a set with files missing and wrong; its list is shortened as the board's is.
Answer board_report(const char* path, int missing, int bad) {
    std::string list;
    int listed = 0;
    // The list stops once it passes 447 characters, checked before each line is added, so it can
    // overrun by one line. With 20 missing and 4 bad, each 24-character missing line gives 432
    // after 18 lines, a 19th is still added (456), and the tail reads "... and 5 more".
    for (int i = 0; i < missing + bad && list.size() <= 447; ++i, ++listed)
        list += "epr-" + std::to_string(10000 + i) + ".bin (" + (i < missing ? "missing" : "bad checksum") + ")\n";
    if (listed < missing + bad) list += "... and " + std::to_string(missing + bad - listed) + " more\n";
    Answer a{std::string("Could not load the Velocrest ROM set (MAME 'velocrest') from:\n") + path + "\n\n" + list, {}};
    a.problems.missing = missing;
    a.problems.wrong = bad;
    return a;
}

// The whole-archive reason goes both into the report, after the blank line, and into
// problems.whole, truncated to that field.
Answer whole_problem(const char* path, const char* what) {
    Answer a{std::string("Could not load the Velocrest ROM set (MAME 'velocrest') from:\n") + path + "\n\n" + what +
                 "\n",
             {}};
    snprintf(a.problems.whole, sizeof a.problems.whole, "%s", what);
    return a;
}

class RomCheck : public testing::Test {
protected:
    // gtest builds a new fixture per test, so each test starts with empty answers, tried and
    // notes.
    void SetUp() override { fs = &files; }
    int check(const char* cmd_rom) {
        return host_rom_check(&kIo, "C:\\game", cmd_rom, l1, sizeof l1, l2, sizeof l2, err, sizeof err);
    }
    FakeFs files;
    char l1[256], l2[256], err[2048];
};

TEST_F(RomCheck, CandidateOrder) {
    char out[kRomCandidatesMax][260];
    // The command-line path comes first when given; the four defaults follow, zip before folder,
    // top folder before roms.
    ASSERT_EQ(host_rom_candidates("C:\\game", "D:\\x.zip", out), 5);
    EXPECT_STREQ(out[0], "D:\\x.zip");
    EXPECT_STREQ(out[1], "C:\\game\\velocrest.zip");
    EXPECT_STREQ(out[2], "C:\\game\\roms\\velocrest.zip");
    EXPECT_STREQ(out[3], "C:\\game\\velocrest");
    EXPECT_STREQ(out[4], "C:\\game\\roms\\velocrest");
    EXPECT_EQ(host_rom_candidates("C:\\game", "", out), 4);
    EXPECT_STREQ(out[0], "C:\\game\\velocrest.zip");
}

TEST_F(RomCheck, NothingFound) {
    EXPECT_EQ(check(""), 0);
    EXPECT_STREQ(l1, "ROM missing: velocrest.zip not found");
    EXPECT_STREQ(l2, "Put velocrest.zip in the same folder as Velocrest.exe");
    EXPECT_STREQ(err, "Looked in: C:\\game");
}

TEST_F(RomCheck, FirstExistingCandidateThatLoadsWins) {
    files.answers["C:\\game\\roms\\velocrest.zip"] = board_report("C:\\game\\roms\\velocrest.zip", 1, 0);
    // A default Answer has an empty report, so this folder loads.
    files.answers["C:\\game\\velocrest"] = {};
    EXPECT_EQ(check(""), 1);
    EXPECT_STREQ(l1, "ROM OK: velocrest verified");
    EXPECT_STREQ(l2, "All 25 files match Velocrest (MAME 'velocrest')");
    EXPECT_STREQ(err, "");
    // The top-level zip is absent from answers, so it is never loaded; the failing roms zip is
    // tried, but because a later candidate loads, its failure is neither noted nor reported.
    EXPECT_EQ(files.tried, (std::vector<std::string>{"C:\\game\\roms\\velocrest.zip", "C:\\game\\velocrest"}));
    EXPECT_TRUE(files.notes.empty());
}

// A path given on the command line is never passed over in silence.
TEST_F(RomCheck, AGivenPathIsNamedWhenItIsNotUsed) {
    files.answers["C:\\game\\velocrest"] = {};
    EXPECT_EQ(check("D:\\absent.zip"), 1);
    EXPECT_EQ(files.notes, (std::vector<std::string>{"D:\\absent.zip does not exist; used C:\\game\\velocrest instead"}));

    files.notes.clear();
    // The folder answer from above is still present, so a set loads and only the note about the
    // given path is expected.
    files.answers["D:\\bad.zip"] = whole_problem("D:\\bad.zip", "not a zip archive");
    EXPECT_EQ(check("D:\\bad.zip"), 1);
    EXPECT_EQ(files.notes, (std::vector<std::string>{"D:\\bad.zip did not load (not a zip archive); used another set instead"}));

    // With nothing left, the given path's own name goes into line one and err gains a "Not found:"
    // line ahead of the usual text.
    files.answers.clear();
    EXPECT_EQ(check("D:\\absent.zip"), 0);
    EXPECT_STREQ(l1, "ROM missing: absent.zip not found");
    EXPECT_STREQ(err, "Not found: D:\\absent.zip\nLooked in: C:\\game");

    files.answers["C:\\game\\velocrest.zip"] = board_report("C:\\game\\velocrest.zip", 1, 0);
    EXPECT_EQ(check("D:\\absent.zip"), 0);
    EXPECT_STREQ(l1, "ROM problem: velocrest.zip - 1 missing, 0 wrong");
    EXPECT_EQ(std::string(err), "Not found: D:\\absent.zip\n" + files.answers["C:\\game\\velocrest.zip"].report);
}

TEST_F(RomCheck, FirstFailureIsTheOneReported) {
    files.answers["D:\\mine.zip"] = board_report("D:\\mine.zip", 2, 3);
    files.answers["C:\\game\\velocrest.zip"] = board_report("C:\\game\\velocrest.zip", 25, 0);
    EXPECT_EQ(check("D:\\mine.zip"), 0);
    EXPECT_STREQ(l1, "ROM problem: mine.zip - 2 missing, 3 wrong");
    // The first problem is the first line after the blank line of the report, as built here by
    // board_report.
    EXPECT_STREQ(l2, "First problem: epr-10000.bin (missing)");
    EXPECT_EQ(std::string(err), files.answers["D:\\mine.zip"].report);
}

// The counts are the board's, over every file, though its list is shortened.
TEST_F(RomCheck, CountsComeFromTheCheckNotFromTheShortenedList) {
    files.answers["C:\\game\\velocrest.zip"] = board_report("C:\\game\\velocrest.zip", 25, 0);
    // All 25 files missing reads as a different set rather than as counts.
    EXPECT_EQ(check(""), 0);
    EXPECT_STREQ(l1, "ROM problem: velocrest.zip is not the Velocrest set");
    files.answers["C:\\game\\velocrest.zip"] = board_report("C:\\game\\velocrest.zip", 20, 4);
    EXPECT_EQ(check(""), 0);
    EXPECT_STREQ(l1, "ROM problem: velocrest.zip - 20 missing, 4 wrong");
    // 24 problems with 19 listed, as traced in board_report.
    EXPECT_NE(std::string(err).find("... and 5 more\n"), std::string::npos);
}

// A build without the set's checksums can pass no file: that comes first, whatever the files are.
TEST_F(RomCheck, AnUnconfiguredBuildSaysSoFirst) {
    struct {
        Answer answer;
        int unnamed;
        const char* line2;
    } cases[] = {
        {board_report("C:\\game\\velocrest.zip", 25, 0), 25, "This build has no checksums for it: see board/romset.txt"},
        {board_report("C:\\game\\velocrest.zip", 3, 1), 3,
         "This build has checksums for 22 of 25 files: see board/romset.txt"},
        {whole_problem("C:\\game\\velocrest.zip", "not a zip archive"), 25,
         "This build has no checksums for it: see board/romset.txt"},
    };
    // The cases are taken by reference because unnamed is set on each one before use.
    for (auto& c : cases) {
        c.answer.problems.unnamed = c.unnamed;
        files.answers["C:\\game\\velocrest.zip"] = c.answer;
        EXPECT_EQ(check(""), 0);
        EXPECT_STREQ(l1, "ROM set not configured");
        EXPECT_STREQ(l2, c.line2);
        // The board's report is still shown unchanged in err even though line one speaks only of
        // the configuration.
        EXPECT_EQ(std::string(err), c.answer.report);
    }
}

TEST_F(RomCheck, AProblemWithTheArchiveItselfIsSaidInOneLine) {
    for (const char* what : {"not a zip archive", "the archive is damaged", "cannot be read: Permission denied",
                             "Out of memory"}) {
        files.answers["C:\\game\\velocrest.zip"] = whole_problem("C:\\game\\velocrest.zip", what);
        EXPECT_EQ(check(""), 0);
        EXPECT_EQ(std::string(l1), std::string("ROM problem: velocrest.zip - ") + what);
        EXPECT_EQ(std::string(l2), std::string("First problem: ") + what);
    }
}

TEST_F(RomCheck, LongFirstProblemIsCut) {
    // Problems are all zero, so the 300-character first line is reached through the report text
    // alone and is cut to 127 characters.
    files.answers["C:\\game\\velocrest"] = {"Header\n\n" + std::string(300, 'x') + " (missing)\n", {}};
    EXPECT_EQ(check(""), 0);
    EXPECT_EQ(strlen(l2), strlen("First problem: ") + 127);
}

TEST_F(RomCheck, MessageBoxTextAndPaths) {
    char text[kRomMessageMax];
    host_rom_message(text, sizeof text, "one", "two", "report");
    EXPECT_STREQ(text,
                 "one\ntwo\n\nreport\n\nPut your MAME 'velocrest.zip' (Velocrest, sitdown/upright, unprotected) "
                 "next to Velocrest.exe.");
    char joined[16];
    EXPECT_EQ(host_join_path(joined, sizeof joined, "C:\\a", "b.ini"), 1);
    EXPECT_STREQ(joined, "C:\\a\\b.ini");
    // "C:\folder\velocrest.ini" needs 23 characters plus the terminator, more than 16, so the join
    // fails with 0 and leaves an empty string.
    EXPECT_EQ(host_join_path(joined, sizeof joined, "C:\\folder", "velocrest.ini"), 0);
    EXPECT_STREQ(joined, "");
    EXPECT_STREQ(host_path_last_component("C:\\x\\y.zip"), "y.zip");
    EXPECT_STREQ(host_path_last_component("y.zip"), "y.zip");
}

}  // namespace

// A folder tree for the re-check's fingerprint: path -> facts, and the entries of each folder.
struct FakeTree {
    std::map<std::string, FileFacts> files;
};
FakeTree* tree;

// Returns 1 and copies the facts for a known path, 0 otherwise.
int tree_stat(const char* path, FileFacts* out) {
    auto it = tree->files.find(path);
    if (it == tree->files.end()) return 0;
    *out = it->second;
    return 1;
}

// Matches "*" and "*.ext" against the names directly inside dir.
void tree_list(const char* dir, const char* pattern, FileVisit visit, void* ctx) {
    std::string prefix = std::string(dir) + "\\";
    // A pattern other than "*" is taken as "*" plus a suffix, so "*.nd" matches names ending in
    // ".nd" exactly and case-sensitively.
    std::string ext = strcmp(pattern, "*") == 0 ? "" : pattern + 1;
    for (const auto& [path, facts] : tree->files) {
        if (path.compare(0, prefix.size(), prefix) != 0) continue;
        std::string name = path.substr(prefix.size());
        // Only names directly inside dir are visited; deeper paths are skipped.
        if (name.find('\\') != std::string::npos) continue;
        if (!ext.empty() && (name.size() < ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0))
            continue;
        visit(ctx, name.c_str(), &facts);
    }
}

constexpr FileWatchIo kTreeIo = {tree_stat, tree_list};

class RomWatch : public testing::Test {
protected:
    void SetUp() override {
        tree = &t;
        t.files = {
            {"C:\\game", {1, 0, 1}},
            {"C:\\game\\velocrest.zip", {0, 1000, 5}},
            {"C:\\game\\velocrest.log", {0, 10, 5}},
            {"C:\\game\\roms", {1, 0, 1}},
            {"C:\\game\\roms\\velocrest", {1, 0, 2}},
            {"C:\\game\\roms\\velocrest\\a.bin", {0, 64, 3}},
        };
    }
    uint64_t arcade() {
        const char* paths[] = {"C:\\game\\velocrest.zip", "C:\\game\\roms\\velocrest.zip", "C:\\game\\velocrest",
                               "C:\\game\\roms\\velocrest"};
        // The arcade print only looks at the four candidate paths and lists no folder.
        return host_files_print(&kTreeIo, paths, 4, nullptr, nullptr, 0);
    }
    uint64_t console() {
        const char* rom[] = {"C:\\game\\mine.nd"};
        const char* patterns[] = {"*.nd", "*.ndk", "*.bin", "*.zip"};
        // The console print covers the named ROM and every name directly in C:\game matching the
        // four suffixes, which is why a new rider.bin changes it but the log and the music folder
        // do not.
        return host_files_print(&kTreeIo, rom, 1, "C:\\game", patterns, 4);
    }
    FakeTree t;
};

TEST_F(RomWatch, TheFingerprintFollowsTheFilesAChecksReads) {
    struct Case {
        const char* what;
        void (*change)(FakeTree*);
        bool arcade_changes, console_changes;
    };
    const Case cases[] = {
        {"the log grows", [](FakeTree* f) { f->files["C:\\game\\velocrest.log"].size = 99; }, false, false},
        {"an unrelated folder", [](FakeTree* f) { f->files["C:\\game\\music"] = {1, 0, 9}; }, false, false},
        {"the archive grows", [](FakeTree* f) { f->files["C:\\game\\velocrest.zip"].size = 2000; }, true, true},
        {"the archive is rewritten", [](FakeTree* f) { f->files["C:\\game\\velocrest.zip"].mtime = 6; }, true, true},
        {"the archive goes", [](FakeTree* f) { f->files.erase("C:\\game\\velocrest.zip"); }, true, true},
        {"a file in the folder set", [](FakeTree* f) { f->files["C:\\game\\roms\\velocrest\\a.bin"].mtime = 4; }, true,
         false},
        {"a file joins the folder set", [](FakeTree* f) { f->files["C:\\game\\roms\\velocrest\\b.bin"] = {0, 1, 1}; },
         true, false},
        {"an archive appears in roms", [](FakeTree* f) { f->files["C:\\game\\roms\\velocrest.zip"] = {0, 1, 1}; },
         true, false},
        {"a console ROM appears", [](FakeTree* f) { f->files["C:\\game\\rider.bin"] = {0, 1, 1}; }, false, true},
        {"the named console ROM changes", [](FakeTree* f) { f->files["C:\\game\\mine.nd"] = {0, 1, 1}; }, false, true},
    };
    for (const Case& c : cases) {
        // All cases share one fixture, so the tree is rebuilt before each case; otherwise earlier
        // changes would carry into later cases.
        SetUp();
        uint64_t a = arcade(), n = console();
        EXPECT_EQ(arcade(), a) << "stable: " << c.what;
        c.change(&t);
        EXPECT_EQ(arcade() != a, c.arcade_changes) << c.what;
        EXPECT_EQ(console() != n, c.console_changes) << c.what;
    }
}

int check_calls;
int counting_check(char* line1, int size1, char* line2, int size2) {
    ++check_calls;
    snprintf(line1, static_cast<size_t>(size1), "line one %d", check_calls);
    snprintf(line2, static_cast<size_t>(size2), "line two");
    // Fails on the first call and passes from the second, so a returned 1 shows that the check
    // really ran again.
    return check_calls >= 2;
}

TEST(RomCachedCheck, RunsTheCheckOnlyWhenTheFilesChanged) {
    CheckCache cache = {};
    check_calls = 0;
    char l1[16], l2[64];
    EXPECT_EQ(host_cached_check(&cache, 7, counting_check, l1, sizeof l1, l2, sizeof l2), 0);
    // Same fingerprint: the stored result and lines are returned without calling the check.
    EXPECT_EQ(host_cached_check(&cache, 7, counting_check, l1, sizeof l1, l2, sizeof l2), 0);
    EXPECT_EQ(check_calls, 1);
    EXPECT_STREQ(l1, "line one 1");
    EXPECT_STREQ(l2, "line two");
    // A new fingerprint runs the check again, and its line one is cut to the 6 bytes given,
    // leaving "line ".
    EXPECT_EQ(host_cached_check(&cache, 8, counting_check, l1, 6, l2, sizeof l2), 1);
    EXPECT_EQ(check_calls, 2);
    EXPECT_STREQ(l1, "line ") << "cut to the caller's buffer";
}
