// Members of a zip archive held in memory, found by base name and size. The archive is outside
// input: every offset and length in it is checked against the buffer before use.
#pragma once

#include <cstdint>

// Why a wanted member was not filled.
enum ZipMiss : uint8_t {
    kZipAbsent,       // no member of that name
    kZipOtherSize,    // a member of that name, but of another size
    kZipUnsupported,  // the member is compressed by a method other than store or deflate
    kZipEncrypted,    // the member is encrypted (the archive has a password)
    kZipUnreadable,   // the member's data lies outside the archive or does not unpack
};

struct ZipWant {
    const char* name;  // base name to match, case-insensitively; null or empty never matches
    uint32_t size;     // the member's uncompressed size must equal this
    uint8_t* data;     // null until filled with a malloc'd buffer of size bytes
    ZipMiss miss = kZipAbsent;  // while data is null: what the walk found of the member
};

// What the walk made of the archive as a whole.
enum ZipResult {
    kZipOk = 0,
    kZipOutOfMemory = -1,  // a member's buffer could not be allocated; the walk stopped there
    kZipNotAnArchive = -2, // no end record, and the data does not begin as an archive does
    kZipDamaged = -3,      // an archive whose end record or directory is cut off or points outside it
    kZipPassword = -4,     // every member that would serve is encrypted (zip_collect says it row by row)
};

// Walks the central directory once; each entry fills every row still empty whose name and size it
// matches (stored or deflated members only). Rows filled before a damaged entry stay filled.
int zip_collect(const uint8_t* zip, uint64_t size, ZipWant* rows, int count);
// The first member, whatever its name, whose uncompressed size is min_size to max_size and that unpacks
// (stored or deflated, not encrypted; members that do not are passed over): a malloc'd buffer and its
// size, or null with size 0. *result says what the walk made of the archive (kZipOk also when no member
// fitted, kZipPassword when only encrypted members did).
uint8_t* zip_first_fit(const uint8_t* zip, uint64_t size, uint32_t min_size, uint32_t max_size, uint32_t* out_size,
                       int* result);
// The result in words, for reports ("not a zip archive", ...); "" for kZipOk.
const char* zip_result_text(int result);
