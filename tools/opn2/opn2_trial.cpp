// Judging the YM2612 model's rules one event at a time on the measuring part of the recordings.
#include "opn2_trial.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "opn2.h"
#include "opn2_rules.h"
#include "opn2_script.h"
#include "script_part.h"

namespace {

// Snapshots of the baseline run are kept every kSnapSamples samples; an event is replayed from the
// last one before it, and its replay ends at the first later one that finds the chip as the baseline
// had it.
constexpr long kSnapSamples = 16;
// An event's replay runs until the chip is back where the baseline has it, for at most kJudgeWindow
// samples after its output first differs and kLookAhead samples after the event.
constexpr long kJudgeWindow = 256;
constexpr long kLookAhead = 4096;
// Of a script's events of a rule, at most this many, evenly spread, are judged.
constexpr size_t kMaxJudged = 500;

// What the trial build's rule hook answers: the rule asked about, the clock being run and the calls of
// the rule in it so far; the one call to drop (or all), and where to note the calls.
struct Trial {
    int rule = -1;
    uint32_t clock = 0;
    int calls = 0;
    uint32_t drop_clock = UINT32_MAX;
    int drop_call = -1;
    bool drop_all = false;
    std::vector<std::pair<uint32_t, int>>* found = nullptr;
};
Trial trial;

struct Snapshot {
    opn2_t chip;
    size_t event;  // the script's first event not yet applied
};

// One clock of a replay: the clock's events, then the chip's cycle.
void run_clock(const OpmScript& script, opn2_t* chip, size_t* e, uint32_t c, int32_t* l, int32_t* r) {
    trial.clock = c;
    trial.calls = 0;
    while (*e < script.events.size() && script.events[*e].clock == c) {
        const OpmEvent& ev = script.events[(*e)++];
        if (ev.is_read)
            OPN2_Read(chip, ev.port);
        else
            OPN2_Write(chip, ev.port, ev.data);
    }
    int16_t out[2];
    OPN2_Clock(chip, out);
    *l += out[0];
    *r += out[1];
}

// The whole script from reset: its output, and snapshots when snaps is given.
void run_all(const OpmScript& script, std::vector<int32_t>* out, std::vector<Snapshot>* snaps) {
    static opn2_t chip;
    OPN2_SetChipType(OPN2_TYPE_YM2612);
    OPN2_Reset(&chip);
    out->clear();
    size_t e = 0;
    int32_t l = 0, r = 0;
    for (uint32_t c = 0; c < script.clocks; c++) {
        if (snaps && c % (OPN2_SAMPLE_CLOCKS * kSnapSamples) == 0) snaps->push_back({chip, e});
        run_clock(script, &chip, &e, c, &l, &r);
        if (c % OPN2_SAMPLE_CLOCKS == OPN2_SAMPLE_CLOCKS - 1) {
            out->push_back(l);
            out->push_back(r);
            l = r = 0;
        }
    }
}

// The script at path (without .txt) and its recording.
bool load_path(const std::string& path, OpmScript* script, std::vector<int32_t>* ref) {
    const size_t slash = path.rfind('/');
    return opn2_recording_load(path.substr(0, slash), path.substr(slash + 1), script, ref);
}

// The whole script with the rule asked about dropped everywhere.
void run_without(const OpmScript& script, std::vector<int32_t>* out) {
    trial.drop_all = true;
    run_all(script, out, nullptr);
    trial.drop_all = false;
}

double sq(double x) { return x * x; }

// The error energies from the event's sample on, with the rule dropped at the event and without.
struct Judged {
    double with_rule = 0, without = 0;
    bool changes = false;
};

Judged judge_event(const OpmScript& script, const std::vector<int32_t>& ref, const std::vector<int32_t>& base,
                   const std::vector<Snapshot>& snaps, uint32_t clock, int call) {
    const long event_sample = clock / OPN2_SAMPLE_CLOCKS;
    const size_t si = (size_t)(event_sample / kSnapSamples);
    static opn2_t chip;
    chip = snaps[si].chip;
    size_t e = snaps[si].event;
    trial.drop_clock = clock;
    trial.drop_call = call;
    Judged j;
    long first_diff = -1;
    int32_t l = 0, r = 0;
    const long n_samples = (long)base.size() / 2;
    for (uint32_t c = (uint32_t)(si * kSnapSamples * OPN2_SAMPLE_CLOCKS); c < script.clocks; c++) {
        run_clock(script, &chip, &e, c, &l, &r);
        if (c % OPN2_SAMPLE_CLOCKS != OPN2_SAMPLE_CLOCKS - 1) continue;
        const long n = c / OPN2_SAMPLE_CLOCKS;
        if (n >= event_sample && n < n_samples) {
            j.without += sq(l - ref[2 * n]) + sq(r - ref[2 * n + 1]);
            j.with_rule += sq(base[2 * n] - ref[2 * n]) + sq(base[2 * n + 1] - ref[2 * n + 1]);
            if (first_diff < 0 && (l != base[2 * n] || r != base[2 * n + 1])) first_diff = n;
        }
        l = r = 0;
        const size_t next = (size_t)((n + 1) / kSnapSamples);
        if ((n + 1) % kSnapSamples == 0 && next < snaps.size() && next > si &&
            memcmp(&chip, &snaps[next].chip, sizeof chip) == 0)
            break;
        if ((first_diff >= 0 && n - first_diff >= kJudgeWindow) || n - event_sample >= kLookAhead) break;
    }
    j.changes = first_diff >= 0;
    trial.drop_clock = UINT32_MAX;
    trial.drop_call = -1;
    return j;
}

std::string display_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t parent = slash == std::string::npos ? std::string::npos : path.rfind('/', slash - 1);
    const std::string dir = parent == std::string::npos ? "" : path.substr(parent + 1, slash - parent - 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir == "corpus2" ? "corpus2/" + name : name;
}

}  // namespace

