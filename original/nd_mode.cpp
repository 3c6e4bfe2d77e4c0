// Original Mode's phase machine: the host's calls, the input filter every frame's record passes
// through, the arcade-mode pass-through, the mode select, and the launch that drives the arcade's coin,
// start, class and music screens to start a career race.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "music.h"
#include "nd_host.h"
#include "nd_state.h"
#include "novadeck/nd_capture.h"
#include "novadeck/nd_course.h"
#include "novadeck/nd_live.h"
#include "novadeck/nd_sound.h"
#include "original.h"
#include "video.h"

int nd_enabled;
int cfg_enh;
int cfg_ctl;
int phase;
int nd_live;
int modesel_on_title;
int cur_modesel;
const char* races_unavailable;
int have_save;
int launch_course;
int nd_race = -1;
int nd_laps;
int launch_step;
int launch_timer;
int launch_class;
int live_music;
uint8_t racing;
uint8_t race_retired;
int back_held;
int live_buttons;
int hiscore_saved;
uint8_t hiscore_backup[kHiscoreBytes];
int reset_request;
int exit_request;
int cheat_req;
int dev_race;
uint8_t live_resolve;
int finish_t;
char save_path[kSavePathSize] = "velocrest_original.sav";
int k_up, k_down, k_left, k_right, k_ok, k_back;

