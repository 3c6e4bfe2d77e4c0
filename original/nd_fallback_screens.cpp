// The career's menus without the console game's pictures: boxes and the arcade's tile font over the
// dimmed arcade picture, with a layout, wording and colours of their own. Also the mode select whenever
// it is not drawn over the arcade title. The screens read the career and change nothing.
#include <cstdio>
#include <cstring>

#include "board.h"
#include "nd_draw.h"

namespace {

// Cursor index of the REPAIR ALL row, one past the last part row.
constexpr int kAllParts = 6;
constexpr int kBoxInner = 311;      // texts inside the full-width boxes end by this picture x
constexpr int kPanelLine = 21;      // characters of a line of the rival's words in the status panel
constexpr int kPanelLines = 7;      // lines that fit the panel from y 62
// A message of this length gives a box 8 x 36 + 16 = 304 pixels wide, centred from picture x 8 to
// 311.
constexpr int kMessageChars = 36;   // the longest message whose box fits the picture
constexpr uint32_t kEmptyCell = 0x202838;

void cursor(int x, int y) {
    // Shares blink_a's 48-on/16-off rhythm with the other menus.
    if (blink_a()) chr_text(x, y, ">", kYellow);
}

// Right-aligned, so the last character ends at end.
void money_end(int end, int y, int64_t money, uint32_t colour) {
    char text[40];
    money_text(text, sizeof text, money);
    chr_text_end(end, y, text, colour);
}

void money_line(int y) {
    chr_text(8, y, "MONEY", kCyan);
    money_end(152, y, pf.money, kYellow);
}

void message_line(void) {
    // A message shows only while its timer runs; the text is cut to kMessageChars.
    if (msg_timer <= 0) return;
    char text[kMessageChars + 1];
    std::snprintf(text, sizeof text, "%.*s", kMessageChars, msg);
    const int w = 8 * static_cast<int>(std::strlen(text)) + 16;
    // The box is 16 pixels wider than the text and centred on picture x 160 like the centred text
    // inside it.
    bx(160 - (w >> 1), 96, w, 20, kYellow);
    chr_text_centred(102, text, kWhite);
}

// The money, the keys' help and the message of the shop and the mechanic.
void shop_footer(int help_x, const char* help) {
    money_line(190);
    chr_text(help_x, 212, help, kGrey);
    message_line();
}

// Rival's-words callback for wrap_text: line k is drawn at y 62 + 10k, cut at the box's inner
// edge.
void panel_line(int line, const char* text) { chr_text(136, 62 + 10 * line, text, kWhite, 1, kBoxInner); }

void time_end(int end, int y, int frames) {
    char text[32];
    race_time(text, sizeof text, frames);
    chr_text_end(end, y, text, kWhite);
}

void draw_status_panel(int c) {
    const int r = pf.rivals[c];
    // Rival counts above 3 reuse the fourth rival's data, and the panel then adds the CHAMPION
    // REMATCH label.
    const RivalRider& rival = rivals[c][r < 3 ? r : 3];
    char text[64];
    bx(128, 32, 184, 108, kCyan);
    chr_text(136, 38, "RIVAL", kCyan);
    if (r > 3) chr_text_end(306, 38, "CHAMPION REMATCH", kOrange);
    chr_text(136, 50, rival.name, kYellow, 1, kBoxInner);
    std::snprintf(text, sizeof text, "\"%s\"", rival.line);
    // The rival's words are quoted before wrapping, so the quotes count toward the 21-character
    // lines.
    wrap_text(text, kPanelLine, kPanelLines, panel_line);
    std::snprintf(text, sizeof text, "%s  %s", course_name[c], class_name[c]);
    chr_text(136, 86, text, kGreen);
    chr_text(136, 98, "RIVAL LAP", kCyan);
    time_end(306, 98, rival_frames(c));
    chr_text(136, 110, "YOUR BEST", kCyan);
    time_end(306, 110, pf.best[c]);
    chr_text(136, 122, "PRIZE", kCyan);
    money_end(306, 122, course_prize(&pf, c), kYellow);
}

// A bordered row of the shop or the mechanic.
uint32_t row_colour(bool chosen) { return chosen ? kYellow : kCyan; }

// A grade outside the part's range gives price 0 and an empty name, so browse values outside the
// list still draw.
int64_t price_of(int part, int grade) { return grade >= 0 && grade < ngrades[part] ? grades[part][grade].price : 0; }
const char* name_of(int part, int grade) { return grade >= 0 && grade < ngrades[part] ? grades[part][grade].name : ""; }

}  // namespace

