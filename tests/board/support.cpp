/*
 * Builds test inputs with zlib: a seeded set of 25 files with their CRC-32s, raw DEFLATE streams,
 * and zip archives assembled byte by byte from member lists, plus a per-process scratch folder.
 * make_set feeds members_of, whose members go to make_zip, which calls deflate_raw for method-8
 * members. Every multi-byte field passes through put16 and put32 in little-endian order.
 */
#include "support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include <zlib.h>


namespace {

constexpr uint32_t kSizes[25] = {
    0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x8000, 0x8000, 0x8000, 0x20000, 0x20000,
    0x20000, 0x20000, 0x20000, 0x20000, 0x20000, 0x20000, 0x8000,  0x8000,  0x8000,  0x8000,  0x8000,  0x8000,
};

// Only the low 16 bits are written, low byte first, so put16(b, 0x12345) appends 0x45, 0x23 and
// drops the 1.
void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}


}  // namespace

// windowBits -15 asks zlib for a bare stream with no header or trailer; the buffer is sized from
// deflateBound plus slack so one Z_FINISH call can finish, then cut to total_out.
Bytes deflate_raw(const Bytes& in, int level) {
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&s, in.size()) + 16);
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

SyntheticSet make_set(uint32_t seed) {
    SyntheticSet set;
    std::mt19937 rng(seed);
    for (int i = 0; i < 25; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "vr-%02d.bin", i);
        set.names.emplace_back(name);
        // Byte k is pseudo-random when bit 8 of k is set, else i*7 + k/512 truncated to a byte:
        // for file 2, offsets 0..255 hold 14, 256..511 are random and 512..767 hold 15.
        Bytes data(kSizes[i]);
        // Half random, half runs, so that deflate has something to do and the data stays distinct.
        for (size_t k = 0; k < data.size(); ++k) data[k] = (k & 0x100) ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(i * 7 + (k >> 9));
        set.files.push_back(std::move(data));
    }
    // Done in a second pass because emplace_back may reallocate names and move the strings, which
    // would leave earlier c_str pointers dangling; a copied set still points at the source's
    // strings.
    for (int i = 0; i < 25; ++i) {
        set.name_ptrs[i] = set.names[i].c_str();
        set.crcs[i] = static_cast<uint32_t>(crc32(0, set.files[i].data(), static_cast<uInt>(set.files[i].size())));
    }
    return set;
}

// Each member gets a 30-byte local header, its name and data, while a 46-byte central entry
// holding the local offset is collected aside and appended after all members, then the 22-byte end
// record and comment. One stored 3-byte member "a" with no comment gives 34 local bytes, a
// directory at offset 34 of 47 bytes, 103 in total.
Bytes make_zip(const std::vector<ZipMember>& members, const Bytes& comment) {
    Bytes zip;
    Bytes central;
    for (const ZipMember& m : members) {
        // Any method other than 8 keeps the bytes as they are, whatever method number is then
        // written.
        const Bytes packed = m.method == 8 ? deflate_raw(m.data) : m.data;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, m.data.data(), static_cast<uInt>(m.data.size())));
        // The CRC always covers the original bytes; a non-negative unpacked replaces only the
        // declared size.
        const uint32_t unpacked = m.unpacked >= 0 ? static_cast<uint32_t>(m.unpacked) : static_cast<uint32_t>(m.data.size());
        const uint32_t local = static_cast<uint32_t>(zip.size());
        put32(zip, 0x04034B50);
        put16(zip, 20);
        put16(zip, m.flags);
        put16(zip, m.method);
        put32(zip, 0);
        put32(zip, crc);
        put32(zip, static_cast<uint32_t>(packed.size()));
        put32(zip, unpacked);
        put16(zip, static_cast<uint32_t>(m.name.size()));
        put16(zip, 0);
        zip.insert(zip.end(), m.name.begin(), m.name.end());
        zip.insert(zip.end(), packed.begin(), packed.end());

        put32(central, 0x02014B50);
        put16(central, 20);
        put16(central, 20);
        put16(central, m.flags);
        put16(central, m.method);
        put32(central, 0);
        put32(central, crc);
        put32(central, static_cast<uint32_t>(packed.size()));
        put32(central, unpacked);
        put16(central, static_cast<uint32_t>(m.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, local);
        central.insert(central.end(), m.name.begin(), m.name.end());
    }
    const uint32_t dir = static_cast<uint32_t>(zip.size());
    zip.insert(zip.end(), central.begin(), central.end());
    put32(zip, 0x06054B50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, static_cast<uint32_t>(members.size()));
    put16(zip, static_cast<uint32_t>(members.size()));
    put32(zip, static_cast<uint32_t>(central.size()));
    put32(zip, dir);
    put16(zip, static_cast<uint32_t>(comment.size()));
    zip.insert(zip.end(), comment.begin(), comment.end());
    return zip;
}

std::vector<ZipMember> members_of(const SyntheticSet& set, const std::string& folder, uint16_t method) {
    std::vector<ZipMember> out;
    for (int i = 0; i < 25; ++i) {
        ZipMember m;
        m.name = folder + set.names[i];
        m.data = set.files[i];
        m.method = method;
        out.push_back(std::move(m));
    }
    return out;
}

// Slashes in tag become underscores so it stays one path component; an unset or empty TMPDIR falls
// back to /tmp, and the process id keeps parallel runs apart.
std::string scratch_dir(const std::string& tag) {
    const char* base = std::getenv("TMPDIR");
    std::string name = tag;
    for (char& c : name) {
        if (c == '/' || c == '\\') c = '_';
    }
    std::string dir = std::string(base && *base ? base : "/tmp") + "/vrc-board-" + name + "-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    return dir;
}

// A file that cannot be opened is skipped without report; empty data still leaves an empty file,
// since "wb" truncates.
void write_file(const std::string& path, const Bytes& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

// The error_code overload keeps remove_all from throwing, so a missing folder is not an error.
void remove_dir(const std::string& dir) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