namespace {
uint8_t noted_rate[OPN2_SLOTS];
}  // namespace

void opn2_note_rate(int slot, int rate) {
    noted_rate[slot] = (uint8_t)rate;
}

int opn2_rate_used(int slot) {
    return noted_rate[slot];
}

bool opn2_rule_holds(int rule) {
    if (rule != trial.rule) return true;
    if (trial.drop_all) return false;
    const int call = trial.calls++;
    if (trial.found) trial.found->push_back({trial.clock, call});
    return !(trial.clock == trial.drop_clock && call == trial.drop_call);
}

// The scripts of dir/corpus2 in one part.
std::vector<std::string> corpus2_part(const std::string& dir, YmPart part) {
    std::vector<std::string> paths;
    const std::string dir2 = dir + "/corpus2";
    for (const std::string& name : opm_script_names(dir2))
        if (ym_script_part(dir2, name) == part) paths.push_back(dir2 + "/" + name);
    return paths;
}

std::vector<std::string> opn2_measuring_part(const std::string& dir) {
    std::vector<std::string> paths;
    for (const std::string& name : opm_script_names(dir)) paths.push_back(dir + "/" + name);
    for (const std::string& path : corpus2_part(dir, kYmMeasuring)) paths.push_back(path);
    return paths;
}

std::vector<std::string> opn2_judging_part(const std::string& dir) { return corpus2_part(dir, kYmJudging); }

bool opn2_print_figures(int rule, const std::vector<std::string>& scripts) {
    trial = Trial();
    trial.rule = rule;
    for (const std::string& path : scripts) {
        OpmScript script;
        std::vector<int32_t> ref, with, without;
        if (!load_path(path, &script, &ref)) return false;
        run_all(script, &with, nullptr);
        run_without(script, &without);
        const OpmMatch a = opm_match(with, ref, 2), b = opm_match(without, ref, 2);
        printf("  %-20s with the rule %8.2f dB %8.3f %%, without %8.2f dB %8.3f %%\n", display_name(path).c_str(),
               a.snr_db, a.exact_share * 100.0, b.snr_db, b.exact_share * 100.0);
    }
    trial = Trial();
    return true;
}

