// Console courses converted into the arcade program's own course format: the course goes into the
// upper 128 KB of both program windows of board memory, which the ROM images leave empty, the arcade's
// course tables are pointed at it, and its stage counts and two instruction operands are patched. An
// uninstall writes back every byte that was changed.
//
// Everything read from the console ROM, and the arcade header the conversion follows a pointer to,
// goes through the bounded reader: a damaged image makes the install fail and leaves board memory as
// it was.
#include <cmath>
#include <cstring>

#include "memory.h"
#include "novadeck/nd_capture.h"
#include "novadeck/nd_course.h"
#include "novadeck/nd_machine.h"
#include "novadeck/nd_scene.h"

namespace {

// Console ROM tables.
constexpr uint32_t kRaceTable = 0x8E58;       // 7 races of 6 bytes: u16 area, u16 stage, one word
constexpr uint32_t kCourseIds = 0xFBC2;       // u16 per area x 9 + stage
constexpr uint32_t kLapCounts = 0xFA92;       // u8 per race
constexpr uint32_t kVectorTable = 0xFAAA;     // u32 per course id: its road vectors
constexpr uint32_t kHeaderTable = 0xFB62;     // u32 per course id: its header
constexpr uint32_t kGroupTable = 0x5771C;     // u32 per group number
constexpr int kCourses = 24;
constexpr int kVectors = 1154;                // console road vectors of a course, two s16 each

// Board memory: the upper 128 KB of each program window, and the arcade values patched.
constexpr uint32_t kRegionSize = 0x20000;
constexpr uint32_t kMainRegion = mem::kMainRomRest;            // main 0x40000
constexpr uint32_t kSubRegion = mem::kSubRomRest;              // sub 0x40000
constexpr uint32_t kMainWindow = 0x60000;                      // main program addresses a header may lie at
constexpr uint32_t kDescTable = 0x8AEC;                        // main: 24 u32 course descriptors
constexpr uint32_t kPathTable = mem::kSubProgram + 0x19E8;     // sub: 24 u32 paths
constexpr uint32_t kPatternTable = 0x13F04;                    // main: 256 u32 object patterns
constexpr uint32_t kStageCounts = 0x8870;                      // main: 4 bytes
constexpr uint32_t kMidgate = 0x6DA6;                          // main: immediate of the CMPI.W at 0x6DA4
constexpr uint32_t kBanner = 0x6E43;                           // main: low immediate byte of the MOVE.B at 0x6E40
constexpr uint32_t kTableBytes = 24 * 4;
constexpr uint32_t kPatternBytes = 256 * 4;

// The converted course in main memory.
constexpr uint32_t kCourseAddress = 0x40000;
constexpr uint32_t kHeaderBytes = 36;
constexpr uint32_t kSegments = 0x40040;
constexpr int kMaxSegments = 400;
constexpr int kMaxMarkers = 400;
constexpr int kMaxObjects = 600;
constexpr int kGroupEntries = 16;
constexpr uint32_t kVectorsOut = kSubRegion;                   // 2308 vectors, then a zero word

// What an install changes, as it was before: the arcade's own data.
struct Saved {
    uint8_t main[kRegionSize];
    uint8_t sub[kRegionSize];
    uint8_t desc[kTableBytes];
    uint8_t path[kTableBytes];
    uint8_t pat[kPatternBytes];
    uint8_t cnt[4];
    uint8_t midgate[2];
    uint8_t banner;
};

Saved save;           // filled by every install, written back by uninstall
uint8_t installed;

void take(Saved* s)
{
    std::memcpy(s->main, M + kMainRegion, kRegionSize);
    std::memcpy(s->sub, M + kSubRegion, kRegionSize);
    std::memcpy(s->desc, M + kDescTable, kTableBytes);
    std::memcpy(s->path, M + kPathTable, kTableBytes);
    std::memcpy(s->pat, M + kPatternTable, kPatternBytes);
    std::memcpy(s->cnt, M + kStageCounts, 4);
    std::memcpy(s->midgate, M + kMidgate, 2);
    s->banner = M[kBanner];
}

void give_back(const Saved& s)
{
    std::memcpy(M + kMainRegion, s.main, kRegionSize);
    std::memcpy(M + kSubRegion, s.sub, kRegionSize);
    std::memcpy(M + kDescTable, s.desc, kTableBytes);
    std::memcpy(M + kPathTable, s.path, kTableBytes);
    std::memcpy(M + kPatternTable, s.pat, kPatternBytes);
    std::memcpy(M + kStageCounts, s.cnt, 4);
    std::memcpy(M + kMidgate, s.midgate, 2);
    M[kBanner] = s.banner;
}

void forget_kinds(void)
{
    nd_obj_active = 0;
    std::memset(nd_obj_kind, 0, sizeof nd_obj_kind);
}

void put16(uint32_t at, unsigned v)
{
    M[at] = static_cast<uint8_t>(v >> 8);
    M[at + 1] = static_cast<uint8_t>(v);
}

void put32(uint32_t at, uint32_t v)
{
    put16(at, v >> 16);
    put16(at + 2, v & 0xFFFF);
}

// The console ROM's big-endian value of `bytes` bytes at `at`; false outside the image.
bool rom(uint64_t at, int bytes, uint32_t* v)
{
    return nd_rom_read(ndgfx->rom, static_cast<uint32_t>(ndgfx->rom_size), at, bytes, v) != 0;
}

bool rom_bytes(uint64_t at, uint8_t* out, int n)
{
    for (int i = 0; i < n; ++i) {
        uint32_t b;
        if (!rom(at + static_cast<uint64_t>(i), 1, &b)) return false;
        out[i] = static_cast<uint8_t>(b);
    }
    return true;
}

// Area, stage, course id and laps of a race; false when a table lies outside the image. The id is
// not checked here.
bool read_info(int race, NdCourseInfo* info)
{
    uint32_t area, stage, id, laps;
    const uint32_t at = kRaceTable + 6u * static_cast<uint32_t>(race);
    const bool ok = rom(at, 2, &area) && rom(at + 2, 2, &stage) && rom(kCourseIds + 2ull * (9ull * area + stage), 2, &id) &&
                    rom(kLapCounts + static_cast<uint32_t>(race), 1, &laps);
    *info = {race, static_cast<int32_t>(area), static_cast<int32_t>(stage), ok ? static_cast<int32_t>(id) : -1,
             static_cast<int32_t>(laps)};
    return ok;
}

// One output road vector component: rounded to the nearest integer, ties to even, kept to 16 bits.
unsigned component(double u) { return static_cast<unsigned>(static_cast<int64_t>(std::nearbyint(u))) & 0xFFFF; }

// The 2,308 road vectors: the console's own at even entries, the normalised midpoints of their
// neighbours at odd ones; the last is the last console vector normalised.
bool road_vectors(uint32_t id)
{
    uint32_t p;
    if (!rom(kVectorTable + 4ull * id, 4, &p)) return false;
    int16_t v[kVectors][2];
    for (int k = 0; k < kVectors; ++k) {
        uint32_t x, y;
        if (!rom(p + 4ull * static_cast<uint64_t>(k), 2, &x) || !rom(p + 4ull * static_cast<uint64_t>(k) + 2, 2, &y)) return false;
        v[k][0] = static_cast<int16_t>(x);
        v[k][1] = static_cast<int16_t>(y);
    }
    for (int i = 0; i < 2 * kVectors; ++i) {
        const uint32_t at = kVectorsOut + 4u * static_cast<uint32_t>(i);
        const int k = i / 2;
        if (i % 2 == 0) {
            put16(at, static_cast<uint16_t>(v[k][0]));
            put16(at + 2, static_cast<uint16_t>(v[k][1]));
            continue;
        }
        const int n = i < 2 * kVectors - 2 ? k + 1 : k;
        double u0 = (static_cast<double>(v[k][0]) + v[n][0]) * 0.5;
        double u1 = (static_cast<double>(v[k][1]) + v[n][1]) * 0.5;
        const double d = std::sqrt(u0 * u0 + u1 * u1);
        if (d > 1.0) {
            u0 = u0 * 4096 / d;
            u1 = u1 * 4096 / d;
        }
        put16(at, component(u0));
        put16(at + 2, component(u1));
    }
    put16(kVectorsOut + 4u * 2 * kVectors, 0);
    return true;
}

// An install into board memory that holds the arcade's own data: the backups, then the course;
// false (with board memory partly written) when the console ROM or the arcade header pointer leads
// outside its image.
bool convert(const NdCourseInfo& info)
{
    take(&save);

    std::memset(M + kStageCounts, info.laps, 4);
    put16(kMidgate, 0x7FFF);
    M[kBanner] = 0x2E;

    const uint32_t id = static_cast<uint32_t>(info.course_id);
    if (!road_vectors(id)) return false;

    uint8_t header[kHeaderBytes];
    const uint32_t arcade_header = be32(M + kDescTable + 4 * id);
    for (uint32_t i = 0; i < kHeaderBytes; ++i) {
        uint32_t b;
        if (!nd_rom_read(M, kMainWindow, static_cast<uint64_t>(arcade_header) + i, 1, &b)) return false;
        header[i] = static_cast<uint8_t>(b);
    }
    std::memcpy(M + kCourseAddress, header, kHeaderBytes);

    uint32_t h, segments, markers, objects;
    if (!rom(kHeaderTable + 4ull * id, 4, &h) || !rom(h + 8ull, 4, &segments) || !rom(h + 0xCull, 4, &markers) ||
        !rom(h + 0x10ull, 4, &objects))
        return false;

    uint32_t l = kSegments;
    for (int k = 0; k < kMaxSegments; ++k) {
        if (!rom_bytes(segments + 6ull * static_cast<uint64_t>(k), M + l, 6)) return false;
        l += 6;
        if (M[l - 6] & 0x80) break;
    }
    const uint32_t e1 = l;

    for (int k = 0; k < kMaxMarkers; ++k) {
        if (!rom_bytes(markers + 4ull * static_cast<uint64_t>(k), M + l, 4)) return false;
        std::memset(M + l + 4, 0, 4);
        l += 8;
        if (be16(M + l - 8) >= 0x7FFF) break;
    }
    const uint32_t e2 = l;

    bool used[256] = {};
    for (int k = 0; k < kMaxObjects; ++k) {
        const uint64_t at = objects + 6ull * static_cast<uint64_t>(k);
        uint32_t position, value, group;
        if (!rom(at, 2, &position)) return false;
        if (position & 0x8000) {
            M[l] = M[l + 1] = 0xFF;
            l += 4;
            break;
        }
        if (!rom(at + 2, 2, &value) || !rom(at + 4, 2, &group)) return false;
        if (group >= 256) continue;
        M[l] = static_cast<uint8_t>(position >> 8);
        M[l + 1] = static_cast<uint8_t>(position);
        M[l + 2] = static_cast<uint8_t>(value < 255 ? value : 255);
        M[l + 3] = static_cast<uint8_t>(group);
        l += 4;
        used[group] = true;
    }

    for (uint32_t g = 0; g < 256; ++g) {
        if (!used[g]) continue;
        l = (l + 1) & ~1u;
        put32(kPatternTable + 4 * g, l);
        uint32_t group;
        if (!rom(kGroupTable + 4ull * g, 4, &group) || !rom_bytes(group, M + l, 2)) return false;
        int n = 0;
        for (; n < kGroupEntries; ++n) {
            uint8_t e[4];
            const uint64_t at = group + 2ull + 6ull * static_cast<uint64_t>(n);
            if (!rom_bytes(at, e, 1)) return false;
            if (e[0] & 0x80) break;
            if (!rom_bytes(at + 1, e + 1, 3)) return false;
            const uint8_t pattern[6] = {static_cast<uint8_t>(e[2] >> 7), e[1], e[2], e[3], 0x47, 0x54};
            std::memcpy(M + l + 2 + 6 * static_cast<uint32_t>(n), pattern, 6);
        }
        M[l + 2 + 6 * static_cast<uint32_t>(n)] = 0xFF;
        l += 2 + 6 * static_cast<uint32_t>(n) + 2;
    }

    put32(kCourseAddress + 0x18, kSegments);
    put32(kCourseAddress + 0x1C, e1);
    put32(kCourseAddress + 0x20, e2);

    forget_kinds();
    nd_obj_active = 1;
    for (uint32_t i = 0; i < 24; ++i) {
        put32(kDescTable + 4 * i, kCourseAddress);
        put32(kPathTable + 4 * i, kCourseAddress);
    }
    installed = 1;
    return true;
}

// Everything an install may change, to put back when it fails half-way.
struct Undo {
    Saved memory;
    Saved backups;
    uint8_t installed;
    int32_t active;
    uint8_t kinds[sizeof nd_obj_kind];
};
Undo undo;

}  // namespace

int ndcourse_available(void)
{
    return ndgfx && ndgfx->rom && ndgfx->rom_size >= kNdRomSize;
}

int ndcourse_count(void) { return kNdRaces; }

int ndcourse_info(int race, NdCourseInfo* info)
{
    if (!ndcourse_available() || static_cast<unsigned>(race) >= kNdRaces) return 0;
    return read_info(race, info) && info->course_id < kCourses;
}

int ndcourse_install(int race)
{
    NdCourseInfo info;
    if (!M || !ndcourse_info(race, &info)) return 0;

    take(&undo.memory);
    undo.backups = save;
    undo.installed = installed;
    undo.active = nd_obj_active;
    std::memcpy(undo.kinds, nd_obj_kind, sizeof nd_obj_kind);

    // A course installed already is taken out first, so the backups always hold the arcade's data.
    ndcourse_uninstall();
    if (convert(info)) return 1;

    give_back(undo.memory);
    save = undo.backups;
    installed = undo.installed;
    nd_obj_active = undo.active;
    std::memcpy(nd_obj_kind, undo.kinds, sizeof nd_obj_kind);
    return 0;
}

void ndcourse_uninstall(void)
{
    if (!installed) return;
    give_back(save);
    installed = 0;
    forget_kinds();
}
