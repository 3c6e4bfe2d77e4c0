// The save file: its exact text, reading every kind of line back with range checks, saving through a
// temporary file so that a failed save keeps the career that was there, and a file that cannot be
// taken whole put aside, never written over, with the player told.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nd_host.h"
#include "nd_state.h"
#include "support.h"

namespace {

class Profile : public testing::Test {
protected:
    void SetUp() override {
        path = test_file(".sav");
        reset_mode(1, 0, path);
    }
    void write(const std::string& text) { write_to(path, text); }
    static void write_to(const std::string& to, const std::string& text) {
        FILE* f = std::fopen(to.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // The whole text of a new career, as the program writes it.
    static std::string new_career() {
        OriginalProfile p;
        profile_new(&p);
        char text[1024];
        const int n = profile_text(&p, text, sizeof text);
        return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
    }
    std::string path;
};

TEST_F(Profile, TheFileIsTheCareerInFixedLines) {
    pf.money = 123456;
    pf.wins = 7;
    pf.losses = 3;
    pf.unlocked = 2;
    const int grade[kParts] = {5, 4, 3, 2, 1, 0};
    const int condition[kParts] = {15, 0, -1, 7, 14, -9};
    for (int k = 0; k < kParts; ++k) {
        pf.grade[k] = grade[k];
        pf.condition[k] = condition[k];
    }
    pf.rivals[0] = 4;
    pf.rivals[1] = 2;
    pf.best[0] = 10234;
    pf.best[1] = 20999;
    ASSERT_EQ(profile_save(), 1);
    EXPECT_EQ(have_save, 1);
    EXPECT_EQ(read_file(path),
              "; Velocrest Original Mode save\nversion=1\nmoney=123456\nwins=7\nlosses=3\nunlocked=2\n"
              "part0=5\ncond0=15\npart1=4\ncond1=0\npart2=3\ncond2=-1\npart3=2\ncond3=7\npart4=1\ncond4=14\n"
              "part5=0\ncond5=-9\nrival0=4\nbest0=10234\nrival1=2\nbest1=20999\n"
              "rival2=0\nbest2=0\nrival3=0\nbest3=0\n");
    EXPECT_TRUE(read_file(path + ".tmp").empty()) << "the temporary file was renamed";

    const OriginalProfile saved = pf;
    profile_new(&pf);
    ASSERT_EQ(profile_load(), 1);
    EXPECT_EQ(pf.money, saved.money);
    EXPECT_EQ(pf.best[1], saved.best[1]);
    EXPECT_EQ(pf.condition[2], 0) << "a broken part comes back as 0";
    EXPECT_EQ(pf.condition[5], 0);
    EXPECT_EQ(pf.condition[3], 7);
    EXPECT_EQ(pf.grade[0], 5);
}

TEST_F(Profile, EveryLineIsRangeCheckedAndOthersAreSkipped) {
    using P = OriginalProfile;
    const struct {
        const char* line;
        void (*expect)(P*);  // what the line changes in a new career; nothing else may change
    } cases[] = {
        {"part2=7", [](P* p) { p->grade[2] = 4; }},
        {"part2=-3", [](P*) {}},
        {"part0=5", [](P* p) { p->grade[0] = 5; }},
        {"partxyz3=2", [](P* p) { p->grade[3] = 2; }},
        {"cond1=20", [](P*) {}},
        {"cond1=-5", [](P* p) { p->condition[1] = 0; }},
        {"cond6=3", [](P*) {}},
        {"rival4=1", [](P*) {}},
        {"rival3=9", [](P* p) { p->rivals[3] = 4; }},
        {"best2=-1", [](P*) {}},
        {"best2=12345", [](P* p) { p->best[2] = 12345; }},
        {"unlocked=0", [](P*) {}},
        {"unlocked=9", [](P* p) { p->unlocked = 4; }},
        {"money=-50", [](P*) {}},
        {"money= +77 coins", [](P* p) { p->money = 77; }},
        {"Money=100", [](P*) {}},
        {"money =100", [](P*) {}},
        {"money=", [](P*) {}},
        {"money=2147483647", [](P* p) { p->money = 2147483647; }},
        {"money=2147483648", [](P*) {}},
        {"money=99999999999999999999999999", [](P*) {}},
        {"wins=-2147483648", [](P* p) { p->wins = INT32_MIN; }},
        {"wins=-2147483649", [](P*) {}},
        {"losses=12\r", [](P* p) { p->losses = 12; }},
        {"abcdefghijklmnopqrstuvwxyzabcdef=1", [](P*) {}},
    };
    for (const auto& c : cases) {
        write(new_career() + c.line + "\n");
        pf.money = 999;  // a load starts from a new career, whatever was there
        ASSERT_EQ(profile_load(), 1) << c.line;
        OriginalProfile expected;
        profile_new(&expected);
        c.expect(&expected);
        EXPECT_EQ(std::memcmp(&pf, &expected, sizeof pf), 0) << c.line;
    }
}

TEST_F(Profile, DamagedLinesLoseNothingElse) {
    std::string text = new_career() + "; comment\n\nversion=1\nmoney=5000\nmoney=99999999999\n";
    text += std::string(300, 'z') + "\n";             // read in pieces, none of them a line of the file
    text += std::string(127, 'x') + "wins=4\n";       // its second piece reads as a line of its own
    text += "cond2=1\ncond2=2\nbest0=\x01\xff\nlosses=2";  // a later line wins; no line end at the end
    write(text);
    ASSERT_EQ(profile_load(), 1);
    EXPECT_EQ(pf.money, 5000);
    EXPECT_EQ(pf.wins, 4);
    EXPECT_EQ(pf.condition[2], 2);
    EXPECT_EQ(pf.best[0], 0);
    EXPECT_EQ(pf.losses, 2);
}

TEST_F(Profile, ASaveThatCannotBeTakenWholeIsKeptAsideAndTold) {
    const std::string whole = "; Velocrest Original Mode save\nversion=1\nmoney=123456\nwins=7\n" +
                              new_career().substr(new_career().find("losses="));
    ASSERT_NE(whole.find("best3=0\n"), std::string::npos);
    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"no version line", "money=123456\nwins=7\n", "it has no version line"},
        {"another version", std::string("version=99\n") + whole.substr(whole.find("money=")),
         "it is a save of version 99, not 1"},
        {"cut short", whole.substr(0, whole.find("part3=")), "it is cut short: 14 of its 24 values are missing"},
    };
    const std::string kept = path + ".unreadable";
    for (const auto& c : cases) {
        std::remove(kept.c_str());
        record_notices();
        write(c.text);
        have_save = 1;
        have_save = profile_load();
        EXPECT_EQ(have_save, 0) << c.what << ": no CONTINUE";
        EXPECT_TRUE(read_file(path).empty()) << c.what << ": moved out of the way of the next save";
        EXPECT_EQ(read_file(kept), c.text) << c.what << ": kept beside it, unchanged";
        ASSERT_EQ(told.size(), 1u) << c.what;
        EXPECT_TRUE(told[0].read);
        EXPECT_EQ(told[0].what, "your Original Mode career");
        EXPECT_EQ(told[0].path, path);
        EXPECT_EQ(told[0].reason, c.reason) << c.what;
        EXPECT_EQ(told[0].kept, kept);

        profile_new(&pf);
        ASSERT_EQ(profile_save(), 1) << c.what << ": a new career is saved";
        EXPECT_EQ(read_file(kept), c.text) << c.what;
    }
    // A second unreadable save never replaces the first one kept.
    write("version=2\n");
    EXPECT_EQ(profile_load(), 0);
    EXPECT_EQ(read_file(path + ".unreadable2"), "version=2\n");
    EXPECT_EQ(read_file(kept), cases[2].text);
    std::remove(kept.c_str());
    std::remove((path + ".unreadable2").c_str());
}

TEST_F(Profile, OnlyAVersionLineIsANewCareerAndAMissingFileNoSave) {
    write("version=1\n");
    pf.money = 10;
    EXPECT_EQ(profile_load(), 1) << "a new career that counts as a save";
    EXPECT_EQ(pf.money, 0);
    EXPECT_EQ(pf.unlocked, 1);
    std::remove(path.c_str());
    pf.money = 33;
    EXPECT_EQ(profile_load(), 0);
    EXPECT_EQ(pf.money, 33) << "a missing file leaves the profile alone";
    EXPECT_TRUE(told.empty());
}

// When an unreadable save cannot be moved aside (here every name for it is taken), it stays as it is
// and no save writes over it until it could be moved.
TEST_F(Profile, AnUnreadableSaveThatCannotBeMovedIsNeverWrittenOver) {
    std::vector<std::string> taken;
    for (int n = 1; n <= 99; ++n) {
        taken.push_back(path + ".unreadable" + (n > 1 ? std::to_string(n) : ""));
        write_to(taken.back(), "");
    }
    write("money=5\n");
    EXPECT_EQ(profile_load(), 0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].read);
    EXPECT_EQ(told[0].kept, "") << "the player is told it could not be moved";
    EXPECT_EQ(profile_save(), 0);
    EXPECT_EQ(read_file(path), "money=5\n");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_FALSE(told[1].read) << "the refused save is told too";

