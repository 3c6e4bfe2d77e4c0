/*
 * Loads and saves the work-RAM image: a plain read that zeroes two fixed bytes, and a save done by
 * vrc_file_replace.
 */
#include "nvram.h"

#include <cstdio>

#include "files.h"

namespace {

constexpr int kClearedFrom = 0x6052;

}  // namespace

int host_nvram_load(const char* path, unsigned char* data, int size) {
    FILE* f = fopen(path, "rb");
    if (!f) return -1;
    size_t got = fread(data, 1, static_cast<size_t>(size), f);
    fclose(f);
    // These bytes are cleared even when the file was shorter than them.
    for (int i = kClearedFrom; i < kClearedFrom + 2 && i < size; ++i) data[i] = 0;
    return static_cast<int>(got);
}

int host_nvram_save(const char* path, const unsigned char* data, int size, char* msg, int msg_size) {
    return vrc_file_replace(path, data, static_cast<size_t>(size), 0, msg, msg_size);
}
