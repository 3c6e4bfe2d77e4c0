// opm_derive's common ground: the scripts its steps measure on, the replays they share, and the ways
// of weighing the model's reading of a rule against others.
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "derive.h"
#include "opm_measure.h"

namespace {

std::vector<std::string> folders;
std::vector<Recording> measured;
std::vector<Script> judging;

// A judging script as judging_figures replays it, with the model's figures.
struct Judged {
    Script script;
    OpmScript events;
    std::vector<int32_t> rec;
    OpmMatch model;
};
std::vector<Judged> judged;

OpmMatch figures(const Judged& j) {
    static opm_t chip;
    std::vector<int32_t> out;
    replay(j.events, &chip, [](const opm_t&) {}, keep_output(&out));
    return opm_match(out, j.rec, 2);
}

}  // namespace

bool derive_use_folders(const std::vector<std::string>& dirs) {
    folders = dirs;
    for (const std::string& dir : dirs)
        for (const std::string& name : opm_script_names(dir)) {
            if (ym_script_part(dir, name) == kYmJudging) {
                judging.push_back({dir, name});
                continue;
            }
            measured.push_back({name, {}, {}});
            if (!load_script({dir, name}, &measured.back().script, &measured.back().rec)) return false;
        }
    return true;
}

const std::vector<Recording>& measured_recordings() {
    return measured;
}

Script systematic(const char* name) {
    return {folders[0], name};
}

bool load_recording(const Script& s, std::vector<int32_t>* rec) {
    char err[256];
    if (!opm_samples_load((s.dir + "/" + s.name + ".out").c_str(), rec, err, sizeof err)) {
        fprintf(stderr, "%s\n", err);
        return false;
    }
    return true;
}

bool load_script(const Script& s, OpmScript* script, std::vector<int32_t>* rec) {
    char err[256];
    if (!opm_script_load((s.dir + "/" + s.name + ".txt").c_str(), script, err, sizeof err)) {
        fprintf(stderr, "%s\n", err);
        return false;
    }
    return load_recording(s, rec);
}

std::vector<Reading> sweep(int* setting, int from, int to) {
    std::vector<Reading> readings;
    for (int v = from; v < to; v++)
        if (v != *setting) readings.push_back({setting, v, std::to_string(v)});
    return readings;
}

void judging_figures(const std::vector<Reading>& readings) {
    if (judging.empty()) return;
    if (judged.empty())
        for (const Script& s : judging) {
            judged.push_back({s, {}, {}, {}});
            if (!load_script(s, &judged.back().events, &judged.back().rec)) return;
            judged.back().model = figures(judged.back());
        }
    std::string against;
    for (const Reading& r : readings) against += (against.empty() ? "" : "; ") + r.name;
    printf("judging part, figures only (SNR dB, exact %%), the model against: %s\n", against.c_str());
    int losing = 0;
    for (const Judged& j : judged) {
        std::string better;
        for (const Reading& r : readings) {
            const int model = *r.setting;
            *r.setting = r.value;
            const OpmMatch m = figures(j);
            *r.setting = model;
            if (m.snr_db <= j.model.snr_db && m.exact_share <= j.model.exact_share) continue;
            char line[160];
            snprintf(line, sizeof line, "%s%s (%.2f, %.3f)", better.empty() ? "" : "; ", r.name.c_str(), m.snr_db,
                     100 * m.exact_share);
            better += line;
        }
        losing += !better.empty();
        printf("  %-12s %8.2f %8.3f; better with: %s\n", j.script.name.c_str(), j.model.snr_db,
               100 * j.model.exact_share, better.empty() ? "none" : better.c_str());
    }
    printf("the model loses on the judging part in %d of %zu scripts\n", losing, judged.size());
}

bool finish(const char* what, bool ok, const std::string& report, const std::vector<Reading>& readings) {
    printf("%s%s: %s\n", report.c_str(), what, ok ? "ok" : "FAILED");
    if (!readings.empty()) judging_figures(readings);
    printf("\n");
    return ok;
}

// Whether two outputs (the model's and the recording, or two models') are equal in samples [from, to) on
// both sides.
bool exact(const std::vector<int32_t>& ours, const std::vector<int32_t>& rec, long from, long to) {
    if (from < 0 || 2 * to > (long)std::min(ours.size(), rec.size())) return false;
    return std::equal(ours.begin() + 2 * from, ours.begin() + 2 * to, rec.begin() + 2 * from);
}

// Whether out (the output from sample out_from on) equals the recording rec over samples [a, b), on both
// sides or (right_only) on the right alone.
bool sides_equal(const std::vector<int32_t>& out, long out_from, const std::vector<int32_t>& rec, long a, long b,
                 bool right_only) {
    for (long t = a; t < b; t++)
        for (int side = right_only; side < 2; side++)
            if (out[(size_t)(2 * (t - out_from) + side)] != rec[(size_t)(2 * t + side)]) return false;
    return true;
}