    // Once a later reading can move it aside, saves go through again.
    std::remove(taken.back().c_str());
    EXPECT_EQ(profile_load(), 0);
    EXPECT_EQ(read_file(taken.back()), "money=5\n");
    EXPECT_EQ(profile_save(), 1);
    for (const std::string& t : taken) std::remove(t.c_str());
}

TEST_F(Profile, AFailedSaveReportsFailureAndKeepsTheCareerThatWasThere) {
    pf.money = 1;
    ASSERT_EQ(profile_save(), 1);
    const std::string kept = read_file(path);
    // A folder where the temporary file must go makes the save fail before the file is touched.
    ASSERT_EQ(std::system(("mkdir -p '" + path + ".tmp'").c_str()), 0);
    pf.money = 2;
    have_save = 0;
    EXPECT_EQ(profile_save(), 0);
    EXPECT_EQ(have_save, 0);
    EXPECT_EQ(read_file(path), kept);
    ASSERT_EQ(told.size(), 1u) << "the player is told";
    EXPECT_FALSE(told[0].read);
    EXPECT_EQ(told[0].what, "your Original Mode career");
    EXPECT_EQ(told[0].path, path);
    EXPECT_NE(told[0].reason.find(".tmp"), std::string::npos) << told[0].reason;
    ASSERT_EQ(std::system(("rmdir '" + path + ".tmp'").c_str()), 0);

    char message[256];
    const std::string missing = std::string(ORIGINAL_TEST_TMP) + "/no_such_folder/velocrest_original.sav";
    ASSERT_EQ(vrc_nd_set_save_path(missing.c_str(), message, sizeof message), 1);
    EXPECT_EQ(profile_save(), 0);
    EXPECT_EQ(have_save, 0);
}

}  // namespace
