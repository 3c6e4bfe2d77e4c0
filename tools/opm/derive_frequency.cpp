// opm_derive's steps for the phase generator: the frequency, DT1, DT2 and MUL tables, and the rules
// for no-note key codes and a position past the top of the table.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "derive.h"
#include "derive_steps.h"
#include "opm_measure.h"
#include "opm_tables.h"

bool derive_freq() {
    std::vector<int32_t> rec;
    if (!load_recording(systematic("freq_table"), &rec)) return false;
    uint16_t table[768];
    std::string report;
    bool ok = opm_derive_freq_table(rec, table, &report);
    if (ok) {
        printf("constexpr uint16_t opm_freq_table[768] = {\n");
        for (int i = 0; i < 768; i++) printf("%s%u%s", i % 16 ? " " : "    ", table[i], i % 16 == 15 ? ",\n" : ",");
        printf("};\n");
        for (int i = 0; i < 768; i++)
            if (table[i] != opm_freq_table[i]) {
                printf("entry %d: measured %u, the model has %u\n", i, table[i], opm_freq_table[i]);
                ok = false;
            }
    }
    return finish("frequency table (freq_table)", ok, report);
}

namespace {

// A check of the model against one recording.
bool check(const char* script, bool (*fn)(const std::vector<int32_t>&, std::string*),
           const char* what) {
    std::vector<int32_t> rec;
    if (!load_recording(systematic(script), &rec)) return false;
    std::string report;
    const bool ok = fn(rec, &report);
    return finish(what, ok, report);
}

}  // namespace

bool derive_octaves() {
    return check("freq_octaves", opm_check_freq_octaves, "octaves (freq_octaves)");
}

bool derive_dt1() {
    std::vector<int32_t> rec;
    if (!load_recording(systematic("detune_dt1"), &rec)) return false;
    uint8_t table[4][32] = {};
    std::string report;
    bool ok = opm_derive_dt1(rec, table, &report);
    printf("constexpr uint8_t opm_dt1_table[4][32] = {\n");
    for (auto& row : table) {
        printf("    {");
        for (int g = 0; g < 32; g++) printf("%s%u", g ? ", " : "", row[g]);
        printf("},\n");
    }
    printf("};\n");
    if (memcmp(table, opm_dt1_table, sizeof table) != 0) {
        printf("the model's DT1 table differs\n");
        ok = false;
    }
    return finish("DT1 (detune_dt1)", ok, report);
}

bool derive_dt2() {
    std::vector<int32_t> rec;
    if (!load_recording(systematic("detune_dt2"), &rec)) return false;
    uint16_t table[4] = {};
    std::string report;
    bool ok = opm_derive_dt2(rec, table, &report);
    printf("constexpr uint16_t opm_dt2_offset[4] = {%u, %u, %u, %u};\n", table[0], table[1], table[2], table[3]);
    if (memcmp(table, opm_dt2_offset, sizeof table) != 0) {
        printf("the model's DT2 offsets differ\n");
        ok = false;
    }
    return finish("DT2 (detune_dt2)", ok, report);
}

bool derive_mul() {
    return check("mul", opm_check_mul, "MUL (mul)");
}

// The no-note part's 16 values (no_note_part in the model), each measured against its neighbours: every
// script replayed with the entry one less and one more (no_note_nudge), judged where the model and the
// other part (see partings). An entry is heard where a replay parts; a heard entry fits where neither
// neighbour is exact or nearer at more places than the model's value. The entries heard nowhere are
// named: the recordings do not measure them.
bool derive_nonotepart() {
    std::string report, unheard;
    bool ok = true;
    std::vector<Reading> readings;
    for (int x = 0; x < 16; x++) {
        bool heard = false, fits = true;
        for (int step : {-1, 1}) {
            const int values[2] = {2 * x + (step < 0 ? 1 : 2), 0};
            readings.push_back({&opm_trials.no_note_nudge, values[0], "entry " + std::to_string(x) + (step < 0 ? " -1" : " +1")});
            Partings p;
            if (!partings(&opm_trials.no_note_nudge, values, &p)) return false;
            char line[200];
            snprintf(line, sizeof line, "entry %2d, against %+d: %d places decide; exact the model %d, it %d; nearer %d, %d\n",
                     x, step, p.deciding, p.exact[1], p.exact[0], p.nearer[1], p.nearer[0]);
            report += p.report + line;
            heard = heard || p.deciding > 0;
            fits = fits && p.exact[0] <= p.exact[1] && p.nearer[0] <= p.nearer[1];
        }
        if (!heard) unheard += " " + std::to_string(x);
        ok = ok && fits;
    }
    report += "entries heard nowhere:" + unheard + "\n";
    return finish("the no-note part's entries (all scripts)", ok, report, readings);
}

