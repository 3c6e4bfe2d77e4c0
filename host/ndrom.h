// Finding the console ROM that Original Mode needs: the file named by `rom` in [novadeck] first, then
// the files of the program's folder that match the patterns, and the launcher's two lines saying what
// was found or what stood in the way. The console ROM check and the folder's listing come in through a
// table, so the order and the wording are tested without either.
#pragma once

#include "romcheck.h"

struct NdRomIo {
    int (*exists)(const char* path);
    // The console emulation's check: 1 when the file holds the supported console ROM; its reason in msg.
    int (*check)(const char* path, char* msg, int msg_size);
    void (*list)(const char* dir, const char* pattern, FileVisit visit, void* ctx);
    void (*note)(const char* text);  // a line for the log: the named file passed over for another
};

// The patterns of the folder's search, in their order.
constexpr const char* kNdPatterns[] = {"*.nd", "*.ndk", "*.bin", "*.zip"};
constexpr int kNdPatternCount = sizeof kNdPatterns / sizeof kNdPatterns[0];

// Looks for the console ROM: named is the path given by `rom` ("" for none), made absolute. In the
// folder, folders, the arcade set's velocrest.zip (in any case) and files above 8 MiB are passed over.
// Returns 1 with the file's path in out (260 bytes) and the two lines. Otherwise 0 and the lines say
// why, in this order: the named file is missing or refused (with the check's own reason); a file of
// the folder was refused (the first of them, with its reason); nothing was found.
int host_find_nd_rom(const NdRomIo* io, const char* dir, const char* named, char* out, char* line1, int size1,
                     char* line2, int size2);
