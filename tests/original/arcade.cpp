// The idle arcade board of the mode's tests and its work RAMs.
#include "arcade.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "board.h"
#include "memory.h"
#include "nd_host.h"
#include "seams.h"

namespace {

// Vectors to an RTE; the program enables interrupts and STOPs in a loop.
std::vector<uint8_t> idle_program() {
    // The image is 0x400 bytes of vectors plus the 12 code bytes at 0x400, so the RTE's address is
    // 0x400 + 10 = 0x40A.
    std::vector<uint8_t> p(0x40C, 0);
    auto put32 = [&p](size_t at, uint32_t v) {
        // Writes big-endian, as the 68000 reads it: i = 0 stores bits 31..24 at the lowest
        // address.
        for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put32(0, 0x00067FF0);  // initial stack
    put32(4, 0x00000400);  // start
    // Every vector after the reset pair points at the RTE, so any interrupt or exception returns
    // straight back into the stop loop.
    for (size_t v = 8; v < 0x400; v += 4) put32(v, 0x0000040A);
    const uint8_t code[] = {0x46, 0xFC, 0x20, 0x00,   // move.w #$2000,sr
                            0x4E, 0x72, 0x20, 0x00,   // stop #$2000
                            0x60, 0xFA,               // bra.s the stop
                            0x4E, 0x73};              // rte
    std::memcpy(&p[0x400], code, sizeof code);
    return p;
}

}  // namespace

bool boot_idle_board() {
    const std::vector<uint8_t> image = idle_program();
    char msg[256] = "";
    // The same image is passed for both processors, so the main and sub programs both only idle.
    const int rc = vrc_load_images(image.data(), image.size(), image.data(), image.size(), msg, sizeof msg);
    EXPECT_EQ(rc, 0) << msg;
    if (rc != 0) return false;
    vrc_reset();
    return true;
}

// Only the low 15 bits pick the byte inside the 32 KiB window, so 0x060408 reads offset 0x0408 and
// any address beyond the window wraps.
uint8_t main8(uint32_t a) { return M[mem::kMainRam + (a & 0x7FFF)]; }
uint16_t main16(uint32_t a) { return be16(M + mem::kMainRam + (a & 0x7FFF)); }
uint8_t sub8(uint32_t a) { return M[mem::kSubRam + (a & 0x7FFF)]; }
uint16_t sub16(uint32_t a) { return be16(M + mem::kSubRam + (a & 0x7FFF)); }
uint32_t sub32(uint32_t a) { return be32(M + mem::kSubRam + (a & 0x7FFF)); }
void put_main8(uint32_t a, uint8_t v) { M[mem::kMainRam + (a & 0x7FFF)] = v; }
// High byte first, and each byte is masked on its own, so a word at the window's last byte wraps
// its low byte to offset 0.
void put_main16(uint32_t a, uint16_t v) {
    put_main8(a, static_cast<uint8_t>(v >> 8));
    put_main8(a + 1, static_cast<uint8_t>(v));
}
void put_sub8(uint32_t a, uint8_t v) { M[mem::kSubRam + (a & 0x7FFF)] = v; }
void put_sub16(uint32_t a, uint16_t v) {
    put_sub8(a, static_cast<uint8_t>(v >> 8));
    put_sub8(a + 1, static_cast<uint8_t>(v));
}
// Stored as two big-endian halves, so sub32 reads back the same value.
void put_sub32(uint32_t a, uint32_t v) {
    put_sub16(a, static_cast<uint16_t>(v >> 16));
    put_sub16(a + 2, static_cast<uint16_t>(v));
}

// The byte after the player count is cleared, so a 16-bit read at 0x060408 gives the player count
// times 256.
void arcade_state(int player, int game_state) {
    put_main8(0x060408, static_cast<uint8_t>(player));
    put_main8(0x060409, 0);
    put_sub16(0x060000, static_cast<uint16_t>(game_state));
}

// Setting the frame to one before the current one marks the frame just emulated, and -100000 lies
// far before any frame a test reaches.
void menu_ran(bool ran) { vrc_menu_last_frame = ran ? vrc_frame_no - 1 : -100000; }
void entry_ran(bool ran) { vrc_entry_last_frame = ran ? vrc_frame_no - 1 : -100000; }

std::string read_file(const std::string& path) {
    std::string text;
    // An unopenable file leaves the text empty rather than failing the test.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// Must be called while a test runs, since the name comes from the current test's suite and test
// names.
std::string test_file(const std::string& suffix) {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name() + suffix;
    for (char& c : name)
        if (c == '/') c = '_';
    return std::string(ORIGINAL_TEST_TMP) + "/" + name;
}

// Filled by the recorder that record_notices installs, in the order the notices arrive.
std::vector<Told> told;

namespace {

void told_save(const char* what, const char* path, const char* reason) {
    // A save notice never has a moved-aside copy, so kept is always empty.
    told.push_back({false, what, path, reason, ""});
}

// The fifth argument is ignored, and a null kept is stored as "" so the Told field stays a valid
// string.
void told_read(const char* what, const char* path, const char* reason, const char* kept, const char*) {
    told.push_back({true, what, path, reason, kept ? kept : ""});
}

// A namespace-scope constant, so the pointer handed to vrc_nd_notices stays valid for the whole
// run.
constexpr NdNotices kRecorder = {told_save, told_read};

}  // namespace

void record_notices(void) {
    // Emptied first, so a test sees only the notices given after its own call.
    told.clear();
    vrc_nd_notices = &kRecorder;
}
