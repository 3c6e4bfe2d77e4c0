/*
 * Loads a reference script, its recording and its status reads, replays the script through the
 * emulator and scores the result against the recording. The script is text: timed register writes
 * and reads, with an E line giving its length in clocks. The recording is 32-bit little-endian
 * stereo pairs, and the reads are lines of clock, port and hex value. opm_replay ties these
 * together: it loads all three, runs the script, then scores the samples with opm_match and
 * compares the reads one by one. opm_script_names and opm_corpora_names list the scripts that have
 * a recording beside them.
 */
#include "opm_script.h"

#include <dirent.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "opm.h"

namespace {

// Writes "path: what (line n)" into err and returns false, so a caller can assign it to ok or
// return it directly.
bool fail(char* err, size_t err_len, const char* what, const char* path, unsigned line) {
    snprintf(err, err_len, "%s: %s (line %u)", path, what, line);
    return false;
}

bool readable(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    fclose(f);
    return true;
}

}  // namespace

// W lines add writes (hex data below 256), R lines add reads, blank lines are skipped, and the E
// line may stand anywhere. Ports must be below ports, clocks must not decrease, and every event
// must come before the E clock, which must be non-zero.
bool opm_script_load(const char* path, OpmScript* script, char* err, size_t err_len, unsigned ports) {
    FILE* f = fopen(path, "r");
    if (!f) return fail(err, err_len, "cannot open", path, 0);
    script->events.clear();
    script->clocks = 0;
    char line[128];
    unsigned n = 0;
    bool ok = true;
    uint32_t last_clock = 0;
    while (ok && fgets(line, sizeof line, f)) {
        n++;
        unsigned long clock = 0, port = 0, data = 0;
        if (line[0] == 'W' && sscanf(line + 1, "%lu %lu %lx", &clock, &port, &data) == 3 && port < ports &&
            data < 256) {
            script->events.push_back({(uint32_t)clock, 0, (uint8_t)port, (uint8_t)data});
        } else if (line[0] == 'R' && sscanf(line + 1, "%lu %lu", &clock, &port) == 2 && port < ports) {
            script->events.push_back({(uint32_t)clock, 1, (uint8_t)port, 0});
        } else if (line[0] == 'E' && sscanf(line + 1, "%lu", &clock) == 1 && clock < 0x80000000ul) {
            script->clocks = (uint32_t)clock;
            continue;
        } else if (line[0] == '\n' || line[0] == '\0') {
            continue;
        } else {
            ok = fail(err, err_len, "malformed line", path, n);
            break;
        }
        // Equal clocks pass: events on one clock are later applied in file order.
        if (clock < last_clock) ok = fail(err, err_len, "events out of order", path, n);
        last_clock = (uint32_t)clock;
    }
    fclose(f);
    if (ok && script->clocks == 0) ok = fail(err, err_len, "no E line", path, n);
    if (ok && !script->events.empty() && script->events.back().clock >= script->clocks)
        ok = fail(err, err_len, "event after the end", path, n);
    return ok;
}

// Each 8-byte record is one left and one right sample, so *samples ends up interleaved left,
// right. A trailing partial record fails, and the pairs read before it stay in *samples.
bool opm_samples_load(const char* path, std::vector<int32_t>* samples, char* err, size_t err_len) {
    FILE* f = fopen(path, "rb");
    if (!f) return fail(err, err_len, "cannot open", path, 0);
    samples->clear();
    unsigned char b[8];
    size_t got;
    while ((got = fread(b, 1, 8, f)) == 8) {
        for (int k = 0; k < 2; k++) {
            uint32_t u = (uint32_t)b[k * 4] | (uint32_t)b[k * 4 + 1] << 8 | (uint32_t)b[k * 4 + 2] << 16 |
                         (uint32_t)b[k * 4 + 3] << 24;
            samples->push_back((int32_t)u);
        }
    }
    fclose(f);
    if (got != 0) return fail(err, err_len, "length is not a whole number of stereo samples", path, 0);
    return true;
}

// Unlike the script, there is no skipping here: a blank line fails sscanf and counts as malformed.
bool opm_reads_load(const char* path, std::vector<OpmRead>* reads, char* err, size_t err_len, unsigned ports) {
    FILE* f = fopen(path, "r");
    if (!f) return fail(err, err_len, "cannot open", path, 0);
    reads->clear();
    char line[128];
    unsigned n = 0;
    bool ok = true;
    while (fgets(line, sizeof line, f)) {
        n++;
        unsigned long clock = 0, port = 0, value = 0;
        if (sscanf(line, "%lu %lu %lx", &clock, &port, &value) != 3 || port >= ports || value > 255) {
            ok = fail(err, err_len, "malformed line", path, n);
            break;
        }
        reads->push_back({(uint32_t)clock, (uint8_t)port, (uint8_t)value});
    }
    fclose(f);
    return ok;
}

