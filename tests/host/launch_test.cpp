/*
 * Checks three launcher helpers: the mapping from a key and its repeat flag to a launcher code,
 * the music note built from four per-track file checks and their titles, and the conversion of
 * NUL-terminated UTF-16 text to one byte per character.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "launch.h"

namespace {

TEST(HostLauncher, KeysBecomeLauncherCodes) {
    struct Case {
        int vk, repeat, code;
    };
    // Keys 13, 32 and 27 map only on a first press and give -1 when repeated, while 40, 37, 9 and
    // 46 also map on repeats. Keys 8 and 46 share code 14, and keys with no mapping, such as 65,
    // give -1.
    const Case cases[] = {
        {38, 0, 0},  {40, 1, 1},   {37, 1, 2},   {39, 0, 3},   {13, 0, 4},   {13, 1, -1},
        {32, 0, 5},  {32, 1, -1},  {27, 0, 6},   {27, 1, -1},  {9, 1, 13},   {8, 0, 14},
        {46, 1, 14}, {65, 0, -1},  {0x7A, 0, -1}, {0x70, 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(host_launcher_code(c.vk, c.repeat), c.code) << c.vk << " repeat " << c.repeat;
}

TEST(HostLauncher, MusicNoteCountsWhatWillPlayAndNamesTheFirstProblem) {
    const char* const titles[4] = {"Open Throttle", "Quick Shift", "Long Straight", "Gravel Lane"};
    const MusicFileCheck plays{kMusicPlays, nullptr};
    const MusicFileCheck missing{kMusicMissing, "is not in the music folder"};
    const MusicFileCheck wav{kMusicRefused, "is not MP3 audio"};
    const MusicFileCheck short_one{kMusicRefused, "is too short to play"};
    const MusicFileCheck big{kMusicCut, "plays its first 64 MB"};
    struct Case {
        MusicFileCheck checks[4];
        const char* note;
    };
    // When files are only missing, the short "Arrange" wording is used. Once any file is refused
    // or cut, the note counts the tracks that play (cut ones included), names the first refused or
    // cut title and adds "(+k in the log)" for the others. Missing tracks are not counted as
    // playing, but they are never named.
    const Case cases[] = {
        {{missing, missing, missing, missing}, "Arrange tracks not found: regular music will play"},
        {{plays, missing, missing, missing}, "Arrange: 1 of 4 tracks play (others regular)"},
        {{plays, plays, missing, plays}, "Arrange: 3 of 4 tracks play (others regular)"},
        {{plays, plays, plays, plays}, "Arrange: all 4 tracks play from the music folder"},
        // Files that are there but will not play are not counted.
        {{wav, wav, wav, wav}, "0 of 4 play. Open Throttle is not MP3 audio (+3 in the log)"},
        {{plays, plays, plays, wav}, "3 of 4 play. Gravel Lane is not MP3 audio"},
        {{missing, short_one, plays, wav}, "1 of 4 play. Quick Shift is too short to play (+1 in the log)"},
        // A cut file plays, and is told.
        {{plays, plays, big, plays}, "4 of 4 play. Long Straight plays its first 64 MB"},
        {{big, plays, plays, wav}, "3 of 4 play. Open Throttle plays its first 64 MB (+1 in the log)"},
    };
    for (const Case& c : cases) {
        char note[128];
        host_music_note(c.checks, titles, note, sizeof note);
        EXPECT_STREQ(note, c.note);
    }
    // An 8-byte buffer keeps only the first 7 characters and the terminator.
    char small[8];
    host_music_note(cases[4].checks, titles, small, sizeof small);
    EXPECT_STREQ(small, "0 of 4 ");
}

TEST(HostLauncher, DisplayTextIsOneBytePerCharacter) {
    struct Case {
        std::u16string wide;
        int size;
        const char* shown;
    };
    // With size 4, the output holds "E:\\" and its terminator; the '?' for the surrogate pair
    // would need a fifth byte, so it is dropped whole.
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
        // Copies the u16string into uint16_t units and adds a terminating 0, the form
        // host_display_text takes.
        std::vector<uint16_t> w(c.wide.begin(), c.wide.end());
        w.push_back(0);
        char out[64];
        // Filling with 'Z' makes the string comparison fail unless the function writes its own
        // terminator.
        memset(out, 'Z', sizeof out);
        host_display_text(w.data(), out, c.size);
        EXPECT_STREQ(out, c.shown);
    }
}

}  // namespace
