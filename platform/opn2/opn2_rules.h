// The YM2612 model's rules that the measuring tool (opn2_measure) judges one event at a time, and the
// seams through which its own build of the model drops them.
#pragma once

#include <stdint.h>

// The model holds every one of these rules. opn2_measure builds the model's sources a second time with
// OPN2_RULE_TRIAL defined (tools/opn2/opn2_trial.h): there each OPN2_HOLDS(rule) asks the tool, which
// can drop the rule where it acts, and OPN2_NOTE_RATE tells it each envelope step's rate. Each is asked
// only where the rule changes what the chip does. Built for the chip, OPN2_HOLDS is true and
// OPN2_NOTE_RATE nothing.
enum {
    OPN2_RULE_SSG_TURN,             // A and E turn the direction over at each stage past the midpoint
    OPN2_RULE_SSG_SET,              // B and F set it there
    OPN2_RULE_SSG_KEY_OFF_CLEARS,   // a key-off clears the direction
    OPN2_RULE_SSG_SHOWN_KEYED,      // the inversion shows only while the key is on
    OPN2_RULE_SSG_SHOWN_AT_STAGE,   // the stage's inversion shows the level it read
    OPN2_RULE_SSG_RESTART,          // shapes without the hold bit restart past the midpoint
    OPN2_RULE_SSG_PHASE_RESET,      // 8 and C reset the phase there
    OPN2_RULE_SSG_HOLD,             // B and D keep the level past the midpoint
    OPN2_RULE_EG_END_SSG,           // past the midpoint under SSG-EG, outside the attack: release at the top
    OPN2_RULE_EG_END,               // at the top six bits set without it: the same
    OPN2_RULE_KEY_OFF_INVERTED,     // a key-off keeps the inverted level as the level
    OPN2_RULE_ATTACK_KEYED,         // the attack steps only while the key is on
    OPN2_RULE_START_NO_STEP,        // the pass that starts an attack steps only one under way
    OPN2_RULE_D1R0_END_WAITS,       // at D1R 0 the attack's end compares SL a pass later
    OPN2_RULE_RESTART_END_WAITS,    // after a restart's attack too
    OPN2_RULE_PAN_READ,             // the DAC takes a pan from the last read of the channel's registers
    OPN2_RULE_LFO_OFF_AT_ONCE,      // switching the LFO off clears its position at once
    OPN2_RULE_TREMOLO_TAKE,         // an output takes the tremolo at the read six cycles after its own
    OPN2_RULE_PHASE_READ,           // the phase step takes F-number, block and PMS from the read before it
    OPN2_RULE_LFO_HELD_MATCH,       // a written period that the held divider matches steps the LFO at once
    OPN2_RULE_LFO_LATE_WRITE,       // one written in the sample's last two cycles waits for the end's count
    OPN2_RULE_VIBRATO_FOLLOWS,      // the vibrato follows the LFO from the sample event to the sample's end
    OPN2_RULE_EG_REGS_LATE,         // rates, SL, KS and SSG-EG written just before the pass wait for the next
    OPN2_RULE_TL_REACH,             // TL, AM enable and SSG-EG writes reach the output computed before the read
    OPN2_RULE_MOD_REACH,            // feedback and algorithm writes reach it too
    OPN2_RULE_CARRIER_AFTER_LATCH,  // carriers chosen after the DAC's latch change the latched sum
    OPN2_RULE_CSM_START_KEYS,       // starting timer A in CSM mode keys channel 3 at once
    OPN2_RULE_CSM_TL_LATCHED,       // the timer's share of TL is the TL at its last key-on
    OPN2_RULE_CH3_RESELECT,         // a mode write steps channel 3's stepped OP1-OP3 again
};

#ifdef OPN2_RULE_TRIAL
bool opn2_rule_holds(int rule);
void opn2_note_rate(int slot, int rate);
#define OPN2_HOLDS(rule) opn2_rule_holds(rule)
#define OPN2_NOTE_RATE(slot, rate) opn2_note_rate(slot, rate)
#else
#define OPN2_HOLDS(rule) ((void)(rule), true)
#define OPN2_NOTE_RATE(slot, rate) ((void)0)
#endif
