// The live console game and its finish run-off are not built yet: live_open always falls back to the
// mode's own title with the text save, and finish_begin declines, so phases 11 and 12 never begin.
// What is here is the before-frame step's duty in every phase: holding the arcade's countdown.
#include "nd_live_game.h"

#include "nd_state.h"
#include "original.h"

int live_rival;
int live_time_frames;
int live_retired;

int live_open(int) {
    nd_live = 0;
    have_save = profile_load();
    phase = kPhaseTitle;
    return kPhaseTitle;
}

int finish_begin(void) { return 0; }

// The arcade's select screens never time out behind the mode's menus, and a career race never runs
// out of time.
void nd_pre_frame(void) {
    if (!cfg_enh) return;
    if ((nd_menu_phase(phase) || phase == kPhaseLive) && menu_active() && !player_active())
        nd_set_main8(ndram::kCountdown, ndram::kCountdownMenu);
    if (phase == kPhaseRace && racing) nd_set_main8(ndram::kCountdown, ndram::kCountdownRace);
}