std::vector<Write> script_writes(const OpmScript& script) {
    std::vector<Write> writes;
    uint8_t reg = 0;
    for (const OpmEvent& ev : script.events) {
        if (ev.is_read) continue;
        if (ev.port & 1) writes.push_back({ev.clock, reg, ev.data});
        else reg = ev.data;
    }
    return writes;
}

std::vector<OpmEvent> write_events(const std::vector<Write>& writes) {
    std::vector<OpmEvent> events;
    for (const Write& w : writes) {
        events.push_back({w.clock, 0, 0, w.reg});
        events.push_back({w.clock, 0, 1, w.value});
    }
    return events;
}

// Replays a script and reports, case by case, the sides the model does not follow sample for sample.
// Returns false if any side differs or the layout does not cover the recording.
bool windows_check(const char* name, const std::vector<Window>& windows, const char* what) {
    OpmScript script;
    std::vector<int32_t> rec, ours;
    if (!load_script(systematic(name), &script, &rec)) return false;
    static opm_t chip;
    replay(script, &chip, [](const opm_t&) {}, keep_output(&ours));
    bool ok = true;
    std::string report;
    const long end = windows.empty() ? 0 : windows.back().to;
    if (ours.size() != rec.size() || (long)rec.size() != 2 * end) {
        report += std::string(name) + ": the layout covers " + std::to_string(end) + " samples, the recording has " +
                  std::to_string(rec.size() / 2) + "\n";
        ok = false;
    }
    int exact = 0, total = 0;
    for (const Window& w : windows) {
        for (int side = 0; side < 2 && 2 * w.to <= (long)rec.size(); side++) {
            long differ = 0;
            for (long t = w.from; t < w.to; t++) differ += ours[(size_t)(2 * t + side)] != rec[(size_t)(2 * t + side)];
            total++;
            if (!differ) {
                exact++;
                continue;
            }
            ok = false;
            report += std::string(name) + " samples " + std::to_string(w.from) + "..: " +
                      (side ? w.right : w.left) + ": " + std::to_string(differ) + " samples differ\n";
        }
    }
    printf("%s: %d of %d cases sample for sample\n", name, exact, total);
    return finish(what, ok, report);
}

// The increments of sub-window j of the lfo_pm scripts that side (channel p on the left, p + 4 on the
// right) plays, from its 48th sample on, each output step lag samples after the phase generator made it.
std::vector<uint32_t> subwindow_incs(const std::vector<std::vector<uint32_t>>& inc, long j, int side, long lag) {
    const long a = 2048 + j * 1024, ch = (j + j / 4) % 4 + 4 * side;
    std::vector<uint32_t> incs;
    for (long t = a + 48; t < a + 1024; t++) incs.push_back(inc[(size_t)ch][(size_t)(t + 1 - lag)]);
    return incs;
}

// Places where two replays of every script part: each script replayed with a setting at values[0] and at
// values[1]. Each place where the two outputs part after 16 equal samples, with the recording equal to
// both over the 16 before, decides; over the next 32 samples each replay is exact or not, and the one
// with the smaller error is nearer. Each script whose two outputs differ is also judged whole (SNR and
// exact share at the best shift): a replay is worse there when it is below the other in either.
bool partings(int* setting, const int values[2], Partings* p) {
    constexpr long kBefore = 16, kAfter = 32;
    for (const Recording& sr : measured_recordings()) {
        std::vector<int32_t> out[3];
        static opm_t chip;
        const int model = *setting;
        for (int r = 0; r < 2; r++) {
            *setting = values[r];
            replay(sr.script, &chip, [](opm_t&) {}, keep_output(&out[r]));
        }
        *setting = model;
        if (out[0] != out[1]) {
            const OpmMatch m[2] = {opm_match(out[0], sr.rec, 2), opm_match(out[1], sr.rec, 2)};
            for (int r = 0; r < 2; r++)
                p->worse[r] += m[r].snr_db < m[1 - r].snr_db || m[r].exact_share < m[1 - r].exact_share;
            char line[200];
            snprintf(line, sizeof line, "  %s whole: with %d %.2f dB / %.3f %%, with %d %.2f dB / %.3f %%\n",
                     sr.name.c_str(), values[1], m[1].snr_db, 100 * m[1].exact_share, values[0], m[0].snr_db,
                     100 * m[0].exact_share);
            p->scripts += line;
        }
        const long n = (long)std::min(sr.rec.size(), out[0].size()) / 2;
        auto same = [&](const std::vector<int32_t>& a, const std::vector<int32_t>& b, long i) {
            return a[2 * i] == b[2 * i] && a[2 * i + 1] == b[2 * i + 1];
        };
        long equal = 0;
        for (long i = 0; i < n; i++) {
            if (same(out[0], out[1], i)) {
                equal++;
                continue;
            }
            bool decides = equal >= kBefore;
            equal = 0;
            for (long j = i - kBefore; decides && j < i; j++) decides = same(out[0], sr.rec, j);
            if (!decides) continue;
            p->deciding++;
            bool exact[2] = {true, true};
            double err[2] = {0, 0};
            for (int r = 0; r < 2; r++)
                for (long j = i; j < i + kAfter && j < n; j++) {
                    exact[r] = exact[r] && same(out[r], sr.rec, j);
                    for (int side = 0; side < 2; side++) {
                        const double d = out[r][2 * j + side] - sr.rec[2 * j + side];
                        err[r] += d * d;
                    }
                }
            for (int r = 0; r < 2; r++) {
                p->exact[r] += exact[r];
                p->nearer[r] += err[r] < err[1 - r];
            }
            char line[200];
            snprintf(line, sizeof line, "  %s %ld: with %d %s (error %.0f), with %d %s (error %.0f)\n", sr.name.c_str(), i,
                     values[1], exact[1] ? "exact" : "not exact", err[1], values[0], exact[0] ? "exact" : "not exact",
                     err[0]);
            p->report += line;
        }
    }
    return true;
}

