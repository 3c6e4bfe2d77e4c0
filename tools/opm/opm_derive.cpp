// Derives the YM2151 model's measured tables from the systematic reference scripts and checks the
// model's rules against the recordings, printing what it measured: where each table in opm_tables.h
// and each rule of the model comes from. Exits non-zero if a recording does not pin a table down or
// disagrees with the model. The steps measure on the measuring part of the scripts (every script of
// DIR, and with --corpus2 the odd-numbered ones of DIR/corpus2 and write_phase); the judging part
// (corpus2's even-numbered scripts) is only replayed, its figures printed after each step that weighs
// the model's reading of a rule against others.
//   opm_derive [--data DIR] [--corpus2] STEP|all, the steps listed below
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "derive.h"
#include "derive_steps.h"

int main(int argc, char** argv) {
    std::vector<std::string> dirs = {OPM_TESTDATA_DIR};
    const char* what = nullptr;
    bool corpus2 = false;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--data") && i + 1 < argc) dirs[0] = argv[++i];
        else if (!strcmp(argv[i], "--corpus2")) corpus2 = true;
        else what = argv[i];
    }
    if (corpus2) dirs.push_back(dirs[0] + "/corpus2");
    if (!derive_use_folders(dirs)) return 1;
    static const struct {
        const char* name;
        bool (*run)();
    } steps[] = {
        {"freq", derive_freq},
        {"octaves", derive_octaves},
        {"dt1", derive_dt1},
        {"dt2", derive_dt2},
        {"mul", derive_mul},
        {"vibrato", derive_vibrato},
        {"noise", derive_noise},
        {"timers", derive_timers},
        {"envelope", derive_envelope},
        {"tremolo", derive_tremolo},
        {"reach", derive_reach},
        {"keyoff", derive_keyoff},
        {"noisefloor", derive_noisefloor},
        {"noisesel", derive_noisesel},
        {"keyon", derive_keyon},
        {"lfrq", derive_lfrq},
        {"noisepan", derive_noisepan},
        {"gapvib", derive_gapvib},
        {"topclamp", derive_topclamp},
        {"gappos", derive_gappos},
        {"gapfifteen", derive_gapfifteen},
        {"gapkeyscale", derive_gapkeyscale},
        {"sustain", derive_sustain},
        {"noisecount", derive_noisecount},
        {"nonotepart", derive_nonotepart},
        {"decaystart", derive_decaystart},
        {"lfowrites", derive_lfowrites},
        {"writephase", derive_writephase},
        {"lfotiming", derive_lfotiming},
        {"lfowalk", derive_lfowalk}};
    bool ok = true, known = false;
    for (const auto& s : steps)
        if (what && (!strcmp(what, "all") || !strcmp(what, s.name))) {
            known = true;
            ok = s.run() && ok;
        }
    if (!known) {
        fprintf(stderr, "usage: opm_derive [--data DIR] [--corpus2] STEP|all, STEP one of:");
        for (const auto& s : steps) fprintf(stderr, " %s", s.name);
        fprintf(stderr, "\n");
        return 2;
    }
    return ok ? 0 : 1;
}