namespace {

constexpr int kRepeatFrom = 22;     // held frames before a direction repeats
constexpr int kRepeatEvery = 5;
constexpr int kArcadePassFrames = 600;
constexpr int kRetireFrames = 90;
constexpr int kRecentFrames = 2;    // a hooked routine that ran this many frames ago still counts

enum Held { kUp, kDown, kLeft, kRight, kConfirm, kBack, kHeldCount };

int arcade_ok;      // ARCADE MODE was chosen and the arcade game has not reached its race yet
int arcade_pass;    // frames in which START does not open the mode select
int arc_t;          // step counter of the coin-and-start sequence, 0 off
int select_prev;    // the menu was active in the previous frame
int held[kHeldCount];
int start_prev;
int last_phase;

// Returns the frames the input was held before this one and counts this frame; a release resets it.
int count_held(int pressed, int* counter) {
    // Saturates at INT_MAX, so a button held for a very long time keeps reading as held instead of
    // wrapping to a negative count.
    const int before = *counter;
    *counter = !pressed ? 0 : before < INT_MAX ? before + 1 : before;
    return before;
}

// A direction fires on its first frame and every 5 frames from the 22nd held one.
int repeat_signal(int pressed, int* counter) {
    const int before = count_held(pressed, counter);
    // Here before counts the frames held before this one, so the signal fires when before is 0,
    // 22, 27, 32 and so on: on the first frame, then on the 23rd, 28th, 33rd.
    return pressed && (before == 0 || (before >= kRepeatFrom && (before - kRepeatFrom) % kRepeatEvery == 0));
}

int edge_signal(int pressed, int* counter) {
    const int before = count_held(pressed, counter);
    // Only the press frame fires. Setting a counter to 1 from elsewhere, as is done with
    // held[kConfirm], swallows a button already down until it is released and pressed again.
    return pressed && before == 0;
}

void clear_record(GameInput* in) {
    // The two service inputs survive the wipe; every other field of the record reads as zero or
    // not pressed.
    const int32_t service3 = in->service3, service2 = in->service2;
    std::memset(in, 0, sizeof *in);
    in->service3 = service3;
    in->service2 = service2;
}

// Console music stops with the arcade unless the live game is what plays it.
void stop_console_sound(void) {
    if ((nd_live && phase == kPhaseLive) || !ndsnd_ready()) return;
    if (cfg_music)
        ndsnd_command(0xB0);
    else
        ndsnd_shutdown();
}

void phase_arcade(GameInput* in, int start_edge) {
    if (arcade_pass > 0) --arcade_pass;
    if (arc_t > 0) {
        if (!menu_active() && !player_active()) {
            // While neither a menu nor a player is up, t steps once per frame: coin is held for t
            // 1 to 5 and start for t 49 to 51. From 140 the counter goes back to 7, so later
            // rounds press start again without a new coin.
            const int t = arc_t++;
            if (t >= 1 && t <= 5) in->coin = 1;
            if (t >= 49 && t <= 51) in->start = 1;
            if (t >= 140) arc_t = 7;
            return;
        }
        // A menu or a player appeared, so the coin-and-start sequence has done its work.
        arc_t = 0;
    }
    // The race state with a player on it ends the ARCADE MODE grace, so a later menu opens the
    // mode select again.
    if (arcade_ok && game_state() == 2 && player_active()) arcade_ok = 0;

    const int menu_now = menu_active();
    const int menu_before = select_prev;
    select_prev = menu_now;
    // Only the frame the menu appears counts. held[kConfirm] is forced to held so the same press
    // that brought the menu up cannot also confirm an item.
    if (menu_now && !menu_before && !arcade_ok && !player_active()) {
        phase = kPhaseModeSelect;
        modesel_on_title = 0;
        cur_modesel = 0;
        if (in->select || in->start) held[kConfirm] = 1;
        in->start = 0;
        return;
    }
    const int gs = game_state();
    // A fresh START press opens the mode select only while nothing else is running: no player, no
    // menu, no entry screen, no pass window, and a game state other than 1 or 3.
    if (start_edge && arcade_pass == 0 && !player_active() && !menu_now && !entry_active() && gs != 1 && gs != 3) {
        phase = kPhaseModeSelect;
        modesel_on_title = vrc_video_title_recent();
        cur_modesel = 0;
        in->start = 0;
        held[kConfirm] = 1;
        return;
    }
    // An idle arcade never sees START outside the pass window, so it cannot begin a game the mode
    // select did not choose.
    if (arcade_pass == 0 && machine_idle()) in->start = 0;
}

void phase_mode_select(void) {
    if (nd_debug_on()) std::fprintf(stderr, "modesel %ld ok %d held %d\n", static_cast<long>(vrc_frame_no), k_ok,
                                 held[kConfirm]);
    // Adding 2 on the ring of three steps back, so up from 0 lands on 2.
    if (k_up) cur_modesel = (cur_modesel + 2) % 3;
    if (k_down) cur_modesel = (cur_modesel + 1) % 3;
    if (k_back) phase = kPhaseArcade;
    if (!k_ok) return;
    switch (cur_modesel) {
    case 2:
        exit_request = 1;
        break;
    case 1: {
        if (races_unavailable) break;  // the mode select says why
        if (nd_debug_on()) std::fprintf(stderr, "start_original at %ld held4 %d\n", static_cast<long>(vrc_frame_no),
                                     held[kConfirm]);
        reset_request = 2;
        // The live game is chosen only when its graphics loaded and a converted course exists;
        // that choice also decides which save says whether a career exists.
        nd_live = ndgfx && ndgfx->ok && ndcourse_available() ? 1 : 0;
        if (nd_live) {
            char snapshot[kSnapshotPathSize];
            have_save = nd_snapshot_path(snapshot, sizeof snapshot) && ndlive_saved(snapshot);
        } else {
            have_save = profile_load();
        }
        cur_title = 0;
        phase = kPhaseTitle;
        break;
    }
    default:
        phase = kPhaseArcade;
        arcade_ok = 1;
        // With the arcade's menu already showing there is nothing to coin up. Otherwise START
        // stays with the arcade for 600 frames and the coin sequence begins.
        if (!menu_active()) {
            arcade_pass = kArcadePassFrames;
            arc_t = 1;
        }
        break;
    }
}

void go_step(int step) {
    launch_step = step;
    // Each step measures its own time from zero.
    launch_timer = 0;
}

// One menu step towards the target every 10 frames; the cursor ring has four places.
void steer_menu(int cursor, int target, int t) {
    if (cursor == target || (t + 1) % 10 != 0 || vrc_menu_step != 0) return;
    // The shorter way round the ring of four is taken: cursor 0 to target 3 gives (3 % 4) = 3, so
    // -1. Cursor 3 to target 1 gives ((-2 % 4) + 4) % 4 = 2, so +1. A step still pending in
    // vrc_menu_step is left alone.
    vrc_menu_step = ((target - cursor) % 4 + 4) % 4 == 3 ? -1 : 1;
}

void phase_launch(GameInput* in) {
    const int back = in->back;
    clear_record(in);
    // Backing out is allowed only before the class is confirmed, and never for the live game.
    if (back && !nd_live && launch_step <= 3) {
        phase = kPhaseCommand;
        return;
    }
    // t is the timer before this frame's increment, so t == 0 marks the first frame of a step.
    const int t = launch_timer;
    if (launch_timer < INT_MAX) ++launch_timer;
    switch (launch_step) {
    case 0:
        // After 10 frames, a menu already on screen skips straight to class steering; an idle
        // machine goes to coining.
        if (t < 10) break;
        if (menu_active() && !player_active())
            go_step(3);
        else if (machine_idle())
            go_step(1);
        break;
    case 1:
        // Coin is held for frames 0 to 3. After 40 frames without a menu, START is tried.
        if (t < 4) in->coin = 1;
        if (t < 8) break;
        if (menu_active())
            go_step(3);
        else if (t >= 40)
            go_step(2);
        break;
    case 2:
        // START is pressed once. Without a menu within 120 frames the launch goes back to coining.
        if (t == 0) in->start = 1;
        if (menu_active())
            go_step(3);
        else if (t >= 120)
            go_step(1);
        break;
    case 3: {
        // Only the low two bits of the cursor are used, matching the four classes.
        const int cursor = static_cast<int>(nd_sub8(ndram::kClassCursor) & 3);
        steer_menu(cursor, launch_class, t);
        if (cursor == launch_class && t >= 20) go_step(4);
        break;
    }
    case 4:
        // START confirms the class. After 40 frames the live game goes on to the music choice;
        // otherwise the race phase takes over.
        if (t == 0) in->start = 1;
        if (t < 40) break;
        if (nd_live)
            go_step(5);
        else
            phase = kPhaseRace;
        break;
    case 5:
        if (menu_active()) {
            const int cursor = static_cast<int>(nd_main8(ndram::kMusicCursor) & 3);
            steer_menu(cursor, live_music, t);
            if (cursor == live_music && t >= 20) go_step(6);
        } else if (t >= 300) {
            phase = kPhaseRace;
        }
        break;
    default:
        if (t == 0) in->start = 1;
        if (t >= 10) phase = kPhaseRace;
        break;
    }
}

// In a career race the coin input becomes the give-up button; held for 90 frames it retires.
void phase_race(GameInput* in) {
    if (!racing) return;
    const int coin = in->coin;
    in->back = coin;
    in->coin = 0;
    // With an engine grade of 2 or less, turbo is never passed to the arcade.
    if (pf.grade[kEngine] <= 2) in->turbo = 0;
    back_held = coin ? back_held + 1 : 0;
    // The test is for equality, so retiring happens once, on the 90th held frame, not on every
    // frame after it.
    if (back_held == kRetireFrames) {
        race_retired = 1;
        nd_set_main16(ndram::kCountdown, ndram::kCountdownEnd);
        finish_race();
    }
}

void phase_live(GameInput* in) {
    // Packs eight buttons into live_buttons, with up in bit 0 and start in bit 7. The arcade
    // itself then sees an empty record.
    const int32_t bits[8] = {in->up, in->down, in->left, in->right, in->back, in->turbo, in->select, in->start};
    live_buttons = 0;
    for (int i = 0; i < 8; ++i)
        if (bits[i]) live_buttons |= 1 << i;
    clear_record(in);
}

void phase_run_off(GameInput* in) {
    // Directions still pass through during the run-off; buttons and the analog controls do not.
    in->select = in->back = in->coin = in->start = in->turbo = 0;
    in->steer = in->accel = in->brake = 0.0f;
}

}  // namespace

