// Synthetic ROM sets, zip archives and scratch folders for the board's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// 25 files of the board's row sizes with distinct pseudo-random contents, their names and their
// checksums (computed with zlib, not with the code under test).
struct SyntheticSet {
    std::vector<std::string> names;
    std::vector<Bytes> files;
    const char* name_ptrs[25];
    uint32_t crcs[25];
};
SyntheticSet make_set(uint32_t seed);

struct ZipMember {
    std::string name;      // path inside the archive
    Bytes data;
    uint16_t method = 8;   // 8 deflate, 0 stored, anything else is written stored under that method
    int64_t unpacked = -1; // uncompressed size to declare; -1 the real one
    uint16_t flags = 0;    // general-purpose flags; bit 0 marks the member encrypted
};
// Raw DEFLATE (no zlib or gzip wrapper), as zip archives hold it, made by zlib.
Bytes deflate_raw(const Bytes& in, int level = 9);

Bytes make_zip(const std::vector<ZipMember>& members, const Bytes& comment = {});
std::vector<ZipMember> members_of(const SyntheticSet& set, const std::string& folder = "", uint16_t method = 8);

// A fresh folder under the test's temporary directory, and its removal with all it holds.
std::string scratch_dir(const std::string& tag);
void remove_dir(const std::string& dir);
void write_file(const std::string& path, const Bytes& data);
