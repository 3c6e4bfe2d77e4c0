// The launcher's main page: a translucent panel with the nine rows, the selected row's help, the ROM
// status lines, the folder and the key help (or the loading bar), and the version over the picture;
// with the drawing helpers the pages share.
#include <cstdio>
#include <cstring>

#include "lc_internal.h"

namespace {

constexpr const char* kLabels[kLcRows] = {
    "DEMO SOUNDS", "DIFFICULTY", "TIME LIMIT", "MUSIC", "DISPLAY",
    "NOVADECK ENHANCEMENTS", "APPLY NOVADECK CONTROLS", "CONFIGURE CONTROLS", "PLAY",
};
constexpr int kRowY[kLcRows] = {112, 123, 134, 145, 156, 170, 181, 194, 208};
constexpr const char* kLevels[4] = {"EASY", "NORMAL", "HARD", "HARDEST"};
constexpr const char* kMusic[3] = {"REGULAR SOUNDTRACK", "ARRANGE SOUNDTRACK", "NOVADECK MUSIC"};
constexpr const char* kDisplays[3] = {"FIT WINDOW", "16:9 WIDESCREEN", "4:3 ORIGINAL"};
constexpr const char* kNeedsNd = "NEEDS THE VELOCREST (WORLD) NOVADECK ROM IN THE GAME FOLDER";

constexpr size_t kHelpWidth = 35;
constexpr size_t kFolderShown = 28;  // a longer folder shows "..." and its end
constexpr size_t kFolderTail = 25;

int enabled(int row) {
    if (row == 5) return lc.nd_ok && !lc.S.original_unavailable;
    if (row == 6) return lc.nd_ok;
    if (row == kLcRowPlay) return lc.rom_ok;
    return 1;
}

const char* value_text(int row) {
    int v = lc.val[row];
    switch (row) {
    case 0: return v ? "ON" : "OFF";
    case 1:
    case 2: return kLevels[v & 3];
    case 3: return kMusic[v];
    default:
        if (lc.S.display_names && lc.S.display_count > 0) return lc.S.display_names[v];
        return kDisplays[v];
    }
}

const char* help_text(int row) {
    switch (row) {
    case 0: return "SOUND DURING THE ATTRACT MODE";
    case 1: return "HOW OFTEN RIVAL BIKES APPEAR";
    case 2: return "TIME ALLOWED TO REACH EACH CHECKPOINT";
    case 3: return lc.S.music_note[0] ? lc.S.music_note : "THE FOUR MUSIC-SELECT SONGS";
    case 4: return lc.S.display_help ? lc.S.display_help : "F9 SWITCHES DURING PLAY";
    case 5:
        if (lc.S.original_unavailable) return lc.S.original_unavailable;
        return lc.nd_ok ? "ORIGINAL MODE: PRESS START ON THE TITLE SCREEN TO CHOOSE IT" : kNeedsNd;
    case 6: return lc.nd_ok ? "NOVADECK STEERING, IN ARCADE AND ORIGINAL MODE" : kNeedsNd;
    case 7: return "CONTROLLER BUTTONS AND KEYBOARD KEYS: ENTER OR A CLICK OPENS IT";
    default: return lc.rom_ok ? "ENTER, A OR START TO PLAY" : "PUT VELOCREST.ZIP IN THE GAME FOLDER";
    }
}

void draw_row(int row) {
    int y = kRowY[row];
    bool selected = lc.cur == row;
    uint32_t label = !enabled(row) ? kLcGrey : selected ? kLcYellow : kLcWhite;
    if (selected && lc.blink && !lc.loading) text_at(4, y, ">", kLcYellow, 1);
    text_at(16, y, kLabels[row], label, 1);
    if (row <= 4) {
        const char* value = value_text(row);
        text_at(120, y, value, selected ? kLcYellow : kLcWhite, 1);
        if (selected) {
            text_at(110, y, "<", kLcYellow, 1);
            text_at(122 + 8 * static_cast<int>(strlen(value)), y, ">", kLcYellow, 1);
        }
    } else if (row <= 6) {
        text_at(224, y, lc.val[row] ? "[X]" : "[ ]", label, 1);
    } else if (selected) {
        text_at(16 + 8 * 18 + 6, y, ">", kLcYellow, 1);
    }
}

void draw_play(void) {
    bool selected = lc.cur == kLcRowPlay;
    uint32_t colour = lc.loading ? kLcWhite : !lc.rom_ok ? kLcGrey : selected && lc.blink ? kLcWhite : kLcYellow;
    text_at(129, kRowY[kLcRowPlay], kLabels[kLcRowPlay], colour, 2);
    if (selected && lc.rom_ok) {
        text_at(109, 212, ">", kLcYellow, 1);
        text_at(205, 212, "<", kLcYellow, 1);
    }
}

// The folder line; the folder is display text of one byte a character. A long one shows its end from
// the first separator within reach, so that no folder's name is cut, unless its last name alone is too
// long for the line.
void draw_folder(void) {
    const char* folder = lc.S.folder ? lc.S.folder : "";
    size_t n = strlen(folder);
    char line[64];
    if (n <= kFolderShown) {
        snprintf(line, sizeof line, "FOLDER %s", folder);
    } else {
        const char* tail = folder + n - kFolderTail;
        const char* separator = strpbrk(tail, "\\/");
        snprintf(line, sizeof line, "FOLDER ...%s", separator ? separator : tail);
    }
    text_at(16, 335, line, kLcGrey, 1);
}

// How many characters of text the next line takes: all of it when it fits; else, when balance is asked
// and the text fits two lines, up to the space that leaves the longer of the two shortest (the later
// one of equals), so that no word is left alone on a line it need not be; else up to the last space
// that fits, or the whole width for a word longer than the line.
size_t line_length(const char* text, bool balance) {
    const size_t n = strlen(text);
    if (n <= kHelpWidth) return n;
    size_t best = 0, best_longer = n, last_space = 0;
    for (size_t i = 1; i <= kHelpWidth; ++i) {
        if (text[i] != ' ') continue;
        last_space = i;
        size_t next = i;
        while (text[next] == ' ') ++next;
        const size_t longer = n - next > i ? n - next : i;
        if (balance && n - next <= kHelpWidth && longer <= best_longer) {
            best = i;
            best_longer = longer;
        }
    }
    if (best) return best;
    return last_space ? last_space : kHelpWidth;
}

}  // namespace

