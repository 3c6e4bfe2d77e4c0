/*
 * Finds and checks the ROM set, then fingerprints the files behind that check so it can be skipped
 * when nothing changed. host_rom_check builds the candidate paths, asks io->exists and io->load
 * about each in turn, and turns the first success or the first failure it kept into two status
 * lines and a report. host_rom_message wraps those three texts for the message box.
 * host_files_print hashes what io->stat and io->list report, and host_cached_check reruns a check
 * only when that hash differs from the one stored in its CheckCache.
 */
#include "romcheck.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kRomFiles = 25;

// Writes nothing when size is 0 or less, and otherwise truncates text to size - 1 characters.
void put(char* out, int size, const char* text) {
    if (size > 0) snprintf(out, static_cast<size_t>(size), "%s", text);
}

}  // namespace

int host_join_path(char* out, int size, const char* dir, const char* name) {
    if (size <= 0) return 0;
    int n = snprintf(out, static_cast<size_t>(size), "%s\\%s", dir, name);
    // On overflow the output is emptied, so a cut-off path is never tried as a candidate.
    if (n < 0 || n >= size) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

// A path ending in a separator gives "", and one with no separator gives the whole path.
const char* host_path_last_component(const char* path) {
    const char* last = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') last = p + 1;
    return last;
}

// A joined path that does not fit is dropped: count is not raised, so the next name reuses that
// slot. The command line's path plus the four names fill kRomCandidatesMax.
int host_rom_candidates(const char* dir, const char* cmd_rom, char out[kRomCandidatesMax][260]) {
    static constexpr const char* kBeside[] = {"velocrest.zip", "roms\\velocrest.zip", "velocrest", "roms\\velocrest"};
    int count = 0;
    if (cmd_rom && cmd_rom[0]) put(out[count++], 260, cmd_rom);
    for (const char* name : kBeside)
        if (host_join_path(out[count], 260, dir, name)) ++count;
    return count;
}

namespace {

// The report's first problem line: the text after its first blank line (the whole report when there
// is none), up to its first line feed and at most 127 characters.
void first_problem(const char* report, char* out, size_t size) {
    // For example, "header\n\nfoo.bin: wrong\nbar" gives "foo.bin: wrong". The size - 1 cap leaves
    // room for the terminator.
    const char* blank = strstr(report, "\n\n");
    const char* first = blank ? blank + 2 : report;
    size_t n = strcspn(first, "\n");
    if (n > size - 1) n = size - 1;
    memcpy(out, first, n);
    out[n] = 0;
}

// The joined text is cut at 1399 characters, and nothing is logged when io->note is null.
void note(const RomCheckIo* io, const char* format, const char* a, const char* b) {
    char text[1400];
    snprintf(text, sizeof text, format, a, b);
    if (io->note) io->note(text);
}

}  // namespace

int host_rom_check(const RomCheckIo* io, const char* dir, const char* cmd_rom, char* line1, int size1,
                   char* line2, int size2, char* err, int err_size) {
    char candidates[kRomCandidatesMax][260];
    int count = host_rom_candidates(dir, cmd_rom, candidates);
    // given_absent can only be set by candidate 0, because the command line's path is always first
    // when given.
    const bool given = cmd_rom && cmd_rom[0];
    bool given_absent = false;
    char kept_report[kRomReportSize] = "";
    char kept_path[260] = "";
    RomProblems kept_problems{};
    bool kept = false;
    // Only the first candidate that exists but fails to load is kept, so on total failure the
    // report describes the given path whenever that path exists.
    for (int i = 0; i < count; ++i) {
        if (!io->exists(candidates[i])) {
            if (given && i == 0) given_absent = true;
            continue;
        }
        char report[kRomReportSize] = "";
        RomProblems problems{};
        if (io->load(candidates[i], report, sizeof report, &problems) == 0) {
            if (size1 > 0)
                snprintf(line1, static_cast<size_t>(size1), "ROM OK: %s verified",
                         host_path_last_component(candidates[i]));
            put(line2, size2, "All 25 files match Velocrest (MAME 'velocrest')");
            put(err, err_size, "");
            // For example, "x.zip" given but absent and "dir\velocrest.zip" loading gives "x.zip
            // does not exist; used dir\velocrest.zip instead".
            if (given_absent) note(io, "%s does not exist; used %s instead", cmd_rom, candidates[i]);
            if (given && i > 0 && kept) {
                char problem[128];
                first_problem(kept_report, problem, sizeof problem);
                note(io, "%s did not load (%s); used another set instead", cmd_rom, problem);
            }
            return 1;
        }
        if (!kept) {
            kept = true;
            memcpy(kept_report, report, sizeof report);
            // Forces termination in case the loader filled the report without a terminating zero.
            kept_report[sizeof kept_report - 1] = 0;
            memcpy(kept_path, candidates[i], sizeof kept_path);
            kept_problems = problems;
        }
    }
    // The given path leads the report when it was not there, so the player sees which one was meant.
    char absent[300] = "";
    if (given_absent) snprintf(absent, sizeof absent, "Not found: %s\n", cmd_rom);
    if (!kept) {
        if (size1 > 0)
            snprintf(line1, static_cast<size_t>(size1), "ROM missing: %s not found",
                     given_absent ? host_path_last_component(cmd_rom) : "velocrest.zip");
        put(line2, size2, "Put velocrest.zip in the same folder as Velocrest.exe");
        if (err_size > 0) snprintf(err, static_cast<size_t>(err_size), "%sLooked in: %s", absent, dir);
        return 0;
    }

    // unnamed counts the files this build has no checksums for. With 5 it reads "checksums for 20
    // of 25 files".
    if (kept_problems.unnamed) {
        // No file of this set can pass in this build: that, not the files, is what the player must mend.
        put(line1, size1, "ROM set not configured");
        if (kept_problems.unnamed >= kRomFiles)
            put(line2, size2, "This build has no checksums for it: see board/romset.txt");
        else if (size2 > 0)
            snprintf(line2, static_cast<size_t>(size2), "This build has checksums for %d of %d files: see board/romset.txt",
                     kRomFiles - kept_problems.unnamed, kRomFiles);
        if (err_size > 0) snprintf(err, static_cast<size_t>(err_size), "%s%s", absent, kept_report);
        return 0;
    }
    const char* name = host_path_last_component(kept_path);
    // The loader's whole-set text wins, then "not the set" when all 25 files are missing, then the
    // missing and wrong counts.
    if (size1 > 0 && kept_problems.whole[0])
        snprintf(line1, static_cast<size_t>(size1), "ROM problem: %s - %s", name, kept_problems.whole);
    else if (size1 > 0 && kept_problems.missing == kRomFiles)
        snprintf(line1, static_cast<size_t>(size1), "ROM problem: %s is not the Velocrest set", name);
    else if (size1 > 0)
        snprintf(line1, static_cast<size_t>(size1), "ROM problem: %s - %d missing, %d wrong", name,
                 kept_problems.missing, kept_problems.wrong);

    char problem[128];
    first_problem(kept_report, problem, sizeof problem);
    if (size2 > 0) snprintf(line2, static_cast<size_t>(size2), "First problem: %s", problem);
    if (err_size > 0) snprintf(err, static_cast<size_t>(err_size), "%s%s", absent, kept_report);
    return 0;
}

void host_rom_message(char* out, int size, const char* line1, const char* line2, const char* err) {
    if (size <= 0) return;
    snprintf(out, static_cast<size_t>(size),
             "%s\n%s\n\n%s\n\nPut your MAME 'velocrest.zip' (Velocrest, sitdown/upright, unprotected) next to "
             "Velocrest.exe.",
             line1, line2, err);
}

namespace {

// FNV-1a, the fingerprint's hash.
constexpr uint64_t kFnvOffset = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

// Each byte is XORed in before the multiply, which is the FNV-1a order.
void mix(uint64_t* h, const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) *h = (*h ^ p[i]) * kFnvPrime;
}

void mix_entry(uint64_t* h, const char* name, int exists, const FileFacts* f) {
    // The name is mixed with its terminating zero, so "ab" then "c" hashes differently from "a"
    // then "bc".
    mix(h, name, strlen(name) + 1);
    // Facts of a missing entry are mixed as zeros, so whatever stat left in f cannot change the
    // print.
    const uint64_t facts[4] = {static_cast<uint64_t>(exists), exists ? static_cast<uint64_t>(f->is_dir) : 0,
                               exists ? f->size : 0, exists ? f->mtime : 0};
    mix(h, facts, sizeof facts);
}

// Entries are mixed in the order io->list delivers them, so the same entries listed in another
// order give another print.
void visit(void* ctx, const char* name, const FileFacts* facts) { mix_entry(static_cast<uint64_t*>(ctx), name, 1, facts); }

}  // namespace

