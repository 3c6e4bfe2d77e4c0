// opm_derive's lfowalk step: every script of the measuring part walked past the LFO's errors. Where
// the model's output first differs from the recording, each LFO delivery that reaches that sample is
// tried at every value; one that makes the output exact is an event, is forced, and the walk goes on.
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "derive.h"
#include "derive_steps.h"
#include "opm_internal.h"
#include "opm_rules.h"

namespace {

enum Kind { kVibrato, kTremolo };
const char* const kKindNames[] = {"vibrato", "tremolo"};
constexpr long kFrameSamples = 8;
// A delivery's effect is over this many samples from its frame's start: the vibrato's shows in the
// output four samples after the phase steps by it, the tremolo's from the fourth sample of its frame
// to the fourth of the next and the mix's delay.
constexpr long kReachSamples = kFrameSamples + 4;
// The samples after the first wrong one that a forced value must also make exact.
constexpr long kConfirmSamples = 4;
// A script's walk stops after this many events.
constexpr int kMaxEvents = 200;

// A delivery forced to a value: the vibrato's sign (256) and magnitude, or the tremolo.
struct Force {
    Kind kind;
    long frame;
    int value;
};

int vibrato_value(const opm_t* c) {
    return (c->lfo_pm_neg ? 256 : 0) | c->lfo_pm_mag;
}

std::string value_name(Kind kind, int v) {
    if (kind == kTremolo) return std::to_string(v);
    return (v & 256 ? "-" : "+") + std::to_string(v & 255);
}

// A replay in progress: the chip, the script's next event and the next clock.
struct Walker {
    opm_t chip;
    size_t next;
    uint32_t clock;
};

// The clock of a delivery of frame f: the vibrato at kLfoPmCycle of the frame's first sample, the
// tremolo at kAmDeliveryCycle.
uint32_t delivery_clock(Kind kind, long f) {
    return (uint32_t)(f * kFrameSamples * 32) + (uint32_t)(kind == kVibrato ? opm::kLfoPmCycle : opm::kAmDeliveryCycle);
}

// Runs w up to clock `to`, appending each sample's output to *out, with the delivery *force (if not
// null) made its value; *model receives the value the model delivered there. The vibrato is forced
// through the delivery itself: the products are taken to it beforehand, its magnitude set in the
// product, and its sign in the register's sign bit (and a depth) for the one cycle of the delivery.
// The tremolo is set after its delivery, the operator passes since made again, as a write does (a
// write later in the frame that changes the product makes it again, the forced value lost).
void run(Walker* w, const OpmScript& script, uint32_t to, const Force* force, int* model, std::vector<int32_t>* out) {
    const uint32_t at = force ? delivery_clock(force->kind, force->frame) : UINT32_MAX;
    uint16_t phase = 0;
    uint8_t pmd = 0;
    replay_clocks(
        script.events, &w->next, &w->chip, w->clock, to, apply_event,
        [&](opm_t* c, uint32_t clk) {
            if (clk != at || force->kind != kVibrato) return;
            OPM_Read(c, 0);
            opm::lfo_pm_deliver(c);
            *model = vibrato_value(c);
            phase = c->lfo_phase;
            pmd = c->pmd;
            const int sign_bit = c->lfo_in[opm::kInWave] == 2 ? 8 : 7;
            c->pm_acc = (uint32_t)(force->value & 127) << 7;
            c->lfo_phase = (uint16_t)((phase & ~(1u << sign_bit)) | (force->value & 256 ? 1u << sign_bit : 0));
            if (force->value & 256 && !pmd) c->pmd = 1;
        },
        [&](opm_t* c, uint32_t clk, const int32_t* o) {
            if (clk == at) {
                OPM_Read(c, 0);
                if (force->kind == kVibrato) {
                    c->lfo_phase = phase;
                    c->pmd = pmd;
                } else {
                    *model = c->lfo_am;
                    c->lfo_am = (uint8_t)force->value;
                    opm::redo_ops(c, 1, -1, true);
                }
            }
            if ((clk & 31) == 31) out->insert(out->end(), o, o + 2);
        });
    w->clock = to;
}

// The LFO's registers and the writes near a delivery, as they read in an event's line.
const char* write_kind(uint8_t reg, uint8_t value) {
    if (reg == 0x01) return value & 2 ? "LFO reset" : "its release";
    if (reg == 0x18) return "LFRQ";
    if (reg == 0x19) return value & 0x80 ? "PMD" : "AMD";
    if (reg == 0x1B) return "waveform";
    if (reg >= 0x38 && reg < 0x40) return "PMS/AMS";
    return nullptr;
}

struct Event {
    std::string line, kind;
};

// The event's line: where, what the model delivered and what fits, the LFO's inputs, and the LFO
// writes from two frames before the delivery to the wrong sample; its kind, the last of those writes
// (without one, the waveform and the delivery).
Event describe(const Recording& r, const std::vector<Write>& writes, long s, const Force& f, int model,
               const std::vector<int>& fits, const opm_t& at_frame) {
    Event e;
    char head[200];
    const uint32_t d = delivery_clock(f.kind, f.frame);
    snprintf(head, sizeof head, "  %s %ld: %s of sample %u.%02u, model %s, fits", r.name.c_str(), s,
             kKindNames[f.kind], d / 32, d % 32, value_name(f.kind, model).c_str());
    e.line = head;
    for (size_t i = 0; i < fits.size() && i < 6; i++) e.line += " " + value_name(f.kind, fits[i]);
    if (fits.size() > 6) e.line += " (" + std::to_string(fits.size()) + " values)";
    snprintf(head, sizeof head, "; wave %d LFRQ %02X PMD %d AMD %d reset %d;", at_frame.lfo_in[opm::kInWave],
             at_frame.lfo_in[opm::kInFreq], at_frame.pmd, at_frame.amd, at_frame.test >> 1 & 1);
    e.line += head;
    static const char* const kWaves[] = {"sawtooth", "square", "triangle", "noise"};
    e.kind = std::string("no LFO write near, ") + kWaves[at_frame.lfo_in[opm::kInWave] & 3] + " " + kKindNames[f.kind];
    const uint32_t from = d > 2 * kFrameSamples * 32 ? d - 2 * kFrameSamples * 32 : 0;
    for (const Write& w : writes) {
        const char* k = write_kind(w.reg, w.value);
        if (!k || w.clock < from || w.clock >= (uint32_t)(s + 1) * 32) continue;
        snprintf(head, sizeof head, " %u.%02u %02X=%02X", w.clock / 32, w.clock % 32, w.reg, w.value);
        e.line += head;
        e.kind = k;
    }
    e.line += "\n";
    return e;
}

struct Walk {
    std::vector<Event> events;
    std::string end;
    bool mechanics_ok = true;
};

// The values that make samples [first, end) exact with delivery (kind, f) forced, from the snapshot of
// frame f; *model the model's value there. The forced model value must give the model's own output.
std::vector<int> fitting(const Recording& r, const Walker& snap, Kind kind, long f, long end, int* model,
                         bool* mechanics_ok) {
    const auto replayed = [&](const Force* force, int* delivered) {
        std::vector<int32_t> out;
        Walker w = snap;
        run(&w, r.script, (uint32_t)end * 32, force, delivered, &out);
        return out;
    };
    const std::vector<int32_t> plain = replayed(nullptr, nullptr);
    const Force probe = {kind, f, 0};
    replayed(&probe, model);
    const Force same = {kind, f, *model};
    int ignored;
    if (replayed(&same, &ignored) != plain) *mechanics_ok = false;
    const std::vector<int32_t> want(r.rec.begin() + 2 * f * kFrameSamples, r.rec.begin() + 2 * end);
    std::vector<int> fits;
    for (int v = 0; v < 256; v++) {
        const Force force = {kind, f, kind == kTremolo ? v : (v & 128 ? 256 : 0) | (v & 127)};
        if (replayed(&force, &ignored) == want) fits.push_back(force.value);
    }
    return fits;
}

// The snapshots of a walk at its frames' starts, the latest two kept.
struct FrameStart {
    long frame;
    Walker at;
};
void keep_frame(std::vector<FrameStart>* frames, const Walker& w, long frame) {
    frames->push_back({frame, w});
    if (frames->size() > 2) frames->erase(frames->begin());
}

// Mends wrong sample s of the walk *w: the deliveries of its frame and the one before (the latest first,
// the vibrato before the tremolo) are tried, and the first that one value makes exact is an event, and
// is forced from its frame's snapshot up to the end of sample s, the snapshots taken again. False if
// none does.
bool mend(const Recording& r, const std::vector<Write>& writes, long s, long samples, Walker* w,
          std::vector<FrameStart>* frames, Walk* result) {
    for (size_t i = frames->size(); i-- > 0;)
        for (Kind kind : {kVibrato, kTremolo}) {
            const FrameStart start = (*frames)[i];
            const long f = start.frame, reach = f * kFrameSamples + kReachSamples;
            if (delivery_clock(kind, f) >= (uint32_t)(s + 1) * 32 || s >= reach) continue;
            const long end = std::min({s + 1 + kConfirmSamples, reach, samples});
            int model = 0;
            const std::vector<int> fits = fitting(r, start.at, kind, f, end, &model, &result->mechanics_ok);
            if (fits.empty()) continue;
            const Force force = {kind, f, fits[0]};
            result->events.push_back(describe(r, writes, s, force, model, fits, start.at.chip));
            *w = start.at;
            frames->resize(i + 1);
            std::vector<int32_t> ignored;
            for (long t = f * kFrameSamples; t <= s; t++) {
                if (t % kFrameSamples == 0 && t > f * kFrameSamples) keep_frame(frames, *w, t / kFrameSamples);
                run(w, r.script, (uint32_t)(t + 1) * 32, &force, &model, &ignored);
            }
            return true;
        }
    return false;
}

// Walks one script sample by sample from chip reset, mending each wrong sample (see mend).
Walk walk(const Recording& r) {
    Walk result;
    const std::vector<Write> writes = script_writes(r.script);
    const long samples = std::min((long)r.rec.size() / 2, (long)(r.script.clocks / 32));
    static Walker w;
    std::vector<FrameStart> frames;
    OPM_Reset(&w.chip, 0);
    w.next = 0;
    w.clock = 0;
    std::vector<int32_t> out;
    for (long s = 0; s < samples; s++) {
        if (s % kFrameSamples == 0) keep_frame(&frames, w, s / kFrameSamples);
        out.clear();
        run(&w, r.script, (uint32_t)(s + 1) * 32, nullptr, nullptr, &out);
        if (out[0] == r.rec[2 * s] && out[1] == r.rec[2 * s + 1]) continue;
        if ((int)result.events.size() == kMaxEvents) {
            result.end = "stops after " + std::to_string(kMaxEvents) + " events";
            return result;
        }
        if (!mend(r, writes, s, samples, &w, &frames, &result)) {
            result.end = "stops at sample " + std::to_string(s) + ": no delivery mends it (not the LFO's)";
            return result;
        }
    }
    result.end = "walks to its end";
    return result;
}

}  // namespace

// Every script of the measuring part walked past the LFO's errors (see walk): each event with the
// model's delivery, the values that fit, the LFO's inputs and the writes near it; where each script's
// walk ends; the events counted by the kind of the last LFO write before them. The step holds when
// forcing the model's own value everywhere gives the model's output (the forcing changes nothing else).
bool derive_lfowalk() {
    std::vector<std::pair<std::string, int>> kinds;
    bool ok = true;
    std::string lines;
    for (const Recording& r : measured_recordings()) {
        const Walk wk = walk(r);
        ok = ok && wk.mechanics_ok;
        for (const Event& e : wk.events) {
            lines += e.line;
            auto k = std::find_if(kinds.begin(), kinds.end(), [&](const auto& p) { return p.first == e.kind; });
            if (k == kinds.end()) kinds.push_back({e.kind, 1});
            else k->second++;
        }
        printf("%-15s %3zu events, %s\n", r.name.c_str(), wk.events.size(), wk.end.c_str());
    }
    printf("events:\n%sby the last LFO write before them:", lines.c_str());
    for (const auto& k : kinds) printf(" %s %d;", k.first.c_str(), k.second);
    printf("\n");
    return finish("the LFO's errors walked (measuring part)", ok, "");
}
