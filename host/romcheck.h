// Finding and checking the arcade ROM set: the candidates in their order, the two status lines and
// the message box text. The file system and the board's loader come in through a table, so the
// order and the wording are tested without either.
#pragma once

#include <cstdint>

#include "board.h"

constexpr int kRomCandidatesMax = 5;
constexpr int kRomReportSize = 2048;
constexpr int kRomMessageMax = 3072;

// Joins a folder and a name with a backslash; 0 (and an empty result) when it does not fit.
int host_join_path(char* out, int size, const char* dir, const char* name);
// The text after the last backslash (or slash), or the whole path.
const char* host_path_last_component(const char* path);

// The candidate paths in the order they are tried: the command line's path (when given), then the
// archive and the folder beside the program and in its roms folder. Returns how many were made.
int host_rom_candidates(const char* dir, const char* cmd_rom, char out[kRomCandidatesMax][260]);

struct RomCheckIo {
    int (*exists)(const char* path);  // a file or a folder is there
    // The board's loader: 0 on success; else its report, and what it found wrong in problems.
    int (*load)(const char* path, char* report, int size, RomProblems* problems);
    void (*note)(const char* text);   // a line for the log
};

// Tries the existing candidates until one loads. Returns 1 on success, else 0; fills both status
// lines and, on failure, the full report for the message box in err. A path given on the command
// line is always named: in the report when it is absent, in a log note when another set is used.
int host_rom_check(const RomCheckIo* io, const char* dir, const char* cmd_rom, char* line1, int size1,
                   char* line2, int size2, char* err, int err_size);

// The message box text of a failed check.
void host_rom_message(char* out, int size, const char* line1, const char* line2, const char* err);

// What a re-check looks at to tell whether ROM files changed: each path's existence, kind, size and
// modification time, and, for a folder, those of every entry in it; plus the entries of one folder
// that match any of a few patterns. The file system comes in through a table.
struct FileFacts {
    int is_dir;
    uint64_t size;
    uint64_t mtime;
};
typedef void (*FileVisit)(void* ctx, const char* name, const FileFacts* facts);
struct FileWatchIo {
    int (*stat)(const char* path, FileFacts* out);  // 0 when nothing is there
    void (*list)(const char* dir, const char* pattern, FileVisit visit, void* ctx);
};
// A fingerprint of all that; equal fingerprints mean nothing the check reads has changed.
uint64_t host_files_print(const FileWatchIo* io, const char* const* paths, int npaths, const char* dir,
                          const char* const* patterns, int npatterns);

// A ROM check run again only when the fingerprint of its files changed; otherwise its last answer and
// lines are given back.
typedef int (*RomCheckFn)(char* line1, int size1, char* line2, int size2);
struct CheckCache {
    int valid;
    uint64_t print;
    int result;
    char line1[256];
    char line2[256];
};
int host_cached_check(CheckCache* cache, uint64_t print, RomCheckFn check, char* line1, int size1, char* line2,
                      int size2);
