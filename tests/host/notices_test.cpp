// The player's files that failed: each told once, with the file, the reason and where an unreadable
// one was kept, in the order they failed.
#include <gtest/gtest.h>

#include <string>

#include "notices.h"

namespace {

std::string next(void) {
    const char* text = host_save_notice();
    return text ? text : "(none)";
}

TEST(Notices, EachFailedFileIsToldOnceWithWhereAndWhy) {
    host_save_failed("your high scores", "C:\\game\\velocrest.nv", "Cannot create C:\\game\\velocrest.nv.tmp: full");
    host_read_failed("your Original Mode career", "C:\\game\\velocrest_original.sav", "it has no version line",
                     "C:\\game\\velocrest_original.sav.unreadable", nullptr);
    host_save_failed("your high scores", "C:\\game\\velocrest.nv", "again");
    host_read_failed("your console game", "C:\\game\\velocrest_original_nd.sav", "is cut short", nullptr,
                     "Access is denied");
    // A file that could not be read and then not be saved either is told of both.
    host_save_failed("your Original Mode career", "C:\\game\\velocrest_original.sav", "Cannot create");

    EXPECT_EQ(next(),
              "Velocrest could not save your high scores to\nC:\\game\\velocrest.nv\n(Cannot create "
              "C:\\game\\velocrest.nv.tmp: full).\n\nCheck that the program's folder can be written to and has room.");
    EXPECT_EQ(next(),
              "Velocrest could not read your Original Mode career in\nC:\\game\\velocrest_original.sav\n(it has no "
              "version line).\n\nThe file was kept, unchanged, as\nC:\\game\\velocrest_original.sav.unreadable\nso "
              "that nothing is written over it.");
    EXPECT_EQ(next(),
              "Velocrest could not read your console game in\nC:\\game\\velocrest_original_nd.sav\n(is cut short)."
              "\n\nThe file could not be moved aside (Access is denied): it is left as it is, and nothing is "
              "written over it while the program runs.");
    EXPECT_EQ(next().rfind("Velocrest could not save your Original Mode career to\n", 0), 0u);
    EXPECT_EQ(next(), "(none)") << "each is told once";
    host_save_failed("your high scores", "C:\\game\\velocrest.nv", "later");
    EXPECT_EQ(next(), "(none)") << "a file already told is not told again";
}

}  // namespace
