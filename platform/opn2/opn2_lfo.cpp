// YM2612 LFO: its 7-bit position, counted at one of eight rates, as the vibrato the phase generator
// adds to the F-number and as the tremolo latched once a sample for the operators' attenuation.
#include "opn2_internal.h"
#include "opn2_rules.h"

namespace opn2 {
namespace {

// Samples per LFO step by frequency setting.
constexpr uint8_t lfo_period[8] = {108, 77, 71, 67, 62, 44, 8, 5};
// Tremolo depth: right shift of the LFO's 0..126 by AMS.
constexpr uint8_t am_shift[4] = {8, 3, 1, 0};
// Vibrato: the offset added to twice the F-number is built from the F-number's top seven bits t as
// one of t/4, t/2, 3t/4, t, 5t/4, 3t/2 (each term truncated), selected by PMS and the position within
// the LFO's quarter wave, then shifted right by PMS. Measured from the vibrato recordings in full
// (opn2_measure increments lfo_pm).
constexpr uint8_t pm_level[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 1, 2, 2}, {0, 0, 1, 1, 2, 2, 3, 3},
    {0, 0, 1, 2, 2, 2, 3, 4}, {0, 0, 2, 3, 4, 4, 5, 6}, {0, 0, 2, 3, 4, 4, 5, 6}, {0, 0, 2, 3, 4, 4, 5, 6},
};
constexpr uint8_t pm_shift[8] = {0, 2, 2, 2, 2, 2, 1, 0};

// Tremolo: the LFO's position folded into a triangle, 0..126.
uint8_t lfo_tremolo(const opn2_t* chip) {
    const int am = (chip->lfo_cnt & 0x40) ? (chip->lfo_cnt & 0x3F) : (0x3F - (chip->lfo_cnt & 0x3F));
    return (uint8_t)(am << 1);
}

// The LFO's divider is compared with the frequency's period all the time: when it has every bit of
// the period set (a bit-mask compare, so a period change mid-count can step early or late) the LFO
// steps and the divider is cleared, at once. The divider counts at the end of each sample, so the
// step normally comes there; a written period that the value the divider holds already matches
// steps the LFO at the write, and the count goes on from 0 to 1 at the sample's end. The divider
// counts while the LFO is off. (opn2_measure lfoheld)
bool lfo_matches(const opn2_t* chip) {
    const uint8_t per = lfo_period[chip->lfo_freq];
    return (chip->lfo_div & per) == per;
}

void lfo_compare(opn2_t* chip) {
    if (!lfo_matches(chip)) return;
    chip->lfo_div = 0;
    if (chip->lfo_en) chip->lfo_cnt = (uint8_t)((chip->lfo_cnt + 1) & 127);
}

// Vibrato offset in half F-number units.
int lfo_pm(const opn2_t* chip, int fnum, int pms) {
    if (!pms) return 0;
    const int step = chip->pm_cnt >> 2;  // 32 steps a period
    int q = step & 7;
    if (step & 8) q = 7 - q;
    const int t = fnum >> 4;
    int v;
    switch (pm_level[pms][q]) {
        case 0: v = 0; break;
        case 1: v = t >> 2; break;
        case 2: v = t >> 1; break;
        case 3: v = (t >> 1) + (t >> 2); break;
        case 4: v = t; break;
        case 5: v = t + (t >> 2); break;
        default: v = t + (t >> 1); break;
    }
    v >>= pm_shift[pms];
    return (step & 16) ? -v : v;
}

// A write of register 22, the LFO's enable and frequency: switching the LFO off clears its position
// at once (opn2_measure lfooff), and a period that the divider's value already matches steps it at
// once (lfo_compare), unless the write lands in the sample's last cycles (kLfoLateWrite): then the
// divider, counted first, is compared with it at the end of the sample. (opn2_measure lfolate)
void lfo_write(opn2_t* chip, uint8_t data) {
    chip->lfo_en = (data >> 3) & 1;
    chip->lfo_freq = data & 7;
    if (!chip->lfo_en && chip->lfo_cnt && OPN2_HOLDS(OPN2_RULE_LFO_OFF_AT_ONCE)) chip->lfo_cnt = 0;
    if (!OPN2_HOLDS(OPN2_RULE_LFO_HELD_MATCH)) return;
    if (chip->cycle >= kLfoLateWrite && lfo_matches(chip) && OPN2_HOLDS(OPN2_RULE_LFO_LATE_WRITE)) return;
    lfo_compare(chip);
}

// The end of a sample: the divider counts, and the LFO rests at 0 while it is off.
void lfo_count(opn2_t* chip) {
    chip->lfo_div = (uint8_t)((chip->lfo_div + 1) & 127);
    lfo_compare(chip);
    if (!chip->lfo_en) chip->lfo_cnt = 0;
}

// The vibrato follows the LFO's position (at rest while the LFO is off) from the sample event to the
// end of the sample, and holds it from then to the next sample event: it does not see the step the
// end of the sample makes until then, but a switch-off after the sample event stops it at once.
// (opn2_measure vibratohold)
void vibrato_take(opn2_t* chip, int c) {
    const uint8_t pm = chip->lfo_en ? chip->lfo_cnt : 0;
    if (pm != chip->pm_cnt && (c == kSampleEventCycle || OPN2_HOLDS(OPN2_RULE_VIBRATO_FOLLOWS)))
        chip->pm_cnt = pm;
}

// The LFO's tremolo at each channel's AMS depth, as the latch and AMS give it.
void tremolo_depths(opn2_t* chip) {
    for (int ch = 0; ch < OPN2_CHANNELS; ch++)
        chip->tremolo[ch] = (uint8_t)(chip->lfo_am >> am_shift[chip->ams[ch]]);
}

// The once-a-sample latch of the tremolo for the outputs (kAmLatch).
void tremolo_latch(opn2_t* chip) {
    chip->lfo_am = lfo_tremolo(chip);
    tremolo_depths(chip);
}

}  // namespace
}  // namespace opn2
