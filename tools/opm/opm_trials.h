// The derivation tool's build of the YM2151 model (OPM_TRIALS, see platform/opm/opm_rules.h): each
// measured timing is a variable (opm::kLfoAmCycle, ...) and each rule below is chosen by a setting, set
// at first to the model's reading and to another by a step for its replays, which puts it back.
#pragma once

#include <stdint.h>

#include <vector>

#include "opm_rules.h"
#include "opm_script.h"

struct OpmTrials {
    // The pass that sees a key-off: 0 takes no step, 2 an attack's step too.
    int key_off_step = 1;
    // A decay's sustain level: 0 the upper five bits only where a step carries them into D1L's step, in
    // the step's own pass; 2 the upper five bits at every pass; 3 the carry's own pass comparing too.
    int sustain_compare = 1;
    // 0: at D1R 0 too, a decay compares the sustain level in the pass where the attack ends.
    int decay_start_wait = 1;
    // A no-note code under a negative vibrato: 0 the static rule; 2 DT1's size at the position; 4 the
    // part at the key code's octave; 5 DT1 opposite and uncut; 6 the quarter of the next note's rise
    // with DT1 opposite.
    int gap_fraction = 1;
    // Entry (nudge - 1) / 2 of the no-note part one less (nudge odd) or one more (even); 0 none.
    int no_note_nudge = 0;
    // A no-note code under a positive vibrato: 0 never the part; 2 code 15 too; 3 DT2-carrying slots
    // too; 8 + c a carry of c notes too.
    int no_note_carry = 1;
    // Code 15 moved by DT2: 0 the quarter rise; 2 the part at the key code's octave.
    int no_note_fifteen = 1;
    // Key scaling of a no-note slot: 0 the position's; 2 the part's only where DT2 moves the code; 3 the
    // positive side's part too.
    int no_note_key_scale = 1;
    // A vibrato past the top of the table: 0 wraps to octave 0; 2 is not taken.
    int top_clamp = 1;
    // The tremolo multiplier's AMD: 0 whole bits at the depth reader's slots, the two read after the
    // delivery following the register into the product; 2 the bits 16 cycles apart.
    int am_serial = 1;
    // 0: a change of the tremolo product after the delivery reaches only the passes after it.
    int am_reach_back = 1;
    // The noise waveform's load while the reset holds: 0 no sign; 2 a sign under PMD 0 too.
    int noise_held_sign = 1;
    // 0: a step of one count takes the noise byte's bits 0 to 6 as gathered and bit 7 from the ring.
    int noise_gathered = 1;
    // 0: a release in the sample of a noise load the test bit held does not let it load.
    int noise_release_load = 1;
    // 0: a noise load follows the old count across an LFRQ that restarts it.
    int noise_load_restart = 1;
    // 0: a reset written while the depth reader goes through PMD leaves the next load as it is.
    int pm_reset_mix = 1;
    // 0: the noise generator loads only once the LFO has taken the noise waveform.
    int noise_load_register = 1;
    // What of the noise byte's making the LFO reset holds: 0 none; 1 the load; 2 the gathering too.
    int noise_reset_hold = 0;
};
extern OpmTrials opm_trials;

// A script's writes of AMD, in order.
struct OpmAmdWrite {
    uint32_t clock;
    uint8_t value;
};
std::vector<OpmAmdWrite> opm_amd_writes(const OpmScript& script);
// The AMD bits as the depth reader's slots last took them before the given clock of the script run
// from reset (the model's tremolo multiplier takes AMD per waveform bit instead; am_serial 0 takes
// these).
uint8_t opm_amd_as_read(const std::vector<OpmAmdWrite>& writes, uint32_t clock);
// Sets the tremolo multiplier's bits as am_serial 0 takes them, AMD bits amd taken whole.
void opm_take_amd_whole(opm_t* chip, uint8_t amd);