// Whether the model's value (values[1]) wins over the other where they part: the other is exact at no
// deciding place, and the model is exact at more than one or nearer at all but one of more than one.
bool model_wins(const Partings& p) {
    return p.exact[0] == 0 && (p.exact[1] > 1 || (p.deciding > 1 && p.nearer[0] <= 1 && p.nearer[1] > 1));
}

// Every script replayed with the model's value of a setting and with each other value, judged where
// the model and the other part (see partings); it passes where the model wins against each (model_wins).
// names[v] says what value v is.
bool model_against(int* setting, std::initializer_list<int> others, const char* const* names, const char* what) {
    const int model = *setting;
    std::string report;
    bool ok = true;
    std::vector<Reading> readings;
    for (int other : others) {
        readings.push_back({setting, other, names[other]});
        const int values[2] = {other, model};
        Partings p;
        if (!partings(setting, values, &p)) return false;
        char line[200];
        snprintf(line, sizeof line, "against %s: %d places decide; exact the model %d, it %d; nearer %d, %d\n",
                 names[other], p.deciding, p.exact[1], p.exact[0], p.nearer[1], p.nearer[0]);
        report += p.report + p.scripts + line;
        ok = ok && model_wins(p);
    }
    return finish(what, ok, report, readings);
}

void run_events(opm_t* chip, const std::vector<OpmEvent>& events, size_t* next, uint32_t from, uint32_t to,
                std::vector<int32_t>* out) {
    replay_clocks(events, next, chip, from, to, apply_event, [](opm_t*, uint32_t) {},
                  [out](opm_t*, uint32_t c, const int32_t* o) {
                      if ((c & 31) == 31 && out) out->insert(out->end(), o, o + 2);
                  });
}

// Moves each of the writes `which` (in script order) in turn. The chip is run once up to five samples
// before each; every shift starts from a copy of it.
std::vector<Moved> moved_writes(const OpmScript& script, const std::vector<int32_t>& rec,
                                const std::vector<Write>& writes, const std::vector<size_t>& which, int shift,
                                long after) {
    std::vector<Moved> result;
    static opm_t base, chip;
    OPM_Reset(&base, 0);
    const std::vector<OpmEvent> events = write_events(writes);
    size_t base_next = 0;
    uint32_t base_clock = 0;
    for (size_t index : which) {
        const long s = (long)(writes[index].clock / 32);
        const uint32_t from = (uint32_t)std::max(0L, s - 5) * 32, to = (uint32_t)(s + after) * 32;
        if (from < base_clock || to > script.clocks) continue;
        run_events(&base, events, &base_next, base_clock, from, nullptr);
        base_clock = from;
        Moved m{index, true, {}};
        for (int d = -shift; d <= shift; d++) {
            std::vector<Write> w(writes.begin() + (long)base_next / 2, writes.end());
            Write& moved = w[index - base_next / 2];
            if ((long)moved.clock + d < (long)from) {
                m.matches[0] += '-';
                m.matches[1] += '-';
                continue;
            }
            moved.clock += d;
            std::stable_sort(w.begin(), w.end(), [](const Write& a, const Write& b) { return a.clock < b.clock; });
            chip = base;
            size_t next = 0;
            std::vector<int32_t> ours;
            run_events(&chip, write_events(w), &next, from, to, &ours);
            const long first = (long)from / 32;
            auto same = [&](long t, int side) { return ours[2 * (t - first) + side] == rec[2 * t + side]; };
            if (d == 0)
                for (long t = std::max(first, s - 4); t < s; t++) m.before = m.before && same(t, 0) && same(t, 1);
            for (int side = 0; side < 2; side++) {
                bool all = true;
                for (long t = s; t < s + after; t++) all = all && same(t, side);
                m.matches[side] += all ? '1' : '0';
            }
        }
        result.push_back(m);
    }
    return result;
}
