// The career's menus dressed as the console game's own: each screen lays a captured console picture
// over the whole frame and writes the career's texts on it in the console font. Also the three-line
// mode select drawn over the frozen arcade title. The screens read the career and change nothing.
#include <cstdio>
#include <cstring>

#include "board.h"
#include "nd_draw.h"
#include "nd_live_game.h"
#include "novadeck/nd_capture.h"
#include "video.h"

namespace {

// Screen indices into ndgfx->screens; background() draws nothing for an index outside
// 0..kScreens-1.
constexpr int kTitleScreen = 0;
constexpr int kMenuScreen = 1;
constexpr int kPartScreens = 2;   // screens 2..7: the menu picture with its cursor on each part in turn
constexpr int kScreens = 8;
constexpr int kAllParts = 6;
constexpr int kCardLine = 17;     // characters of a line of the rival's words on the card
// Colour of a condition cell above the part's condition on the mechanic screen.
constexpr uint32_t kEmptyCell = 0x203030;

// Part boxes in 8-pixel cells, by part.
constexpr int nd_box_col[kParts] = {3, 3, 3, 29, 29, 29};
// Label row and price row per box; a grade's name lines sit in the rows just above the price row.
// For example, the FRAME box's three-line "ALUMINIUM DOUBLE CRADLE" fills rows 9, 10 and 11 under
// its label on row 8.
constexpr int nd_box_label_row[kParts] = {8, 15, 22, 8, 15, 22};
constexpr int nd_box_price_row[kParts] = {12, 19, 26, 12, 19, 26};

// Grade names broken into the part boxes' lines, by part and grade.
struct NameLines {
    // Unused lines are null; nd_part_box counts lines up to the first null.
    const char* line[3];
};
// The empty {} entries stand for grades beyond ngrades; nd_part_box returns before reading them.
constexpr NameLines nd_lines[kParts][kMaxGrades] = {
    {{{"IRON", "CRADLE"}}, {{"DOUBLE", "CRADLE"}}, {{"ALUMINIUM", "DOUBLE", "CRADLE"}}, {{"ALUMINIUM", "SPACE"}},
     {{"TITANIUM", "SPACE"}}, {{"TITANIUM", "MONO-", "-COQUE"}}},
    {{{"OHC", "NORMAL"}}, {{"DOHC", "NORMAL"}}, {{"DOHC V4"}}, {{"TURBO V4"}}, {{"CERAMIC", "TURBO"}},
     {{"TWIN", "TURBO"}}},
    {{{"DRUM"}}, {{"DISC"}}, {{"VENTI-", "-LATED", "DISC"}}, {{"DOUBLE", "DISC"}}, {{"ANTI-", "-SKID"}}, {}},
    {{{"NORMAL"}}, {{"COL"}}, {{"WORKS", "ORIGINAL"}}, {{"PRIVATE", "ORIGINAL"}}, {}, {}},
    {{{"REGULAR"}}, {{"MANUAL"}}, {{"TOP"}}, {{"PRIVATE", "ORIGINAL"}}, {}, {}},
    {{{"NORMAL"}}, {{"RADIAL"}}, {{"HIGH", "PERFORM-", "-ANCE"}}, {{"SLICK"}}, {{"ORIGINAL", "SLICK"}}, {}},
};

// Positions are in arcade-picture pixels and get XO added when drawn; each cursor sits 14 pixels
// left of its text.
struct ModeItem {
    const char* text;
    int x, y, cursor_x;
};
constexpr ModeItem kModeItems[3] = {
    {"ARCADE MODE", 123, 112, 109}, {"ORIGINAL MODE", 115, 124, 101}, {"EXIT GAME", 131, 136, 117}};

// A captured screen over the whole frame; wide views repeat its edge columns.
void background(int screen) {
    // With no captured screens, no frame or a bad index the frame keeps what is already there.
    if (!ndgfx || !FB || screen < 0 || screen >= kScreens) return;
    for (int y = 0; y < kRows; ++y) {
        const uint32_t* src = ndgfx->screens[screen][y];
        uint32_t* row = FB + y * FW;
        for (int x = 0; x < XO; ++x) row[x] = src[0];
        // Copies the whole captured row at its array size to start at XO; the right-edge loop
        // below starts at XO + kPictureWidth.
        std::memcpy(row + XO, src, sizeof ndgfx->screens[screen][y]);
        for (int x = XO + kPictureWidth; x < FW; ++x) row[x] = src[kPictureWidth - 1];
    }
}

void cursor(int x, int y) {
    // Drawn only in blink_a's on phase, so the cursor flashes.
    if (blink_a()) nd_chr(x, y, '>', 3);
}

// Right-aligns the decimal value so its last character ends at x = end.
void number_end(int end, int y, long long value, unsigned pal) {
    char text[24];
    std::snprintf(text, sizeof text, "%lld", value);
    nd_text_end(end, y, text, pal);
}

void time_end(int end, int y, int frames) {
    char text[32];
    race_time(text, sizeof text, frames);
    nd_text_end(end, y, text, 3);
}

// worst_part yields the weakest part and its condition w. A w of 13 or more reads as top
// condition, below 7 as worn out, otherwise as needing work; for example, an ENGINE at 9 gives
// "ENGINE NEEDS WORK."
void condition_line(char* out, size_t size) {
    int w;
    const int part = worst_part(&pf, &w);
    if (w >= 13)
        std::snprintf(out, size, "TOP CONDITION!");
    else
        std::snprintf(out, size, w < 7 ? "%s IS WORN OUT!" : "%s NEEDS WORK.", part_label[part]);
}

void money_line(void) {
    nd_text(112, 200, "$", 3);
    number_end(208, 200, pf.money, 3);
}

void card_line(int line, const char* text) { nd_text(168, 32 + 8 * line, text, 3); }

// The command menu with the rival card, for a profile that may be a copy.
void nd_command_base(const OriginalProfile* p, int cursor_at, int course, const char* line, int your_time,
                     int rival_time) {
    // Takes the profile as a pointer so the result screen can pass an altered copy instead of pf.
    background(kMenuScreen);
    const int beaten = p->rivals[course];
    // The beaten count picks the rival; any count of 3 or more shows entry 3.
    const RivalRider& rival = rivals[course][beaten < 3 ? beaten : 3];
    nd_text(24, 8, "COMMAND", 3);
    nd_text(104, 8, "RIVAL", 3);
    for (int i = 0; i < 4; ++i) nd_text(24, 24 + 16 * i, kCommandItems[i], 3);
    cursor(16, 24 + 16 * cursor_at);
    nd_text(160, 16, rival.name, 1);
    // A given line replaces the rival's own words on the card; the result screen uses this.
    wrap_text(line ? line : rival.line, kCardLine, 3, card_line);
    nd_text(112, 88, "$", 3);
    number_end(208, 88, p->money, 3);
    nd_text(240, 80, "YOUR LAP", 3);
    time_end(304, 88, your_time);
    nd_text(232, 96, "RIVAL LAP", 3);
    time_end(304, 104, rival_time);
    nd_text(232, 136, "WIN", 2);
    nd_text(272, 136, "LOSS", 0);
    number_end(248, 144, p->wins, 2);
    number_end(296, 144, p->losses, 0);
    nd_text(8, 104, "MECHANIC", 0);
    nd_text(72, 112, kMechanicName, 1);
    nd_text(8, 160, "SPONSOR", 3);
    nd_text(72, 168, "PHARMACY", 1);
}

// name_pal colours the grade name, show_price adds the price, and selected colours the label with
// palette 0 and adds the grade arrows.
void nd_part_box(int part, int grade, int name_pal, int show_price, int selected) {
    const int col = nd_box_col[part], label = nd_box_label_row[part], price_row = nd_box_price_row[part];
    nd_text((col - 1) * 8, 8 * label, part_label[part], selected ? 0 : 3);
    // For a grade outside the part's range only the label is drawn.
    if (grade < 0 || grade >= ngrades[part]) return;
    const NameLines& name = nd_lines[part][grade];
    int n = 0;
    while (n < 3 && name.line[n]) ++n;
    for (int i = 0; i < n; ++i) {
        const int y = 8 * (price_row - n + i);
        const unsigned pal = static_cast<unsigned>(name_pal);
        // A first line under 9 characters starts at the box column, a longer one a cell to the
        // left; later lines are right-aligned 8 cells in.
        if (i == 0)
            nd_text(std::strlen(name.line[0]) < 9 ? col * 8 : (col - 1) * 8, y, name.line[0], pal);
        else
            nd_text_end(col * 8 + 64, y, name.line[i], pal);
    }
    if (show_price) {
        const int32_t price = grades[part][grade].price;
        nd_text(8 * col, 8 * price_row, "$", 3);
        // Price colour: palette 2 for the fitted grade, 3 when the money covers the price, 0 when
        // it does not.
        number_end(8 * col + 64, 8 * price_row, price, grade == pf.grade[part] ? 2 : pf.money >= price ? 3 : 0);
    }
    if (selected) {
        // Each arrow appears only when a lower or higher grade exists to browse to.
        if (grade > 0) nd_chr(8 * col + 48, 8 * label, '<', 3);
        if (grade + 1 < ngrades[part]) nd_chr(8 * col + 56, 8 * label, '>', 3);
    }
}

}  // namespace