// No-note key codes under a negative vibrato (no_note_part and gap_increment in the model): every
// script replayed with the rule (gap_fraction 1), without it (0), with DT1's size at the position's key
// code (2), with the part at the key code's octave without DT2's carry (4), with DT1's sign opposite and
// no cut (5), with the rule the measured part replaced (6: the quarter of the next note's rise, DT1
// opposite), judged where the model and each other replay part (see partings). The positive side's part
// (positive_no_note) and code 15 moved by DT2 (fifteen_lands) are read the same way in each replay. (3,
// code 15's quarter rise with DT1 opposite, is no longer tried: since fifteen_lands no heard slot takes
// the quarter rise, and no place decides.)
bool derive_gapvib() {
    static const char* const kOther[] = {"the replay without the rule", "", "the replay with DT1's size at the position",
                                         "", "the replay with the part at the key code's octave",
                                         "the replay with DT1 opposite and uncut",
                                         "the replay with the quarter rise and DT1 opposite"};
    return model_against(&opm_trials.gap_fraction, {0, 2, 4, 5, 6}, kOther,
                         "no-note key codes under a negative vibrato (all scripts)");
}

// Code 15 under a negative vibrato (fifteen_lands in the model): every script replayed with the rule
// (no_note_fifteen 1: at DT2 0 its own part, at DT2 1 or 3 that of the no-note code it is moved onto),
// without it (0: code 15's quarter rise), with the part at the key code's octave (2) and with the
// quarter rise at DT2 0 (3), judged where the model and each other replay part (see partings).
bool derive_gapfifteen() {
    static const char* const kNames[] = {"the quarter rise", "1", "the part at the key code's octave",
                                         "the quarter rise at DT2 0"};
    return model_against(&opm_trials.no_note_fifteen, {0, 2, 3}, kNames,
                         "code 15 under a negative vibrato (all scripts)");
}

// Key scaling of a slot stepping by a no-note part (no_note_code in the model): every script replayed
// with the rule (no_note_key_scale 1: the key code the part and DT1 follow), with the position's key
// code (0), with the rule only where DT2 moves the code (2) and with the positive side's part
// (positive_no_note) taking it too (3), judged where the model and each other replay part (see
// partings).
bool derive_gapkeyscale() {
    static const char* const kNames[] = {"the position's key code", "1",
                                         "the rule only where DT2 moves the code", "the positive side's part too"};
    return model_against(&opm_trials.no_note_key_scale, {0, 2, 3}, kNames,
                         "key scaling of a slot stepping by a no-note part (all scripts)");
}

