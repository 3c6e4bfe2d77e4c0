// The memory block, the ROM set loader, the arranged soundtrack's song headers and the program-image
// seam for tests and tools.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "memory.h"
#include "music.h"
#include "puff.h"
#include "romset_table.h"
#include "seams.h"
#include "zip.h"

uint8_t* M = nullptr;

namespace {

constexpr uint32_t kSongHeaderSize = 10;
constexpr int kReportSize = 512;
constexpr int kReportLimit = 447;  // a failure line is begun only while the report is this long or less

// The shape the placement below relies on.
constexpr uint32_t kRowSize[kRomRows] = {
    0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000,
    0x8000,  0x8000,  0x8000,
    0x20000, 0x20000, 0x20000, 0x20000, 0x20000, 0x20000, 0x20000, 0x20000,
    0x8000,  0x8000,
    0x8000,  0x8000,  0x8000,  0x8000,
};
constexpr bool table_has_shape() {
    for (int i = 0; i < kRomRows; ++i) {
        if (kRomSet[i].size != kRowSize[i]) return false;
    }
    return true;
}
static_assert(table_has_shape(), "romset.txt sizes differ from the board's ROM layout");

struct RomEntry {
    const char* name;
    uint32_t size;
    uint32_t crc;
    uint8_t* data;
};
RomEntry roms[kRomRows];

const char* const* override_names = nullptr;
const uint32_t* override_crcs = nullptr;

uint8_t original_music_headers[4 * kSongHeaderSize];

const uint8_t kSilentHeader[kSongHeaderSize] = {0x01};

void free_rows() {
    for (RomEntry& r : roms) {
        std::free(r.data);
        r.data = nullptr;
    }
}

void fill_rows() {
    for (int i = 0; i < kRomRows; ++i) {
        roms[i].size = kRomSet[i].size;
        roms[i].name = override_names ? override_names[i] : kRomSet[i].name;
        roms[i].crc = override_names ? override_crcs[i] : kRomSet[i].crc;
        if (!roms[i].name) roms[i].name = "";
    }
}

bool allocate_block() {
    if (!M) M = static_cast<uint8_t*>(std::calloc(mem::kBlockSize, 1));
    return M != nullptr;
}

// The whole file in a heap buffer (one byte more than its size), or null.
uint8_t* read_file(const char* path, long* size) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    uint8_t* buf = nullptr;
    long n = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) n = std::ftell(f);
    if (n >= 0 && n <= 0x7FFFFFFFL && std::fseek(f, 0, SEEK_SET) == 0) {
        buf = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n) + 1));
        if (buf && std::fread(buf, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) {
            std::free(buf);
            buf = nullptr;
        }
    }
    std::fclose(f);
    if (buf) *size = n;
    return buf;
}

bool is_folder(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR;
}

void read_zip(const uint8_t* zip, long size) {
    ZipWant want[kRomRows];
    for (int i = 0; i < kRomRows; ++i) want[i] = ZipWant{roms[i].name, roms[i].size, nullptr};
    zip_collect(zip, static_cast<uint64_t>(size), want, kRomRows);
    for (int i = 0; i < kRomRows; ++i) roms[i].data = want[i].data;
}

void read_folder(const char* folder) {
    for (RomEntry& r : roms) {
        if (!r.name[0]) continue;
        char path[1024];
        const int len = std::snprintf(path, sizeof path, "%s/%s", folder, r.name);
        if (len < 0 || len >= static_cast<int>(sizeof path)) continue;
        long size = 0;
        uint8_t* data = read_file(path, &size);
        if (data && size == static_cast<long>(r.size)) {
            r.data = data;
        } else {
            std::free(data);
        }
    }
}

void interleave(uint8_t* dst, const uint8_t* first, const uint8_t* second, uint32_t len) {
    for (uint32_t k = 0; k < len; ++k) {
        dst[2 * k] = first[k];
        dst[2 * k + 1] = second[k];
    }
}

void save_song_headers() {
    for (int i = 0; i < 4; ++i) {
        std::memcpy(original_music_headers + kSongHeaderSize * i, M + mem::kSoundProgram + vrc_music_tracks[i].header,
                    kSongHeaderSize);
    }
}

void place_rows() {
    interleave(M + mem::kMainProgram, roms[0].data, roms[1].data, 0x10000);
    interleave(M + mem::kMainProgram + 0x20000, roms[2].data, roms[3].data, 0x10000);
    interleave(M + mem::kSubProgram, roms[4].data, roms[5].data, 0x10000);
    interleave(M + mem::kSubProgram + 0x20000, roms[6].data, roms[7].data, 0x10000);
    std::memset(M + mem::kMainRomRest, 0xFF, 0x20000);
    std::memset(M + mem::kSubRomRest, 0xFF, 0x20000);
    for (int p = 0; p < 3; ++p) std::memcpy(M + mem::kTileGfx + 0x8000 * p, roms[8 + p].data, 0x8000);
    for (int b = 0; b < 4; ++b) {
        interleave(M + mem::kSpriteGfx + 0x40000 * b, roms[11 + 2 * b].data, roms[12 + 2 * b].data, 0x20000);
    }
    std::memset(M + mem::kRoadGfx, 0, 0x10000);
    std::memcpy(M + mem::kRoadGfx, roms[19].data, 0x8000);
    std::memset(M + mem::kSoundProgram, 0, 0x10000);
    std::memcpy(M + mem::kSoundProgram, roms[20].data, 0x8000);
    save_song_headers();
    for (int b = 0; b < 4; ++b) {
        std::memcpy(M + mem::kPcmSamples + 0x10000 * b, roms[21 + b].data, 0x8000);
        std::memcpy(M + mem::kPcmSamples + 0x10000 * b + 0x8000, roms[21 + b].data, 0x8000);
    }
}

