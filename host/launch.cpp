/*
 * Turns Windows virtual keys into launcher codes, writes the MUSIC row's note from the four file
 * checks, and makes a UTF-16 path printable as one ASCII byte per character. The three functions
 * share no state, and each writes only to the output it is given.
 */
#include "launch.h"

#include <cstdio>

#include "controls.h"
#include "launcher.h"

namespace {

constexpr int kVkTab = 9, kVkEscape = 27, kVkDelete = 46;

}  // namespace

int host_launcher_code(int vk, int repeat) {
    switch (vk) {
    case kVkUp: return kLcUp;
    case kVkDown: return kLcDown;
    case kVkLeft: return kLcLeft;
    case kVkRight: return kLcRight;
    // A nonzero repeat is keyboard autorepeat, so holding Enter, Space or Esc acts once, while
    // held arrows keep moving.
    case kVkReturn: return repeat ? -1 : kLcEnter;
    case kVkSpace: return repeat ? -1 : kLcSpace;
    case kVkEscape: return repeat ? -1 : kLcEsc;
    case kVkTab: return kLcTab;
    case kVkBack:
    case kVkDelete: return kLcDelete;
    default: return -1;
    }
}

void host_music_note(const MusicFileCheck checks[4], const char* const titles[4], char* out, int size) {
    if (size <= 0) return;
    int plays = 0, problems = 0, first_problem = -1;
    for (int row = 0; row < 4; ++row) {
        const int state = checks[row].state;
        // A cut track counts both as playing and as a problem. For the states plays, cut, refused,
        // plays: plays 3, problems 2, first_problem 1, and the note reads "3 of 4 play. <title 1>
        // <why 1> (+1 in the log)".
        if (state == kMusicPlays || state == kMusicCut) ++plays;
        if (state == kMusicRefused || state == kMusicCut) {
            if (first_problem < 0) first_problem = row;
            ++problems;
        }
    }
    const size_t n = static_cast<size_t>(size);
    if (problems == 0) {
        if (plays == 0) snprintf(out, n, "Arrange tracks not found: regular music will play");
        else if (plays == 4) snprintf(out, n, "Arrange: all 4 tracks play from the music folder");
        else snprintf(out, n, "Arrange: %d of 4 tracks play (others regular)", plays);
        return;
    }
    // Two lines of help: the first problem in full, the others left to the log.
    char more[32] = "";
    if (problems > 1) snprintf(more, sizeof more, " (+%d in the log)", problems - 1);
    snprintf(out, n, "%d of 4 play. %s %s%s", plays, titles[first_problem], checks[first_problem].why, more);
}

void host_display_text(const uint16_t* wide, char* out, int size) {
    if (size <= 0) return;
    int n = 0;
    for (const uint16_t* w = wide; *w && n < size - 1; ++w) {
        // A high surrogate followed by a low one advances to the low unit. That unit is at least
        // 127 and becomes a single '?'. A lone surrogate also gives '?'.
        if (*w >= 0xD800 && *w <= 0xDBFF && w[1] >= 0xDC00 && w[1] <= 0xDFFF) ++w;  // one character
        out[n++] = *w >= 32 && *w < 127 ? static_cast<char>(*w) : '?';
    }
    out[n] = 0;
}