void draw_modesel(void) {
    static const char* const items[3] = {"ARCADE MODE", "ORIGINAL MODE", "EXIT GAME"};
    bx(56, 72, 208, 88, kYellow);
    chr_text(116, 80, "SELECT MODE", kCyan);
    for (int i = 0; i < 3; ++i) {
        // ORIGINAL MODE stays grey whenever races are unavailable, even under the cursor.
        // Otherwise the chosen item is yellow.
        const uint32_t colour = i == 1 && races_unavailable ? kGrey : cur_modesel == i ? kYellow : kWhite;
        chr_text(108, 100 + 18 * i, items[i], colour);
    }
    // The cursor is drawn only for indices 0..2.
    if (cur_modesel >= 0 && cur_modesel < 3) cursor(96, 100 + 18 * cur_modesel);
    modesel_reason(168);
}

void draw_title(void) {
    chr_text(56, 40, "ORIGINAL MODE", kYellow, 2);
    bx(90, 80, 140, 64, kCyan);
    // The row count and the texts follow have_save, matching title_item's mapping.
    for (int i = 0; i < title_rows(); ++i) chr_text(120, 92 + 14 * i, title_item(i), cur_title == i ? kYellow : kWhite);
    cursor(106, 92 + 14 * cur_title);
    if (have_save) {
        char money[40], text[80];
        money_text(money, sizeof money, pf.money);
        std::snprintf(text, sizeof text, "SAVED: %s  WINS %d", money, pf.wins);
        chr_text_centred(156, text, kGrey);
    }
}

void draw_confirm(void) {
    bx(50, 80, 220, 60, kRed);
    chr_text(92, 90, "START A NEW GAME?", kWhite);
    chr_text(44, 102, "YOUR SAVED GAME WILL BE LOST.", kGrey);
    // On this screen cur_title 0 is NO and 1 is YES.
    chr_text(110, 120, "NO", cur_title == 0 ? kYellow : kWhite);
    chr_text(178, 120, "YES", cur_title == 1 ? kYellow : kWhite);
    cursor(cur_title == 0 ? 98 : 166, 120);
}

void draw_menu(void) {
    char text[80];
    chr_text(56, 6, "ORIGINAL MODE", kYellow, 2);
    bx(8, 32, 112, 66, kCyan);
    chr_text(16, 38, "COMMAND", kCyan);
    for (int i = 0; i < 4; ++i) chr_text(32, 52 + 11 * i, kCommandItems[i], cur_menu == i ? kYellow : kWhite);
    cursor(20, 52 + 11 * cur_menu);
    bx(8, 104, 112, 36, kCyan);
    std::snprintf(text, sizeof text, "WIN %d", pf.wins);
    chr_text(16, 110, text, kGreen);
    std::snprintf(text, sizeof text, "LOSS %d", pf.losses);
    chr_text(16, 124, text, kRed);
    draw_status_panel(sel_course);
    // Course arrows appear only with more than one unlocked course and turn grey at either end of
    // the unlocked range.
    if (pf.unlocked > 1) {
        // The arrow stands before the label rather than under its first letter.
        chr_text(136, 130, "<", sel_course > 0 ? kYellow : kGrey);
        chr_text(298, 130, ">", sel_course + 1 < pf.unlocked ? kYellow : kGrey);
        chr_text(148, 130, "COURSE", kGrey);
    }
    bx(8, 146, 304, 58, kCyan);
    money_line(152);
    chr_text(168, 152, "MECHANIC", kCyan);
    chr_text(240, 152, kMechanicShort, kWhite);

    int w;
    const int part = worst_part(&pf, &w);
    // Warnings follow the worst condition: below 7 red, below 13 yellow, otherwise the
    // top-condition line.
    if (w < 7) {
        std::snprintf(text, sizeof text, "\"YOUR %s IS WORN OUT!\"", part_label[part]);
        chr_text(16, 166, text, kRed, 1, kBoxInner);
    } else if (w < 13) {
        std::snprintf(text, sizeof text, "\"THE %s COULD USE SOME WORK.\"", part_label[part]);
        chr_text(16, 166, text, kYellow, 1, kBoxInner);
    } else {
        chr_text(16, 166, "\"TOP CONDITION!\"", kGreen);
    }
    std::snprintf(text, sizeof text, "%s / %s", name_of(kEngine, pf.grade[kEngine]), name_of(kFrame, pf.grade[kFrame]));
    chr_text(16, 180, text, kGrey, 1, kBoxInner);
    std::snprintf(text, sizeof text, "%s BRAKE / %s TIRE", name_of(kBrake, pf.grade[kBrake]), name_of(kTire, pf.grade[kTire]));
    chr_text(16, 192, text, kGrey, 1, kBoxInner);
    chr_text(40, 212, "A SELECT   < > COURSE   B BACK", kGrey);
}

