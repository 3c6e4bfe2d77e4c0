#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "board.h"
#include "memory.h"
#include "nd_host.h"
#include "nd_live_game.h"
#include "nd_state.h"
#include "novadeck/nd_course.h"
#include "novadeck/nd_live.h"
#include "novadeck/nd_sound.h"
#include "original.h"
#include "seams.h"

NovadeckFake nd_fake;
NdGfx fake_gfx;
NdGfx* ndgfx;
int (*ndsnd_command_hook)(int command);
namespace {
std::vector<uint8_t> fake_rom;

// Vectors to an RTE; the program enables interrupts and STOPs in a loop.
std::vector<uint8_t> idle_program() {
    std::vector<uint8_t> p(0x40C, 0);
    auto put32 = [&p](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put32(0, 0x00067FF0);  // initial stack
    put32(4, 0x00000400);  // start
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
    const int rc = vrc_load_images(image.data(), image.size(), image.data(), image.size(), msg, sizeof msg);
    EXPECT_EQ(rc, 0) << msg;
    if (rc != 0) return false;
    vrc_reset();
    return true;
}

uint8_t main8(uint32_t a) { return M[mem::kMainRam + (a & 0x7FFF)]; }
uint16_t main16(uint32_t a) { return be16(M + mem::kMainRam + (a & 0x7FFF)); }
uint8_t sub8(uint32_t a) { return M[mem::kSubRam + (a & 0x7FFF)]; }
uint16_t sub16(uint32_t a) { return be16(M + mem::kSubRam + (a & 0x7FFF)); }
uint32_t sub32(uint32_t a) { return be32(M + mem::kSubRam + (a & 0x7FFF)); }
void put_main8(uint32_t a, uint8_t v) { M[mem::kMainRam + (a & 0x7FFF)] = v; }
void put_main16(uint32_t a, uint16_t v) {
    put_main8(a, static_cast<uint8_t>(v >> 8));
    put_main8(a + 1, static_cast<uint8_t>(v));
}
void put_sub8(uint32_t a, uint8_t v) { M[mem::kSubRam + (a & 0x7FFF)] = v; }
void put_sub16(uint32_t a, uint16_t v) {
    put_sub8(a, static_cast<uint8_t>(v >> 8));
    put_sub8(a + 1, static_cast<uint8_t>(v));
}
void put_sub32(uint32_t a, uint32_t v) {
    put_sub16(a, static_cast<uint16_t>(v >> 16));
    put_sub16(a + 2, static_cast<uint16_t>(v));
}

void arcade_state(int player, int game_state) {
    put_main8(0x060408, static_cast<uint8_t>(player));
    put_main8(0x060409, 0);
    put_sub16(0x060000, static_cast<uint16_t>(game_state));
}

void menu_ran(bool ran) { vrc_menu_last_frame = ran ? vrc_frame_no - 1 : -100000; }
void entry_ran(bool ran) { vrc_entry_last_frame = ran ? vrc_frame_no - 1 : -100000; }

void fake_capture(bool ok, int rom_size) {
    fake_rom.assign(static_cast<size_t>(rom_size), 0);
    fake_gfx.ok = ok;
    fake_gfx.rom = rom_size ? fake_rom.data() : nullptr;
    fake_gfx.rom_size = rom_size;
    ndgfx = &fake_gfx;
}

void reset_mode(int enhancements, int steering, const std::string& path) {
    nd_fake = NovadeckFake();
    ndgfx = nullptr;
    cfg_music = 0;
    char msg[256];
    ASSERT_EQ(vrc_nd_set_save_path(path.c_str(), msg, sizeof msg), 1) << msg;
    std::remove(path.c_str());
    vrc_nd_configure(enhancements, steering);
    nd_fake.uninstalls = 0;
    nd_fake.stops = 0;
    profile_new(&pf);
    have_save = reset_request = exit_request = cheat_req = 0;
    cur_title = cur_menu = sel_course = cur_part = cur_mech = 0;
    msg_timer = 0;
    hiscore_saved = 0;
    nd_race = -1;
    nd_laps = 0;
    racing = race_retired = 0;
    result_ready = 0;
    snd_pending = -1;
    live_rival = 0;
    launch_course = 0;
    crashes = brake_frames = race_frames = 0;
    menu_ran(false);
    entry_ran(false);
    if (M) {
        arcade_state(0, 0);
        std::memset(M + mem::kSpriteRam, 0, 0x1000);
    }
    GameInput none{};
    nd_filter_input(&none);  // forget buttons held in an earlier test
}

std::string read_file(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

std::string test_file(const std::string& suffix) {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name() + suffix;
    for (char& c : name)
        if (c == '/') c = '_';
    return std::string(ORIGINAL_TEST_TMP) + "/" + name;
}

// ---- The console emulation, scripted.

int ndcourse_available(void) { return nd_fake.course_available; }

int ndcourse_info(int race, NdCourseInfo* info) {
    if (!nd_fake.course_available || race < 0 || race > 6) return 0;
    *info = NdCourseInfo{race, race / 2, race % 2, race, nd_fake.course_laps};
    return nd_fake.info_ok;
}

int ndcourse_install(int race) {
    nd_fake.installs.push_back(race);
    return nd_fake.install_ok;
}

void ndcourse_uninstall(void) { ++nd_fake.uninstalls; }

int ndlive_saved(const char*) { return nd_fake.snapshot; }

uint32_t ndlive_r32(unsigned offset) {
    const unsigned i = (offset - 0xC864) / 8;
    return offset >= 0xC864 && (offset - 0xC864) % 8 == 0 && i < 8 ? nd_fake.lap_longs[i] : 0;
}

void ndlive_stop(void) { ++nd_fake.stops; }

// The console game itself never starts here: the live game's own tests run the real one.
int ndlive_boot(void) { return 0; }
int ndlive_load(const char*, char* msg, int msg_size) {
    if (msg && msg_size > 0) msg[0] = 0;
    return 0;
}
int ndlive_save(const char*, char* msg, int msg_size) {
    if (msg && msg_size > 0) msg[0] = 0;
    return 0;
}
void ndlive_frame(int, uint32_t*) {}
void ndlive_frames(int) {}
int ndlive_state(void) { return 0; }
unsigned ndlive_r16(unsigned) { return 0; }
void ndlive_w16(unsigned, unsigned) {}
void ndlive_w32(unsigned, uint32_t) {}

void ndsnd_add(uint32_t*, int, int, int) {}

int ndsnd_boot(const uint8_t* image, int size) {
    ++nd_fake.boots;
    if (!image || size <= 0 || !nd_fake.boot_ok) return 0;
    nd_fake.sound_ready = 1;
    return 1;
}

int ndsnd_ready(void) { return nd_fake.sound_ready; }

void ndsnd_command(int command) { nd_fake.commands.push_back(command); }

void ndsnd_shutdown(void) {
    ++nd_fake.shutdowns;
    nd_fake.sound_ready = 0;
}

void ndsnd_resync(void) { ++nd_fake.resyncs; }
