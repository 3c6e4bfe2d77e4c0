// The controls screen's behaviour with a fake host: opening, focus orders and navigation on both tabs,
// the pad's navigation with its repeat, clicks and the lists' margins, controller cycling, the wizard,
// key capture, when the mapping is saved, and input in any state staying inside the screen's tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support.h"

namespace {

// Drives the launcher's controls screen and checks the globals it leaves behind: cs holds the
// screen's tab, focus, list, wizard and capture state; vrc_ctl holds the pad map, key table and
// chosen device; lc holds the page; and lt::pads holds the fake host's controllers, readings and
// saves. Each test starts from lt::reset, and most tables reset again for each case, so one case's
// focus or save count never reaches the next. open has to run before any input, because it
// installs the host, begins the launcher and enters the screen. Input then arrives through lc_key,
// lc_click, lc_raw_key and lc_tick (through pass). Some tests set cs fields or call controls_nav
// directly, so they can start from a chosen state.
const char* const kNames[] = {"XBOX CONTROLLER 1", "XBOX CONTROLLER 2", "GAME CONTROLLER 1"};
// Sixteen comma-separated actions, one for each pad_map entry in button order. Later tests read
// entries from it: entry 6 is 2, entry 7 is 1 and entry 15 is 5.
const std::string kDefaultActions = "1,2,2,3,0,3,2,1,7,6,0,0,0,0,4,5";

// Builds a one-button mask for PadState's buttons, so bit(kPadA) | bit(kPadB) reports both buttons
// held in a single reading.
constexpr uint32_t bit(int b) { return 1u << b; }

class Controls : public ::testing::Test {
protected:
    // Resetting on both sides keeps one test's launcher state out of the next.
    void SetUp() override { lt::reset(); }
    void TearDown() override { lt::reset(); }

public:
    // The launcher begun with n fake controllers (have < 0: no host at all), then the controls screen
    // opened from CONFIGURE CONTROLS.
    void open(int n, int have = lt::kHasAll) {
        // The count may be zero or negative on purpose. Names are set for at most the three slots
        // that kNames fills.
        lt::pads.count = n;
        for (int i = 0; i < n && i < 3; ++i) lt::pads.names[i] = kNames[i];
        // A negative have passes a null host, so the screen runs with nothing to read or save to.
        lc_set_controls_host(have < 0 ? nullptr : lt::fake_host(have));
        lt::begin(lt::host_settings());
        // Enter on the configure row switches lc.page to 1, and every test relies on that page.
        lc.cur = kLcRowConfigure;
        lc_key(kLcEnter);
        // An ASSERT failure here returns only from open; the calling test goes on but is already
        // marked failed.
        ASSERT_EQ(lc.page, 1);
    }
    void keys(const std::vector<int>& codes) {
        for (int c : codes) lc_key(c);
    }
    // One launcher pass at time t with controller 0 holding these buttons and stick.
    void pass(double t, uint32_t buttons, float x = 0, float y = 0, float lt = 0) {
        // Only controller 0's reading changes, and the fourth field stays zero. Presses are edges
        // against the previous pass, so a press needs an earlier pass with the button up.
        lt::pads.reading[0] = PadState{x, y, lt, 0, buttons};
        lc_tick(t);
    }
};

TEST_F(Controls, OpeningFocusesTheFirstButtonOnlyWithControllers) {
    struct Case {
        const char* what;
        int pads, have;
        int foc;
    };
    const Case cases[] = {
        {"no host", 0, -1, kFocDevice},
        {"a host without a pad count", 2, lt::kHasAll & ~lt::kHasCount, kFocDevice},
        {"no controller", 0, lt::kHasAll, kFocDevice},
        {"a negative count", -3, lt::kHasAll, kFocDevice},
        {"two controllers", 2, lt::kHasAll, 8},
    };
    // Each case resets first, so only what this opening produced is checked.
    for (const Case& c : cases) {
        lt::reset();
        open(c.pads, c.have);
        EXPECT_EQ(cs.tab, kTabController) << c.what;
        EXPECT_EQ(cs.foc, c.foc) << c.what;
        EXPECT_EQ(cs.pop, kPopNone) << c.what;
        EXPECT_EQ(cs.wiz, -1) << c.what;
        EXPECT_EQ(cs.cap_a, -1) << c.what;
        EXPECT_EQ(lt::pads.saves, 0) << c.what;
    }
    // Leaving keeps tab and focus until the next opening resets them.
    keys({kLcTab, kLcDown, kLcEsc});
    // Tab switched to KEYBOARD with focus 0, Down moved to the first key box, and Esc returned to
    // page 0 with the launcher cursor still on CONFIGURE.
    EXPECT_EQ(lc.page, 0);
    EXPECT_EQ(lc.cur, kLcRowConfigure);
    EXPECT_EQ(cs.tab, kTabKeyboard);
    // Reopening resets to the CONTROLLER tab. The last case had two controllers, so focus lands on
    // 8 again.
    lc_key(kLcEnter);
    EXPECT_EQ(cs.tab, kTabController);
    EXPECT_EQ(cs.foc, 8);
}

TEST_F(Controls, ControllerTabListOrderWrapsBothWays) {
    open(1);
    cs.foc = kFocTabs;
    // Down order on the CONTROLLER tab, starting from the tab row: DEVICE box 1, the button spots
    // in picture order, then 18, 19 and 20 along the bottom row, and back to 0.
    const int down[] = {1, 8, 6, 12, 10, 14, 16, 15, 17, 9, 7, 5, 4, 3, 2, 11, 13, 18, 19, 20, 0};
    for (int f : down) {
        lc_key(kLcDown);
        EXPECT_EQ(cs.foc, f);
    }
    // Twenty-one Ups retrace the order backwards. From 0, Up wraps to 20 (down[19]), and the last
    // press from 1 (down[0]) lands on 0, which is the i == -1 case.
    for (int i = 19; i >= -1; --i) {
        lc_key(kLcUp);
        EXPECT_EQ(cs.foc, i >= 0 ? down[i] : 0);
    }
    EXPECT_EQ(lt::pads.saves, 0);
}

TEST_F(Controls, NavigationRules) {
    struct Case {
        int tab, foc, code, from_pad;
        int tab_after, foc_after;
    };
    // One move per case. Keys walk the Down order, while the pad moves across the picture when
    // focus is on a button spot. So from 13, pad Down gives 20 but key Down gives 18. On the
    // KEYBOARD tab, 1..32 are key boxes four to a row, 33 is RESET and 34 is BACK. Up from 0 wraps
    // to 34, and Down from 33 or 34 wraps to 0. Left and Right on the tab row flip the tab from
    // either side.
    const Case cases[] = {
        // The pad follows the picture.
        {0, 8, kLcUp, 1, 0, 1},      {0, 8, kLcDown, 1, 0, 6},   {0, 8, kLcLeft, 1, 0, 9},
        {0, 8, kLcRight, 1, 0, 9},   {0, 13, kLcDown, 1, 0, 20}, {0, 17, kLcDown, 1, 0, 18},
        {0, 2, kLcLeft, 1, 0, 16},   {0, 16, kLcRight, 1, 0, 2}, {0, 9, kLcUp, 1, 0, 1},
        {0, 11, kLcDown, 1, 0, 13},  {0, 12, kLcUp, 1, 0, 6},    {0, 15, kLcDown, 1, 0, 17},
        // Off the picture the pad follows the list like the keys.
        {0, 1, kLcDown, 1, 0, 8},    {0, 18, kLcUp, 1, 0, 13},   {0, 0, kLcUp, 1, 0, 20},
        // The keys follow the list on the picture too.
        {0, 8, kLcUp, 0, 0, 1},      {0, 13, kLcDown, 0, 0, 18}, {0, 2, kLcDown, 0, 0, 11},
        // The tab row and the button row.
        {0, 0, kLcEnter, 0, 0, 0},   {0, 0, kLcLeft, 0, 1, 0},   {0, 0, kLcRight, 1, 1, 0},
        {0, 18, kLcLeft, 0, 0, 18},  {0, 18, kLcRight, 0, 0, 19}, {0, 19, kLcLeft, 0, 0, 18},
        {0, 19, kLcRight, 0, 0, 20}, {0, 20, kLcRight, 0, 0, 20}, {0, 20, kLcLeft, 1, 0, 19},
        // Tab switches from anywhere.
        {0, 13, kLcTab, 0, 1, 0},    {1, 29, kLcTab, 0, 0, 0},
        // The KEYBOARD tab, by keys and by pad alike.
        {1, 0, kLcUp, 0, 1, 34},     {1, 0, kLcDown, 1, 1, 1},   {1, 0, kLcRight, 0, 0, 0},
        {1, 1, kLcUp, 0, 1, 0},      {1, 4, kLcUp, 1, 1, 0},     {1, 5, kLcUp, 0, 1, 1},
        {1, 1, kLcDown, 0, 1, 5},    {1, 29, kLcDown, 0, 1, 33}, {1, 32, kLcDown, 1, 1, 33},
        {1, 1, kLcLeft, 0, 1, 1},    {1, 2, kLcLeft, 0, 1, 1},   {1, 4, kLcRight, 1, 1, 4},
        {1, 3, kLcRight, 0, 1, 4},   {1, 33, kLcUp, 0, 1, 29},   {1, 34, kLcUp, 0, 1, 29},
        {1, 33, kLcDown, 0, 1, 0},   {1, 34, kLcDown, 1, 1, 0},  {1, 33, kLcRight, 0, 1, 34},
        {1, 34, kLcRight, 0, 1, 34}, {1, 34, kLcLeft, 0, 1, 33}, {1, 33, kLcLeft, 0, 1, 33},
    };
    open(1);
    for (const Case& c : cases) {
        // Tab and focus are set directly, so no case depends on where the previous one ended.
        cs.tab = c.tab;
        cs.foc = c.foc;
        controls_nav(c.code, c.from_pad);
        EXPECT_EQ(cs.tab, c.tab_after) << "tab " << c.tab << " focus " << c.foc << " code " << c.code << " pad " << c.from_pad;
        EXPECT_EQ(cs.foc, c.foc_after) << "tab " << c.tab << " focus " << c.foc << " code " << c.code << " pad " << c.from_pad;
    }
    // Moving the focus alone must leave both the save count and the map untouched.
    EXPECT_EQ(lt::pads.saves, 0) << "moving the focus saves nothing";
    EXPECT_EQ(lt::actions_text(), kDefaultActions);
}

TEST_F(Controls, ActionStepsWrapAndSave) {
    open(1);
    struct Case {
        int foc, code;
        int action;  // of the focused button afterwards
    };
    // Focus 9 is button 7, default 1. Right gives 2, Left gives 1 then 0, another Left wraps to 7
    // because there are eight actions, and Right wraps back to 0. Focus 2 (button 0, default 1)
    // clears to 0. Focus 17 (button 15, default 5) steps to 6.
    const Case cases[] = {
        {9, kLcRight, 2},  {9, kLcLeft, 1},    {9, kLcLeft, 0},  {9, kLcLeft, 7}, {9, kLcRight, 0},
        {2, kLcDelete, 0}, {2, kLcDelete, 0},  {17, kLcRight, 6},
    };
    // Every step saves once, including clearing an action that is already 0.
    int saves = 0;
    for (const Case& c : cases) {
        cs.foc = c.foc;
        lc_key(c.code);
        EXPECT_EQ(vrc_ctl.pad_map[c.foc - kFocFirstPad], c.action) << c.foc << " " << c.code;
        EXPECT_EQ(lt::pads.saves, ++saves);
        EXPECT_EQ(lt::pads.saved_actions, lt::actions_text());
    }
    // RESET TO DEFAULTS brings the unswapped map back.
    cs.foc = kFocPadReset;
    // Space on RESET TO DEFAULTS restores all sixteen defaults after the changes above and saves
    // them.
    lc_key(kLcSpace);
    EXPECT_EQ(lt::pads.saved_actions, kDefaultActions);
}

TEST_F(Controls, WhenTheMappingIsSaved) {
    struct Case {
        const char* what;
        std::function<void(Controls*)> act;
        int saves;
    };
    // Wraps a key sequence as a case action.
    auto k = [](std::vector<int> codes) {
        return [codes](Controls* t) { t->keys(codes); };
    };
    // Routes from the opening focus 8: one Up reaches DEVICE at 1, three Ups reach BACK at 20, and
    // five reach CONFIGURE WITH CONTROLLER at 18. On the KEYBOARD tab, Down reaches the first key
    // box, and Up wraps to 34, where Left reaches RESET at 33.
    const Case cases[] = {
        {"a step of an action", k({kLcRight}), 1},
        {"clearing an action", k({kLcDelete}), 1},
        {"a choice from the action list", k({kLcEnter, kLcDown, kLcEnter}), 1},
        {"a choice from the controller list", k({kLcUp, kLcEnter, kLcDown, kLcSpace}), 1},
        {"a click on a list row", [](Controls*) { lc_key(kLcEnter); lc_click(100, 110); }, 1},
        {"cycling the controller", k({kLcUp, kLcLeft}), 1},
        {"RESET TO DEFAULTS of the pad", [](Controls*) { lc_click(330, 300); }, 1},
        {"RESET TO DEFAULTS of the keys", k({kLcTab, kLcUp, kLcLeft, kLcEnter}), 1},
        {"emptying a key place", k({kLcTab, kLcDown, kLcDelete}), 1},
        {"binding a key", [](Controls* t) { t->keys({kLcTab, kLcDown, kLcEnter}); lc_raw_key('Q'); }, 1},
        {"the wizard's end",
         [](Controls* t) {
             // Five Spaces skip steps 1 to 5 and reach START.
             t->keys({kLcUp, kLcUp, kLcUp, kLcUp, kLcUp, kLcEnter, kLcSpace, kLcSpace, kLcSpace, kLcSpace, kLcSpace});
             // The empty pass arms the wizard and START is pressed; the final Space then skips
             // COIN, which ends the wizard and saves.
             t->pass(1.0, 0);
             t->pass(1.1, bit(kPadStart));
             t->keys({kLcSpace});
         },
         1},
        {"leaving with Esc", k({kLcEsc}), 1},
        {"leaving with BACK", k({kLcUp, kLcUp, kLcUp, kLcEnter}), 1},
        {"leaving with the KEYBOARD tab's BACK", [](Controls*) { lc_click(136, 20); lc_click(400, 300); }, 1},
        {"starting the wizard", [](Controls*) { lc_click(100, 300); }, 0},
        {"cancelling the wizard", k({kLcUp, kLcUp, kLcUp, kLcUp, kLcUp, kLcEnter, kLcSpace, kLcEsc}), 0},
        {"starting a capture", k({kLcTab, kLcDown, kLcEnter}), 0},
        {"cancelling a capture", k({kLcTab, kLcDown, kLcEnter, kLcEsc}), 0},
        {"cancelling a capture by a click", [](Controls* t) { t->keys({kLcTab, kLcDown, kLcEnter}); lc_click(0, 0); }, 0},
        {"opening and closing a list", k({kLcEnter, kLcDown, kLcEsc}), 0},
        {"closing a list by a click outside", [](Controls*) { lc_key(kLcEnter); lc_click(600, 300); }, 0},
        {"closing a list by B", [](Controls* t) { t->keys({kLcEnter}); t->pass(1.0, 0); t->pass(1.1, bit(kPadB)); }, 0},
        {"moving the focus and the tab", k({kLcDown, kLcDown, kLcTab, kLcRight, kLcDown, kLcUp, kLcLeft}), 0},
    };
    // Every case starts fresh with one controller, so its save count is its own.
    for (const Case& c : cases) {
        lt::reset();
        open(1);
        c.act(this);
        EXPECT_EQ(lt::pads.saves, c.saves) << c.what;
        // The fake host records each saved value, so one save must carry the actions, keys and
        // device the screen holds at that moment.
        if (c.saves) {
            EXPECT_EQ(lt::pads.saved_actions, lt::actions_text()) << c.what;
            EXPECT_EQ(lt::pads.saved_keys, lt::keys_text()) << c.what;
            EXPECT_EQ(lt::pads.saved_device, vrc_ctl.device) << c.what;
        }
    }
}

TEST_F(Controls, ListsOpenWhereTheyBelongAndMoveWithWrap) {
    struct Case {
        int button;
        int x, y;
    };
    // Every action list is 104 wide with eight rows. Its left edge is 72 or 468 depending on the
    // button, and its top follows the button's label.
    const Case cases[] = {
        {kPadStart, 468, 81}, {kPadRightStick, 468, 98}, {kPadDown, 72, 81}, {kPadRight, 72, 98},
        {kPadLeftTrigger, 72, 95}, {kPadA, 468, 180}, {kPadBack, 72, 146},
    };
    open(3);
    for (const Case& c : cases) {
        cs.foc = c.button + kFocFirstPad;
        lc_key(kLcEnter);
        EXPECT_EQ(cs.pop, kPopActions);
        EXPECT_EQ(cs.pop_btn, c.button);
        EXPECT_EQ(cs.pop_x, c.x) << c.button;
        EXPECT_EQ(cs.pop_y, c.y) << c.button;
        EXPECT_EQ(cs.pop_w, 104);
        EXPECT_EQ(cs.pop_n, 8);
        // A list opens on the button's current action.
        EXPECT_EQ(cs.pop_cur, vrc_ctl.pad_map[c.button]);
        lc_key(kLcEsc);
        EXPECT_EQ(cs.pop, kPopNone);
        EXPECT_EQ(lc.page, 1) << "Esc closes only the list";
    }
    // START (6) moves down past COIN to NOTHING, and up back again.
    cs.foc = kPadStart + kFocFirstPad;
    // START's action is 6. Down twice goes to 7 and then wraps to 0. Up three times goes 7, 6, 5.
    keys({kLcEnter, kLcDown, kLcDown});
    EXPECT_EQ(cs.pop_cur, 0);
    keys({kLcUp, kLcUp, kLcUp});
    EXPECT_EQ(cs.pop_cur, 5);
    // While a list is open, Tab, Left, Right and Delete are swallowed; only the list's own keys
    // act.
    keys({kLcTab, kLcLeft, kLcRight, kLcDelete});  // nothing but the list's own keys
    EXPECT_EQ(cs.pop, kPopActions);
    EXPECT_EQ(cs.tab, kTabController);
    // Space chooses the highlighted row and closes the list.
    lc_key(kLcSpace);
    EXPECT_EQ(vrc_ctl.pad_map[kPadStart], 5);
    EXPECT_EQ(cs.pop, kPopNone);
    // The controller list: any controller, then each one; the chosen one is highlighted.
    snprintf(vrc_ctl.device, sizeof vrc_ctl.device, "%s", kNames[1]);
    cs.foc = kFocDevice;
    lc_key(kLcEnter);
    EXPECT_EQ(cs.pop, kPopDevices);
    // Four rows: row 0 for any controller, then the three controllers in order, so kNames[1] is
    // row 2.
    EXPECT_EQ(cs.pop_n, 4);
    EXPECT_EQ(cs.pop_cur, 2);
    EXPECT_EQ((std::array<int, 3>{cs.pop_x, cs.pop_y, cs.pop_w}), (std::array<int, 3>{104, 61, 400}));
    // Row 2 goes to 3, wraps to 0, then 1, which is kNames[0].
    keys({kLcDown, kLcDown, kLcDown});
    EXPECT_EQ(cs.pop_cur, 1);
    lc_key(kLcEnter);
    EXPECT_STREQ(vrc_ctl.device, kNames[0]);
    // An unplugged choice opens the list on "any".
    snprintf(vrc_ctl.device, sizeof vrc_ctl.device, "GONE");
    // Focus is still on DEVICE, so Space reopens the list, this time on row 0 because GONE matches
    // no controller.
    lc_key(kLcSpace);
    EXPECT_EQ(cs.pop_cur, 0);
    lc_key(kLcEnter);
    EXPECT_STREQ(vrc_ctl.device, "");
}

TEST_F(Controls, ListClicksAndTheirMargins) {
    struct Case {
        const char* what;
        int cx, cy;
        int open_after;  // the list stays open
        int action;      // of LT afterwards (BRAKE, 2, unchanged)
    };
    // The action list of LT: x 72..175, y 95..196 (8 rows of 12 and a margin of 6).
    const Case cases[] = {
        {"the top two pixel rows are row 0", 72, 95, 0, 0},
        {"row 0's last line", 175, 108, 0, 0},
        {"row 1's first line", 100, 109, 0, 1},
        {"row 7", 100, 181, 0, 7},
        {"the bottom margin's first line", 100, 193, 1, 2},
        {"the bottom margin's last line", 175, 196, 1, 2},
        {"just below the list", 100, 197, 0, 2},
        {"just right of it", 176, 100, 0, 2},
        {"just left of it", 71, 100, 0, 2},
        {"just above it", 100, 94, 0, 2},
        {"far away", 600, 340, 0, 2},
    };
    for (const Case& c : cases) {
        lt::reset();
        open(1);
        lc_key(kLcEnter);
        ASSERT_EQ(cs.pop_btn, kPadLeftTrigger);
        lc_click(c.cx, c.cy);
        EXPECT_EQ(cs.pop != kPopNone, c.open_after != 0) << c.what;
        EXPECT_EQ(vrc_ctl.pad_map[kPadLeftTrigger], c.action) << c.what;
        // LT's default action is 2, so a 2 afterwards means nothing was chosen and nothing was
        // saved.
        EXPECT_EQ(lt::pads.saves, c.action != 2 ? 1 : 0) << c.what;
        EXPECT_EQ(cs.foc, 8) << c.what << ": nothing else happens";
    }
    // The controller list: rows 0 and 1 meet 14 pixels below its top.
    struct DevCase {
        int cy;
        const char* device;
        int open_after;
    };
    const DevCase dev[] = {{61, "", 0}, {74, "", 0}, {75, kNames[0], 0}, {99, kNames[2], 0}, {111, "GONE", 1},
                           {114, "GONE", 1}, {115, "GONE", 0}};
    for (const DevCase& c : dev) {
        lt::reset();
        open(3);
        // GONE matches no controller, so an unchanged GONE shows that no row was taken.
        snprintf(vrc_ctl.device, sizeof vrc_ctl.device, "GONE");
        // A click on the DEVICE box opens the controller list.
        lc_click(300, 50);
        ASSERT_EQ(cs.pop, kPopDevices);
        lc_click(300, c.cy);
        EXPECT_STREQ(vrc_ctl.device, c.device) << c.cy;
        EXPECT_EQ(cs.pop != kPopNone, c.open_after != 0) << c.cy;
    }
}

TEST_F(Controls, ClicksOnTheScreen) {
    struct Case {
        const char* what;
        int tab, cx, cy;
        int tab_after, foc, pop, pop_btn, cap_a, cap_s, wiz, page;
    };
    // Pop values are 0 for none, 1 for the controller list and 2 for an action list.
    const int n = -1;  // not looked at
    // Each hot spot is tested on its edge and one pixel outside. A button spot or label line
    // focuses that button and opens its list. CONFIGURE WITH CONTROLLER starts the wizard at step
    // 1. BACK leaves to page 0. A key box starts a capture. Key boxes are 100 wide with an 8-pixel
    // gap, so 284 begins place 1. Focus is 1 + 4 x row + place, which gives 32 for row 7, place 3.
    const Case cases[] = {
        {"CONTROLLER tab's right edge", 1, 131, 16, 0, 0, 0, n, -1, n, -1, 1},
        {"between the tabs", 0, 133, 20, 0, 8, 0, n, -1, n, -1, 1},
        {"KEYBOARD tab", 0, 136, 35, 1, 0, 0, n, -1, n, -1, 1},
        {"KEYBOARD tab's right edge", 0, 219, 25, 1, 0, 0, n, -1, n, -1, 1},
        {"DEVICE box, top left", 0, 104, 44, 0, 1, 1, n, -1, n, -1, 1},
        {"DEVICE box, bottom right", 0, 503, 59, 0, 1, 1, n, -1, n, -1, 1},
        {"right of the DEVICE box", 0, 504, 59, 0, 8, 0, n, -1, n, -1, 1},
        {"A's hot spot edge", 0, 379, 150, 0, 2, 2, 0, -1, n, -1, 1},
        {"A before B where they overlap", 0, 395, 143, 0, 2, 2, 0, -1, n, -1, 1},
        {"LB before LT where they overlap", 0, 264, 95, 0, 6, 2, 4, -1, n, -1, 1},
        {"between the buttons", 0, 378, 150, 0, 8, 0, n, -1, n, -1, 1},
        {"LT's label line, left end", 0, 60, 80, 0, 8, 2, 6, -1, n, -1, 1},
        {"LT's label line, right end", 0, 219, 95, 0, 8, 2, 6, -1, n, -1, 1},
        {"left of the labels", 0, 59, 80, 0, 8, 0, n, -1, n, -1, 1},
        {"R3's label line", 0, 579, 214, 0, 13, 2, 11, -1, n, -1, 1},
        {"below the last label line", 0, 579, 215, 0, 8, 0, n, -1, n, -1, 1},
        {"CONFIGURE WITH CONTROLLER", 0, 96, 290, 0, 18, 0, n, -1, n, 1, 1},
        {"its right edge", 0, 311, 305, 0, 18, 0, n, -1, n, 1, 1},
        {"between the buttons of the row", 0, 312, 298, 0, 8, 0, n, -1, n, -1, 1},
        {"RESET TO DEFAULTS", 0, 479, 298, 0, 19, 0, n, -1, n, -1, 1},
        {"BACK", 0, 543, 305, 0, 20, 0, n, -1, n, -1, 0},
        {"right of BACK", 0, 544, 298, 0, 8, 0, n, -1, n, -1, 1},
        {"the first key box", 1, 176, 74, 1, 1, 0, n, 0, 0, -1, 1},
        {"its bottom right", 1, 275, 89, 1, 1, 0, n, 0, 0, -1, 1},
        {"between key boxes", 1, 276, 80, 1, 8, 0, n, -1, n, -1, 1},
        {"row 0, place 1", 1, 284, 74, 1, 2, 0, n, 0, 1, -1, 1},
        {"between rows", 1, 176, 90, 1, 8, 0, n, -1, n, -1, 1},
        {"the last key box", 1, 599, 243, 1, 32, 0, n, 7, 3, -1, 1},
        {"the KEYBOARD tab's RESET TO DEFAULTS", 1, 212, 290, 1, 33, 0, n, -1, n, -1, 1},
        {"right of it", 1, 364, 298, 1, 8, 0, n, -1, n, -1, 1},
        {"the KEYBOARD tab's BACK", 1, 427, 298, 1, 34, 0, n, -1, n, -1, 0},
        {"right of it", 1, 428, 298, 1, 8, 0, n, -1, n, -1, 1},
        {"outside the canvas", 1, -5, 400, 1, 8, 0, n, -1, n, -1, 1},
    };
    // Fresh for every case; misses leave the opening focus 8.
    for (const Case& c : cases) {
        lt::reset();
        open(1);
        cs.tab = c.tab;
        lc_click(c.cx, c.cy);
        EXPECT_EQ(cs.tab, c.tab_after) << c.what;
        EXPECT_EQ(cs.foc, c.foc) << c.what;
        EXPECT_EQ(cs.pop, c.pop) << c.what;
        if (c.pop_btn != n) {
            EXPECT_EQ(cs.pop_btn, c.pop_btn) << c.what;
        }
        EXPECT_EQ(cs.cap_a, c.cap_a) << c.what;
        if (c.cap_s != n) {
            EXPECT_EQ(cs.cap_s, c.cap_s) << c.what;
        }
        EXPECT_EQ(cs.wiz, c.wiz) << c.what;
        EXPECT_EQ(lc.page, c.page) << c.what;
    }
    // The KEYBOARD tab's RESET TO DEFAULTS puts the start-up keys back.
    vrc_ctl.keys[3][3] = 'Q';
    cs.tab = kTabKeyboard;
    // x 300 is inside the KEYBOARD tab's RESET TO DEFAULTS, which spans from 212 to 363.
    lc_click(300, 300);
    // The start-up table has row 3, place 3 empty (-1), and the reset is saved.
    EXPECT_EQ(vrc_ctl.keys[3][3], -1);
    EXPECT_EQ(lt::pads.saved_keys, lt::keys_text());
}

TEST_F(Controls, CyclingTheController) {
    struct Case {
        const char* what;
        int pads;
        const char* from;
        int step;
        std::vector<std::string> seen;
    };
    // Right from any walks controllers 0, 1 and 2, then returns to any. From an unplugged name,
    // the first step lands on the first or last controller. With no controllers, each step lands
    // on any and still saves.
    const Case cases[] = {
        {"right from any", 3, "", +1, {kNames[0], kNames[1], kNames[2], ""}},
        {"left from any", 3, "", -1, {kNames[2], kNames[1], kNames[0], ""}},
        {"right from an unplugged one", 3, "GONE", +1, {kNames[0]}},
        {"left from an unplugged one", 3, "GONE", -1, {kNames[2]}},
        {"no controllers", 0, "GONE", +1, {"", ""}},
        {"no controllers, left", 0, "", -1, {""}},
    };
    for (const Case& c : cases) {
        lt::reset();
        open(c.pads);
        snprintf(vrc_ctl.device, sizeof vrc_ctl.device, "%s", c.from);
        cs.foc = kFocDevice;
        for (const std::string& want : c.seen) {
            lc_key(c.step > 0 ? kLcRight : kLcLeft);
            // Every step is saved with the device it reached.
            EXPECT_EQ(vrc_ctl.device, want) << c.what;
            EXPECT_EQ(lt::pads.saved_device, want) << c.what;
        }
        EXPECT_EQ(lt::pads.saves, static_cast<int>(c.seen.size())) << c.what;
    }
    // Unnamed controllers are all called CONTROLLER; the first of them is the one found.
    lt::reset();
    open(2);
    // One controller has a null name and the other an empty one; both are shown and stored as
    // CONTROLLER.
    lt::pads.names[0] = nullptr;
    lt::pads.names[1] = "";
    cs.foc = kFocDevice;
    lc_key(kLcRight);
    EXPECT_STREQ(vrc_ctl.device, "CONTROLLER");
    // Both controllers match CONTROLLER, and the first match, controller 0, is the one found.
    EXPECT_EQ(controls_current_pad(), 0);
    // The second step goes to controller 1, which carries the same name, so the stored text stays
    // the same.
    lc_key(kLcRight);
    EXPECT_STREQ(vrc_ctl.device, "CONTROLLER");
}

TEST_F(Controls, WizardAssignsThePressedButtonsInActionOrder) {
    open(1);
    const double t0 = 10.0;
    // A is held before the wizard starts, so the wizard must wait for its release.
    pass(t0, bit(kPadA));  // held when the screen opened: no action on the screen
    EXPECT_EQ(cs.pop, kPopNone);
    cs.foc = kFocWizard;
    lc_key(kLcEnter);
    ASSERT_EQ(cs.wiz, 1);
    // Starting the wizard clears every entry to 0 without saving.
    for (int b = 0; b < kPadButtons; ++b) EXPECT_EQ(vrc_ctl.pad_map[b], 0);
    EXPECT_EQ(lt::pads.saves, 0);
    struct Step {
        uint32_t buttons;
        float x, lt;
        int wiz;  // the step afterwards
    };
    // Step numbers are the actions given. X pressed at step 1 sets its entry to 1. A at step 2 and
    // again at step 3 ends with 3, leaving BRAKE (2) on no button. LT's bit at step 4 gives 4.
    const Step steps[] = {
        {bit(kPadA), 0, 0, 1},                     // held since before the start: waits for a release
        {bit(kPadA), 0, 0, 1},
        {0, 0, 0, 1},                              // released: armed
        {bit(kPadX), 0, 0, 2},                     // X is ACCELERATE
        {bit(kPadX) | bit(kPadDown), 0, 0, 2},    // nothing until every button is up
        {0, 0, 0, 2},
        {bit(kPadA) | bit(kPadB), 0, 0, 3},        // two at once: the lower one, A, is BRAKE
        {0, 0, 0, 3},
        {bit(kPadA), 0, 0, 4},                     // A again: TURBO, and BRAKE has no button
        {0, -1.0f, 0, 4},                          // the stick never counts
        {0, 0, 0.4f, 4},                           // nor a trigger below its button's threshold
        {bit(kPadLeftTrigger), 0, 0.9f, 5},        // the trigger by its bit: STEER LEFT
        {0, 0, 0, 5},
    };
    double t = t0;
    for (const Step& s : steps) {
        // Time advances 0.1 per pass, far from any repeat timing.
        pass(t += 0.1, s.buttons, s.x, 0, s.lt);
        EXPECT_EQ(cs.wiz, s.wiz) << t;
        EXPECT_EQ(cs.foc, kFocWizard) << "the pad does not navigate during the wizard";
    }
    // Space skips a step without assigning anything.
    lc_key(kLcSpace);  // STEER RIGHT skipped
    EXPECT_EQ(cs.wiz, 6);
    keys({kLcDown, kLcTab, kLcEnter, kLcDelete});  // other keys do nothing
    lc_click(500, 300);                            // nor do clicks
    EXPECT_EQ(cs.wiz, 6);
    EXPECT_EQ(lc.page, 1);
    pass(t += 0.1, 0);
    // Bit 20 is ignored, even as a fresh press.
    pass(t += 0.1, 1u << 20);  // not a pad button
    EXPECT_EQ(cs.wiz, 6);
    // START still counts alongside the ignored bit, so START's entry becomes 6.
    pass(t += 0.1, 1u << 20 | bit(kPadStart));
    EXPECT_EQ(cs.wiz, 7);
    EXPECT_EQ(lt::pads.saves, 0);
    pass(t += 0.1, 0);
    pass(t += 0.1, bit(kPadBack));
    EXPECT_EQ(cs.wiz, -1);
    EXPECT_EQ(lt::pads.saves, 1);
    // Entry by entry: A is 3, X is 1, LT is 4, BACK is 7 (COIN, step 7) and START is 6. Every
    // other entry is 0 because the wizard cleared it.
    EXPECT_EQ(lt::pads.saved_actions, "3,0,1,0,0,0,4,0,7,6,0,0,0,0,0,0");
}

TEST_F(Controls, WizardWaitsWithoutAReadingAndEscRestores) {
    struct Case {
        const char* what;
        int have;
        const char* device;
    };
    const Case cases[] = {
        {"the chosen controller unplugged", lt::kHasAll, "GONE"},
        {"no pad reading", lt::kHasAll & ~lt::kHasRead, ""},
        {"no controller at all", lt::kHasAll, ""},
    };
    for (const Case& c : cases) {
        lt::reset();
        // The last case opens with no controller; the others open with one.
        open(std::strcmp(c.what, "no controller at all") == 0 ? 0 : 1, c.have);
        snprintf(vrc_ctl.device, sizeof vrc_ctl.device, "%s", c.device);
        cs.foc = kFocWizard;
        lc_key(kLcEnter);
        // A is pressed and released three times, but with no reading the wizard stays at step 1
        // and live_ok stays 0.
        for (int i = 0; i < 6; ++i) pass(1.0 + 0.1 * i, i % 2 ? bit(kPadA) : 0);
        EXPECT_EQ(cs.wiz, 1) << c.what;
        EXPECT_EQ(cs.live_ok, 0) << c.what;
        // Space skips up to START, which it cannot skip: a map without START is never saved.
        for (int i = 0; i < 7; ++i) lc_key(kLcSpace);
        EXPECT_EQ(cs.wiz, kActStart) << c.what;
        EXPECT_TRUE(lt::shows(184, 218, "START NEEDS A BUTTON   ESC CANCELS", kLcGrey)) << c.what;
        lc_key(kLcEsc);
        EXPECT_EQ(cs.wiz, -1) << c.what;
        // Esc puts back the map held before the wizard began and does not save.
        EXPECT_EQ(lt::actions_text(), kDefaultActions) << c.what << ": Esc restores the map";
        EXPECT_EQ(lt::pads.saves, 0) << c.what;
    }
}

// COIN given START's button leaves START without one: the wizard asks for START again before it saves.
TEST_F(Controls, WizardNeverEndsWithoutStart) {
    open(1);
    cs.foc = kFocWizard;
    lc_key(kLcEnter);
    // Five Spaces skip steps 1 to 5.
    for (int i = 0; i < 5; ++i) lc_key(kLcSpace);
    ASSERT_EQ(cs.wiz, kActStart);
    double t = 1.0;
    pass(t += 0.1, 0);
    pass(t += 0.1, bit(kPadStart));  // START
    pass(t += 0.1, 0);
    // COIN takes START's button, which leaves START with none, so the wizard returns to step 6
    // instead of saving.
    pass(t += 0.1, bit(kPadStart));  // COIN, on the same button
    EXPECT_EQ(cs.wiz, kActStart);
    EXPECT_EQ(lt::pads.saves, 0);
    pass(t += 0.1, 0);
    pass(t += 0.1, bit(kPadBack));  // START
    EXPECT_EQ(cs.wiz, kActCoin);
    // BACK now holds START (6), and START's button keeps COIN (7) from the earlier press.
    lc_key(kLcSpace);  // COIN keeps START's old button
    EXPECT_EQ(cs.wiz, -1);
    EXPECT_EQ(lt::pads.saves, 1);
    // Entries 8 and 9 are BACK and START. The rest stay 0 from the wizard's clearing.
    EXPECT_EQ(lt::pads.saved_actions, "0,0,0,0,0,0,0,0,6,7,0,0,0,0,0,0");
}

TEST_F(Controls, PadNavigationRepeatsDirectionsOnly) {
    struct Row {
        double t;
        uint32_t buttons;
        float y;
        int foc, pop, pop_cur;
    };
    const uint32_t down = bit(kPadDown);
    // Pressed at 1.00, Down repeats first at 1.40 and again at 1.52. So 1.39 and 1.50 do nothing,
    // and 1.53 moves 12 to 10.
    const Row rows[] = {
        {0.5, bit(kPadA) | down, 0, 8, 0, -1},  // held since the opening: nothing
        {0.6, 0, 0, 8, 0, -1},
        {1.00, down, 0, 6, 0, -1},     // pressed: LT to LB on the picture
        {1.20, down, 0, 6, 0, -1},
        {1.39, down, 0, 6, 0, -1},
        {1.40, down, 0, 12, 0, -1},    // repeats after 0.4 s
        {1.50, down, 0, 12, 0, -1},
        {1.53, down, 0, 10, 0, -1},    // and every 0.12 s
        {1.60, 0, 0, 10, 0, -1},
        {1.70, 0, -0.7f, 14, 0, -1},   // the stick past 0.6 is the D-pad
        {1.80, 0, -0.5f, 14, 0, -1},
        {1.90, bit(kPadA), 0, 14, 2, 0},    // A opens UP's action list
        {2.50, bit(kPadA), 0, 14, 2, 0},    // and does not repeat
        {2.60, down, 0, 14, 2, 1},          // a list takes the directions
        {2.70, bit(kPadB), 0, 14, 0, -1},   // B closes it
        {2.80, bit(kPadB) | bit(kPadY), 0, 14, 0, -1},
    };
    open(1);
    for (const Row& r : rows) {
        // Only the y axis is varied here; x and the trigger stay 0.
        pass(r.t, r.buttons, 0, r.y);
        EXPECT_EQ(cs.foc, r.foc) << r.t;
        EXPECT_EQ(cs.pop, r.pop) << r.t;
        if (r.pop_cur >= 0) {
            EXPECT_EQ(cs.pop_cur, r.pop_cur) << r.t;
        }
    }
    EXPECT_EQ(lt::pads.saves, 0);
    // Without a host nothing is read, and the remembered bits are cleared.
    lt::reset();
    open(0, -1);
    lc_tick(1.0);
    EXPECT_EQ(cs.nav_prev, 0u);
    EXPECT_EQ(cs.live_ok, 0);
}

TEST_F(Controls, LiveReadingFollowsTheChosenController) {
    struct Case {
        const char* device;
        int have;
        int live_ok;
        uint32_t buttons;
    };
    // Controller 0 holds A and controller 1 holds X. An empty device merges both readings.
    const Case cases[] = {
        {"", lt::kHasAll, 1, bit(kPadA) | bit(kPadX)},     // every controller merged
        {kNames[1], lt::kHasAll, 1, bit(kPadX)},           // the chosen one alone
        {"GONE", lt::kHasAll, 0, 0},                       // unplugged: no reading
        {kNames[1], lt::kHasAll & ~lt::kHasRead, 0, 0},
    };
    for (const Case& c : cases) {
        lt::reset();
        open(2, c.have);
        snprintf(vrc_ctl.device, sizeof vrc_ctl.device, "%s", c.device);
        // Controller 0 is given only A.
        lt::pads.reading[0].buttons = bit(kPadA);
        // Controller 1 holds X with the stick at 0.5.
        lt::pads.reading[1] = PadState{0.5f, 0, 0, 0, bit(kPadX)};
        lc_tick(1.0);
        EXPECT_EQ(cs.live_ok, c.live_ok) << c.device;
        EXPECT_EQ(cs.live.buttons, c.buttons) << c.device;
    }
}

TEST_F(Controls, KeyCaptureBindsAKeyInOnePlaceOnly) {
    open(1);
    // Focus 3 is row 0, place 2 (1 + 0 + 2); Right stops at the row's end and does not wrap.
    keys({kLcTab, kLcDown, kLcRight, kLcRight});
    // The launcher asks for raw keys only while a capture is pending.
    EXPECT_EQ(lc_wants_key(), 0);
    lc_key(kLcEnter);
    EXPECT_EQ(lc_wants_key(), 1);
    EXPECT_EQ(cs.cap_a, 0);
    EXPECT_EQ(cs.cap_s, 2);
    // While capturing, the keys, the pad's A and its directions do nothing.
    keys({kLcDown, kLcTab, kLcDelete, kLcEnter});
    pass(1.0, 0);
    pass(1.1, bit(kPadA) | bit(kPadDown));
    EXPECT_EQ(cs.foc, 3);
    EXPECT_EQ(cs.cap_a, 0);
    EXPECT_EQ(lt::pads.saves, 0);
    // A marker pixel that a redraw must overwrite.
    cv[0][0] = 0x12345678;
    // 'D' was held at keys[1][1]. Binding it here empties that place, so a key sits in one place
    // only.
    lc_raw_key('D');  // held by STEER RIGHT's second place
    EXPECT_EQ(vrc_ctl.keys[0][2], 'D');
    EXPECT_EQ(vrc_ctl.keys[1][1], -1);
    EXPECT_EQ(lc_wants_key(), 0);
    EXPECT_EQ(lt::pads.saves, 1);
    // Saved keys are eight rows separated by semicolons, four places per row, with -1 for empty.
    EXPECT_EQ(lt::pads.saved_keys, "37,65,68,-1;39,-1,-1,-1;38,90,87,17;40,88,83,-1;32,16,-1,-1;13,49,-1,-1;"
                                   "53,67,-1,-1;80,-1,-1,-1");
    EXPECT_NE(lt::at(0, 0), 0x12345678u) << "the screen is redrawn at once";
    // Binding the key a place already holds keeps it there.
    lc_key(kLcEnter);
    lc_raw_key('D');
    EXPECT_EQ(vrc_ctl.keys[0][2], 'D');
    // Esc, the pad's B and a click cancel without a change.
    const std::string before = lt::keys_text();
    lc_key(kLcEnter);
    lc_key(kLcEsc);
    EXPECT_EQ(cs.cap_a, -1);
    EXPECT_EQ(lc.page, 1) << "the first Esc only cancels";
    lc_key(kLcEnter);
    pass(1.2, 0);
    pass(1.3, bit(kPadB));
    EXPECT_EQ(cs.cap_a, -1);
    lc_key(kLcEnter);
    // (284, 96) is row 1, place 1, so focus becomes 1 + 4 + 1 = 6.
    lc_click(284, 96);  // another box: that capture starts instead
    EXPECT_EQ(cs.cap_a, 1);
    EXPECT_EQ(cs.cap_s, 1);
    EXPECT_EQ(cs.foc, 6);
    lc_click(0, 0);
    EXPECT_EQ(cs.cap_a, -1);
    EXPECT_EQ(lt::keys_text(), before);
    // Codes that are not bound: none captured, the screen not shown, and codes the settings file cannot hold.
    struct Raw {
        int capture, page, vk;
    };
    // Each entry is refused: no capture pending, page 0 instead of the screen, and the codes -1,
    // 256 and 0x10000, which fall outside the -1 to 255 range that a key place keeps.
    const Raw refused[] = {{0, 1, 'Q'}, {1, 0, 'Q'}, {1, 1, -1}, {1, 1, 256}, {1, 1, 0x10000}};
    for (const Raw& r : refused) {
        // The capture is set directly to row 4, place 3.
        cs.cap_a = r.capture ? 4 : -1;
        cs.cap_s = 3;
        lc.page = static_cast<uint8_t>(r.page);
        lc_raw_key(r.vk);
        EXPECT_EQ(lt::keys_text(), before) << r.vk;
    }
    cs.cap_a = 4;
    // 255 is the highest code accepted.
    lc_raw_key(255);
    EXPECT_EQ(vrc_ctl.keys[4][3], 255);
}

TEST_F(Controls, EscAlwaysLeavesWithTheSavedControls) {
    struct Case {
        const char* what;
        std::function<void(Controls*)> enter;
        int escapes;  // to leave the screen
    };
    // Each pending list, wizard or capture costs one extra Esc to cancel before the next Esc
    // leaves.
    const Case cases[] = {
        {"browsing", [](Controls*) {}, 1},
        {"a list open and moved", [](Controls* t) { t->keys({kLcEnter, kLcDown, kLcDown}); }, 2},
        {"the wizard half-way",
         [](Controls* t) {
             t->keys({kLcUp, kLcUp, kLcUp, kLcUp, kLcUp, kLcEnter});
             t->pass(1.0, 0);
             t->pass(1.1, bit(kPadY));
             t->pass(1.2, 0);
             t->pass(1.3, bit(kPadB));
         },
         2},
        {"a capture pending", [](Controls* t) { t->keys({kLcTab, kLcDown, kLcEnter}); }, 2},
    };
    for (const Case& c : cases) {
        lt::reset();
        open(1);
        // Taken before entering the state, so later changes that Esc undoes show up as a mismatch.
        const std::string actions = lt::actions_text(), keys_before = lt::keys_text();
        c.enter(this);
        int escapes = 0;
        // Capped at five presses so a screen that never leaves cannot loop forever.
        while (lc.page == 1 && escapes < 5) {
            lc_key(kLcEsc);
            ++escapes;
        }
        EXPECT_EQ(escapes, c.escapes) << c.what;
        // The half-way wizard had assigned Y and B, but Esc restores the map before leaving saves
        // it.
        EXPECT_EQ(lt::pads.saved_actions, actions) << c.what;
        EXPECT_EQ(lt::pads.saved_keys, keys_before) << c.what;
        EXPECT_EQ(lc_result(), -1) << c.what << ": Esc here never quits";
    }
}

TEST_F(Controls, ALongControllerNameIsCutToTheField) {
    const std::string long_name(300, 'N');
    // long_name outlives every use of the pointer within this test.
    lt::pads.names[0] = long_name.c_str();
    lt::pads.count = 1;
    lc_set_controls_host(lt::fake_host());
    lt::begin(lt::host_settings());
    lc.cur = kLcRowConfigure;
    lc_key(kLcEnter);
    cs.foc = kFocDevice;
    lc_key(kLcRight);
    // The device keeps as many characters as fit, plus the terminator.
    EXPECT_EQ(std::string(vrc_ctl.device), long_name.substr(0, sizeof vrc_ctl.device - 1));
    EXPECT_EQ(controls_current_pad(), 0) << "the stored name still finds its controller";
    lc_key(kLcEnter);
    // The list opens on row 1, the chosen controller, because the stored cut name still matches
    // it.
    EXPECT_EQ(cs.pop_cur, 1);
    // y 80 falls in row 1 (75 to 86), so choosing the controller again keeps the cut length.
    lc_click(300, 80);
    EXPECT_EQ(std::string(vrc_ctl.device).size(), sizeof vrc_ctl.device - 1);
    EXPECT_TRUE(lt::shows(112, 48, std::string(45, 'N').c_str(), kLcWhite)) << "shown as chosen and connected";
}

// Keys, clicks, raw keys and pad readings of every kind in a long seeded walk: whatever the state (a list
// open, the wizard running, a capture pending), the screen's values stay inside their tables. Run under
// the sanitizers, any index outside a table fails too.
TEST_F(Controls, AnyInputInAnyStateStaysInsideTheTables) {
    // A fixed seed makes every run take the same walk.
    std::mt19937 rng(18);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::string long_name(200, 'L');
    const char* names[] = {kNames[0], kNames[1], nullptr, "", long_name.c_str()};
    // Includes values past any threshold, a huge negative, NaN and infinity.
    const float odd[] = {0.0f, 0.7f, -0.7f, 1.0f, -1.2f, 40.0f, -1e30f, NAN, INFINITY};
    open(3);
    int visits[4] = {};  // browsing, a list open, the wizard, a capture
    double t = 1.0;
    // Out of 100 kinds: 45 are keys, 20 clicks, 25 pad readings, 4 raw keys, 3 controller count
    // and name changes, and 3 device texts.
    for (int i = 0; i < 6000; ++i) {
        const int kind = pick(0, 99);
        if (lc.page == 0) {  // left: back in (Esc on the main page would quit)
            lc.cur = kLcRowConfigure;
            lc_key(kLcEnter);
        } else if (kind < 45) {
            lc_key(pick(0, 14));
        } else if (kind < 65) {
            lc_click(pick(-20, 660), pick(-20, 380));
        } else if (kind < 90) {
            for (int p = 0; p < 3; ++p)
                lt::pads.reading[p] = PadState{odd[pick(0, 8)], odd[pick(0, 8)], odd[pick(0, 8)], odd[pick(0, 8)],
                                               pick(0, 3) ? (1u << pick(0, 31)) | (1u << pick(0, 31)) : 0u};
            lt::pads.unreadable = static_cast<uint32_t>(pick(0, 7));
            lc_tick(t += 0.05 * pick(0, 10));
        } else if (kind < 94) {
            lc_raw_key(pick(-3, 300));
        } else if (kind < 97) {
            // Counts range from below zero to well above the three named slots.
            lt::pads.count = pick(-2, 20);
            for (int p = 0; p < 3; ++p) lt::pads.names[p] = names[pick(0, 4)];
        } else {
            snprintf(vrc_ctl.device, sizeof vrc_ctl.device, "%s", pick(0, 1) ? "" : kNames[pick(0, 2)]);
        }
        // A list, the wizard and a capture exclude each other.
        const int modes = (cs.pop != kPopNone) + (cs.wiz >= 0) + (cs.cap_a >= 0);
        ASSERT_LE(modes, 1) << i;
        ++visits[cs.pop != kPopNone ? 1 : cs.wiz >= 0 ? 2 : cs.cap_a >= 0 ? 3 : 0];
        ASSERT_TRUE(cs.tab == kTabController || cs.tab == kTabKeyboard) << i;
        ASSERT_GE(cs.foc, 0) << i;
        // CONTROLLER tab focus stays below kPadItems, and KEYBOARD tab focus stays at or below its
        // BACK.
        ASSERT_LT(cs.foc, cs.tab == kTabController ? kPadItems : kFocKeyBack + 1) << i;
        if (cs.pop != kPopNone) {
            ASSERT_TRUE(cs.pop == kPopDevices || cs.pop == kPopActions) << i;
            ASSERT_GE(cs.pop_cur, 0) << i;
            ASSERT_LT(cs.pop_cur, cs.pop_n) << i;
            if (cs.pop == kPopActions) {
                ASSERT_TRUE(cs.pop_btn >= 0 && cs.pop_btn < kPadButtons) << i;
            }
        }
        if (cs.cap_a >= 0) {
            ASSERT_LT(cs.cap_a, kKeyRows) << i;
            ASSERT_TRUE(cs.cap_s >= 0 && cs.cap_s < kKeysPerRow) << i;
        }
        // -1 means the wizard is off; its steps run from 1 up to kWizardSteps.
        ASSERT_TRUE(cs.wiz >= -1 && cs.wiz <= kWizardSteps) << i;
        for (uint8_t a : vrc_ctl.pad_map) ASSERT_LT(a, kPadActions) << i;
        for (const auto& row : vrc_ctl.keys)
            for (int32_t k : row) ASSERT_TRUE(k >= -1 && k <= 255) << i;
        // The device text is always terminated inside its field.
        ASSERT_LT(strnlen(vrc_ctl.device, sizeof vrc_ctl.device), sizeof vrc_ctl.device) << i;
        ASSERT_EQ(lc_result(), -1) << i;
    }
    // More than 100 visits per mode shows the invariants were checked in each state, not only
    // while browsing.
    for (int m = 0; m < 4; ++m) EXPECT_GT(visits[m], 100) << "mode " << m << " was reached";
}

}  // namespace