void draw_parts(void) {
    chr_text(120, 6, "PARTS", kYellow, 2);
    char text[64];
    for (int i = 0; i < kParts; ++i) {
        // Each part row starts 26 pixels below the previous one, in a 25-pixel box. b is the grade
        // being browsed, which may differ from the fitted one.
        const int b = browse[i], t = 28 + 26 * i;
        const bool chosen = i == cur_part, fitted = b == pf.grade[i];
        const char* name = name_of(i, b);
        bx(8, t, 304, 25, row_colour(chosen));
        chr_text(16, t + 4, part_label[i], chosen ? kRed : kCyan);
        chr_text(96, t + 4, name, fitted ? kGreen : kWhite, 1, kBoxInner);
        if (chosen) {
            if (b > 0) chr_text(86, t + 4, "<", kYellow);
            // The right arrow follows the name's width, 2 pixels past its last character, and only
            // when a further grade exists.
            if (b + 1 < ngrades[i]) chr_text(98 + 8 * static_cast<int>(std::strlen(name)), t + 4, ">", kYellow, 1, kBoxInner);
        }
        std::snprintf(text, sizeof text, "%d/%d", b + 1, ngrades[i]);
        chr_text(16, t + 14, text, kGrey);
        part_effect(i, b, text, sizeof text);
        chr_text(56, t + 14, text, kGrey);
        if (fitted)
            chr_text(258, t + 14, "FITTED", kGreen);
        else
            money_end(306, t + 14, price_of(i, b), pf.money < price_of(i, b) ? kRed : kYellow);
    }
    shop_footer(52, "< > BROWSE   A BUY   B BACK");
}

void draw_mech(void) {
    chr_text(96, 6, "MECHANIC", kYellow, 2);
    bx(8, 26, 304, 14, kCyan);
    char text[40];
    std::snprintf(text, sizeof text, "%s:", kMechanicName);
    chr_text(16, 29, text, kCyan);
    int w;
    worst_part(&pf, &w);
    // Same thresholds as the menu's warning: 13 and up top, 7 and up some work.
    chr_text(152, 29, w >= 13 ? "TOP CONDITION!" : w >= 7 ? "NEEDS SOME WORK." : "THIS IS DANGEROUS!", kWhite);
    int64_t sum = 0;
    for (int i = 0; i < kParts; ++i) {
        const int v = 50 + 18 * i, cond = pf.condition[i];
        const bool chosen = i == cur_mech;
        bx(8, 46 + 18 * i, 304, 16, row_colour(chosen));
        if (chosen) cursor(12, v);
        chr_text(24, v, part_label[i], row_colour(chosen));
        // Bar colour falls to yellow below 10 and red below 5. Each of the kTopCondition cells is
        // 3 pixels wide every 4 pixels, filled for cells below the condition.
        const uint32_t filled = cond < 5 ? kRed : cond < 10 ? kYellow : kGreen;
        for (int k = 0; k < kTopCondition; ++k)
            fill_frame(XO + 96 + 4 * k, v, XO + 98 + 4 * k, v + 6, k < cond ? filled : kEmptyCell);
        if (cond == kTopCondition) {
            chr_text(290, v, "OK", kGreen);
        } else {
            // Only parts below top condition are priced, and their costs are summed for the REPAIR
            // ALL row.
            const int64_t cost = nd_repair_cost(i);
            money_end(306, v, cost, pf.money < cost ? kRed : kYellow);
            sum += cost;
        }
    }
    const bool all = cur_mech == kAllParts;
    bx(8, 154, 304, 16, row_colour(all));
    if (all) cursor(12, 158);
    chr_text(24, 158, "REPAIR ALL", all ? kYellow : kWhite);
    // A zero sum shows "-" instead of $0.
    if (sum != 0)
        money_end(306, 158, sum, kYellow);
    else
        chr_text_end(306, 158, "-", kYellow);
    shop_footer(92, "A REPAIR   B BACK");
}

