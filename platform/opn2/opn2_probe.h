// What measurement tools may ask of the YM2612 model beyond the chip's own interface.
#pragma once

#include <stdint.h>

// The operator's 14-bit signed output at a 10-bit phase (modulation included) and 10-bit attenuation.
int opn2_operator(uint32_t phase, int att);

// The chip's rules that opn2_measure judges one event at a time: the model holds every one of them,
// and the measuring tool builds a trial of it (OPN2_RULE_TRIAL) in which its opn2_rule_holds can drop
// a rule where it acts. Each is asked only where the rule changes what the chip does.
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
    OPN2_RULE_VIBRATO_FOLLOWS,      // the vibrato follows the LFO from the sample event to the sample's end
};

#ifdef OPN2_RULE_TRIAL
bool opn2_rule_holds(int rule);
#define OPN2_HOLDS(rule) opn2_rule_holds(rule)
#else
#define OPN2_HOLDS(rule) true
#endif