// One static chip is shared between calls and reset at the start of each. Events at clock c reach
// the chip before that clock runs. A pair is kept after each clock with c % 32 == 31, so a
// 64-clock script gives two pairs, taken after clocks 31 and 63.
void opm_script_run(const OpmScript* script, std::vector<int32_t>* samples, std::vector<OpmRead>* reads) {
    static opm_t chip;
    OPM_Reset(&chip, 0);
    samples->clear();
    samples->reserve(script->clocks / 32 * 2);
    reads->clear();
    size_t e = 0;
    const size_t n_events = script->events.size();
    int32_t out[2] = {0, 0};
    for (uint32_t c = 0; c < script->clocks; c++) {
        while (e < n_events && script->events[e].clock == c) {
            const OpmEvent& ev = script->events[e++];
            if (ev.is_read)
                reads->push_back({c, ev.port, OPM_Read(&chip, ev.port)});
            else
                OPM_Write(&chip, ev.port, ev.data);
        }
        OPM_Clock(&chip, out, nullptr, nullptr, nullptr);
        if ((c & 31) == 31) {
            samples->push_back(out[0]);
            samples->push_back(out[1]);
        }
    }
}

// For every shift from -max_shift to max_shift, reference pair i is set against our pair i +
// shift, with pairs beyond our end counted as zero. The score is 10 log10(signal energy / error
// energy): an error energy one hundredth of the signal gives 20 dB. No error scores 1000, and
// silence against an error scores -1000.
OpmMatch opm_match(const std::vector<int32_t>& ours, const std::vector<int32_t>& ref, int max_shift) {
    OpmMatch best = {-1000.0, 0.0, 0};
    const long n_ours = (long)ours.size() / 2, n_ref = (long)ref.size() / 2;
    for (int shift = -max_shift; shift <= max_shift; shift++) {
        double signal = 0, noise = 0;
        long exact = 0;
        for (long i = 0; i < n_ref; i++) {
            long j = i + shift;
            int32_t ol = 0, or_ = 0;
            if (j >= 0 && j < n_ours) {
                ol = ours[2 * j];
                or_ = ours[2 * j + 1];
            }
            const int32_t rl = ref[2 * i], rr = ref[2 * i + 1];
            signal += (double)rl * rl + (double)rr * rr;
            noise += (double)(ol - rl) * (ol - rl) + (double)(or_ - rr) * (or_ - rr);
            if (ol == rl && or_ == rr) exact++;
        }
        double snr;
        if (noise == 0)
            snr = 1000.0;
        else if (signal == 0)
            snr = -1000.0;
        else
            snr = 10.0 * log10(signal / noise);
        // The first best shift is kept, which is the most negative, but a tie goes to shift zero.
        if (snr > best.snr_db || (snr == best.snr_db && shift == 0)) {
            best.snr_db = snr;
            best.exact_share = n_ref ? (double)exact / n_ref : 1.0;
            best.shift = shift;
        }
    }
    // Recordings of different lengths never count as exact, whatever the overlap shows.
    if (n_ours != n_ref) best.exact_share = 0;
    return best;
}

// Returns the .txt names that have a readable .out beside them, without the extension and sorted.
// The list is empty when dir cannot be opened.
std::vector<std::string> opm_script_names(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* e = readdir(d)) {
        const std::string f = e->d_name;
        if (f.size() <= 4 || f.compare(f.size() - 4, 4, ".txt") != 0) continue;
        const std::string name = f.substr(0, f.size() - 4);
        if (readable(dir + "/" + name + ".out")) names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// The order is dir's scripts, then corpus2's with a "corpus2/" prefix, then any listed names not
// already present, which are not checked for files.
std::vector<std::string> opm_corpora_names(const std::string& dir, const std::vector<std::string>& listed) {
    std::vector<std::string> names = opm_script_names(dir);
    for (const std::string& name : opm_script_names(dir + "/corpus2")) names.push_back("corpus2/" + name);
    for (const std::string& name : listed)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    return names;
}

// For example, "corpus2/x" becomes "corpus2_x".
std::string opm_test_name(const std::string& script) {
    std::string name = script;
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// If any file fails to load, only error is set and the other fields stay zero. The .reads file is
// optional, and without it reads_total stays zero.
OpmReplay opm_replay(const std::string& dir, const std::string& name) {
    OpmReplay r = {};
    char err[256];
    OpmScript script;
    std::vector<int32_t> ref, ours;
    std::vector<OpmRead> ref_reads, reads;
    const std::string base = dir + "/" + name;
    r.has_reads = readable(base + ".reads");
    if (!opm_script_load((base + ".txt").c_str(), &script, err, sizeof err) ||
        !opm_samples_load((base + ".out").c_str(), &ref, err, sizeof err) ||
        (r.has_reads && !opm_reads_load((base + ".reads").c_str(), &ref_reads, err, sizeof err))) {
        r.error = err;
        return r;
    }
    opm_script_run(&script, &ours, &reads);
    // match allows up to two samples of misalignment; match0 scores the recordings exactly as
    // aligned.
    r.match = opm_match(ours, ref, 2);
    r.match0 = opm_match(ours, ref, 0);
    r.reads_total = ref_reads.size();
    for (size_t i = 0; i < ref_reads.size() && i < reads.size(); i++)
        if (reads[i].clock == ref_reads[i].clock && reads[i].value == ref_reads[i].value) r.reads_same++;
    // Reads are compared position by position, so a count mismatch throws away every partial
    // agreement.
    if (reads.size() != ref_reads.size()) r.reads_same = 0;
    return r;
}