void draw_course(void) {
    chr_text(128, 6, "RACE", kYellow, 2);
    bx(8, 32, 112, 108, kCyan);
    chr_text(16, 38, "COURSE", kCyan);
    char text[32];
    for (int i = 0; i < kCourses; ++i) {
        const int y = 54 + 20 * i;
        const bool open = i < pf.unlocked, chosen = i == sel_course;
        if (chosen) cursor(16, y);
        chr_text(28, y, course_name[i], !open ? kGrey : chosen ? kYellow : kWhite);
        if (!open) {
            chr_text(28, y + 9, "LOCKED", kRed);
        } else if (pf.rivals[i] > 3) {
            chr_text(28, y + 9, "CLEARED", kGrey);
        } else {
            std::snprintf(text, sizeof text, "%d STAGES", course_stages[i]);
            chr_text(28, y + 9, text, kGrey);
        }
    }
    draw_status_panel(sel_course);
    bx(8, 146, 304, 58, kCyan);
    chr_text(16, 152, "BEAT THE RIVAL'S LAP TIME TO WIN.", kWhite);
    chr_text(16, 164, "BEAT ALL 4 RIVALS TO OPEN THE NEXT", kWhite);
    chr_text(16, 174, "COURSE. HOLD BACK IN A RACE TO RETIRE.", kWhite);
    money_line(190);
    chr_text(44, 212, "< > COURSE   A START   B BACK", kGrey);
}

void draw_result(void) {
    if (race_retired)
        chr_text(104, 14, "RETIRED", kRed, 2);
    else
        chr_text(120, 14, "GOAL!", kYellow, 2);
    bx(40, 40, 240, 64, kCyan);
    chr_text(52, 48, "YOUR LAP", kCyan);
    chr_text(52, 60, "RIVAL LAP", kCyan);
    chr_text(52, 76, "PRIZE", kCyan);
    chr_text(52, 88, "MONEY", kCyan);
    // A retired race shows no lap time; the rival's lap is shown either way.
    if (race_retired)
        chr_text_end(268, 48, "-", kWhite);
    else
        time_end(268, 48, result_time);
    time_end(268, 60, result_rival);
    money_end(268, 76, result_prize, kYellow);
    money_end(268, 88, pf.money, kYellow);
    chr_text(96, 112, result_win ? "YOU WIN!" : "YOU LOSE", result_win ? kGreen : kRed, 2);

    bx(40, 136, 240, 56, kCyan);
    chr_text(52, 142, "WEAR", kCyan);
    char text[24];
    for (int i = 0; i < kParts; ++i) {
        const bool even = i % 2 == 0;
        // Parts fill two columns, even indices left and odd right, a row per pair: part 3 goes
        // right on the second row, y 165.
        const int y = 154 + 11 * (i / 2);
        // Labels are padded to 7 characters.
        std::snprintf(text, sizeof text, "%-7s", part_label[i]);
        chr_text(even ? 52 : 168, y, text, kGrey);
        const int wear = wear_d[i];
        if (wear == 0)
            std::snprintf(text, sizeof text, "OK");
        else
            std::snprintf(text, sizeof text, "-%d", wear);
        // Wear colour: none green, 1..2 yellow, more red.
        chr_text_end(even ? 152 : 268, y, text, wear == 0 ? kGreen : wear <= 2 ? kYellow : kRed);
    }
    // The prompt to continue replaces the wait text once the result is ready.
    if (result_ready)
        chr_text(132, 212, "PRESS A", kGrey);
    else
        chr_text(104, 212, "PLEASE WAIT...", kGrey);
}