void draw_main(void) {
    cv_clear();
    cv_fill(0, 104, 321, kLcCanvasH - 1, kLcPanel);
    for (int row = 0; row < kLcRowPlay; ++row) draw_row(row);
    draw_play();
    text_wrap(234, help_text(lc.cur), kLcLavender);
    int y = 260 + 10 * text_wrap(260, lc.rom_msg, lc.rom_ok ? kLcGreen : kLcRed);
    if (!lc.rom_ok) y += 10 * text_wrap(y, lc.rom_detail, kLcOrange);
    if (lc.S.nd_rom_check) {
        int m = text_wrap(y + 4, lc.nd_msg, lc.nd_ok ? kLcGreen : kLcLavender);
        text_wrap(y + 4 + 10 * m, !lc.nd_ok ? lc.nd_detail : lc.S.original_unavailable, kLcGrey);
    }
    draw_folder();
    if (lc.loading) draw_loading_bar();
    else text_at(16, 349, "ARROWS SET  ENTER PLAYS  ESC QUITS", kLcGrey, 1);
    char version[32];
    snprintf(version, sizeof version, "V%s ALPHA", kVelocrestVersion);
    text_at(556 - 4 * static_cast<int>(strlen(version)), 344, version, kLcWhite, 1);
}

int text_wrap(int y, const char* text, uint32_t rgb) {
    if (!text || !text[0]) return 0;
    uint32_t colour = 0xFF000000u | rgb;
    const char* rest = text;
    int lines = 0;
    while (lines < 2 && *rest) {
        const size_t n = line_length(rest, lines == 0);
        char line[kHelpWidth + 1];
        memcpy(line, rest, n);
        line[n] = 0;
        text_at(16, y + 10 * lines, line, colour, 1);
        ++lines;
        rest += n;
        while (*rest == ' ') ++rest;
    }
    return lines;
}

void button(int x, const char* label, int focused) {
    int right = x + 8 * static_cast<int>(strlen(label)) + 15;
    cv_box(x, kLcButtonTop, right, kLcButtonBottom, focused ? kLcBlue : kLcNavy, focused ? kLcYellow : kLcSlate);
    text_at(x + 8, 294, label, focused ? kLcYellow : kLcWhite, 1);
}

void rrect(int x, int y, int w, int h, int r, uint32_t colour) {
    if (w < 2 * r) r = w / 2;
    if (h < 2 * r) r = h / 2;
    if (2 * r < w) cv_fill(x + r, y, x + w - r - 1, y + h - 1, colour);
    if (2 * r < h) cv_fill(x, y + r, x + w - 1, y + h - r - 1, colour);
    const int cx[2] = {x + r, x + w - 1 - r};
    const int cy[2] = {y + r, y + h - 1 - r};
    for (int corner = 0; corner < 4; ++corner)
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (dx * dx + dy * dy <= r * r + r / 2)
                    cv_fill(cx[corner & 1] + dx, cy[corner >> 1] + dy, cx[corner & 1] + dx, cy[corner >> 1] + dy, colour);
}