void draw_modesel_title(void) {
    for (int i = 0; i < 3; ++i) {
        const ModeItem& m = kModeItems[i];
        const bool chosen = cur_modesel == i;
        // While races are unavailable Original Mode is drawn grey through chr_text instead of in
        // the arcade font.
        if (i == 1 && races_unavailable)
            chr_text(m.x, m.y, m.text, kGrey);
        else
            vrc_video_arcade_text(FB, FW, XO + m.x, m.y, m.text, chosen ? 1 : 2);
        // The cursor shows only beside the chosen item, flashing with blink_b.
        if (chosen && blink_b()) vrc_video_arcade_text(FB, FW, XO + m.cursor_x, m.y, ">", 1);
    }
    modesel_reason(152);
}

void nd_draw_title(void) {
    background(kTitleScreen);
    nd_text(112, 120, "ORIGINAL MODE", 1);
    for (int i = 0; i < title_rows(); ++i) nd_text(128, 144 + 16 * i, title_item(i), 3);
    cursor(112, 144 + 16 * cur_title);
    // The saved summary is shown only when a save exists and the live game is not on.
    if (have_save && !nd_live) {
        char text[64];
        std::snprintf(text, sizeof text, "SAVED: $%ld  WINS %d", static_cast<long>(pf.money), pf.wins);
        nd_text_centred(200, text, 3);
    }
}