bool opn2_judge_rule(int rule, const std::vector<std::string>& scripts, Opn2RuleTally* tally) {
    trial = Trial();
    trial.rule = rule;
    for (const std::string& path : scripts) {
        OpmScript script;
        std::vector<int32_t> ref, base, without;
        if (!load_path(path, &script, &ref)) return false;
        std::vector<Snapshot> snaps;
        std::vector<std::pair<uint32_t, int>> found;
        trial.found = &found;
        run_all(script, &base, &snaps);
        trial.found = nullptr;
        if (found.empty()) continue;
        const std::string name = display_name(path);
        tally->events += (long)found.size();
        const size_t step = (found.size() + kMaxJudged - 1) / kMaxJudged;
        for (size_t k = 0; k < found.size(); k += step) {
            const auto& ev = found[k];
            const Judged j = judge_event(script, ref, base, snaps, ev.first, ev.second);
            tally->judged++;
            if (!j.changes) continue;
            tally->changes++;
            const double diff = j.without - j.with_rule;
            tally->gain += diff;
            const Opn2RuleTally::Event event{name, (long)(ev.first / OPN2_SAMPLE_CLOCKS),
                                             (int)(ev.first % OPN2_SAMPLE_CLOCKS), diff};
            if (diff > 0) {
                tally->follow++;
                tally->best_events.push_back(event);
            } else if (diff < 0) {
                tally->against++;
                tally->against_events.push_back(event);
            }
        }
        run_without(script, &without);
        if (without != base)
            tally->scripts.push_back({name, opm_match(base, ref, 2).snr_db, opm_match(without, ref, 2).snr_db});
    }
    std::sort(tally->best_events.begin(), tally->best_events.end(),
              [](const Opn2RuleTally::Event& a, const Opn2RuleTally::Event& b) { return a.diff > b.diff; });
    if (tally->best_events.size() > 5) tally->best_events.resize(5);
    trial = Trial();
    return true;
}

bool opn2_print_tally(const char* what, const Opn2RuleTally& t) {
    printf("%s: %ld events, %ld judged, %ld of them change the output: %ld follow the rule, %ld against; error "
           "energy it removes %.4g\n",
           what, t.events, t.judged, t.changes, t.follow, t.against, t.gain);
    for (const auto& e : t.best_events)
        printf("  for:     %s sample %ld cycle %d, %.4g\n", e.script.c_str(), e.sample, e.cycle, e.diff);
    for (const auto& e : t.against_events)
        printf("  against: %s sample %ld cycle %d, %.4g\n", e.script.c_str(), e.sample, e.cycle, e.diff);
    for (const auto& s : t.scripts)
        printf("  dropped everywhere: %-20s %8.2f -> %8.2f dB\n", s.name.c_str(), s.with_db, s.without_db);
    // Events in stretches the model gets wrong for other reasons can go either way: the rule holds when
    // at least ten judged events follow it for each against it and, dropped everywhere, it loses on at
    // least ten scripts for each it gains on, with some event or script showing it. A rule whose single
    // drops rarely change the output (its effect comes after the look-ahead, or the next event makes up
    // for a drop) shows in the scripts it loses when dropped everywhere.
    int losses = 0, gains = 0;
    for (const auto& s : t.scripts) {
        losses += s.without_db < s.with_db - 0.005;
        gains += s.without_db > s.with_db + 0.005;
    }
    const bool holds = t.against * 10 <= t.follow && gains * 10 <= losses && (t.follow > 0 || losses > 0);
    char verdict[160];
    if (!holds)
        snprintf(verdict, sizeof verdict, "NOT SHOWN");
    else if (t.follow <= 3 && losses <= 3)
        snprintf(verdict, sizeof verdict, "holds, on three events or scripts or fewer: the judging part decides");
    else
        snprintf(verdict, sizeof verdict, "holds (%ld events for, %d scripts lose without it)", t.follow, losses);
    printf("%s: %s\n\n", what, verdict);
    return holds;
}
