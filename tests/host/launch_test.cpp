#include <gtest/gtest.h>

#include <cstring>

#include "launch.h"

namespace {

TEST(HostLauncher, KeysBecomeLauncherCodes) {
    struct Case {
        int vk, repeat, code;
    };
    const Case cases[] = {
        {38, 0, 0},  {40, 1, 1},   {37, 1, 2},   {39, 0, 3},   {13, 0, 4},   {13, 1, -1},
        {32, 0, 5},  {32, 1, -1},  {27, 0, 6},   {27, 1, -1},  {9, 1, 13},   {8, 0, 14},
        {46, 1, 14}, {65, 0, -1},  {0x7A, 0, -1}, {0x70, 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(host_launcher_code(c.vk, c.repeat), c.code) << c.vk << " repeat " << c.repeat;
}

TEST(HostLauncher, MusicNote) {
    const char* want[5] = {
        "Arrange tracks not found: regular music will play",
        "Arrange: 1 of 4 tracks found (others play regular)",
        "Arrange: 2 of 4 tracks found (others play regular)",
        "Arrange: 3 of 4 tracks found (others play regular)",
        "Arrange: all 4 tracks found in the music folder",
    };
    char note[128];
    for (int n = 0; n <= 4; ++n) {
        host_music_note(n, note, sizeof note);
        EXPECT_STREQ(note, want[n]);
    }
}

TEST(HostLauncher, DisplayTextIsOneBytePerCharacter) {
    struct Case {
        std::u16string wide;
        int size;
        const char* shown;
    };
    const Case cases[] = {
        {u"C:\\Games\\Velocrest", 64, "C:\\Games\\Velocrest"},
        {u"C:\\Spiele\\R\u00E4der", 64, "C:\\Spiele\\R?der"},
        {u"D:\\\u30B2\u30FC\u30E0", 64, "D:\\???"},  // each Japanese character one '?'
        {u"E:\\\U0001F3CD\\x", 64, "E:\\?\\x"},                     // a surrogate pair is one character
        {u"E:\\\U0001F3CD", 4, "E:\\"},                              // cut on a character boundary
        {u"tab\there", 64, "tab?here"},
        {u"", 64, ""},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> w(c.wide.begin(), c.wide.end());
        w.push_back(0);
        char out[64];
        memset(out, 'Z', sizeof out);
        host_display_text(w.data(), out, c.size);
        EXPECT_STREQ(out, c.shown);
    }
}

}  // namespace