// No-note key codes under a positive vibrato (positive_no_note in the model): every stretch in every
// script where a slot on note code 3, 7, 11 or 15 is under a positive vibrato, counted by the carry of
// its fraction (KF + vibrato) >> 6, for code 15 and for slots whose DT2 fraction carries the key
// fraction first; the stretches the rule takes listed; then every script replayed with the rule
// (no_note_carry 1), without it (0), with code 15 too (2), with DT2-carrying slots too (3) and with a
// carry c of 0, 1, 2 or 4 as well as three (8 + c), judged where the model and each other replay part
// and on each whole script where they differ (see partings).
bool derive_gappos() {
    constexpr int kCarries = 8;
    static const char* const kOps[] = {"M1", "M2", "C1", "C2"};
    long stretches[3][kCarries] = {};  // the rule's kind, code 15, DT2 carrying; by carry
    for (const Recording& sr : measured_recordings()) {
        static opm_t chip;
        int kind[OPM_SLOTS];
        std::fill(kind, kind + OPM_SLOTS, -1);
        long t = 0;
        replay(sr.script, &chip, [](opm_t&) {}, [&](opm_t& c) {
            for (int slot = 0; slot < OPM_SLOTS; slot++) {
                const int ch = slot & 7, kc = c.ch_kc[ch], pm = c.inc_pm[slot];
                int k = -1;
                if ((kc & 3) == 3 && !c.ch_pm_neg[ch] && pm > 0) {
                    const int carry = std::min((c.ch_kf[ch] + pm) >> 6, kCarries - 1);
                    const bool dt2_carries = c.ch_kf[ch] + (opm_dt2_offset[c.sl_dt2[slot]] & 63) >= 64;
                    k = ((kc & 15) == 15 ? 1 : dt2_carries ? 2 : 0) * kCarries + carry;
                }
                if (k >= 0 && k != kind[slot]) {
                    stretches[k / kCarries][k % kCarries]++;
                    if (k == 3)
                        printf("%-10s %6ld: channel %d %s, key code %02X, KF %d, vibrato +%d, DT2 %d, DT1 %d, "
                               "MUL %d, attenuation %d\n",
                               sr.name.c_str(), t, ch, kOps[slot >> 3], kc, c.ch_kf[ch], pm, c.sl_dt2[slot],
                               c.sl_dt1[slot], c.sl_mul[slot], c.eg_level[slot] >> 4);
                }
                kind[slot] = k;
            }
            t++;
        });
    }
    static const char* const kKinds[] = {"codes 3, 7 and 11", "code 15", "DT2 carrying"};
    for (int k = 0; k < 3; k++) {
        printf("stretches of a no-note slot under a positive vibrato, %s, by carry 0-7:", kKinds[k]);
        for (int c = 0; c < kCarries; c++) printf(" %ld", stretches[k][c]);
        printf("\n");
    }
    // The rule holds against another replay when that one is exact at no place where they part and
    // worse in no script, and it is the worse in some script or the rule exact at some place: the
    // other carries and code 15 are heard in scripts that are not exact where they start.
    static const char* const kNames[] = {"the replay without the rule", "", "code 15 too", "DT2-carrying slots too"};
    const int model = opm_trials.no_note_carry;
    std::string report;
    bool ok = true;
    std::vector<Reading> readings;
    for (int other : {0, 2, 3, 8, 9, 10, 12}) {
        const int values[2] = {other, model};
        Partings p;
        if (!partings(&opm_trials.no_note_carry, values, &p)) return false;
        const std::string what = other < 8 ? kNames[other] : "a carry of " + std::to_string(other - 8) + " too";
        readings.push_back({&opm_trials.no_note_carry, other, what});
        char line[240];
        snprintf(line, sizeof line,
                 "against %s: %d places decide; exact the model %d, it %d; nearer %d, %d; scripts worse %d, %d\n",
                 what.c_str(), p.deciding, p.exact[1], p.exact[0], p.nearer[1], p.nearer[0], p.worse[1], p.worse[0]);
        report += p.report + p.scripts + line;
        ok = ok && p.exact[0] == 0 && p.worse[1] == 0 && (p.exact[1] > 0 || p.worse[0] > 0);
    }
    return finish("no-note key codes under a positive vibrato (all scripts)", ok, report, readings);
}

// A vibrato that takes a slot's position past the top of the table (slot_position in the model):
// every script replayed with the position clamped at the top (top_clamp 1), wrapped to octave 0 (0)
// and with the vibrato not taken (2).
bool derive_topclamp() {
    static const char* const kNames[] = {"the position wrapped to octave 0", "1", "the vibrato not taken"};
    return model_against(&opm_trials.top_clamp, {0, 2}, kNames, "a vibrato past the top of the table (all scripts)");
}

