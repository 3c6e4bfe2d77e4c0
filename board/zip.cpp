// The zip walk. All positions are 64-bit sums of archive fields, compared with the archive's size
// before any byte at them is read, so a crafted archive can only make members go missing and the
// archive be reported damaged.
#include "zip.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "puff.h"

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint64_t kEndSize = 22;
constexpr uint64_t kCentralSize = 46;
constexpr uint64_t kLocalSize = 30;
constexpr uint64_t kMaxComment = 65535;
constexpr uint16_t kEncryptedFlag = 1;  // bit 0 of a member's general-purpose flags

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return static_cast<uint32_t>(le16(p)) | static_cast<uint32_t>(le16(p + 2)) << 16; }

bool same_name(const uint8_t* base, uint64_t len, const char* want) {
    if (std::strlen(want) != len) return false;
    for (uint64_t i = 0; i < len; ++i) {
        if (std::tolower(base[i]) != std::tolower(static_cast<unsigned char>(want[i]))) return false;
    }
    return true;
}

// An archive cut short loses its end record but still begins with a member's local header.
int missing_end_record(const uint8_t* zip, uint64_t size) {
    return size >= 4 && le32(zip) == kLocalSignature ? kZipDamaged : kZipNotAnArchive;
}

// The member's bytes into a fresh buffer, or null with the reason in *miss. *oom is set when the
// buffer itself could not be allocated.
uint8_t* extract(const uint8_t* zip, uint64_t size, uint64_t local, uint16_t flags, uint16_t method,
                 uint32_t packed, uint32_t want, ZipMiss* miss, bool* oom) {
    if (flags & kEncryptedFlag) {
        *miss = kZipEncrypted;
        return nullptr;
    }
    if (method != 0 && method != 8) {
        *miss = kZipUnsupported;
        return nullptr;
    }
    *miss = kZipUnreadable;
    if (local + kLocalSize > size) return nullptr;
    const uint64_t start = local + kLocalSize + le16(zip + local + 26) + le16(zip + local + 28);
    if (start + packed > size) return nullptr;
    // A stored member must hold exactly its bytes; a shorter one would be read past its end.
    if (method == 0 && packed != want) return nullptr;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(want ? want : 1));
    if (!out) {
        *oom = true;
        return nullptr;
    }
    if (method == 0) {
        std::memcpy(out, zip + start, want);
        return out;
    }
    unsigned long out_len = want;
    unsigned long in_len = packed;
    if (puff(out, &out_len, zip + start, &in_len) == 0 && out_len == want) return out;
    std::free(out);
    return nullptr;
}

// One central-directory entry, as the walk hands it on.
struct Entry {
    uint16_t flags;
    uint16_t method;
    uint32_t packed;
    uint32_t unpacked;
    uint32_t local;
    const uint8_t* name;  // the entry's base name (folders cut off)
    uint64_t name_len;
};

// Finds the end record and calls visit(entry) for each central-directory entry in order while it
// returns kZipOk; any other result from visit ends the walk with that result.
template <typename Visit>
int walk(const uint8_t* zip, uint64_t size, Visit visit) {
    if (size < kEndSize) return missing_end_record(zip, size);
    const uint64_t lowest = size > kEndSize + kMaxComment + 1 ? size - kEndSize - kMaxComment - 1 : 0;
    uint64_t end = size - kEndSize;
    for (;;) {
        if (le32(zip + end) == kEndSignature) break;
        if (end == lowest) return missing_end_record(zip, size);
        --end;
    }
    const uint16_t total = le16(zip + end + 10);
    uint64_t at = le32(zip + end + 16);
    if (total == 0) return kZipOk;
    if (at + kCentralSize > size) return kZipDamaged;

    for (unsigned entry = 0; entry < total; ++entry) {
        if (at + kCentralSize > size || le32(zip + at) != kCentralSignature) return kZipDamaged;
        const uint8_t* h = zip + at;
        const uint16_t name_len = le16(h + 28);
        const uint16_t extra_len = le16(h + 30);
        const uint16_t comment_len = le16(h + 32);
        if (at + kCentralSize + name_len > size) return kZipDamaged;

        const uint8_t* name = h + kCentralSize;
        uint64_t base = 0;
        for (uint64_t i = 0; i < name_len; ++i) {
            if (name[i] == '/' || name[i] == '\\') base = i + 1;
        }
        const Entry e = {le16(h + 8), le16(h + 10), le32(h + 20), le32(h + 24), le32(h + 42), name + base, name_len - base};
        const int result = visit(e);
        if (result != kZipOk) return result;
        at += kCentralSize + name_len + extra_len + comment_len;
    }
    return kZipOk;
}

}  // namespace

int zip_collect(const uint8_t* zip, uint64_t size, ZipWant* rows, int count) {
    return walk(zip, size, [&](const Entry& e) {
        for (int r = 0; r < count; ++r) {
            ZipWant& row = rows[r];
            if (row.data || !row.name || !row.name[0]) continue;
            if (!same_name(e.name, e.name_len, row.name)) continue;
            if (e.unpacked != row.size) {
                // A member of the right size elsewhere in the archive still wins.
                if (row.miss == kZipAbsent) row.miss = kZipOtherSize;
                continue;
            }
            bool oom = false;
            row.data = extract(zip, size, e.local, e.flags, e.method, e.packed, row.size, &row.miss, &oom);
            if (oom) return static_cast<int>(kZipOutOfMemory);
        }
        return static_cast<int>(kZipOk);
    });
}

uint8_t* zip_first_fit(const uint8_t* zip, uint64_t size, uint32_t min_size, uint32_t max_size, uint32_t* out_size,
                       int* result) {
    // Stopping at the first fit is not a failure of the walk: it says so with a value of its own.
    constexpr int kFound = 1;
    uint8_t* found = nullptr;
    uint32_t found_size = 0;
    bool encrypted = false;
    int r = walk(zip, size, [&](const Entry& e) {
        if (e.unpacked < min_size || e.unpacked > max_size) return static_cast<int>(kZipOk);
        ZipMiss miss;
        bool oom = false;
        found = extract(zip, size, e.local, e.flags, e.method, e.packed, e.unpacked, &miss, &oom);
        if (oom) return static_cast<int>(kZipOutOfMemory);
        if (miss == kZipEncrypted) encrypted = true;
        found_size = e.unpacked;
        return found ? kFound : static_cast<int>(kZipOk);
    });
    if (r == kFound)
        r = kZipOk;
    else if (r == kZipOk && encrypted)
        r = kZipPassword;
    *result = r;
    *out_size = found ? found_size : 0;
    return found;
}

const char* zip_result_text(int result) {
    switch (result) {
    case kZipOk: return "";
    case kZipOutOfMemory: return "Out of memory";
    case kZipNotAnArchive: return "not a zip archive";
    case kZipPassword: return "the archive is encrypted (it has a password)";
    default: return "the archive is damaged";
    }
}
