// YM2151 envelope generator: each slot's attenuation through attack, decay, sustain and release, at
// rates scaled by the key code, stepped every third sample, and the key-on writes that start it.
#include "fm_rom.h"
#include "opm_internal.h"
#include "opm_rules.h"

namespace opm {
namespace {

// From rate 48 on: rate & 3 picks the row, rate / 4 - 12 shifts it. The odd rows are measured at
// the odd rates key scaling makes (49 in envelope_rr, 51 and 55 in envelope_ar, `opm_derive
// envelope`), the even ones at every even rate from 48 to 62.
constexpr uint8_t eg_pattern_fast[4][8] = {
    {1, 1, 1, 1, 1, 1, 1, 1},
    {1, 2, 1, 1, 1, 2, 1, 1},
    {1, 2, 1, 2, 1, 2, 1, 2},
    {2, 2, 1, 2, 2, 2, 1, 2},
};

unsigned eg_field(uint32_t rates, int shift, unsigned mask) {
    return (rates >> shift) & mask;
}

// Key scaling follows the key code after DT2 and vibrato (see slot_ks_code): a deep vibrato moves
// the rates.
int eg_rate(const opm_t* chip, int slot, unsigned r, unsigned ks) {
    if (r == 0) return 0;
    const int rate = (int)r * 2 + (chip->ks_code[slot] >> (3 - ks));
    return rate > 63 ? 63 : rate;
}

int eg_increment(const opm_t* chip, int rate) {
    uint32_t cnt = chip->eg_counter;
    if (rate < 2) return 0;
    if (rate < 48) {
        int shift = 11 - (rate >> 2);
        if (cnt & ((1u << shift) - 1)) return 0;
        return fm_eg_pattern[rate & 3][(cnt >> shift) & 7];
    }
    if (rate >= 60) return 8;
    return eg_pattern_fast[rate & 3][cnt & 7] << ((rate >> 2) - 12);
}

// The rate of a slot in an envelope state, by its rate registers as sampled.
int eg_state_rate(const opm_t* chip, int slot, int state, uint32_t rates) {
    unsigned r;
    switch (state) {
        case EG_ATTACK: r = eg_field(rates, EG_AR_SHIFT, 31); break;
        case EG_DECAY: r = eg_field(rates, EG_D1R_SHIFT, 31); break;
        case EG_SUSTAIN: r = eg_field(rates, EG_D2R_SHIFT, 31); break;
        default: r = eg_field(rates, EG_RR_SHIFT, 15) * 2 + 1; break;
    }
    return eg_rate(chip, slot, r, eg_field(rates, EG_KS_SHIFT, 3));
}

}  // namespace

// The rates of a slot's four states, and the highest past the attack, are kept: renewed whenever the
// sampled rate registers or the key code that key scaling follows change, they are only read at the
// steps.
void eg_rates_derive(opm_t* chip, int slot) {
    uint8_t* rates = chip->eg_state_rates[slot];
    for (int state = 0; state < 4; state++)
        rates[state] = (uint8_t)eg_state_rate(chip, slot, state, chip->eg_rates[slot]);
    uint8_t top = rates[EG_DECAY];
    if (rates[EG_SUSTAIN] > top) top = rates[EG_SUSTAIN];
    if (rates[EG_RELEASE] > top) top = rates[EG_RELEASE];
    chip->eg_rate_top[slot] = top;
}

// The key code that key scaling follows is renewed with the rates that depend on it; a key code
// that stays leaves them, as the sampled rate registers renew them themselves.
void set_ks_code(opm_t* chip, int slot) {
    const uint8_t ks_code = slot_ks_code(chip, slot);
    if (ks_code == chip->ks_code[slot]) return;
    chip->ks_code[slot] = ks_code;
    eg_rates_derive(chip, slot);
}

namespace {

// A slot's level after an envelope step at the rate of a state: an attack closes in on 0, the
// other states add the increment, up to 0x3FF.
int eg_stepped(const opm_t* chip, int slot, int state, int level) {
    const int rate = chip->eg_state_rates[slot][state];
    const int inc = eg_increment(chip, rate);
    if (state == EG_ATTACK) {
        // Rates 62 and 63 reach 0 only through the key-on: an attack that gets there later (a new
        // AR, or a key code raising the key scaling) holds its level instead.
        if (rate < 62 && inc) level += ((~level) * inc) >> 4;
        // An attack that has reached 0 holds there until the switch to decay.
        return level < 0 ? 0 : level;
    }
    level += inc;
    return level > 0x3FF ? 0x3FF : level;
}

// The lowest rate whose increment can be other than 0 at the step counter's value (see
// eg_increment): below rate 48 one whose (11 - rate / 4) low bits of the counter are all zero.
int eg_lowest_stepping_rate(const opm_t* chip) {
    const uint32_t low = chip->eg_counter & 0x7FF;
    const int zeros = low ? __builtin_ctz(low) : 11;
    return 4 * (11 - zeros) < 2 ? 2 : 4 * (11 - zeros);
}

// Which rates of a group of four (rate & 3, bit per rate) step at each of the pattern's positions.
constexpr uint8_t pattern_steps(int position) {
    uint8_t steps = 0;
    for (int row = 0; row < 4; row++) steps |= (uint8_t)((fm_eg_pattern[row][position] != 0) << row);
    return steps;
}
constexpr uint8_t kPatternSteps[8] = {pattern_steps(0), pattern_steps(1), pattern_steps(2), pattern_steps(3),
                                      pattern_steps(4), pattern_steps(5), pattern_steps(6), pattern_steps(7)};

// The rates whose increment at the step counter is not 0 (bit per rate, see eg_increment): from rate 48
// on every one; below it, from eg_lowest_stepping_rate on, each group of four rates sharing a shift by
// the pattern's position at that shift; never rates 0 and 1.
uint64_t eg_moving_rates(const opm_t* chip) {
    uint64_t moving = ~0ull << 48;
    for (int group = eg_lowest_stepping_rate(chip) / 4; group < 12; group++)
        moving |= (uint64_t)kPatternSteps[(chip->eg_counter >> (11 - group)) & 7] << (4 * group);
    return moving & ~3ull;
}

// Whether the envelope's pass over a slot not marked (see eg_pass) can change it: an attack (whose end
// the level decides), a key edge, or a step that moves the level now (see eg_moving). Past the attack
// a step that adds nothing leaves level and state as they are, and so does one at the floor, 0x3FF,
// where the level stays (a decay that meets its sustain level there is marked).
bool eg_pass_needed(const opm_t* chip, int slot) {
    const int state = chip->eg_state[slot];
    if (state == EG_ATTACK || (chip->key_reg[slot] | chip->key_csm) != chip->key_latched[slot]) return true;
    return ((chip->eg_moving >> chip->eg_state_rates[slot][state]) & 1) && chip->eg_level[slot] != 0x3FF;
}

// Whether any of slots s0..s1 - 1 not marked may need the pass, found without branches, byte by
// byte: most step samples, in which no slot is in an attack or a key edge and no rate past the
// attack reaches lowest, leave every slot at once.
bool eg_any_pass(const opm_t* chip, int s0, int s1, int lowest) {
    const uint8_t csm = chip->key_csm, low = (uint8_t)lowest;
    uint8_t any = 0;
    for (int slot = s0; slot < s1; slot++)
        any |= (uint8_t)((chip->eg_state[slot] == EG_ATTACK) | ((chip->key_reg[slot] | csm) ^ chip->key_latched[slot]) |
                         (chip->eg_rate_top[slot] >= low));
    return any != 0;
}

}  // namespace

// D1L as the upper five bits of a level, 15 standing for 31.
int sustain_level(uint32_t rates) {
    const int sl = (int)eg_field(rates, EG_D1L_SHIFT, 15);
    return sl == 15 ? 31 : sl;
}

// Whether a decay at this level has reached the sustain level: the level's upper six bits equal D1L
// followed by a 0, so a level in the upper half of D1L's step (32 levels) does not end the decay.
// Every pass of a decay compares the level it enters with, and the sustain starts with the next pass,
// as an attack's end does: where a step carries the level into D1L's step that is the same as
// comparing the upper five bits there (an increment is at most 8), and a D1L written during a decay
// to the step the level is in tells them apart (`opm_derive sustain`).
bool OPM_RULE(sustain_reached)(int level, uint32_t rates) {
    return (level >> 4) == sustain_level(rates) << 1;
}

// The pass that sees a key-off, when it is a step, still steps the level at the rate of a decay or
// sustain it leaves, but not of an attack (`opm_derive keyoff`); one that sees a key-on does not step
// (envelope_ar: a release step there breaks it).
bool OPM_RULE(key_off_steps)(int state) {
    return state != EG_ATTACK;
}

// Whether the decay's first compare of the sustain level waits for a pass of the decay itself, after
// the pass in which the attack ends: where the decay's rate gives no increment at the step counter's
// value in that pass, which at D1R 0 it never gives (`opm_derive decaystart`).
bool OPM_RULE(decay_start_waits)(const opm_t* chip, int slot) {
    return eg_increment(chip, chip->eg_state_rates[slot][EG_DECAY]) == 0;
}

// A pass with no key edge: a step moves the level at the rate of the state the slot entered the pass
// in; the state changes the level selects take effect from the next pass, whose state it returns.
// The sustain level is compared as the decay starts, and by every pass of the decay with the level
// it enters with (see sustain_reached): a decay that meets it ends there, one whose level is already
// past it (D1L lowered during the decay) decays on at D1R. Where the decay's rate gives no increment
// as the attack ends (at D1R 0 always) that first compare comes one pass later (decay_start_waits), in
// a pass of the decay itself, so a sustain that follows an attack at D1L 0 takes its first step one
// envelope step later when that pass is a step.
int OPM_RULE(eg_advance)(opm_t* chip, int slot, int state, int* level) {
    const uint32_t rates = chip->eg_rates[slot];
    int next = state;
    if (next == EG_ATTACK && *level == 0) next = EG_DECAY;
    const bool starts = chip->eg_decay_start[slot] || (next == EG_DECAY && state != EG_DECAY);
    chip->eg_decay_start[slot] = 0;
    if (starts && state == EG_ATTACK && decay_start_waits(chip, slot))
        chip->eg_decay_start[slot] = 1;
    else if ((starts || state == EG_DECAY) && sustain_reached(*level, rates))
        next = EG_SUSTAIN;
    if (chip->eg_step) *level = eg_stepped(chip, slot, state, *level);
    return next;
}

namespace {

// The pass that sees a key edge only changes the state: the level holds until the next pass, apart
// from an instant attack. A key-on restarts the phase at the slot's next phase step.
void eg_key_edge(opm_t* chip, int slot, uint8_t key, int* level, int* state) {
    if (key) {
        *state = EG_ATTACK;
        if (chip->eg_state_rates[slot][EG_ATTACK] >= 62) *level = 0;
        chip->phase_reset[slot] = 1;
        chip->pg_marked |= 1u << slot;
    } else {
        *state = EG_RELEASE;
    }
    chip->key_latched[slot] = key;
    chip->eg_decay_start[slot] = 0;
}

// A key-on write reaching a slot of its channel in the channel's pass: it reaches the four slots in
// one pass, starting at M1, and its bits are M1, C1, M2, C2. Only the slot's key register and the
// write's progress change, so it is taken ahead of the passes of the run (see eg_cycles); returns
// whether the slot then needs its pass as a slot marked does: its key register changed, or it has a
// key edge.
bool eg_key_on_reach(opm_t* chip, int slot) {
    static const int bit_of_group[4] = {0, 2, 1, 3};
    const int group = slot >> 3;  // 0 M1, 1 M2, 2 C1, 3 C2
    const uint8_t before = chip->key_reg[slot];
    if (group == 0) chip->kon_state = 2;
    if (chip->kon_state == 2) {
        chip->key_reg[slot] = (chip->kon_bits >> bit_of_group[group]) & 1;
        if (group == 3) chip->kon_state = 0;
    }
    return chip->key_reg[slot] != before || (chip->key_reg[slot] | chip->key_csm) != chip->key_latched[slot];
}

void eg_clock(opm_t* chip, int slot) {
    // Outside the samples in which the envelope steps, with no key edge, only an attack or a
    // decay can end.
    if (!chip->eg_step && chip->eg_state[slot] != EG_ATTACK && chip->eg_state[slot] != EG_DECAY &&
        !chip->eg_decay_start[slot] && (chip->key_reg[slot] | chip->key_csm) == chip->key_latched[slot])
        return;
    const uint8_t key = chip->key_reg[slot] | chip->key_csm;
    int level = chip->eg_level[slot];
    int state = chip->eg_state[slot];
    if (!key && chip->key_latched[slot] && chip->eg_step && key_off_steps(state))
        level = eg_stepped(chip, slot, state, level);
    if (key != chip->key_latched[slot]) {
        eg_key_edge(chip, slot, key, &level, &state);
    } else if (!chip->eg_step && state != EG_ATTACK && state != EG_DECAY && !chip->eg_decay_start[slot]) {
        // Outside the samples in which the envelope steps only an attack or a decay can end.
        return;
    } else {
        state = eg_advance(chip, slot, state, &level);
    }
    // Tremolo and TL are added by the operator, which samples them later than the envelope step.
    chip->eg_level[slot] = (uint16_t)level;
    chip->eg_state[slot] = (uint8_t)state;
}

// eg_clock, keeping eg_marked: the slots a pass outside the step samples can change, those with a
// key edge pending, a decay's delayed start, an attack at level 0 (that ends; one short of 0 holds
// until a step), or a decay at its sustain level or with rates written that its pass has not yet
// taken.
void eg_pass(opm_t* chip, int slot) {
    eg_clock(chip, slot);
    const bool marked = (chip->eg_state[slot] == EG_ATTACK && chip->eg_level[slot] == 0) ||
                        chip->eg_decay_start[slot] || chip->key_reg[slot] != chip->key_latched[slot] ||
                        (chip->eg_state[slot] == EG_DECAY &&
                         (chip->eg_rates[slot] != chip->sl_rates[slot] ||
                          sustain_reached(chip->eg_level[slot], chip->eg_rates[slot])));
    chip->eg_marked = (chip->eg_marked & ~(1u << slot)) | ((uint32_t)marked << slot);
}

}  // namespace

// A write of the key-on register: the channel and the operators it keys on, in flight until the
// channel's envelope pass takes them.
void eg_key_on_write(opm_t* chip, uint8_t data) {
    chip->kon_ch = data & 7;
    chip->kon_bits = (data >> 3) & 15;
    chip->kon_state = 1;
    // A write in the cycle right after the channel's M1 step still joins that pass: M1 sees its edge
    // as if its step had come with the write (its phase restarts at its phase step, in this cycle),
    // the other three slots take theirs as they come (`opm_derive keyon`).
    if (chip->cycle == ((chip->kon_ch + kEgOffset + 1) & 31u)) {
        const int m1 = chip->kon_ch;
        chip->key_reg[m1] = chip->kon_bits & 1;
        const uint8_t key = chip->key_reg[m1] | chip->key_csm;
        if (key != chip->key_latched[m1]) {
            int level = chip->eg_level[m1], state = chip->eg_state[m1];
            eg_key_edge(chip, m1, key, &level, &state);
            chip->eg_level[m1] = (uint16_t)level;
            chip->eg_state[m1] = (uint8_t)state;
        }
        chip->eg_marked |= 1u << m1;
        chip->kon_state = 2;
    }
}

// Once per sample, at the start of the envelope pass. The step counter advances after the step
// it timed, so the first step after a reset runs at count 0.
void eg_sample(opm_t* chip) {
    if (chip->eg_step) chip->eg_counter++;
    if (chip->eg_div == 0) {
        chip->eg_div = 2;
        chip->eg_step = 1;
        chip->eg_moving = eg_moving_rates(chip);
    } else {
        chip->eg_div--;
        chip->eg_step = 0;
        chip->eg_moving = 0;
    }
}

// The envelope pass over cycles c0..c1 - 1. The marked slots always need the slot's pass, and so do
// those a key-on write gives a key edge; outside the envelope's step samples only they do.
void eg_cycles(opm_t* chip, int c0, int c1) {
    const bool stepping = chip->eg_step || chip->key_csm;
    if (!stepping && !chip->eg_marked && !chip->kon_state) return;
    for_slots(c0 - kEgOffset, c1 - c0, [chip, stepping](int s0, int s1) {
        const uint32_t range = slot_range(s0, s1);
        uint32_t marked = chip->eg_marked & range;
        if (chip->kon_state) {
            for (uint32_t m = (0x01010101u << chip->kon_ch) & range; m; m &= m - 1) {
                const int slot = __builtin_ctz(m);
                marked |= (uint32_t)eg_key_on_reach(chip, slot) << slot;
            }
        }
        if (stepping && (marked || eg_any_pass(chip, s0, s1, eg_lowest_stepping_rate(chip)))) {
            for (int slot = s0; slot < s1; slot++)
                if (((marked >> slot) & 1) || eg_pass_needed(chip, slot)) eg_pass(chip, slot);
        } else {
            for (uint32_t m = marked; m; m &= m - 1) eg_pass(chip, __builtin_ctz(m));
        }
    });
}

void eg_init(opm_t* chip) {
    for (int i = 0; i < OPM_SLOTS; i++) {
        chip->eg_level[i] = 0x3FF;
        chip->eg_state[i] = EG_RELEASE;
        eg_rates_derive(chip, i);
    }
    chip->eg_div = 1;
}

}  // namespace opm
