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
    case kVkReturn: return repeat ? -1 : kLcEnter;
    case kVkSpace: return repeat ? -1 : kLcSpace;
    case kVkEscape: return repeat ? -1 : kLcEsc;
    case kVkTab: return kLcTab;
    case kVkBack:
    case kVkDelete: return kLcDelete;
    default: return -1;
    }
}

void host_music_note(int found, char* out, int size) {
    if (size <= 0) return;
    if (found <= 0) snprintf(out, static_cast<size_t>(size), "Arrange tracks not found: regular music will play");
    else if (found >= 4) snprintf(out, static_cast<size_t>(size), "Arrange: all 4 tracks found in the music folder");
    else snprintf(out, static_cast<size_t>(size), "Arrange: %d of 4 tracks found (others play regular)", found);
}

void host_display_text(const uint16_t* wide, char* out, int size) {
    if (size <= 0) return;
    int n = 0;
    for (const uint16_t* w = wide; *w && n < size - 1; ++w) {
        if (*w >= 0xD800 && *w <= 0xDBFF && w[1] >= 0xDC00 && w[1] <= 0xDFFF) ++w;  // one character
        out[n++] = *w >= 32 && *w < 127 ? static_cast<char>(*w) : '?';
    }
    out[n] = 0;
}
