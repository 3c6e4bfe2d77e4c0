// opm_derive's steps for the bus side: the timers' periods from their status reads, and how far a
// write of a channel's registers reaches back into the operator's passes.
#include <stdio.h>

#include <string>
#include <vector>

#include "derive.h"
#include "derive_steps.h"
#include "opm_measure.h"

bool derive_timers() {
    char err[256];
    OpmScript script;
    std::vector<OpmRead> reads;
    const Script timers2 = systematic("timers2");
    const std::string base = timers2.dir + "/" + timers2.name;
    if (!opm_script_load((base + ".txt").c_str(), &script, err, sizeof err) ||
        !opm_reads_load((base + ".reads").c_str(), &reads, err, sizeof err)) {
        fprintf(stderr, "%s\n", err);
        return false;
    }
    std::vector<std::pair<int, long>> a, b;
    std::string report;
    const bool ok = opm_derive_timer_periods(script, reads, &a, &b, &report);
    return finish("timers (timers2)", ok && !a.empty() && !b.empty(), report);
}

// How far back a write of a channel's connection and feedback (0x20-0x27) or PMS/AMS (0x38-0x3F)
// reaches its operator passes, from every such write of the fuzz scripts: the write is replayed
// with each reach tried, the others keeping the model's, and it decides when the model is exact
// over the 16 samples before it and the 8 samples after it depend on the reach. The model's reach
// must fit every deciding write that any reach fits.
bool derive_reach() {
    static const int reaches[] = {0, 8, 16, 20, 21, 22, 23, 24, 25, 26, 27, 28, 31};
    constexpr int kReaches = sizeof reaches / sizeof reaches[0];
    static opm_t chip, snap;
    const int model_reach = opm::kChannelReach;
    // By kind (0: 0x20-0x27, 1: 0x38-0x3F): deciding writes, those some reach fits, those each fits.
    int deciding[2] = {}, fitted[2] = {}, fits[2][kReaches] = {};
    std::string report;
    for (const Recording& sr : measured_recordings()) {
        if (sr.name.compare(0, 4, "fuzz")) continue;
        std::vector<int32_t> ours;
        OPM_Reset(&chip, 0);
        ours.clear();
        const size_t n_events = sr.script.events.size();
        size_t e = 0;
        uint8_t address = 0;
        // Clocks the chip up to clock end, writes included; the write at event index tried gets the
        // reach r.
        auto run_to = [&](uint32_t from, uint32_t end, size_t tried, int r) {
            replay_clocks(
                sr.script.events, &e, &chip, from, end,
                [&](opm_t* c, const OpmEvent& ev) {
                    if (ev.is_read) return;
                    opm::kChannelReach = (size_t)(&ev - sr.script.events.data()) == tried ? r : model_reach;
                    OPM_Write(c, ev.port, ev.data);
                    opm::kChannelReach = model_reach;
                    if (!(ev.port & 1)) address = ev.data;
                },
                [](opm_t*, uint32_t) {},
                [&](opm_t*, uint32_t c, const int32_t* out) {
                    if ((c & 31) != 31) return;
                    ours.push_back(out[0]);
                    ours.push_back(out[1]);
                });
        };
        uint32_t clock = 0;
        for (size_t i = 0; i < n_events; i++) {
            const OpmEvent& ev = sr.script.events[i];
            if (ev.is_read || !(ev.port & 1)) continue;
            // The address in force for this data write is the last one written before it.
            uint8_t a = address;
            for (size_t j = e; j < i; j++)
                if (!sr.script.events[j].is_read && !(sr.script.events[j].port & 1)) a = sr.script.events[j].data;
            const int kind = a >= 0x20 && a < 0x28 ? 0 : a >= 0x38 && a < 0x40 ? 1 : -1;
            if (kind < 0) continue;
            run_to(clock, ev.clock, n_events, 0);
            clock = ev.clock;
            const long n = ev.clock / 32;
            if (!exact(ours, sr.rec, n - 16, n)) continue;
            snap = chip;
            const size_t e_snap = e, samples = ours.size();
            const uint8_t address_snap = address;
            std::vector<int32_t> first;
            bool fit[kReaches], differ = false;
            for (int k = 0; k < kReaches; k++) {
                chip = snap;
                e = e_snap;
                address = address_snap;
                ours.resize(samples);
                run_to(clock, (uint32_t)(n + 8) * 32, i, reaches[k]);
                const std::vector<int32_t> after(ours.begin() + (long)samples, ours.end());
                if (k == 0) first = after;
                differ = differ || after != first;
                fit[k] = exact(ours, sr.rec, (long)samples / 2, (long)ours.size() / 2);
            }
            chip = snap;
            e = e_snap;
            address = address_snap;
            ours.resize(samples);
            if (!differ) continue;
            deciding[kind]++;
            bool any = false, model_fits = false;
            for (int k = 0; k < kReaches; k++) {
                fits[kind][k] += fit[k];
                any = any || fit[k];
                if (reaches[k] == model_reach) model_fits = fit[k];
            }
            fitted[kind] += any;
            if (any && !model_fits)
                report += sr.name + " sample " + std::to_string(n) + ": fitted by another reach only\n";
        }
    }
    bool ok = true;
    static const char* const kinds[] = {"connection/feedback writes", "PMS/AMS writes"};
    for (int kind = 0; kind < 2; kind++) {
        printf("%s: %d deciding, %d fitted by some reach; by reach:", kinds[kind], deciding[kind], fitted[kind]);
        for (int k = 0; k < kReaches; k++) {
            printf(" %d:%d", reaches[k], fits[kind][k]);
            if (reaches[k] == model_reach) ok = ok && fits[kind][k] == fitted[kind] && fitted[kind] > 0;
        }
        printf("\n");
    }
    std::vector<Reading> readings;
    for (int r : reaches)
        if (r != model_reach) readings.push_back({&opm::kChannelReach, r, std::to_string(r)});
    return finish("channel register reach (fuzz scripts)", ok, report, readings);
}

