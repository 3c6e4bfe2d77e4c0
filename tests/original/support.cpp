/*
 * Stands in for the console emulation's course, live-game and sound calls: each answers from a
 * field of nd_fake or records the call there, so a test sets those fields first and reads the
 * counts and lists after. fake_capture points ndgfx at fake_gfx with a zeroed ROM of the given
 * size. reset_mode runs before each test and returns nd_fake, the capture pointers, the save file
 * and the mode's globals to start-up.
 */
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
NdHud* ndhud;
int (*ndsnd_command_hook)(int command);
namespace {
std::vector<uint8_t> fake_rom;
}  // namespace

// assign replaces the buffer, so a pointer from an earlier call is not reused; a size of 0 gives a
// null ROM rather than a pointer to an empty buffer.
void fake_capture(bool ok, int rom_size) {
    fake_rom.assign(static_cast<size_t>(rom_size), 0);
    fake_gfx.ok = ok;
    fake_gfx.rom = rom_size ? fake_rom.data() : nullptr;
    fake_gfx.rom_size = rom_size;
    ndgfx = &fake_gfx;
}

void reset_mode(int enhancements, int steering, const std::string& path) {
    // Cleared first, so the configuration calls below start from fresh counters.
    nd_fake = NovadeckFake();
    record_notices();
    ndgfx = nullptr;
    ndhud = nullptr;
    cfg_music = 0;
    char msg[256];
    // ASSERT in a void function returns at once on failure, leaving the remaining state unreset.
    ASSERT_EQ(vrc_nd_set_save_path(path.c_str(), msg, sizeof msg), 1) << msg;
    // Deletes whatever an earlier test saved at this path.
    std::remove(path.c_str());
    vrc_nd_configure(enhancements, steering);
    vrc_nd_set_unavailable(nullptr);
    // Zeroed after the configuration calls, so uninstalls and stops they cause are not counted and
    // a test sees only its own.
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
    // The arcade side is reset only when M is non-null; 0x1000 bytes from mem::kSpriteRam are
    // cleared.
    if (M) {
        arcade_state(0, 0);
        std::memset(M + mem::kSpriteRam, 0, 0x1000);
    }
    GameInput none{};
    nd_filter_input(&none);  // forget buttons held in an earlier test
}

// ---- The console emulation, scripted.

int ndcourse_available(void) { return nd_fake.course_available; }

// Races 0..6 only; race 5 gives the fields 5, 2, 1, 5 and course_laps. info is filled even when
// info_ok makes the call fail.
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

// Offsets 0xC864 + 8i for i 0..7 read lap_longs[i], e.g. 0xC874 gives i = 2. Anything below,
// between or past those reads 0; the >= test catches the wrapped unsigned subtraction.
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

// boots counts every attempt, failed ones included; sound_ready is set only on success.
int ndsnd_boot(const uint8_t* image, int size) {
    ++nd_fake.boots;
    if (!image || size <= 0 || !nd_fake.boot_ok) return 0;
    nd_fake.sound_ready = 1;
    return 1;
}

int ndsnd_ready(void) { return nd_fake.sound_ready; }

void ndsnd_command(int command) { nd_fake.commands.push_back(command); }

// Shutting down clears sound_ready, so ndsnd_ready reports 0 until the next successful boot.
void ndsnd_shutdown(void) {
    ++nd_fake.shutdowns;
    nd_fake.sound_ready = 0;
}

void ndsnd_resync(void) { ++nd_fake.resyncs; }
