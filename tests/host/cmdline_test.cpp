#include <gtest/gtest.h>

#include <string>

#include "cmdline.h"

namespace {

struct Case {
    const char* line;
    const char* rom;
    int window, fullscreen, interpreter, gdi, play;
    const char* ignored;
};

TEST(CmdLine, OptionsAndPaths) {
    const Case cases[] = {
        {"", "", 0, 0, 0, 0, 0, ""},
        {"-window -fullscreen", "", 1, 1, 0, 0, 0, ""},
        {"-fullscreen -window", "", 1, 1, 0, 0, 0, ""},
        {"-play -gdi -interpreter", "", 0, 0, 1, 1, 1, ""},
        // Options are whole words: a longer word or a path holding one is no option.
        {"-playful -gdix", "", 0, 0, 0, 0, 0, "-playful (not an option), -gdix (not an option)"},
        {"C:\\games-play\\velocrest.zip", "C:\\games-play\\velocrest.zip", 0, 0, 0, 0, 0, ""},
        {"\"C:\\my games\\velocrest.zip\"   ", "C:\\my games\\velocrest.zip", 0, 0, 0, 0, 0, ""},
        {"\"C:\\my games\\v -play.zip\" -play -window", "C:\\my games\\v -play.zip", 1, 0, 0, 0, 1, ""},
        // An unquoted path with blanks runs up to the next word that begins with "-".
        {"C:\\my games\\velocrest.zip -gdi -play", "C:\\my games\\velocrest.zip", 0, 0, 0, 1, 1, ""},
        // The path counts wherever it stands.
        {"-play C:\\velocrest.zip", "C:\\velocrest.zip", 0, 0, 0, 0, 1, ""},
        {"-window C:\\my games\\velocrest.zip -gdi", "C:\\my games\\velocrest.zip", 1, 0, 0, 1, 0, ""},
        {"-play \"D:\\roms\\\"", "D:\\roms\\", 0, 0, 0, 0, 1, ""},
        {"  \"D:\\roms\"", "D:\\roms", 0, 0, 0, 0, 0, ""},
        // Options in other letter case, unknown options and a second path are noted, not taken.
        {"-PLAY -Window", "", 0, 0, 0, 0, 0,
         "-PLAY (options are written in lower case), -Window (options are written in lower case)"},
        {"a.zip -play b.zip", "a.zip", 0, 0, 0, 0, 1, "b.zip (a second ROM set path)"},
        {"-fast a.zip", "a.zip", 0, 0, 0, 0, 0, "-fast (not an option)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CmdLine cl;
        char msg[200];
        ASSERT_EQ(host_parse_cmdline(c.line, &cl, msg, sizeof msg), 1);
        EXPECT_STREQ(cl.rom, c.rom);
        EXPECT_EQ(cl.window, c.window);
        EXPECT_EQ(cl.fullscreen, c.fullscreen);
        EXPECT_EQ(cl.interpreter, c.interpreter);
        EXPECT_EQ(cl.gdi, c.gdi);
        EXPECT_EQ(cl.play, c.play);
        EXPECT_STREQ(cl.ignored, c.ignored);
    }
}

TEST(CmdLine, LongPathIsRefusedNotCut) {
    std::string longest(259, 'a');
    CmdLine cl;
    char msg[200];
    ASSERT_EQ(host_parse_cmdline((longest + " -play").c_str(), &cl, msg, sizeof msg), 1);
    EXPECT_EQ(std::string(cl.rom), longest);

    std::string too_long = "\"" + std::string(260, 'b') + "\" -gdi";
    EXPECT_EQ(host_parse_cmdline(too_long.c_str(), &cl, msg, sizeof msg), 0);
    EXPECT_STREQ(cl.rom, "");
    EXPECT_NE(std::string(msg).find("too long"), std::string::npos);
    EXPECT_EQ(cl.gdi, 1);  // the options still count
}

}  // namespace