uint64_t host_files_print(const FileWatchIo* io, const char* const* paths, int npaths, const char* dir,
                          const char* const* patterns, int npatterns) {
    uint64_t h = kFnvOffset;
    for (int i = 0; i < npaths; ++i) {
        FileFacts f = {0, 0, 0};
        int exists = io->stat(paths[i], &f);
        mix_entry(&h, paths[i], exists, &f);
        // A folder is listed one level deep with "*", so a file added, removed, resized or touched
        // inside it changes the print.
        if (exists && f.is_dir) io->list(paths[i], "*", visit, &h);
    }
    for (int i = 0; i < npatterns; ++i) {
        // The pattern itself is mixed before its matches, so an empty match for one pattern still
        // differs from an empty match for another.
        mix(&h, patterns[i], strlen(patterns[i]) + 1);
        io->list(dir, patterns[i], visit, &h);
    }
    return h;
}

int host_cached_check(CheckCache* cache, uint64_t print, RomCheckFn check, char* line1, int size1, char* line2,
                      int size2) {
    // The cache must start with valid at 0. The check writes into the cache's own 256-byte lines,
    // which are then copied out truncated to the caller's sizes.
    if (!cache->valid || cache->print != print) {
        cache->result = check(cache->line1, sizeof cache->line1, cache->line2, sizeof cache->line2);
        cache->print = print;
        cache->valid = 1;
    }
    put(line1, size1, cache->line1);
    put(line2, size2, cache->line2);
    return cache->result;
}