void nd_set_main8(uint32_t a, unsigned v) {
    // The value is written only when the address maps to main RAM; otherwise the call does
    // nothing.
    if (uint8_t* p = nd_main_ram(a)) *p = static_cast<uint8_t>(v);
}

void nd_set_main16(uint32_t a, unsigned v) {
    if (uint8_t* p = nd_main_ram(a)) {
        // The high byte is stored first.
        p[0] = static_cast<uint8_t>(v >> 8);
        p[1] = static_cast<uint8_t>(v);
    }
}

void nd_set_sub32(uint32_t a, uint32_t v) {
    if (uint8_t* p = nd_sub_ram(a)) {
        // The most significant byte lands at p[0].
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
}

void nd_restore_hiscores(void) {
    // A backup is written back at most once; the flag is cleared here.
    if (!hiscore_saved) return;
    if (uint8_t* table = nd_main_ram(ndram::kHiscores)) std::memcpy(table, hiscore_backup, sizeof hiscore_backup);
    hiscore_saved = 0;
}

bool nd_debug_on(void) {
    // The environment is read on the first call only.
    static const bool on = std::getenv("LIVEDBG") != nullptr;
    return on;
}

// Relies on every menu phase lying between kPhaseModeSelect and kPhaseCourse in the phase enum,
// with the result phase apart.
int nd_menu_phase(int p) { return (p >= kPhaseModeSelect && p <= kPhaseCourse) || p == kPhaseResult; }

int player_active(void) { return nd_main8(ndram::kPlayerActive) || nd_main8(ndram::kPlayerActive + 1); }

int game_state(void) { return static_cast<int>(nd_sub16(ndram::kGameState)); }

// On frame 100 a hook last seen on frame 98 still counts as active; one last seen on frame 97 does
// not.
int menu_active(void) { return vrc_frame_no - vrc_menu_last_frame <= kRecentFrames; }

int entry_active(void) { return vrc_frame_no - vrc_entry_last_frame <= kRecentFrames; }

int machine_ready(void) {
    if (player_active() || entry_active()) return 0;
    const int gs = game_state();
    return gs != 1 && gs != 3;
}

int machine_idle(void) { return menu_active() ? 0 : machine_ready(); }

int nd_snapshot_path(char* out, size_t size) {
    const char* name = save_path;
    // Only the part after the last slash or backslash is searched for a dot, so a dot in a
    // directory name does not count.
    for (const char* p = save_path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    const char* dot = std::strrchr(name, '.');
    const int stem = static_cast<int>(dot ? dot - save_path : std::strlen(save_path));
    // For example, dir/velocrest_original.sav becomes dir/velocrest_original_nd.sav, and a name
    // without a dot just gets _nd appended. The result is false when the output was cut short.
    const int n = std::snprintf(out, size, "%.*s_nd%s", stem, save_path, dot ? dot : "");
    return n >= 0 && static_cast<size_t>(n) < size;
}

void begin_race_r(int course, int race) {
    launch_course = course;
    go_step(0);
    nd_race = -1;
    nd_laps = 0;
    // The class defaults to the course index unless a converted course is installed.
    launch_class = course;
    NdCourseInfo info;
    if (ndcourse_available() && ndcourse_info(race, &info) && ndcourse_install(race)) {
        nd_race = race;
        nd_laps = info.laps;
        launch_class = 2;  // the converted course stands in every class; the launch picks the third
    }
    if (nd_live && ndsnd_ready()) ndsnd_command(0xB0);
    nd_end_preview();
    racing = 0;
    race_retired = 0;
    race_frames = 0;
    crashes = 0;
    brake_frames = 0;
    back_held = 0;
    gap_timer = 0;
    stage_prev = 1;
    // Career races never enter the arcade's high-score table: it is put back once the arcade is done.
    if (const uint8_t* table = nd_main_ram(ndram::kHiscores)) std::memcpy(hiscore_backup, table, sizeof hiscore_backup);
    // The backup must come before the launch, since nd_restore_hiscores relies on hiscore_saved
    // being set.
    hiscore_saved = 1;
    phase = kPhaseLaunch;
}

void nd_filter_input(GameInput* in) {
    if (!nd_enabled) return;
    // The message countdown runs whenever the mode is enabled, even with enhancements off.
    if (msg_timer > 0) --msg_timer;
    if (!cfg_enh) return;

    // start_prev tracks every frame, including menu frames, so a START held across a phase change
    // is not read as a new press.
    const int start_edge = in->start && !start_prev;
    start_prev = in->start != 0;
    k_up = repeat_signal(in->up, &held[kUp]);
    k_down = repeat_signal(in->down, &held[kDown]);
    k_left = repeat_signal(in->left, &held[kLeft]);
    k_right = repeat_signal(in->right, &held[kRight]);
    k_ok = edge_signal(in->select || in->start, &held[kConfirm]);
    k_back = edge_signal(in->back, &held[kBack]);

    vrc_video_hide_title_text = modesel_on_title && phase == kPhaseModeSelect;

    switch (phase) {
    case kPhaseArcade: phase_arcade(in, start_edge); return;
    case kPhaseLaunch: phase_launch(in); return;
    case kPhaseRace: phase_race(in); return;
    case kPhaseLive: phase_live(in); return;
    case kPhaseRunOff: phase_run_off(in); return;
    default: break;
    }
    // In any phase that is not listed and not a menu, the record reaches the arcade unchanged.
    if (!nd_menu_phase(phase)) return;
    clear_record(in);
    if (phase != last_phase) {
        // Entering a new menu phase drops any message left from the previous one.
        msg_timer = 0;
        last_phase = phase;
    }
    if (phase == kPhaseModeSelect)
        phase_mode_select();
    else
        nd_menu_input();
}

int nd_frozen(void) { return modesel_on_title && phase == kPhaseModeSelect; }

int nd_extra_frames(void) {
    if (!cfg_enh) return 0;
    const int gs = game_state();
    const int hurry = hiscore_saved || player_active() || entry_active() || gs == 1 || gs == 3;
    if (nd_debug_on()) {
        if (vrc_frame_no % 25 == 0) {
            const int menus = nd_menu_phase(phase) || phase == kPhaseLive;
            std::fprintf(stderr, "fr %ld phase %d step %d gs %d racing %d sel %d hurry %d (hs %d ready %d)\n",
                         static_cast<long>(vrc_frame_no), phase, launch_step, gs, racing, menu_active(),
                         menus && (hiscore_saved || !machine_ready()), hiscore_saved, machine_ready());
        }
    }
    if (nd_live) {
        // The live game's launch and the wait before its race run with three extra frames.
        if (phase == kPhaseLaunch) return 3;
        if (phase == kPhaseRace && !racing && (menu_active() || (gs != 1 && gs != 2))) return 3;
    }
    switch (phase) {
    case kPhaseArcade:
    case kPhaseLaunch:
    case kPhaseRace:
    case kPhaseRunOff: return 0;
    case kPhaseLive:
        if (nd_live) return 0;
        break;
    default: break;
    }
    // Behind the menus the arcade runs six times as fast until it is back in attract.
    return hurry ? 5 : 0;
}

void vrc_nd_set_unavailable(const char* why) { races_unavailable = why; }

void vrc_nd_configure(int enhancements, int console_steering) {
    cfg_enh = enhancements != 0;
    cfg_ctl = console_steering != 0;
    // Either option enables the filter, but the phase machine also needs enhancements.
    nd_enabled = cfg_enh || cfg_ctl;
    nd_restore_hiscores();
    ndcourse_uninstall();
    vrc_nd_scene = nullptr;
    stop_console_sound();
    nd_live = 0;
    live_resolve = 0;
    ndlive_stop();
    // A run-off left early (the pause menu's exit) must not keep the player's bike out of the picture.
    finish_t = 0;
    vrc_video_hide_player = 0;
    vrc_video_nextra = 0;
    broken_part = -1;
    ndsnd_command_hook = nd_command_hook;
    if (pv_mode == 2) vrc_music_stop();
    pv_mode = 0;
    pv_qn = 0;
    phase = kPhaseArcade;
    nd_grip_q8 = 256;
    nd_pot = 128;
    nd_pot_tick = 0;
    arcade_ok = 0;
    arcade_pass = 0;
    select_prev = 0;
    arc_t = 0;
}

int vrc_nd_reset_requested(void) {
    // The request is read once and then cleared.
    const int r = reset_request;
    reset_request = 0;
    return r;
}

// Unlike the reset request, the exit request stays set.
int vrc_nd_exit_requested(void) { return exit_request; }

void vrc_nd_before_reset(void) {
    nd_restore_hiscores();
    ndcourse_uninstall();
    vrc_nd_scene = nullptr;
    stop_console_sound();
}

void vrc_nd_cheat_upgrade(void) { cheat_req |= 1; }

void vrc_nd_cheat_money(void) { cheat_req |= 2; }

// Any number outside 1 to 7 turns the setting off.
void vrc_nd_dev_race(int race) { dev_race = race >= 1 && race <= 7 ? race : 0; }

int vrc_nd_dev_race_get(void) { return dev_race; }

int vrc_nd_set_save_path(const char* path, char* message, int message_size) {
    const size_t n = path ? std::strlen(path) : 0;
    // A null or empty path, or one that with its terminator does not fit, is refused and the
    // previous path is kept.
    if (n == 0 || n >= sizeof save_path) {
        if (message && message_size > 0)
            std::snprintf(message, static_cast<size_t>(message_size),
                          n ? "The save file's path is longer than %d characters; the career cannot be saved there"
                            : "No save file path was given",
                          static_cast<int>(sizeof save_path - 1));
        return 0;
    }
    // The copy includes the terminating zero.
    std::memcpy(save_path, path, n + 1);
    return 1;
}

int vrc_nd_overlay_active(void) { return nd_enabled && (nd_menu_phase(phase) || phase == kPhaseLive); }

int vrc_nd_pause_allowed(void) {
    // Pausing needs enhancements, loaded console graphics, game state 2 and a player on the bike.
    if (!cfg_enh || !ndgfx || !ndgfx->ok || game_state() != 2 || !player_active()) return 0;
    return phase == kPhaseArcade || phase == kPhaseLaunch || phase == kPhaseRace || phase == kPhaseRunOff;
}
