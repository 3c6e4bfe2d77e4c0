// YM2151 model: the cycle loop that works its stages (opm_*.cpp) through the chip's cycles, and the
// clocking. Each chip cycle every stage works on one slot: the envelope generator on slot (cycle - 21),
// the phase generator on slot (cycle - 22) and the operator on slot (cycle - 30), all modulo 32. Those
// offsets, the delay from an operator's output to the mix, the cycles at which the two DAC channels
// latch it, the DAC delay and the points at which each stage samples its slot's registers fix when
// register writes and key-ons become audible.
//
// The chip is worked through in runs of cycles rather than one cycle at a time: a run never crosses
// the start of a sample and is at most 16 cycles long, so each stage can do its slots of the run in
// one loop (split where a once-per-sample event of that stage falls inside the run). Across stages
// the order follows the data: a stage that reads what another made fewer than 16 cycles before runs
// after it, one that reads what another made 16 or more cycles before (so must not see that stage's
// newer work in the same run) runs before it. Register writes and status reads either catch up to
// their cycle, or (posted writes, status answered from the counters) wait for the chip to reach it,
// a posted write ending the run there; a DAC pin's new sample was latched two latches before, so the
// chip catches up for a pin only when it lags by that much.
#include "opm.h"

#include <cstring>

#include "opm_internal.h"
#include "opm_rules.h"

