// The pause menu drawn in the console game's font over the paused picture: CONTINUE, the display
// shape, a page with the music and effects levels, and EXIT. Every input acts when it is pressed, not
// while it is held, so a button held as the pause opens does nothing until it is pressed again.
#include <cstdio>
#include <cstring>

#include "board.h"
#include "nd_draw.h"
#include "original.h"

namespace {

enum Nav { kUp, kDown, kLeft, kRight, kConfirm, kBack, kNavCount };
enum MainItem { kContinue, kDisplay, kSound, kExit };
enum SoundItem { kMusic, kEffects, kSoundBack };
enum Result { kStay, kResume, kQuit, kNextShape, kPreviousShape };

constexpr int kMaxLevel = 10;
constexpr int kDisplayChars = 23;  // the longest display-shape name the board keeps

uint8_t pm_page;
int pm_cur;
int pm_prev_nav[kNavCount];
int pm_tick;

bool cursor_shown(void) { return (pm_tick / 16) % 4 != 3; }

// A row of n characters centred on the picture, with its cursor and the arrows of a value it holds.
void row(int y, const char* text, bool selected, bool left_arrow, int right_at, bool right_arrow) {
    const int n = static_cast<int>(std::strlen(text));
    const unsigned pal = selected ? 1 : 3;
    nd_text(160 - 4 * n, y, text, pal);
    if (selected && cursor_shown()) nd_chr(144 - 4 * n, y, '>', 3);
    if (left_arrow) nd_chr_mirror(224 - 4 * n, static_cast<unsigned>(y), pal);
    if (right_arrow) nd_chr(right_at - 4 * n, y, '>', pal);
}

void pm_level(int y, const char* name, int value, int selected) {
    char text[32];
    std::snprintf(text, sizeof text, "%-7s   %2d  ", name, value);
    row(y, text, selected != 0, value > 0, 264, value <= kMaxLevel - 1);
}

void item(int x, int y, const char* text, int index) {
    const bool selected = pm_cur == index;
    nd_text(x, y, text, selected ? 1 : 3);
    if (selected && cursor_shown()) nd_chr(x - 16, y, '>', 3);
}

int main_page(const int* edge) {
    if (edge[kUp]) pm_cur = (pm_cur + 3) % 4;
    if (edge[kDown]) pm_cur = (pm_cur + 1) % 4;
    int result = edge[kBack] ? kResume : kStay;
    if (pm_cur == kDisplay) result = edge[kRight] ? kNextShape : edge[kLeft] ? kPreviousShape : result;
    if (!edge[kConfirm]) return result;
    switch (pm_cur) {
    case kContinue: return kResume;
    case kDisplay: return kNextShape;
    case kSound:
        pm_page = 1;
        pm_cur = kMusic;
        return result;
    default: return kQuit;
    }
}

void sound_page(const int* edge, int* music, int* effects) {
    if (edge[kUp]) pm_cur = (pm_cur + 2) % 3;
    if (edge[kDown]) pm_cur = (pm_cur + 1) % 3;
    int* level = pm_cur == kMusic ? music : pm_cur == kEffects ? effects : nullptr;
    if (level && edge[kLeft] && *level > 0) --*level;
    if (level && edge[kRight] && *level <= kMaxLevel - 1) ++*level;
    if (edge[kBack] || (edge[kConfirm] && pm_cur == kSoundBack)) {
        pm_page = 0;
        pm_cur = kSound;
    }
}

}  // namespace

void nd_pause_reset(void) {
    pm_page = 0;
    pm_cur = 0;
    for (int& held : pm_prev_nav) held = 1;
}

int nd_pause_menu(uint32_t* fb, int width, int tick, const GameInput* in, int* music, int* effects,
                  const char* display_text) {
    int music_level = music ? *music : 0, effects_level = effects ? *effects : 0;
    int result = kStay;
    if (in) {
        const int now[kNavCount] = {in->up != 0,    in->down != 0, in->left != 0,
                                    in->right != 0, (in->select ? in->select : in->start) != 0, in->back != 0};
        int edge[kNavCount];
        for (int k = 0; k < kNavCount; ++k) {
            edge[k] = now[k] && !pm_prev_nav[k];
            pm_prev_nav[k] = now[k];
        }
        if (pm_page == 0)
            result = main_page(edge);
        else
            sound_page(edge, &music_level, &effects_level);
        if (music) *music = music_level;
        if (effects) *effects = effects_level;
    }

    if (!nd_target(fb, width)) return result;
    pm_tick = tick;
    if ((tick / 48) % 2 == 0)
        for (int k = 0; k < 5; ++k) nd_chr(124 + 16 * k, 80, static_cast<unsigned char>("PAUSE"[k]), 1);
    if (pm_page == 0) {
        item(128, 104, "CONTINUE", kContinue);
        char text[48];
        std::snprintf(text, sizeof text, "%-7s   %-4.*s  ", "DISPLAY", kDisplayChars, display_text ? display_text : "");
        row(120, text, pm_cur == kDisplay, true, 280, true);
        item(140, 136, "SOUND", kSound);
        item(144, 152, "EXIT", kExit);
    } else {
        pm_level(104, "MUSIC", music_level, pm_cur == kMusic);
        pm_level(120, "EFFECTS", effects_level, pm_cur == kEffects);
        item(144, 136, "BACK", kSoundBack);
    }
    return result;
}