void write_message(char* msg, int msg_size, const char* text) {
    if (msg && msg_size > 0) std::snprintf(msg, static_cast<size_t>(msg_size), "%s", text);
}

}  // namespace

void vrc_romset_override(const char* const names[kRomRows], const uint32_t crcs[kRomRows]) {
    override_names = names && crcs ? names : nullptr;
    override_crcs = names && crcs ? crcs : nullptr;
}

int vrc_load_roms(const char* path, char* msg, int msg_size) {
    if (!allocate_block()) {
        write_message(msg, msg_size, "Out of memory");
        return -1;
    }
    free_rows();
    fill_rows();

    long size = 0;
    uint8_t* zip = is_folder(path) ? nullptr : read_file(path, &size);
    if (zip) {
        read_zip(zip, size);
        std::free(zip);
    } else {
        read_folder(path);
    }

    char report[kReportSize] = "";
    int used = 0;
    int failures = 0;
    bool unnamed = false;
    for (int i = 0; i < kRomRows; ++i) {
        const RomEntry& r = roms[i];
        const char* reason = nullptr;
        if (!r.data) {
            reason = "missing";
        } else if (crc32_buf(r.data, r.size) != r.crc) {
            reason = "bad checksum";
        }
        if (!r.name[0]) unnamed = true;
        if (!reason) continue;
        ++failures;
        if (used <= kReportLimit) {
            const int n = std::snprintf(report + used, sizeof report - static_cast<size_t>(used), "%s (%s)\n",
                                        r.name[0] ? r.name : kRomSet[i].role, reason);
            if (n > 0) used = used + n < kReportSize ? used + n : kReportSize - 1;
        }
    }
    if (failures) {
        if (msg && msg_size > 0) {
            std::snprintf(msg, static_cast<size_t>(msg_size),
                          "Could not load the Velocrest ROM set (MAME 'velocrest') from:\n%s\n\n%s%s", path, report,
                          unnamed ? "\nThis build has no file names and checksums configured for the set "
                                    "(board/romset.txt).\n"
                                  : "");
        }
        return -1;
    }
    place_rows();
    free_rows();
    std::memset(M + mem::kMainRam, 0, 0x8000);
    return 0;
}

int vrc_load_images(const uint8_t* main_program, size_t main_size, const uint8_t* sub_program, size_t sub_size,
                    char* msg, int msg_size) {
    if (main_size > 0x40000 || sub_size > 0x40000) {
        write_message(msg, msg_size, "A program image is larger than 0x40000 bytes");
        return -1;
    }
    if (!allocate_block()) {
        write_message(msg, msg_size, "Out of memory");
        return -1;
    }
    std::memset(M, 0xFF, mem::kTileGfx);
    std::memcpy(M + mem::kMainProgram, main_program, main_size);
    std::memcpy(M + mem::kSubProgram, sub_program, sub_size);
    std::memset(M + mem::kTileGfx, 0, mem::kMainRam - mem::kTileGfx);
    save_song_headers();
    std::memset(M + mem::kMainRam, 0, 0x8000);
    return 0;
}

uint8_t* vrc_nvram(void) { return M ? M + mem::kMainRam : nullptr; }

int vrc_nvram_size(void) { return 0x8000; }

const uint8_t* vrc_text_font(void) { return M ? M + mem::kTileGfx : nullptr; }

int vrc_load_music(const char* folder, int output_rate, char* msg, int msg_size) {
    if (!M) {
        write_message(msg, msg_size, "Load the ROM set before the music");
        return 0;
    }
    const int count = vrc_music_load_files(folder, output_rate, msg, msg_size);
    const int mask = vrc_music_mask();
    for (int i = 0; i < 4; ++i) {
        uint8_t* header = M + mem::kSoundProgram + vrc_music_tracks[i].header;
        std::memcpy(header, original_music_headers + kSongHeaderSize * i, kSongHeaderSize);
        if (mask & (1 << i)) std::memcpy(header, kSilentHeader, kSongHeaderSize);
    }
    return count;
}

void vrc_silence_music(void) {
    if (!M) return;
    for (int i = 0; i < 4; ++i) {
        std::memcpy(M + mem::kSoundProgram + vrc_music_tracks[i].header, kSilentHeader, kSongHeaderSize);
    }
}
