// The derivation tool's build of the YM2151 model (OPM_TRIALS, see platform/opm/opm_rules.h): each
// measured timing is a variable (opm::kLfoAmCycle, ...) and each rule below is chosen by a setting, set
// at first to the model's reading and to another by a step for its replays, which puts it back.
#pragma once

#include <stdint.h>

#include "opm_rules.h"

struct OpmTrials {
    // The pass that sees a key-off: 0 takes no step, 2 an attack's step too.
    int key_off_step = 1;
    // A decay's sustain level: 0 the upper five bits only where a step carries them into D1L's step, in
    // the step's own pass; 2 the upper five bits at every pass; 3 the carry's own pass comparing too.
    int sustain_compare = 1;
    // A decay's first compare of the sustain level: 0 in the pass where the attack ends at every D1R; 2
    // one pass later at D1R 0 only; 3 one pass later at every D1R; 4 one pass later below rate 48.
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
    // Code 15 under a negative vibrato: 0 the quarter rise; 2 the part at the key code's octave; 3 the
    // quarter rise at DT2 0.
    int no_note_fifteen = 1;
    // Key scaling of a no-note slot: 0 the position's; 2 the part's only where DT2 moves the code; 3 the
    // positive side's part too.
    int no_note_key_scale = 1;
    // A vibrato past the top of the table: 0 wraps to octave 0; 2 is not taken.
    int top_clamp = 1;
};
extern OpmTrials opm_trials;
