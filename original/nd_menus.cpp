// The career's own menus, used when the live console game is not: title, new-game confirmation,
// command menu, parts shop, mechanic, course select and the race result. Each purchase and repair is
// saved at once.
#include <cstdio>

#include "nd_live_game.h"
#include "nd_state.h"

// Each frame nd_menu_input picks the handler for the current phase, which reads that frame's key
// flags, moves its cursor and, on confirm, changes phase, opens the live console game, starts a
// race through begin_race_r or spends pf.money. The cursors, the message and its timer are shared
// by all the screens. After a purchase or repair, save_and_say reports whether it was saved.
// Leaving for the arcade sets phase and asks the host for a reset.
int cur_title;
int cur_menu;
int sel_course;
int cur_part;
int browse[kParts];
int cur_mech;
char msg[kMsgSize];
int msg_timer;

namespace {

constexpr int kMechanicAll = 6;

// snprintf cuts text longer than kMsgSize - 1 characters, so the message always stays terminated.
void say(const char* text) {
    std::snprintf(msg, sizeof msg, "%s", text);
    msg_timer = kMessageFrames;
}

// A change the player paid for is kept in memory either way; when it cannot be saved the message says so.
void save_and_say(const char* text) { say(profile_save() ? text : "COULD NOT SAVE THE GAME"); }

// A reset request of 1 asks the host to reset to the arcade title.
void back_to_arcade(void) {
    phase = kPhaseArcade;
    reset_request = 1;
}

// With the live console game, a new career means booting it afresh; live_open falls back to the
// title phase when that fails. Otherwise pf is replaced and saved, and the save's result is not
// checked.
void new_career(void) {
    if (nd_live) {
        live_open(0);
        return;
    }
    profile_new(&pf);
    profile_save();
    phase = kPhaseCommand;
    cur_menu = 0;
}

void move_course(void) {
    if (k_left && sel_course > 0) --sel_course;
    if (k_right && sel_course + 1 < pf.unlocked) ++sel_course;
}

// With a save there are three entries, otherwise two and the cursor wraps between them; the switch
// below shifts the index so the same cases serve both layouts.
void title(void) {
    const int n = have_save ? 3 : 2;
    if (k_up) cur_title = (cur_title + n - 1) % n;
    if (k_down) cur_title = (cur_title + 1) % n;
    if (k_back) back_to_arcade();
    if (!k_ok) return;
    // Example: no save, cur_title 0 gives case 1, so a new career starts.
    switch (have_save ? cur_title : cur_title + 1) {
    case 0:
        if (nd_live) {
            live_open(1);
        } else {
            phase = kPhaseCommand;
            cur_menu = 0;
        }
        break;
    case 1:
        if (have_save) {
            phase = kPhaseConfirm;
            cur_title = 0;
        } else {
            new_career();
        }
        break;
    default: back_to_arcade(); break;
    }
}

void confirm(void) {
    // Any direction toggles between the two answers; only answer 1 replaces the career.
    if (k_up || k_down || k_left || k_right) cur_title = cur_title ? 0 : 1;
    if (k_back) {
        phase = kPhaseTitle;
        cur_title = 0;
    }
    if (!k_ok) return;
    if (cur_title == 1)
        new_career();
    else
        phase = kPhaseTitle;
}

void command_menu(void) {
    // Adding 3 modulo 4 steps up one entry, wrapping from 0 to 3.
    if (k_up) cur_menu = (cur_menu + 3) % 4;
    if (k_down) cur_menu = (cur_menu + 1) % 4;
    move_course();
    if (!k_ok) return;
    switch (cur_menu) {
    case 0:
        phase = kPhaseParts;
        cur_part = 0;
        for (int k = 0; k < kParts; ++k) browse[k] = pf.grade[k];
        break;
    case 1:
        phase = kPhaseMechanic;
        cur_mech = 0;
        break;
    case 2:
        phase = kPhaseCourse;
        // Clamps a course chosen earlier that is no longer unlocked.
        if (sel_course >= pf.unlocked) sel_course = pf.unlocked - 1;
        break;
    default:
        profile_save();
        back_to_arcade();
        break;
    }
}

// Any grade can be bought, a lower one too, always at its full price.
void parts_shop(void) {
    // p keeps the part from the start of the frame, so left, right and OK act on it even when up
    // or down moved the cursor in the same frame.
    const int p = cur_part;
    if (k_up) cur_part = (p + 5) % kParts;
    if (k_down) cur_part = (cur_part + 1) % kParts;
    if (k_left && browse[p] > 0) --browse[p];
    if (k_right && browse[p] + 1 < ngrades[p]) ++browse[p];
    if (k_back) phase = kPhaseCommand;
    if (!k_ok) return;
    const int g = browse[p];
    if (g == pf.grade[p]) {
        say("ALREADY FITTED");
    } else if (pf.money < grades[p][g].price) {
        say("NOT ENOUGH MONEY");
    } else {
        pf.money -= grades[p][g].price;
        pf.grade[p] = g;
        // A fitted part always starts at top condition, whatever grade it replaces.
        pf.condition[p] = kTopCondition;
        save_and_say("FITTED. TOP CONDITION!");
    }
}

void mechanic(void) {
    if (k_up) cur_mech = (cur_mech + 6) % 7;
    if (k_down) cur_mech = (cur_mech + 1) % 7;
    if (k_back) phase = kPhaseCommand;
    if (!k_ok) return;
    // Entries 0 to 5 repair one part; the seventh repairs the whole machine.
    if (cur_mech < kMechanicAll) {
        const int k = cur_mech;
        const int64_t cost = nd_repair_cost(k);
        if (pf.condition[k] == kTopCondition) {
            say("THAT PART IS FINE");
        } else if (pf.money < cost) {
            say("NOT ENOUGH MONEY");
        } else {
            pf.money -= static_cast<int32_t>(cost);
            pf.condition[k] = kTopCondition;
            save_and_say("ALL FIXED!");
        }
        return;
    }
    int64_t sum = 0;
    for (int k = 0; k < kParts; ++k) sum += nd_repair_cost(k);
    // Parts already at top condition cost 0, so a sum of 0 means nothing needs repair.
    if (sum == 0) {
        say("THE MACHINE IS IN TOP CONDITION");
    } else if (pf.money < sum) {
        say("NOT ENOUGH MONEY");
    } else {
        pf.money -= static_cast<int32_t>(sum);
        for (int32_t& c : pf.condition) c = kTopCondition;
        save_and_say("ALL FIXED!");
    }
}

void course_select(void) {
    move_course();
    if (k_back) phase = kPhaseCommand;
    if (k_ok) begin_race_r(sel_course, nd_race_of(sel_course));
}

}  // namespace

// The cost is the missing condition times the fitted grade's price, divided by 40, with a flat 10
// below 400. Example: 2 points missing at price 1000 gives 2000 / 40 = 50.
int64_t nd_repair_cost(int part) {
    const int c = pf.condition[part];
    if (c > kTopCondition - 1) return 0;
    const int64_t w = (static_cast<int64_t>(kTopCondition) - c) * grades[part][pf.grade[part]].price;
    return w < 400 ? 10 : w / 40;
}

void nd_menu_input(void) {
    switch (phase) {
    case kPhaseTitle: title(); break;
    case kPhaseConfirm: confirm(); break;
    case kPhaseCommand: command_menu(); break;
    case kPhaseParts: parts_shop(); break;
    case kPhaseMechanic: mechanic(); break;
    case kPhaseCourse: course_select(); break;
    // OK is ignored until result_ready is set; the command menu then opens with its cursor on the
    // course entry.
    case kPhaseResult:
        if (k_ok && result_ready) {
            phase = kPhaseCommand;
            cur_menu = 2;
        }
        break;
    default: break;
    }
}