void nd_draw_confirm(void) {
    background(kTitleScreen);
    nd_text(88, 128, "START A NEW GAME?", 1);
    nd_text(64, 144, "YOUR SAVED GAME WILL BE LOST.", 3);
    nd_text(128, 168, "NO", 3);
    nd_text(176, 168, "YES", 3);
    // A cur_title of 0 puts the cursor before NO, and any other value puts it before YES.
    cursor(cur_title == 0 ? 112 : 160, 168);
}

void nd_draw_menu(void) {
    nd_command_base(&pf, cur_menu, sel_course, nullptr, pf.best[sel_course], rival_frames(sel_course));
    char text[64];
    condition_line(text, sizeof text);
    nd_text(80, 128, text, 3);
    nd_text(80, 192, "IF IT'S MONEY, LET ME KNOW.", 3);
}

void nd_draw_course(void) {
    const int c = sel_course;
    // The menu cursor stays on item 2 while a course is chosen.
    nd_command_base(&pf, 2, c, nullptr, pf.best[c], rival_frames(c));
    char text[64];
    // '<' appears when an earlier course exists, and '>' only while the next one is unlocked. With
    // pf.unlocked 2, course 0 shows only " >" and course 1 only "<".
    std::snprintf(text, sizeof text, "%s%s %s%s", c > 0 ? "<" : " ", course_name[c], class_name[c],
                  c + 1 < pf.unlocked ? " >" : "");
    nd_text(80, 128, text, 3);
    std::snprintf(text, sizeof text, "%d STAGES%s", course_stages[c], pf.rivals[c] > 3 ? "  REMATCH" : "");
    nd_text(80, 136, text, 3);
    std::snprintf(text, sizeof text, "PRIZE $%lld  A:START", static_cast<long long>(course_prize(&pf, c)));
    nd_text(80, 184, text, 3);
    nd_text(80, 192, "BEAT THE RIVAL'S LAP TIME!", 3);
}

// The card shows the rival just beaten: the count is lowered on a copy, the career stays untouched.
void nd_draw_result(void) {
    const int c = launch_course;
    OriginalProfile shown = pf;
    // Only counts 1..4 are lowered, so the card shows the rival just beaten, not the next one.
    if (result_win && shown.rivals[c] >= 1 && shown.rivals[c] <= 4) --shown.rivals[c];
    const char* line = race_retired ? "GIVING UP ALREADY?" : result_win ? "YOU'RE FASTER THAN I THOUGHT." : "TOO SLOW! TRY AGAIN.";
    nd_command_base(&shown, 2, c, line, result_time, result_rival);
    nd_text(152, 64, result_win ? "YOU WIN!" : race_retired ? "RETIRED" : "YOU LOSE", result_win ? 2 : 0);

    nd_text(80, 128, "WEAR:", 3);
    // Holds 17 characters and a terminator, with at most three pieces. A piece that would overflow
    // is skipped, but a shorter later one may still fit. For example, after "FRAME -1" (8
    // characters), " ENGINE -1" (10) would make 18 and is skipped, while " OIL -2" (7) brings the
    // total to 15.
    char list[18] = "";
    size_t len = 0;
    int pieces = 0;
    for (int k = 0; k < kParts && pieces < 3; ++k) {
        if (wear_d[k] == 0) continue;
        char piece[20];
        std::snprintf(piece, sizeof piece, "%s%s -%d", pieces ? " " : "", part_label[k], wear_d[k]);
        const size_t n = std::strlen(piece);
        if (len + n > sizeof list - 1) continue;
        std::memcpy(list + len, piece, n + 1);
        len += n;
        ++pieces;
    }
    nd_text(80, 136, pieces ? list : "NONE", 3);

    char text[64];
    std::snprintf(text, sizeof text, result_win ? "HERE'S YOUR PRIZE: $%ld" : "FOR TAKING PART: $%ld",
                  static_cast<long>(result_prize));
    nd_text(80, 184, text, 3);
    // Shows the wait text until result_ready is set.
    nd_text(80, 192, result_ready ? "PRESS A" : "PLEASE WAIT...", 3);
}

