// What opm_derive's steps share: the scripts they measure on, the one loop every replay goes through,
// and the ways of weighing the model's reading of a rule against others.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "opm.h"
#include "opm_script.h"
#include "opm_trials.h"
#include "script_part.h"

// A reference script: its folder and name.
struct Script {
    std::string dir, name;
};

// A script of the measuring part, loaded: its name, events and recording.
struct Recording {
    std::string name;
    OpmScript script;
    std::vector<int32_t> rec;
};

// The folders the steps read: the first holds the systematic scripts; every script of every folder
// in the measuring part is loaded to be measured on, and those of the judging part are only replayed
// for their figures (see judging_figures). False, with the reason on stderr, when a script of the
// measuring part cannot be read.
bool derive_use_folders(const std::vector<std::string>& dirs);
const std::vector<Recording>& measured_recordings();
// A systematic script of the first folder by name.
Script systematic(const char* name);

// A reading of a rule a step weighs against the model's: a setting of the chip's build for the tool
// (opm_trials or a measured timing) and the value it takes, and what that stands for.
struct Reading {
    int* setting;
    int value;
    std::string name;
};
// The readings of a setting by each value in [from, to) but the model's.
std::vector<Reading> sweep(int* setting, int from, int to);
// The judging part's figures for a step that weighs readings: every judging script replayed with the
// model's reading and with each other, its SNR and exact share with the model's and the readings
// that do better on it. Nothing is printed without judging scripts.
void judging_figures(const std::vector<Reading>& readings);

// Each prints why on stderr and returns false when the files cannot be read.
bool load_recording(const Script& s, std::vector<int32_t>* rec);
bool load_script(const Script& s, OpmScript* script, std::vector<int32_t>* rec);

// Prints a step's report and verdict, and the judging part's figures for the readings it weighed;
// returns ok.
bool finish(const char* what, bool ok, const std::string& report, const std::vector<Reading>& readings = {});

// Applies a script event as a replay takes it: writes as they stand, reads skipped (a status read
// changes nothing).
inline void apply_event(opm_t* chip, const OpmEvent& e) {
    if (!e.is_read) OPM_Write(chip, e.port, e.data);
}

// The one loop every replay goes through: clocks [from, to) of *chip, the events from *next on applied
// by event(chip, e) as their clocks come, before(chip, clock) run after a clock's events and before it
// is clocked, after(chip, clock, out) after it with its output.
template <class Event, class Before, class After>
void replay_clocks(const std::vector<OpmEvent>& events, size_t* next, opm_t* chip, uint32_t from, uint32_t to,
                   Event event, Before before, After after) {
    int32_t out[2];
    for (uint32_t c = from; c < to; c++) {
        for (; *next < events.size() && events[*next].clock == c; ++*next) event(chip, events[*next]);
        before(chip, c);
        OPM_Clock(chip, out, nullptr, nullptr, nullptr);
        after(chip, c, out);
    }
}

// Replays a script's writes through a freshly reset chip; start(chip) runs at the start of every
// sample (after its writes) and end(chip) after its last clock, each with the clocked cycles worked
// through.
template <class Start, class End>
void replay(const OpmScript& script, opm_t* chip, Start start, End end) {
    OPM_Reset(chip, 0);
    size_t e = 0;
    replay_clocks(
        script.events, &e, chip, 0, script.clocks, apply_event,
        [&](opm_t* c, uint32_t clk) {
            if ((clk & 31) != 0) return;
            OPM_Read(c, 0);  // the chip works through clocked cycles when it is read
            start(*c);
        },
        [&](opm_t* c, uint32_t clk, const int32_t*) {
            if ((clk & 31) != 31) return;
            OPM_Read(c, 0);
            end(*c);
        });
}

// A sample hook for replay() and snapshots() that keeps the model's output, left and right interleaved.
inline auto keep_output(std::vector<int32_t>* out) {
    return [out](const opm_t& c) {
        out->push_back(c.out_l);
        out->push_back(c.out_r);
    };
}

// The chip at the start of a sample (before its first clock), to replay a script from.
struct Snapshot {
    long sample;
    opm_t chip;
    size_t next_event;  // the script's first event at or after the sample
};

