// The memory block, the ROM set loader, the arranged soundtrack's song headers and the program-image
// seam for tests and tools.
#include <sys/stat.h>

#include <cerrno>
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
constexpr int kReportSize = 640;  // the limit, one more line and the "... and N more" line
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
    const char* reason;  // while data is null: why, as the report words it
};
RomEntry roms[kRomRows];

// What the last load found, counted over every file whatever the report's list could hold.
RomProblems last_problems;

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
        roms[i].reason = "missing";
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

bool is_folder(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR;
}

// Why a file could not be read: "Out of memory", or "cannot be read: " and the system's reason.
void read_failure(char* why, int why_size, int error) {
    if (error == ENOMEM) {
        std::snprintf(why, static_cast<size_t>(why_size), "Out of memory");
    } else {
        std::snprintf(why, static_cast<size_t>(why_size), "cannot be read: %s",
                      error ? std::strerror(error) : "read error");
    }
}

// The whole file in a heap buffer (one byte more than its size), or null with the reason in why
// (ENOENT when the file is not there). Files above 2 GiB are refused unread.
uint8_t* read_file(const char* path, long* size, int* error) {
    if (is_folder(path)) {
        *error = EISDIR;
        return nullptr;
    }
    errno = 0;
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        *error = errno ? errno : EIO;
        return nullptr;
    }
    uint8_t* buf = nullptr;
    long n = -1;
    *error = 0;
    if (std::fseek(f, 0, SEEK_END) == 0) n = std::ftell(f);
    if (n < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        *error = errno ? errno : EIO;
    } else if (n > 0x7FFFFFFFL) {
        *error = EFBIG;
    } else if (!(buf = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n) + 1)))) {
        *error = ENOMEM;
    } else if (std::fread(buf, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) {
        *error = ferror(f) && errno ? errno : EIO;
        std::free(buf);
        buf = nullptr;
    }
    std::fclose(f);
    if (buf) *size = n;
    return buf;
}


const char* zip_reason(ZipMiss miss) {
    switch (miss) {
    case kZipAbsent: return "missing";
    case kZipOtherSize: return "wrong size";
    case kZipUnsupported: return "unsupported compression";
    case kZipEncrypted: return "encrypted: the archive has a password";
    default: return "damaged";
    }
}

// The rows from an archive; a problem with the archive as a whole goes into whole.
void read_zip(const uint8_t* zip, long size, char* whole, int whole_size) {
    ZipWant want[kRomRows];
    for (int i = 0; i < kRomRows; ++i) want[i] = ZipWant{roms[i].name, roms[i].size, nullptr};
    int result = zip_collect(zip, static_cast<uint64_t>(size), want, kRomRows);
    bool any_read = false, any_encrypted = false;
    for (int i = 0; i < kRomRows; ++i) {
        roms[i].data = want[i].data;
        roms[i].reason = zip_reason(want[i].miss);
        any_read = any_read || want[i].data;
        any_encrypted = any_encrypted || (!want[i].data && want[i].miss == kZipEncrypted);
    }
    // An archive with a password is one problem, not 25: nothing in it could be read without it.
    if (result == kZipOk && any_encrypted && !any_read) result = kZipPassword;
    std::snprintf(whole, static_cast<size_t>(whole_size), "%s", zip_result_text(result));
}

// The rows from a folder of single files; a file that is there but cannot be read, or has another
// size, is not reported missing.
void read_folder(const char* folder) {
    static char unreadable[kRomRows][96];
    for (int i = 0; i < kRomRows; ++i) {
        RomEntry& r = roms[i];
        if (!r.name[0]) continue;
        char path[1024];
        const int len = std::snprintf(path, sizeof path, "%s/%s", folder, r.name);
        if (len < 0 || len >= static_cast<int>(sizeof path)) continue;
        long size = 0;
        int error = 0;
        uint8_t* data = read_file(path, &size, &error);
        if (data && size == static_cast<long>(r.size)) {
            r.data = data;
        } else if (data) {
            r.reason = "wrong size";
        } else if (error != ENOENT) {
            read_failure(unreadable[i], sizeof unreadable[i], error);
            r.reason = unreadable[i];
        }
        if (!r.data) std::free(data);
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

constexpr const char* kReportHead = "Could not load the Velocrest ROM set (MAME 'velocrest') from:\n%s\n\n%s%s";
constexpr const char* kUnnamedNote =
    "\nThis build has no file names and checksums configured for the set (board/romset.txt).\n";

// Fills the per-file report and the counts; 0 when every file is there and right.
int verify_rows(char* report, int report_size) {
    int used = 0;
    int listed = 0;
    int failures = 0;
    for (int i = 0; i < kRomRows; ++i) {
        const RomEntry& r = roms[i];
        const char* reason = nullptr;
        if (!r.data) {
            reason = r.reason;
        } else if (crc32_buf(r.data, r.size) != r.crc) {
            reason = "bad checksum";
        }
        if (!r.name[0]) ++last_problems.unnamed;
        if (!reason) continue;
        ++failures;
        ++(std::strcmp(reason, "missing") == 0 ? last_problems.missing : last_problems.wrong);
        if (used <= kReportLimit) {
            const int n = std::snprintf(report + used, static_cast<size_t>(report_size - used), "%s (%s)\n",
                                        r.name[0] ? r.name : kRomSet[i].role, reason);
            if (n > 0) used = used + n < report_size ? used + n : report_size - 1;
            ++listed;
        }
    }
    if (failures > listed)
        std::snprintf(report + used, static_cast<size_t>(report_size - used), "... and %d more\n", failures - listed);
    return failures;
}

}  // namespace

void vrc_rom_problems(RomProblems* out) { *out = last_problems; }

void vrc_romset_override(const char* const names[kRomRows], const uint32_t crcs[kRomRows]) {
    override_names = names && crcs ? names : nullptr;
    override_crcs = names && crcs ? crcs : nullptr;
}

int vrc_load_roms(const char* path, char* msg, int msg_size) {
    last_problems = RomProblems{};
    if (!allocate_block()) {
        std::snprintf(last_problems.whole, sizeof last_problems.whole, "Out of memory");
        write_message(msg, msg_size, "Out of memory");
        return -1;
    }
    free_rows();
    fill_rows();

    char* whole = last_problems.whole;
    if (is_folder(path)) {
        read_folder(path);
    } else {
        long size = 0;
        int error = 0;
        uint8_t* zip = read_file(path, &size, &error);
        if (zip) {
            read_zip(zip, size, whole, sizeof last_problems.whole);
            std::free(zip);
        } else {
            read_failure(whole, sizeof last_problems.whole, error);
        }
    }

    char report[kReportSize] = "";
    if (verify_rows(report, sizeof report)) {
        if (whole[0]) {
            // Nothing can be said of single files when the archive itself failed.
            last_problems.missing = last_problems.wrong = 0;
            std::snprintf(report, sizeof report, "%s\n", whole);
        }
        if (msg && msg_size > 0)
            std::snprintf(msg, static_cast<size_t>(msg_size), kReportHead, path, report, last_problems.unnamed ? kUnnamedNote : "");
        return -1;
    }
    // A damaged directory that still gave every file whole and right does not stop play.
    whole[0] = 0;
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