void nd_draw_parts(void) {
    // An out-of-range cursor falls back to the first part's picture.
    background(kPartScreens + (cur_part >= 0 && cur_part < kParts ? cur_part : 0));
    nd_text(80, 16, kMechanicName, 1);
    // Names of the fitted grade use palette 2, and any other browsed grade uses palette 3.
    for (int j = 0; j < kParts; ++j) nd_part_box(j, browse[j], browse[j] != pf.grade[j] ? 3 : 2, 1, j == cur_part);
    // A pending message takes the place of the effect or condition text and the key prompt.
    if (msg_timer > 0) {
        nd_text(80, 40, msg, 3);
    } else if (cur_part >= 0 && cur_part < kParts) {
        const int g = browse[cur_part];
        const bool fitted = g == pf.grade[cur_part];
        char text[64];
        if (fitted)
            condition_line(text, sizeof text);
        else
            part_effect(cur_part, g, text, sizeof text);
        for (char* p = text; *p; ++p)
            if (*p == '%') *p = ' ';  // the console font has no per cent sign
        nd_text(80, 32, text, 3);
        nd_text(80, 48, fitted ? "< > BROWSE   B: BACK" : "A: BUY   B: BACK", 3);
    }
    money_line();
}

void nd_draw_mech(void) {
    // cur_mech may also be kAllParts, the repair-all entry; that value gets the first part's
    // picture.
    background(kPartScreens + (cur_mech >= 0 && cur_mech < kAllParts ? cur_mech : 0));
    nd_text(80, 16, kMechanicName, 1);
    int64_t sum = 0;
    for (int i = 0; i < kParts; ++i) {
        nd_part_box(i, pf.grade[i], 3, 0, i == cur_mech);
        const int col = nd_box_col[i], price_row = nd_box_price_row[i];
        const int cond = pf.condition[i];
        // Bar colour by condition: palette 0 below 5, palette 1 below 10, palette 2 otherwise. A
        // broken part (negative condition) leaves every cell empty.
        const uint32_t* filled = nd_palette(cond < 5 ? 0 : cond < 10 ? 1 : 2);
        for (int k = 0; k < kTopCondition; ++k) {
            // Each of the kTopCondition cells is 3 pixels wide on a 4-pixel pitch, covering pixel
            // rows 1 to 6 of the price row.
            const int x = XO + 8 * col + 4 * k;
            fill_frame(x, 8 * price_row + 1, x + 2, 8 * price_row + 6, k < cond && filled ? filled[2] : kEmptyCell);
        }
        // The total repair cost of every part, offered by the repair-all entry and by the second
        // line of a single part.
        sum += nd_repair_cost(i);
    }
    char text[64];
    if (msg_timer > 0) {
        nd_text(80, 40, msg, 3);
    } else if (cur_mech == kAllParts) {
        if (sum != 0)
            std::snprintf(text, sizeof text, "FIX EVERYTHING? $%lld", static_cast<long long>(sum));
        else
            std::snprintf(text, sizeof text, "EVERYTHING IS FINE.");
        nd_text(80, 32, text, 1);
        nd_text(80, 48, "A: REPAIR   B: BACK", 3);
    } else if (cur_mech >= 0 && cur_mech < kParts) {
        const int k = cur_mech;
        if (pf.condition[k] == kTopCondition)
            std::snprintf(text, sizeof text, "THE %s IS FINE.", part_label[k]);
        else
            std::snprintf(text, sizeof text, "FIX THE %s? $%lld", part_label[k], static_cast<long long>(nd_repair_cost(k)));
        nd_text(80, 32, text, 3);
        // With anything left to repair, the single-part screen's second line shows the repair-all
        // total instead of the key prompt.
        if (sum != 0)
            std::snprintf(text, sizeof text, "DOWN: ALL FOR $%lld", static_cast<long long>(sum));
        else
            std::snprintf(text, sizeof text, "A: REPAIR   B: BACK");
        nd_text(80, 48, text, 3);
    }
    money_line();
}