// Replays a script and keeps a snapshot at the start of every sample for which keep(chip, sample)
// holds; end(chip) runs after every sample, as in replay.
template <class Keep, class End>
std::vector<Snapshot> snapshots(const OpmScript& script, Keep keep, End end) {
    std::vector<Snapshot> kept;
    static opm_t chip;
    long sample = 0;
    size_t next_event = 0;
    replay(
        script, &chip,
        [&](const opm_t& c) {
            while (next_event < script.events.size() && script.events[next_event].clock < (uint32_t)sample * 32)
                next_event++;
            if (keep(c, sample)) kept.push_back({sample, c, next_event});
            sample++;
        },
        end);
    return kept;
}

// Replays a script from a snapshot, changed by start(chip), up to the start of sample end; at(chip,
// clock, out) runs after every clock with that clock's output.
template <class Start, class At>
void replay_from(const OpmScript& script, const Snapshot& from, long end, Start start, At at) {
    static opm_t c;
    c = from.chip;
    start(&c);
    size_t ev = from.next_event;
    replay_clocks(script.events, &ev, &c, (uint32_t)from.sample * 32, (uint32_t)end * 32, apply_event,
                  [](opm_t*, uint32_t) {}, at);
}

// Whether two outputs (the model's and the recording, or two models') are equal in samples [from, to) on
// both sides.
bool exact(const std::vector<int32_t>& ours, const std::vector<int32_t>& rec, long from, long to);
// Whether out (the output from sample out_from on) equals the recording rec over samples [a, b), on both
// sides or (right_only) on the right alone.
bool sides_equal(const std::vector<int32_t>& out, long out_from, const std::vector<int32_t>& rec, long a, long b,
                 bool right_only);

// A script's data writes as (clock, register, value), in order, and writes as the events that make them.
struct Write {
    uint32_t clock;
    uint8_t reg, value;
};
std::vector<Write> script_writes(const OpmScript& script);
std::vector<OpmEvent> write_events(const std::vector<Write>& writes);

// Runs clocks [from, to) of *chip with the events from *next on, adding the outputs of the samples that
// end in the range to *out (when not null).
void run_events(opm_t* chip, const std::vector<OpmEvent>& events, size_t* next, uint32_t from, uint32_t to,
                std::vector<int32_t>* out);

// One write replayed moved by -shift..shift cycles: whether the output was exact in the four samples
// before it (as written), and for each side a character per shift: '1' where the output equals the
// recording over the `after` samples from the write, '0' where not, '-' where the shift is not tried.
struct Moved {
    size_t write;
    bool before;
    std::string matches[2];
};
// Moves each of the writes `which` (in script order) in turn. The chip is run once up to five samples
// before each; every shift starts from a copy of it.
std::vector<Moved> moved_writes(const OpmScript& script, const std::vector<int32_t>& rec,
                                const std::vector<Write>& writes, const std::vector<size_t>& which, int shift,
                                long after);
// Whether a row of shifts decides anything: some shifts match and some do not.
inline bool decides(const std::string& m) {
    return m.find('0') != std::string::npos && m.find('1') != std::string::npos;
}

// One case of a windowed script: samples [from, to) and what the window shows on each side.
struct Window {
    long from, to;
    std::string left, right;
};
// Replays a script and reports, case by case, the sides the model does not follow sample for sample.
// Returns false if any side differs or the layout does not cover the recording.
bool windows_check(const char* name, const std::vector<Window>& windows, const char* what);

// The increments of sub-window j of the lfo_pm scripts that side (channel p on the left, p + 4 on the
// right) plays, from its 48th sample on, each output step lag samples after the phase generator made it.
std::vector<uint32_t> subwindow_incs(const std::vector<std::vector<uint32_t>>& inc, long j, int side, long lag);

// Where two replays of every script with a setting at two values part (see partings in
// derive_replay.cpp).
struct Partings {
    int deciding = 0;
    int exact[2] = {0, 0};
    int nearer[2] = {0, 0};
    int worse[2] = {0, 0};
    std::string report;
    std::string scripts;  // the whole-script figures of each script whose outputs differ
};
bool partings(int* setting, const int values[2], Partings* p);
// Whether the model's value (values[1]) wins over the other where they part.
bool model_wins(const Partings& p);
// Every script replayed with the model's value of a setting and with each other value, judged where
// the model and the other part; names[v] says what value v is.
bool model_against(int* setting, std::initializer_list<int> others, const char* const* names, const char* what);
