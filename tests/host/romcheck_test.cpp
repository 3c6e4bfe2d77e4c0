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
    std::string report;  // "" loads
    RomProblems problems;
};
struct FakeFs {
    std::map<std::string, Answer> answers;
    std::vector<std::string> tried;
    std::vector<std::string> notes;
};
FakeFs* fs;

int fake_exists(const char* path) { return fs->answers.count(path) ? 1 : 0; }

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
    for (int i = 0; i < missing + bad && list.size() <= 447; ++i, ++listed)
        list += "epr-" + std::to_string(10000 + i) + ".bin (" + (i < missing ? "missing" : "bad checksum") + ")\n";
    if (listed < missing + bad) list += "... and " + std::to_string(missing + bad - listed) + " more\n";
    Answer a{std::string("Could not load the Velocrest ROM set (MAME 'velocrest') from:\n") + path + "\n\n" + list, {}};
    a.problems.missing = missing;
    a.problems.wrong = bad;
    return a;
}

Answer whole_problem(const char* path, const char* what) {
    Answer a{std::string("Could not load the Velocrest ROM set (MAME 'velocrest') from:\n") + path + "\n\n" + what +
                 "\n",
             {}};
    snprintf(a.problems.whole, sizeof a.problems.whole, "%s", what);
    return a;
}

class RomCheck : public testing::Test {
protected:
    void SetUp() override { fs = &files; }
    int check(const char* cmd_rom) {
        return host_rom_check(&kIo, "C:\\game", cmd_rom, l1, sizeof l1, l2, sizeof l2, err, sizeof err);
    }
    FakeFs files;
    char l1[256], l2[256], err[2048];
};

TEST_F(RomCheck, CandidateOrder) {
    char out[kRomCandidatesMax][260];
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
    files.answers["C:\\game\\velocrest"] = {};
    EXPECT_EQ(check(""), 1);
    EXPECT_STREQ(l1, "ROM OK: velocrest verified");
    EXPECT_STREQ(l2, "All 25 files match Velocrest (MAME 'velocrest')");
    EXPECT_STREQ(err, "");
    EXPECT_EQ(files.tried, (std::vector<std::string>{"C:\\game\\roms\\velocrest.zip", "C:\\game\\velocrest"}));
    EXPECT_TRUE(files.notes.empty());
}

// A path given on the command line is never passed over in silence.
TEST_F(RomCheck, AGivenPathIsNamedWhenItIsNotUsed) {
    files.answers["C:\\game\\velocrest"] = {};
    EXPECT_EQ(check("D:\\absent.zip"), 1);
    EXPECT_EQ(files.notes, (std::vector<std::string>{"D:\\absent.zip does not exist; used C:\\game\\velocrest instead"}));

    files.notes.clear();
    files.answers["D:\\bad.zip"] = whole_problem("D:\\bad.zip", "not a zip archive");
    EXPECT_EQ(check("D:\\bad.zip"), 1);
    EXPECT_EQ(files.notes, (std::vector<std::string>{"D:\\bad.zip did not load (not a zip archive); used another set instead"}));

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
    EXPECT_STREQ(l2, "First issue: epr-10000.bin (missing)");
    EXPECT_EQ(std::string(err), files.answers["D:\\mine.zip"].report);
}

// The counts are the board's, over every file, though its list is shortened.
TEST_F(RomCheck, CountsComeFromTheCheckNotFromTheShortenedList) {
    files.answers["C:\\game\\velocrest.zip"] = board_report("C:\\game\\velocrest.zip", 25, 0);
    EXPECT_EQ(check(""), 0);
    EXPECT_STREQ(l1, "ROM problem: velocrest.zip is not the Velocrest set");
    files.answers["C:\\game\\velocrest.zip"] = board_report("C:\\game\\velocrest.zip", 20, 4);
    EXPECT_EQ(check(""), 0);
    EXPECT_STREQ(l1, "ROM problem: velocrest.zip - 20 missing, 4 wrong");
    EXPECT_NE(std::string(err).find("... and 5 more\n"), std::string::npos);
}

TEST_F(RomCheck, AProblemWithTheArchiveItselfIsSaidInOneLine) {
    for (const char* what : {"not a zip archive", "the archive is damaged", "cannot be read: Permission denied",
                             "Out of memory"}) {
        files.answers["C:\\game\\velocrest.zip"] = whole_problem("C:\\game\\velocrest.zip", what);
        EXPECT_EQ(check(""), 0);
        EXPECT_EQ(std::string(l1), std::string("ROM problem: velocrest.zip - ") + what);
        EXPECT_EQ(std::string(l2), std::string("First issue: ") + what);
    }
}

TEST_F(RomCheck, LongFirstIssueIsCut) {
    files.answers["C:\\game\\velocrest"] = {"Header\n\n" + std::string(300, 'x') + " (missing)\n", {}};
    EXPECT_EQ(check(""), 0);
    EXPECT_EQ(strlen(l2), strlen("First issue: ") + 127);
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
    EXPECT_EQ(host_join_path(joined, sizeof joined, "C:\\folder", "velocrest.ini"), 0);
    EXPECT_STREQ(joined, "");
    EXPECT_STREQ(host_path_last_component("C:\\x\\y.zip"), "y.zip");
    EXPECT_STREQ(host_path_last_component("y.zip"), "y.zip");
}

}  // namespace
