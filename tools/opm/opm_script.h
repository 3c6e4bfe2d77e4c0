// Register scripts for the YM2151 model and comparison of its output with reference recordings. The
// YM2612's scripts share the format and the comparison.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct OpmEvent {
    uint32_t clock;
    uint8_t is_read;
    uint8_t port;
    uint8_t data;
};

struct OpmScript {
    std::vector<OpmEvent> events;  // in file order
    uint32_t clocks;
};

struct OpmRead {
    uint32_t clock;
    uint8_t port;
    uint8_t value;
};

struct OpmMatch {
    double snr_db;       // 1000 when the output equals the reference
    double exact_share;  // share of stereo samples equal to the reference, 0..1
    int shift;           // best alignment: our sample i + shift against reference sample i
};

// Each returns false with a message in err on a malformed or unreadable file. ports: how many bus
// ports the chip has (the YM2612's scripts use four).
bool opm_script_load(const char* path, OpmScript* script, char* err, size_t err_len, unsigned ports = 2);
bool opm_samples_load(const char* path, std::vector<int32_t>* samples, char* err, size_t err_len);
bool opm_reads_load(const char* path, std::vector<OpmRead>* reads, char* err, size_t err_len,
                    unsigned ports = 2);

// Runs a script from reset; samples receive the left/right pair of every 32nd clock.
void opm_script_run(const OpmScript* script, std::vector<int32_t>* samples, std::vector<OpmRead>* reads);

// Compares interleaved stereo sample streams, trying alignments of -max_shift..max_shift samples.
OpmMatch opm_match(const std::vector<int32_t>& ours, const std::vector<int32_t>& ref, int max_shift);

// Every NAME.txt in dir that has a NAME.out beside it, in name order.
std::vector<std::string> opm_script_names(const std::string& dir);
// What a reference test replays: every script of dir, then corpus2/NAME for every script of the second
// corpus (dir/corpus2), then each name of listed not among them.
std::vector<std::string> opm_corpora_names(const std::string& dir, const std::vector<std::string>& listed);
// A name of opm_corpora_names as a test's name ('/' made '_').
std::string opm_test_name(const std::string& script);

// A reference test's table, an entry a script (its member script naming it): every script the test
// replays, those of both corpora and those the table names, and a script's entry (null: none).
template <class Entry, size_t N>
std::vector<std::string> opm_table_scripts(const std::string& dir, const Entry (&table)[N]) {
    std::vector<std::string> listed;
    for (const Entry& e : table) listed.push_back(e.script);
    return opm_corpora_names(dir, listed);
}
template <class Entry, size_t N>
const Entry* opm_table_entry(const Entry (&table)[N], const std::string& script) {
    for (const Entry& e : table)
        if (script == e.script) return &e;
    return nullptr;
}

// A script of dir replayed from reset against its recording, and against its status reads where a
// NAME.reads is present.
struct OpmReplay {
    std::string error;    // why the files could not be read; empty when they were
    OpmMatch match;       // at the best alignment within two samples
    OpmMatch match0;      // at shift 0
    bool has_reads;
    size_t reads_same;    // reads of the same clock and value as the recorded ones
    size_t reads_total;   // recorded reads
};
OpmReplay opm_replay(const std::string& dir, const std::string& name);
