// The console ROM as a file: read raw or out of a zip archive, and checked against the checksum of the
// one release the capture and the course conversion are made for.
#include <cstdio>
#include <cstdlib>

#include "novadeck/nd_capture.h"
#include "novadeck/nd_capture_internal.h"
#include "novadeck/nd_seams.h"
#include "nd_rom_crc.h"
#include "puff.h"
#include "zip.h"

namespace {

constexpr long kLargestFile = 16 * 1024 * 1024;
constexpr uint32_t kSmallestMember = 262144;
constexpr uint32_t kLargestMember = 4194304;

bool crc_overridden;
uint32_t crc_override_value;

bool starts_as_zip(const uint8_t* data, long size)
{
    return size >= 5 && data[0] == 0x50 && data[1] == 0x4B && data[2] == 0x03 && data[3] == 0x04;
}

// The whole file in a new buffer, or null when it cannot be read or is empty or above 16 MB.
uint8_t* read_whole(const char* path, long* size)
{
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return nullptr;
    uint8_t* buf = nullptr;
    long n = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) n = std::ftell(f);
    if (n >= 1 && n <= kLargestFile && std::fseek(f, 0, SEEK_SET) == 0) {
        buf = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n)));
        if (buf && std::fread(buf, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) {
            std::free(buf);
            buf = nullptr;
        }
    }
    std::fclose(f);
    *size = n;
    return buf;
}

void say(char* msg, int msg_size, const char* text)
{
    if (msg && msg_size > 0) std::snprintf(msg, static_cast<size_t>(msg_size), "%s", text);
}

}  // namespace

void ndgfx_crc_override(const uint32_t* crc)
{
    crc_overridden = crc != nullptr;
    crc_override_value = crc ? *crc : 0;
}

int ndgfx_rom_configured(void) { return crc_overridden || kNdRomConfigured; }

namespace {

// The image, or null; *zip_result says what the walk made of a zip archive (kZipOk otherwise).
uint8_t* load_image(const char* path, int32_t* size, int* zip_result)
{
    *zip_result = kZipOk;
    long n = 0;
    uint8_t* file = read_whole(path, &n);
    if (!file) return nullptr;
    if (!starts_as_zip(file, n)) {
        *size = static_cast<int32_t>(n);
        return file;
    }
    uint32_t member_size = 0;
    uint8_t* image =
        zip_first_fit(file, static_cast<uint64_t>(n), kSmallestMember, kLargestMember, &member_size, zip_result);
    std::free(file);
    if (image) *size = static_cast<int32_t>(member_size);
    return image;
}

}  // namespace

uint8_t* load_rom_file(const char* path, int32_t* size)
{
    int zip_result;
    return load_image(path, size, &zip_result);
}

NdRomVerdict nd_rom_verdict(const uint8_t* image, int32_t size)
{
    if (size != kNdRomSize) return kNdRomOtherGame;
    if (!ndgfx_rom_configured()) return kNdRomNotConfigured;
    const uint32_t want = crc_overridden ? crc_override_value : kNdRomCrc;
    return crc32_buf(image, static_cast<size_t>(size)) == want ? kNdRomVerified : kNdRomOtherRevision;
}

int ndgfx_check(const char* path, char* msg, int msg_size)
{
    int32_t size = 0;
    int zip_result;
    uint8_t* image = load_image(path, &size, &zip_result);
    if (!image) {
        // A damaged archive, or one with a password, says so; otherwise nothing in the file served.
        const bool archive_said = zip_result == kZipDamaged || zip_result == kZipPassword;
        say(msg, msg_size, archive_said ? zip_result_text(zip_result) : "not found or unreadable");
        return 0;
    }
    const NdRomVerdict verdict = nd_rom_verdict(image, size);
    std::free(image);
    switch (verdict) {
    case kNdRomVerified: say(msg, msg_size, "verified"); return 1;
    case kNdRomOtherGame: say(msg, msg_size, "not Velocrest (Novadeck)"); break;
    case kNdRomNotConfigured: say(msg, msg_size, kNdRomNotConfiguredText); break;
    case kNdRomOtherRevision: say(msg, msg_size, "wrong revision (needs World Rev A)"); break;
    }
    return 0;
}
