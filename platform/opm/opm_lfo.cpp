// YM2151 LFO: the phase register and its rate, the four waveforms (noise drawn from the noise
// generator's ring), the vibrato multiplier with the depth reader that feeds it PMD, and the writes of
// the LFO's registers; its tremolo multiplier is in opm_tremolo.cpp.
#include "opm_internal.h"
#include "opm_rules.h"

#include <cstring>

namespace opm {
namespace {

// LFRQ and waveform writes reach the LFO this many samples after the write, counting the sample of
// the write as the first (the LFO is clocked once per sample, before the wait is counted down).
constexpr uint8_t kLfoWriteDelay = 4;
// Sample of the prescaler grid at which the vibrato multiplier loads its product: it takes PMD and
// each bit's waveform as the depth reader finishes them (see depth_read).
constexpr uint8_t kLfoPmLoadSample = 0;
// How the vibrato magnitude takes the depth at its delivery: plainly, or as after a noise load (see
// lfo_noise_intermediate).
enum { kPmHeld = 0, kPmNoiseLoaded = 1 };
// pm_waves with one waveform for every PMD bit is that waveform times this.
constexpr int kEveryPmdBit = 0x1555;
// Samples by which the vibrato sign sees a step's regular count before the magnitude does.
constexpr int kLfoSignLead = 8;
// Samples by which the test register's LFO reset reaches the LFO after the sample it is written in.
constexpr int kLfoResetDelay = 1;
// Samples by which the noise waveform's load precedes the LFO phase step. Tremolo takes the byte
// only at the step.
constexpr int kLfoNoiseLead = 3;
// Samples from a noise load to vibrato's taking the new magnitude (it takes the sign at once).
constexpr int kLfoNoiseMagLag = 8;
static_assert(kLfoNoiseMagLag < 16, "the byte history holds sixteen samples");
OPM_MEASURED_ASSERT(kLfoPmLag < 8, "the phase history holds eight samples");

// Whether a step of the LFO phase takes an extra count: LFRQ's low four bits spread that many extra
// counts over every sixteen steps in the pattern of a binary rate multiplier (bit 3 on every odd step
// of the sixteen, bit 2 on steps 2 mod 4, bit 1 on 4 mod 8, bit 0 on step 8), the steps numbered by a
// 4-bit count of every step since chip reset (lfo_step_count, this step included; `opm_derive
// vibrato`). An LFRQ write does not restart the numbering (it restarts only the tick count), and the
// steps held by the LFO reset count too (`opm_derive lfrq`).
bool lfo_extra_count(int lfrq, unsigned k) {
    k &= 15;
    const int m = lfrq & 15;
    return ((m & 8) && (k & 1)) || ((m & 4) && (k & 3) == 2) || ((m & 2) && (k & 7) == 4) ||
           ((m & 1) && k == 8);
}

// The tick count's bits that must all be clear for a step: one every 2^(15 - LFRQ >> 4) ticks.
uint32_t lfo_tick_mask(int lfrq) {
    return (1u << (15 - (lfrq >> 4))) - 1;
}

// Vibrato magnitude of a waveform (other than noise) at phase r, before the depth: the ones'
// complement magnitude of the phase's low eight bits (the triangle's ninth bit is its sign); the
// square is a constant 128.
int lfo_pm_magnitude(int wave, uint32_t r) {
    if (wave == 1) return 128;
    const int q = (int)(r & 255);
    return q < 128 ? q : ~q & 127;
}

// The sign bit of the phase: bit 7 for the sawtooth and square, bit 8 for the triangle.
bool lfo_pm_negative(int wave, uint32_t r) {
    return (r >> (wave == 2 ? 8 : 7)) & 1;
}

// The noise waveform's vibrato magnitude in the samples between a load and its new magnitude, when PMD
// bit 0 is set: the old magnitude m times PMD's other bits, for a positive byte rounded down, for a
// negative byte rounded up (see kPmNoiseRound) and plus one; with PMD bit 0 clear the plain product
// (`opm_derive vibrato`).
int lfo_noise_intermediate(int m, bool negative, int pmd) {
    return negative ? ((m * (pmd & 0x7E) + kPmNoiseRound) >> 7) + 1 : m * (pmd & 0x7E) >> 7;
}

}  // namespace

// Under the noise waveform the phase register holds the byte its tremolo shows (lfo_am_noise is that
// byte inverted).
uint16_t noise_register_byte(const opm_t* chip) {
    return (uint16_t)(255 - chip->lfo_am_noise);
}

// The byte a step of one count leaves: the gathered bits kLfoNoiseGathered over the loaded byte.
uint8_t OPM_RULE(noise_gathered)(const opm_t* chip, uint8_t loaded) {
    return (uint8_t)((chip->lfo_noise_bits & kLfoNoiseGathered) | (loaded & ~kLfoNoiseGathered));
}

// The noise ring's byte that the noise waveform loads: eight consecutive bits, inverted.
uint8_t noise_ring_byte(const opm_t* chip) {
    const uint32_t ring = (chip->noise_lfsr >> 1) & 0xFFFF;
    return (uint8_t)~((ring >> 13) | (ring << 3));
}

// Whether the test register's LFO reset holds the LFO this sample, kLfoResetDelay samples after it was
// set.
bool lfo_reset_holds(const opm_t* chip) {
    return (chip->lfo_reset_hist >> kLfoResetDelay) & 1;
}

// Whether the noise waveform's byte takes a bit of the ring this sample: under the noise waveform,
// while the reset holds the phase too.
bool OPM_RULE(gathers_noise)(const opm_t* chip) {
    return chip->lfo_wave == 3;
}

// Whether a noise load that falls kLfoNoiseLead samples before a step follows the count of an LFRQ
// that takes effect before the step's tick.
bool OPM_RULE(load_follows_new_count)(const opm_t* chip) {
    const uint8_t wait = chip->lfo_freq_wait;
    return wait && (wait < kLfoNoiseLead || (wait == kLfoNoiseLead && chip->lfo_freq_cycle < kLfoFreqLateCycle));
}

// Whether the waveform register holds the noise waveform the LFO has yet to take: the noise
// generator loads for it as for the LFO's own.
bool OPM_RULE(register_holds_noise)(const opm_t* chip) {
    return chip->lfo_wave_wait && chip->lfo_wave_next == 3 && chip->lfo_wave != 3;
}

// A noise load that falls due while the reset holds the phase: the reset holds the phase only, so the
// byte loads (whether it is loaded) once the test register's bit is clear, and while the bit is set it
// waits for a release later in the sample (noise_release_load).
bool OPM_RULE(noise_load_held)(opm_t* chip, uint8_t live) {
    if (!(chip->test & 2)) {
        chip->lfo_noise = live;
        return true;
    }
    chip->noise_held_load = 1;
    chip->noise_held_byte = live;
    return false;
}

// The held vibrato takes the sign of a noise load's byte (see lfo_sample).
void OPM_RULE(hold_noise_sign)(opm_t* chip, uint8_t live) {
    chip->pm_neg_wave[3] = live >> 7;
}

namespace {

// The waveform and the rate written kLfoWriteDelay samples before reach the LFO at the start of the
// sample; returns whether the rate arrives after this sample's tick (see kLfoFreqLateCycle).
bool lfo_take_writes(opm_t* chip) {
    if (chip->lfo_wave_wait && --chip->lfo_wave_wait == 0) {
        // The noise waveform is drawn from the phase register, which holds its byte: leaving it, the
        // phase carries on from the byte its tremolo showed, not from the count it held before, and
        // the vibrato multiplier, which takes the register kLfoPmLag samples late, takes that byte from
        // the samples before the change too (`opm_derive noiseleave`).
        if (chip->lfo_wave == 3 && chip->lfo_wave_next != 3) chip->lfo_div = noise_register_byte(chip);
        chip->lfo_wave = chip->lfo_wave_next;
    }
    bool late = false;
    if (chip->lfo_freq_wait && --chip->lfo_freq_wait == 0) {
        late = chip->lfo_presc == kLfoTickSample && chip->lfo_freq_cycle >= kLfoFreqLateCycle;
        if (late && (++chip->lfo_cnt & lfo_tick_mask(chip->lfo_freq)) == 0) chip->lfo_step_count++;
        chip->lfo_freq = chip->lfo_freq_next;
        chip->lfo_cnt = 0;
    }
    return late;
}

// The vibrato multiplier's load, at kLfoPmLoadSample of the grid, from the phase kLfoPmLag samples
// before: the vibrato of every waveform, which one each PMD bit multiplies being known once the depth
// reader has taken bit 0 (see depth_read). noise_load: the noise waveform loads in this sample.
void vibrato_load(opm_t* chip, bool noise_load) {
    const unsigned pos = (chip->lfo_hist_pos - 1u) & 15;
    // While the reset holds the phase the multiplier loads, the noise waveform too shows that phase.
    const bool phase_held = (chip->lfo_reset_hist >> (kLfoResetDelay + kLfoPmLag)) & 1;
    // The sign: the magnitude's phase plus a regular count whose step the magnitude has not yet
    // seen, up to kLfoSignLead samples ahead.
    bool ahead = (chip->lfo_step_hist & ((1u << kLfoPmLag) - 1)) != 0;
    const unsigned to_tick = (unsigned)(kLfoTickSample - chip->lfo_presc) & 7;
    if (!ahead && (int)to_tick + 1 <= kLfoSignLead - kLfoPmLag && !lfo_reset_holds(chip)) {
        // A step at the next tick: the count restarts if a new LFRQ takes effect before it.
        const bool restart = chip->lfo_freq_wait && chip->lfo_freq_wait <= to_tick + 1;
        const uint32_t m = restart ? lfo_tick_mask(chip->lfo_freq_next) : lfo_tick_mask(chip->lfo_freq);
        const bool lost = chip->lfo_freq_wait == to_tick + 1 && chip->lfo_freq_cycle >= kLfoFreqLateCycle;
        ahead = !lost && (((restart ? 0 : chip->lfo_cnt) + 1) & m) == 0;
    }
    for (int wave = 0; wave < 3 + phase_held; wave++) {
        chip->pm_neg_wave[wave] = lfo_pm_negative(wave, chip->lfo_pm_div + (ahead ? 1u << (wave == 2) : 0));
        chip->pm_raw_wave[wave] = (uint8_t)lfo_pm_magnitude(wave, chip->lfo_pm_div);
    }
    chip->pm_mode = kPmHeld;
    // The reset does not stop the noise waveform's load: its byte stands in the register for the
    // load's sample, so the held vibrato takes that byte's sign (magnitude 0, the held phase's) for
    // one load before the reset clears it (hold_noise_sign; `opm_derive noiseheldsign`).
    if (phase_held && noise_load) hold_noise_sign(chip, noise_ring_byte(chip));
    if (!phase_held) {
        const int old = (int8_t)chip->lfo_noise_mag_hist[(pos - kLfoNoiseMagLag) & 15];
        chip->pm_neg_wave[3] = (int8_t)chip->lfo_noise < 0;
        // In the samples after a load the old magnitude is multiplied differently: see
        // lfo_noise_intermediate.
        chip->pm_raw_wave[3] = (uint8_t)(old < 0 ? ~old : old);
        chip->pm_raw_neg = old < 0;
        const bool loaded = (chip->lfo_noise_loads & ((1u << kLfoNoiseMagLag) - 1)) != 0;
        chip->pm_mode = loaded ? kPmNoiseLoaded : kPmHeld;
    }
}
}  // namespace

// The LFO phase is a 9-bit register that counts 1 (plus an extra count, see lfo_extra_count) once
// every 2^(15 - LFRQ >> 4) ticks of a prescaler that ticks every eighth sample, on a sample grid fixed
// at chip reset, so every step falls on the same sample of the grid whatever the rate. The sawtooth
// and square read its low eight bits; the triangle reads all nine and the register counts double
// while it is selected (keeping the period), so a change between the triangle and the other
// waveforms finds the phase doubled or halved. An LFRQ write restarts the tick count (not the steps'
// numbering, see lfo_extra_count); holding the LFO in reset (test bit 1) restarts neither. The
// vibrato multiplier makes a new vibrato only at kLfoPmLoadSample of the grid, from the phase
// kLfoPmLag samples before and each PMD bit's waveform as the depth reader took it (see depth_read),
// and the phase generator holds it for the eight samples until the next (a reset
// between loads is heard from the next load, never in between); the vibrato sign sees each step's
// regular count kLfoSignLead samples before the magnitude does and its extra count with it. The test
// register's reset reaches the LFO kLfoResetDelay samples late.
// The noise waveform is the sawtooth drawn from a byte that the noise generator loads instead of
// the phase: kLfoNoiseLead samples before each step it takes eight consecutive bits of the noise
// ring, inverted, and holds them until the next load. Until the first load it shows the phase
// register's low eight bits as it took them over, the triangle's unhalved (the tremolo across the
// change from the triangle in lfo_am); the LFO reset clears it with the phase. Tremolo takes the byte
// from the step. Vibrato takes it as sign and magnitude: the sign at once, the magnitude
// kLfoNoiseMagLag samples after the load, so across a load the new sign carries the old magnitude for a while (a bare sign where that
// was small). Its magnitude is read in ones' complement, the phase taken over before the first load
// included. The magnitude does not take the loaded byte itself after a step of one count: the ring's
// bits are gathered one per sample, bit 0 at the start of the sample six before the step and bit 7
// one after it, so a noise step in between leaves its low bits from the ring before (`opm_derive
// noisepm`); of them only the bits gathered before the load take the place of the loaded
// byte's (see noise_gathered). After a step with an extra count it takes the loaded byte.
void lfo_sample(opm_t* chip) {
    const uint32_t div_before = chip->lfo_div;
    const bool late = lfo_take_writes(chip);
    const uint8_t presc = chip->lfo_presc;
    const bool tick = presc == kLfoTickSample && !late;
    chip->lfo_presc = (uint8_t)((presc + 1) & 7);
    if (chip->lfo_reset_age < kLfoResetAgeMax) chip->lfo_reset_age++;
    if (presc == ((kLfoTickSample - 2) & 7)) std::memset(chip->am_wave, chip->lfo_wave_next, sizeof chip->am_wave);
    chip->lfo_reset_hist = (uint8_t)((chip->lfo_reset_hist << 1) | ((chip->test >> 1) & 1));
    const bool reset = lfo_reset_holds(chip);
    const bool reset_new = reset && !((chip->lfo_reset_hist >> (kLfoResetDelay + 1)) & 1);
    const uint32_t mask = lfo_tick_mask(chip->lfo_freq);
    bool stepped = false, load = false;
    // The noise waveform's byte is gathered from the ring bit by bit, bit 7 in the sample after the
    // tick, while the reset holds the phase too; and once the test register's bit is clear the byte
    // loads (and is no longer cleared) though the reset still holds the phase for a sample
    // (`opm_derive noiserelease`).
    const uint8_t live = noise_ring_byte(chip);
    if (gathers_noise(chip)) {
        const uint8_t bit = (uint8_t)(1u << ((presc - kLfoTickSample - 2) & 7));
        chip->lfo_noise_bits = (uint8_t)((chip->lfo_noise_bits & ~bit) | (live & bit));
    }
    // A load comes kLfoNoiseLead samples before a step (no tick comes in between to move the count). An
    // LFRQ that takes effect before the step's tick restarts the count first: the load follows the new
    // count (load_follows_new_count; `opm_derive lfrqload`), as the vibrato sign's step ahead does. One
    // that arrives after the tick it meets (kLfoFreqLateCycle) leaves that tick to the old count.
    const bool restart = load_follows_new_count(chip);
    // The noise generator loads as the waveform register says, not the LFO's copy of it that follows
    // kLfoWriteDelay samples late: in between its byte is already the noise waveform's, its sign heard
    // at the load and its magnitude kLfoNoiseMagLag samples on (register_holds_noise; `opm_derive
    // noiseregload`).
    const bool noise_written = register_holds_noise(chip);
    const bool load_slot = (chip->lfo_wave == 3 || noise_written) && presc == kLfoTickSample - kLfoNoiseLead &&
                           (((restart ? 0 : chip->lfo_cnt) + 1) & (restart ? lfo_tick_mask(chip->lfo_freq_next) : mask)) == 0;
    const bool load_due = chip->lfo_wave == 3 && load_slot;
    const bool early = noise_written && load_slot && !reset;
    chip->noise_held_load = 0;
    if (reset) {
        // The reset holds the phase only: the tick count and the step numbering run on, so the
        // first step after the release falls where the running count puts it.
        chip->lfo_div = 0;
        if (tick && (++chip->lfo_cnt & mask) == 0) chip->lfo_step_count++;
        if (load_due) load = noise_load_held(chip, live);
    } else {
        if (tick && (++chip->lfo_cnt & mask) == 0) {
            chip->lfo_step_extra = lfo_extra_count(chip->lfo_freq, ++chip->lfo_step_count);
            const uint32_t count = 1u + chip->lfo_step_extra;
            chip->lfo_div = (chip->lfo_div + (count << (chip->lfo_wave == 2))) & 511;
            stepped = true;
        }
        if (chip->lfo_wave == 3) {
            if (load_due) {
                chip->lfo_noise = live;
                load = true;
            }
            // Tremolo too takes the gathered byte after a step of one count, at once, and holds it
            // until the next load; after an extra count the loaded byte (`opm_derive noiseam`).
            if (load) chip->lfo_am_gathered = 0;
            if (stepped && !chip->lfo_step_extra) {
                chip->lfo_am_byte = noise_gathered(chip, chip->lfo_noise);
                chip->lfo_am_gathered = 1;
            }
        }
    }
    if (early) {
        chip->lfo_noise = live;
        load = true;
    } else if (chip->lfo_wave != 3 || (reset && !load && (chip->test & 2))) {
        chip->lfo_noise = (uint8_t)chip->lfo_div;
        chip->lfo_am_gathered = 0;
    }
    chip->am_div_prev = (uint16_t)(reset_new ? div_before : chip->lfo_div);
    const unsigned pos = chip->lfo_hist_pos;
    chip->lfo_step_hist = (uint8_t)((chip->lfo_step_hist << 1) | stepped);
    chip->lfo_noise_loads = (uint16_t)((chip->lfo_noise_loads << 1) | load);
    // The magnitude's byte follows the loaded one, and once the gathered byte is complete (the
    // sample after a step) that replaces it from the load on. A load takes the loaded byte even when
    // it equals the one before: at LFRQ F6, DC and E9 the steps without an extra count are followed
    // by loads of an unchanged byte, whose blocks the recording shows with the loaded byte's
    // magnitude, not the gathered one (every LFRQ segment of lfo_pm_noise, `opm_derive vibrato`).
    const bool held =
        chip->lfo_wave == 3 && !reset && !load && chip->lfo_noise == chip->lfo_noise_hist[(pos - 1) & 15];
    chip->lfo_noise_mag_hist[pos & 15] = held ? chip->lfo_noise_mag_hist[(pos - 1) & 15] : chip->lfo_noise;
    if ((chip->lfo_step_hist & 2) && chip->lfo_wave == 3 && !chip->lfo_step_extra) {
        const uint8_t byte = noise_gathered(chip, chip->lfo_noise_hist[(pos - 1) & 15]);
        for (int k = 0; k <= kLfoNoiseLead + 1; k++) chip->lfo_noise_mag_hist[(pos - k) & 15] = byte;
    }
    chip->lfo_noise_hist[pos & 15] = chip->lfo_noise;
    const uint8_t noise_am =
        chip->lfo_am_gathered ? chip->lfo_am_byte : chip->lfo_noise_hist[(pos - kLfoNoiseLead) & 15];
    chip->lfo_hist_pos = (uint8_t)((pos + 1) & 15);
    chip->lfo_am_noise = (uint8_t)(255 - noise_am);
    // The phase the vibrato multiplier takes kLfoPmLag samples later is the register's: under the
    // noise waveform the byte its tremolo shows (see the leaving of noise above), heard where a PMD
    // bit multiplies another waveform (as the tremolo's depth bits take it, see lfo_am_cycle).
    chip->lfo_div_hist[pos & 7] = (uint16_t)(chip->lfo_wave == 3 && !reset ? noise_am : chip->lfo_div);
    chip->lfo_pm_div = chip->lfo_div_hist[(pos - kLfoPmLag) & 7];
    if (presc == kLfoPmLoadSample) vibrato_load(chip, load_due);
}

// The test register's bit is clear again in the sample of a noise load that it held at the sample's
// start: the load still takes place, with the byte of the sample's start, the next vibrato load's
// magnitude showing it where without the load it would be the cleared phase's 0. Once the bit is clear
// the byte is no longer cleared, though the reset holds the phase for another sample (see the
// gathering in lfo_sample; `opm_derive releaseload`). How late in the sample the load still waits for
// the bit is not known: no recorded release in such a sample comes after cycle 11.
void OPM_RULE(noise_release_load)(opm_t* chip) {
    if (!chip->noise_held_load) return;
    const unsigned pos = (chip->lfo_hist_pos - 1u) & 15;
    chip->lfo_noise = chip->noise_held_byte;
    chip->lfo_noise_loads |= 1;
    chip->lfo_noise_mag_hist[pos] = chip->lfo_noise;
    chip->lfo_noise_hist[pos] = chip->lfo_noise;
    chip->noise_held_load = 0;
}

namespace {

// An LFO reset written while the depth reader goes through PMD (from the start of grid sample 5, the
// sample of bit 6's slot, to the load) mixes the next load by bit: the bits the reader took before the
// write multiply the waveform's magnitude as loaded, the others the cleared phase's, inverted as the
// phase before the reset was (its bit 7: 127 for the sawtooth and triangle where it was set, else 0;
// the square's 128), and where that changed the magnitude the product gains one; the sign is the
// cleared phase's (`opm_derive resetmix`, and the loads read from lfo_reset's recording, `opm_derive
// resetvib`). Under the noise waveform (see kPmNoiseLead) the magnitude is its byte's and the sign its
// own, and the product gains one only where the cleared magnitude is inverted. Without a depth the
// load stays as it was (no reset of the recordings tells).
int pm_reset_load(const opm_t* chip, int wave, int d) {
    const uint32_t r = chip->pm_reset_phase;
    const int cleared = wave == 1 ? 128 : (r >> 7) & 1 ? 127 : 0;
    int sum = 0;
    for (int b = 0; b < 7; b++)
        if ((d >> b) & 1) sum += ((chip->pm_reset_bits >> b) & 1 ? cleared : chip->pm_raw_wave[wave]) << b;
    if (wave == 3) return (sum >> 7) + (cleared != 0);  // the noise's magnitude is of its byte
    return (sum >> 7) + (cleared != lfo_pm_magnitude(wave, r));
}

}  // namespace

// The cycle, counted from the start of grid sample 0, at which the depth reader works through a slot
// (two a sample, see depth_read): PMD bit b at slot 16 - b (bit 0 at slot 0, the load's sample).
int depth_read_cycle(int slot) {
    return 16 * slot + kDepthReadCycle;
}

// The PMD bits the depth reader takes after a reset written now, if the next load is mixed (see
// pm_reset_load); the write's cycle is counted from the start of grid sample 0.
void OPM_RULE(pm_reset_written)(opm_t* chip, int now) {
    const int pass = 32 * ((kLfoPmLoadSample - 3) & 7);
    // Under the noise waveform the reset reaches the reader kPmNoiseLead cycles late, and the phase it
    // clears is the byte the register holds.
    const bool noise = chip->lfo_wave == 3;
    if (noise) now += kPmNoiseLead;
    if (now < pass) return;
    chip->pm_reset_next = 1;  // bit 0, read at the load
    for (int b = 1; b < 7; b++)
        if (depth_read_cycle(16 - b) >= now) chip->pm_reset_next |= (uint8_t)(1 << b);
    chip->pm_reset_phase = (uint16_t)(noise ? noise_register_byte(chip) : chip->lfo_div);
}

// The vibrato's sign: that of bit 0's waveform, the last the reader takes, not heard without a depth
// (`opm_derive noiseheldsign`).
uint8_t OPM_RULE(vibrato_negative)(const opm_t* chip, int d, int wave) {
    return d && chip->pm_neg_wave[wave];
}

// A load mixed by a reset written while the depth reader went through PMD (see pm_reset_load): under a
// waveform other than noise the sign is the cleared phase's.
void OPM_RULE(reset_mix_load)(const opm_t* chip, int wave, int d, int* mag, uint8_t* neg) {
    *mag = pm_reset_load(chip, wave, d);
    if (wave != 3) *neg = 0;
}

// The vibrato made at the sample's start reaches the phase generator (see kLfoPmCycle).
void lfo_pm_deliver(opm_t* chip) {
    const int d = chip->pm_depth, waves = chip->pm_waves, wave = waves & 3;
    int mag;
    if (waves == wave * kEveryPmdBit) {
        const int m = chip->pm_raw_wave[wave];
        mag = wave == 3 && chip->pm_mode == kPmNoiseLoaded && (d & 1)
                  ? lfo_noise_intermediate(m, chip->pm_raw_neg, d)
                  : m * d >> 7;
    } else {
        // A waveform written while the depth reader went through PMD: each bit multiplies its own.
        int sum = 0;
        for (int b = 0; b < 7; b++)
            if ((d >> b) & 1) sum += chip->pm_raw_wave[(waves >> (2 * b)) & 3] << b;
        mag = sum >> 7;
    }
    uint8_t neg = vibrato_negative(chip, d, wave);
    if (chip->pm_reset_bits && d && waves == wave * kEveryPmdBit) reset_mix_load(chip, wave, d, &mag, &neg);
    if (neg == chip->lfo_pm_neg && mag == chip->lfo_pm_mag) return;
    chip->lfo_pm_neg = neg;
    chip->lfo_pm_mag = (uint8_t)mag;
    for (int ch = 0; ch < OPM_CHANNELS; ch++) update_channel_pm(chip, ch);
}

namespace {

void take_bit(uint8_t* latched, uint8_t reg, unsigned bit) {
    *latched = (uint8_t)((*latched & ~bit) | (reg & bit));
}

}  // namespace

// The depth reader takes one bit of PMD at a time, at kDepthReadCycle and 16 cycles later in every
// sample, in slots over the prescaler's grid of eight samples (slot 2p in sample p of the grid, 2p + 1
// sixteen cycles later): bit 0 in slot 0 (the vibrato multiplier's load sample) and bits 6 to 1 in
// slots 10 to 15, most significant first, so a PMD written while the reader goes through it mixes old
// and new by bit (`opm_derive depthbits`). The vibrato multiplier takes PMD when it reads bit 0,
// before the vibrato's delivery in that sample; the noise waveform's vibrato and the one that leaves
// it take PMD as read so far. The tremolo multiplier takes AMD over its own cycles instead (see
// kAmBitLast). With each PMD bit the reader takes the waveform register too: the vibrato multiplier
// multiplies each bit by the magnitude of the waveform written when the reader took it, so a waveform
// written while the reader goes through PMD mixes old and new by bit as well, the sign being that of
// bit 0's waveform (`opm_derive pmwave`).
void OPM_RULE(depth_read)(opm_t* chip, int slot) {
    if (slot != 0 && slot < 10) return;
    const unsigned bit = (16 - slot) & 15;
    take_bit(&chip->pmd_latched, chip->pmd, 1u << bit);
    chip->pm_read_waves = (uint16_t)((chip->pm_read_waves & ~(3u << 2 * bit)) | chip->pm_wave_seen << 2 * bit);
    chip->pm_wave_seen = chip->lfo_wave_next;
    if (slot == 0) {
        chip->pm_depth = chip->pmd_latched;
        chip->pm_waves = chip->pm_read_waves;
        chip->pm_reset_bits = chip->pm_reset_next;
        chip->pm_reset_next = 0;
    }
}

namespace {

// The cycle of the sample at which a write lands, one at cycle 0 counted as the end of the sample
// before (32).
uint8_t write_cycle(const opm_t* chip) {
    return (uint8_t)(chip->cycle ? chip->cycle : 32);
}

// Whether the depth reader takes a PMD bit within the cycles from now (counted from the start of grid
// sample 0): bit 0 in sample 0, bits 6 to 1 in samples 5 to 7 (see depth_read).
bool pm_read_within(int now, int cycles) {
    for (int slot = 0; slot < 16; slot += slot ? 1 : 10) {
        const int read = depth_read_cycle(slot);
        if (((read - now) & 255) < cycles) return true;
    }
    return false;
}


}  // namespace

// The test register: its bit 1 holds the LFO in reset.
void lfo_write_test(opm_t* chip, uint8_t data) {
    // When the LFO reset is set, for the tremolo multiplier's depth bits (see lfo_am_cycle):
    // a write at a sample's start counts as the end of the sample before.
    if ((data & 2) && !(chip->test & 2)) {
        chip->lfo_reset_age = 0;
        chip->lfo_reset_cycle = write_cycle(chip);
        am_late_reset(chip);
        pm_reset_written(chip, am_grid_now(chip));
    }
    if ((chip->test & 2) && !(data & 2)) noise_release_load(chip);
    chip->test = data;
}

void lfo_write_rate(opm_t* chip, uint8_t data) {
    // A new rate reaches the LFO three samples after the write and restarts its tick
    // count (after the tick it meets if written late, see kLfoFreqLateCycle).
    chip->lfo_freq_next = data;
    chip->lfo_freq_wait = kLfoWriteDelay;
    chip->lfo_freq_cycle = write_cycle(chip);
}

// PMD (bit 7 set) or AMD.
void lfo_write_depth(opm_t* chip, uint8_t data) {
    if (data & 0x80) chip->pmd = data & 0x7F;
    else {
        chip->amd = data & 0x7F;
        am_depth_write(chip);
    }
}

// The waveform, with the CT pins in the upper bits.
void lfo_write_wave(opm_t* chip, uint8_t data) {
    // The waveform, like the rate, reaches the LFO three samples after the write.
    chip->ct = data >> 6;
    // The noise waveform reaches the depth reader kPmNoiseLead cycles late: a read of PMD
    // in between still takes the waveform before.
    if ((data & 3) != 3 || chip->lfo_wave_next == 3 ||
        !pm_read_within(am_grid_now(chip), kPmNoiseLead))
        chip->pm_wave_seen = data & 3;
    chip->lfo_wave_next = data & 3;
    chip->lfo_wave_wait = kLfoWriteDelay;
    am_wave_write(chip);
}

void lfo_init(opm_t* chip) {
    chip->lfo_reset_age = kLfoResetAgeMax;
}

}  // namespace opm