namespace opm {
namespace {

// Cycles at which a run of cycles ends: the sample's events at cycle 0 come at the start of a run,
// and no run is longer than 16 cycles (the envelope's and the tremolo's events split only their
// own stage's pass, see run).
constexpr int kRunEnds[] = {16, 32};
// The run of cycles that starts at each cycle ends at: see kRunEnds.
uint8_t run_end[32];
bool tables_ready = false;

// A stage's pass over cycles c0..c1 - 1 (stage(a, b) for cycles a..b - 1), with event() at cycle e
// if that falls inside.
template <typename Stage, typename Event>
void stage_split(int c0, int c1, int e, Stage stage, Event event) {
    if (c0 <= e && e < c1) {
        if (c0 < e) stage(c0, e);
        event();
        stage(e, c1);
    } else {
        stage(c0, c1);
    }
}

// Works through cycles c0..c1 - 1 of a sample, a run that starts at or after its once-per-sample
// events and ends at or before its next (see kRunEnds).
void run(opm_t* chip, int c0, int c1) {
    if (c0 == 0) {
        timers_sample(&chip->timers, &chip->key_csm);
        lfo_sample(chip);
    }
    const int n = c1 - c0;
    chip->busy = chip->busy > n ? (uint8_t)(chip->busy - n) : 0;
    // The envelope's once-per-sample event only concerns the envelope pass: it splits that pass.
    stage_split(c0, c1, kEgOffset, [chip](int a, int b) { eg_cycles(chip, a, b); }, [chip] { eg_sample(chip); });
    // After the envelope steps: they use the registers sampled kEgRegLead cycles before. Sampling
    // leaves unwritten slots as they were, so only the written ones take it.
    if (chip->rates_written) {
        for_slots(c0 - kEgOffset + kEgRegLead, c1 - c0, [chip](int s0, int s1) {
            const uint32_t written = chip->rates_written & slot_range(s0, s1);
            for (uint32_t m = written; m; m &= m - 1) {
                const int slot = __builtin_ctz(m);
                chip->eg_rates[slot] = chip->sl_rates[slot];
                eg_rates_derive(chip, slot);
            }
            chip->rates_written &= ~written;
        });
    }
    // The LFO over the run, the part up to a delivery in it first, as the delivery takes it then; the
    // deliveries come in the stages they reach.
    const int grid = (chip->lfo_presc - 1) & 7;
    const int pm_at = grid == 0 ? kLfoPmCycle : 32;
    const int am_at = grid == kAmDeliveryCycle / 32 ? kAmDeliveryCycle % 32 : 32;
    const int at = pm_at < am_at ? pm_at : am_at, split = c0 <= at && at < c1 ? at : c1;
    lfo_cycles(chip, c0, split);
    // The vibrato's delivery only concerns the phase generator, and of it only the marked slots' work
    // before the steps, which goes in order around it; the steps by the kept increments, which it
    // leaves alone, come after it for the whole run, and then the marked slots' work after them.
    uint32_t pg_prepared = 0;
    stage_split(
        c0, c1, pm_at,
        [chip, &pg_prepared](int a, int b) { pg_prepared |= pg_prepare_cycles(chip, a, b); },
        [chip] { lfo_pm_deliver(chip); });
    for_slots(c0 - kPgOffset, c1 - c0, [chip](int s0, int s1) { pg_steps(chip, s0, s1); });
    for (uint32_t m = pg_prepared; m; m &= m - 1) pg_finish(chip, __builtin_ctz(m));
    // Likewise the tremolo multiplier's delivery only concerns the operator, in the samples it comes in.
    stage_split(c0, c1, am_at, [chip](int a, int b) { op_cycles(chip, a, b); },
                [chip] { lfo_am_deliver(chip, kAmDeliveryCycle); });
    if (split < c1) lfo_cycles(chip, split, c1);
    noise_cycles(chip, c0, c1);
    mix_cycles(chip, c0, c1);
    chip->cycle = (uint32_t)(c1 & 31);
}

// due cycles clocked but not yet worked through, with the next DAC pin's new sample to_pin clocks on.
void set_due(opm_t* chip, uint32_t due, uint32_t to_pin) {
    chip->to_pin = to_pin;
    chip->due_at_pin = due + to_pin;
}

// Works through n cycles, in runs.
__attribute__((noinline)) void work_through(opm_t* chip, uint32_t n) {
    while (n) {
        const int c0 = (int)chip->cycle;
        const int end = run_end[c0];
        const int c1 = c0 + (int)n < end ? c0 + (int)n : end;
        run(chip, c0, c1);
        n -= (uint32_t)(c1 - c0);
    }
}

// work_through with writes posted: each is applied as the chip reaches its clock, and a run ends there.
__attribute__((noinline)) void work_through_posted(opm_t* chip, uint32_t n) {
    while (chip->posted_count && chip->posted[chip->posted_first].wait <= n) {
        const uint32_t m = chip->posted[chip->posted_first].wait;
        work_through(chip, m);
        bus_posted_reach(chip, m);
        n -= m;
    }
    work_through(chip, n);
    if (chip->posted_count) bus_posted_reach(chip, n);
}

// Works through n cycles and the writes posted in them.
void work(opm_t* chip, uint32_t n) {
    if (chip->posted_count) work_through_posted(chip, n);
    else work_through(chip, n);
}
}  // namespace

// Runs the cycles the chip has been clocked for but not yet worked through.
void catch_up(opm_t* chip) {
    work(chip, clocks_due(chip));
    // Clocks up to and including the next cycle at which a DAC pin takes a new sample.
    const int c = (int)chip->cycle;
    const int to_left = (kLatchLeft - c) & 31, to_right = (kLatchRight - c) & 31;
    set_due(chip, 0, (uint32_t)(to_left < to_right ? to_left : to_right) + 1);
}

namespace {

// Latches of a side that the due cycles hold.
uint32_t pending_latches(const opm_t* chip, int side, uint32_t due) {
    const uint32_t to_latch = (uint32_t)(((side ? kSumLatchRight : kSumLatchLeft) - (int)chip->cycle) & 31);
    return due > to_latch ? 1 + (due - 1 - to_latch) / 32 : 0;
}

// The clock counted last is one at which a DAC pin takes a new sample: the sum its side latched
// two latches before. That is known unless the chip lags by two or more of the side's latches; only
// then does the chip work through the cycles it lags by, and then only up to the start of the run
// the pin's cycle falls in (kRunEnds): the chip lags on by the rest, at most one latch of the side,
// and its runs stay whole.
static_assert(kDacDelay > 1, "the cycles of a run hold fewer latches of a side than the pin lags by");
// Out of line, so that the pins at which the chip need not work through stay a short call.
__attribute__((noinline)) uint32_t pin_work(opm_t* chip, uint32_t due, int c) {
    const uint32_t in_run = (uint32_t)(c - (c >= kRunEnds[0] ? kRunEnds[0] : 0)) + 1;
    work(chip, due - in_run);
    return in_run;
}

void pin_clock(opm_t* chip) {
    uint32_t due = clocks_due(chip);
    const int c = (int)((chip->cycle + due - 1) & 31);
    const int side = c == kLatchLeft ? 0 : 1;
    uint32_t pending = pending_latches(chip, side, due);
    if (pending >= kDacDelay) {
        due = pin_work(chip, due, c);
        pending = pending_latches(chip, side, due);
    }
    const auto& d = chip->dac[side];
    (side ? chip->out_r : chip->out_l) = d.latched[(d.count + pending - kDacDelay) & 3];
    // The other side's pin comes 16 cycles later.
    set_due(chip, due, kLatchRight - kLatchLeft);
}

// A clock with the serial DAC interface driven: the chip catches up at each, each held sample is
// shifted out LSB first over the 16 cycles after its latch, and the strobe of its channel marks the
// latch cycle. Out of line, as the pins' clocks (pin_clock) are the common ones.
__attribute__((noinline)) void clock_serial(opm_t* chip, int32_t* output, uint8_t* sh1, uint8_t* sh2, uint8_t* so) {
    const uint32_t due = clocks_due(chip);
    const int c = (int)((chip->cycle + due) & 31);
    set_due(chip, due + 1, chip->to_pin);
    catch_up(chip);
    if (output) {
        output[0] = chip->out_l;
        output[1] = chip->out_r;
    }
    if (sh1) *sh1 = c == kLatchLeft;
    if (sh2) *sh2 = c == kLatchRight;
    if (so) {
        const int since_r = (c - kLatchRight) & 31;
        const uint32_t word = since_r < 16 ? (uint32_t)chip->out_r : (uint32_t)chip->out_l;
        const int bit = since_r < 16 ? since_r : (c - kLatchLeft) & 15;
        *so = (uint8_t)((word >> bit) & 1);
    }
}

}  // namespace

void init_tables() {
    if (tables_ready) return;
    op_init_tables();
    pg_init_tables();
    for (int c = 0, r = 0; c < 32; c++) {
        while (c >= kRunEnds[r]) r++;
        run_end[c] = (uint8_t)kRunEnds[r];
    }
    tables_ready = true;
}

}  // namespace opm

void OPM_Reset(opm_t* chip, uint32_t flags) {
    (void)flags;
    opm::init_tables();
    std::memset(chip, 0, sizeof(*chip));
    opm::pg_init(chip);
    opm::eg_init(chip);
    opm::noise_init(chip);
    opm::op_init(chip);
    opm::set_due(chip, 0, opm::kLatchLeft + 1);
}

// A clock only counts, unless its cycle is one at which a DAC pin takes a new sample (or the caller
// wants the serial pins): the pin's sample comes from the latches, the chip catching up when it has
// yet to latch it, and it catches up before every OPM_Write and OPM_Read and applies posted writes at
// their clocks, so events keep the order they would have if every cycle were worked through as it is
// clocked.
void OPM_ClockCatchUp(opm_t* chip, int32_t* output, uint8_t* sh1, uint8_t* sh2, uint8_t* so) {
    if (sh1 || sh2 || so) {
        opm::clock_serial(chip, output, sh1, sh2, so);
        return;
    }
    opm::pin_clock(chip);
    if (output) {
        output[0] = chip->out_l;
        output[1] = chip->out_r;
    }
}
