// The live console game as the career's front end: opened from the snapshot or booted afresh, stepped
// once per arcade frame with the player's pad, saved each time it returns to its menu, its races taken
// over by the arcade and handed back with their time and damage; and the before-frame step's duty in
// every phase, holding the arcade's countdown.
#include "nd_live_game.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "board.h"
#include "nd_state.h"
#include "novadeck/nd_live.h"
#include "novadeck/nd_sound.h"
#include "original.h"

int live_rival;
int live_time_frames;
int live_retired;
int live_prev_state;
uint32_t live_img[224][320];
const char* cheat_text;
int cheat_msg;
int nd_handback_frames;

namespace {

// The console game's states the mode watches.
constexpr int kStateTitleBelow = 0x08;  // title and attract below this
constexpr int kStateRaceBegins = 0x11;
constexpr int kStateRacing = 0x14;
constexpr int kStateAfterRace = 0x18;
constexpr int kStateResult = 0x1C;
constexpr int kStateRedraw = 0x24;      // written after a cheat; the game shows its menu again

// Console RAM the mode reads and writes (offsets into the console's work RAM).
constexpr unsigned kRaceIndex = 0xC85A;
constexpr unsigned kGrades = 0xB618;       // word per part
constexpr unsigned kConditions = 0xB648;   // signed word per part, -1 broken
constexpr unsigned kMoney = 0xB638;
constexpr unsigned kChosenRace = 0xB606;
constexpr unsigned kMusic = 0x0516;
constexpr unsigned kRivalTime = 0xC83A;    // BCD minutes, seconds, hundredths
constexpr unsigned kRivalLaps = 0xC864;
constexpr unsigned kPlayerTime = 0xC832;
constexpr unsigned kResultFlags[2] = {0x06C0, 0xC70E};

constexpr int kRaces = 7;
constexpr int kRivalLapWait = 120;
constexpr int kAfterRaceWait = 3000;
constexpr int kAfterRaceRun = 60;
constexpr int kToMenuWait = 3001;
constexpr uint32_t kRetiredTime = 0xFFFFFFFF;
constexpr uint32_t kMaxMoney = 0x99999999;
constexpr int kConsoleStop = 0xB0;

// The hand-back, resumable across host frames.
enum HandBack { kToAfterRace, kRunOn, kWriteBack, kToMenu };
int hb_stage;
int hb_count;

// The console game's snapshot, beside the career's save; a failure is told to the player.
void save_snapshot(const char* path, int path_ok) {
    char msg[kSnapshotPathSize + 128];
    if (!path_ok)
        nd_save_failed(kConsoleFile, save_path, "the save file's path leaves no room for the snapshot's name");
    else if (!nd_may_write(path))
        nd_save_failed(kConsoleFile, path, kHeldReason);
    else if (!ndlive_save(path, msg, sizeof msg))
        nd_save_failed(kConsoleFile, path, msg);
}

int bcd2(unsigned byte) { return static_cast<int>((byte >> 4) * 10 + (byte & 15)); }

uint32_t to_bcd2(int v) { return static_cast<uint32_t>(v / 10 << 4 | v % 10); }

// A console time long in hundredths: minutes in bits 16-19, BCD seconds and hundredths below.
int64_t time_hundredths(uint32_t t) {
    return ((t >> 16) & 15) * int64_t{6000} + bcd2((t >> 8) & 0xFF) * 100 + bcd2(t & 0xFF);
}

// The race time as the console game keeps it; a race of ten minutes or more keeps 9 minutes.
uint32_t console_time(int frames, int retired) {
    if (retired) return kRetiredTime;
    const int64_t h = static_cast<int64_t>(frames * 100.0 / kArcadeHz);
    const int64_t minutes = h / 6000 < 9 ? h / 6000 : 9;
    return static_cast<uint32_t>(minutes) << 16 | to_bcd2(static_cast<int>(h / 100 % 60)) << 8 |
           to_bcd2(static_cast<int>(h % 100));
}

// The share of the hand-back the current host frame may still run.
struct Budget {
    int frames;   // left; -1 for no count
    bool timed;
    std::chrono::steady_clock::time_point until;
};

Budget budget_for_frame(void) {
    Budget b{-1, false, {}};
    if (nd_handback_frames > 0) {
        b.frames = nd_handback_frames;
    } else if (nd_handback_frames == 0) {
        b.timed = true;
        b.until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandbackBudgetMs);
    }
    return b;
}

// Whether one more console frame fits; the first of a host frame always does.
bool budget_spend(Budget* b, bool first) {
    if (b->frames == 0) return false;
    if (b->timed && !first && std::chrono::steady_clock::now() >= b->until) return false;
    if (b->frames > 0) --b->frames;
    return true;
}

void write_back(void) {
    const uint32_t time = console_time(live_time_frames, live_retired);
    if (nd_debug_on())
        std::fprintf(stderr, "c82c %x c8b6 %x c70e %x 06c0 %x\n", ndlive_r16(0xC82C), ndlive_r16(0xC8B6),
                     ndlive_r16(0xC70E), ndlive_r16(0x06C0));
    for (int k = 0; k < kParts; ++k)
        ndlive_w16(kConditions + 2 * k, pf.condition[k] < 0 ? 0xFFFF : static_cast<unsigned>(pf.condition[k]));
    ndlive_w32(kPlayerTime, time);
    for (unsigned flag : kResultFlags) ndlive_w16(flag, 1);
    ndlive_w16(kNdStateWord, kStateResult);
}

// Lets the console game run on to the end of its race, writes the arcade race's result into it and
// runs it until it is back in its menu. Thousands of console frames may be needed; they are spread
// over host frames as nd_handback_frames says, the last picture staying on screen. 1 when done.
int hand_back(void) {
    Budget budget = budget_for_frame();
    for (bool first = true;; first = false) {
        const int s = ndlive_state();
        switch (hb_stage) {
        case kToAfterRace:
            if (s == kStateAfterRace || hb_count >= kAfterRaceWait) {
                if (nd_debug_on()) std::fprintf(stderr, "resolve: state %x after %d frames\n", s, hb_count);
                hb_stage = kRunOn;
                hb_count = 0;
                continue;
            }
            break;
        case kRunOn:
            if (hb_count >= kAfterRaceRun) {
                hb_stage = kWriteBack;
                continue;
            }
            break;
        case kWriteBack:
            write_back();
            hb_stage = kToMenu;
            hb_count = 0;
            continue;
        default:
            if (s == kStateRedraw || s == kNdMenuState || hb_count >= kToMenuWait) {
                if (nd_debug_on())
                    std::fprintf(stderr, "resolve: done state %x after %d frames, time %08x\n", s, hb_count,
                                 console_time(live_time_frames, live_retired));
                hb_stage = kToAfterRace;
                hb_count = 0;
                live_resolve = 0;
                live_prev_state = 0;
                ndsnd_resync();
                reset_request = 2;  // the host clears the finished arcade race; the phase stays
                return 1;
            }
            break;
        }
        if (!budget_spend(&budget, first)) return 0;
        ndlive_frames(1);
        ++hb_count;
    }
}

void apply_cheats(const char* path, int path_ok) {
    const int req = cheat_req;
    cheat_req = 0;  // a request made while the console game is not in its menu is dropped
    if (ndlive_state() != kNdMenuState) return;
    if (req & 1)
        for (int k = 0; k < kParts; ++k) {
            ndlive_w16(kGrades + 2 * k, static_cast<unsigned>(ngrades[k] - 1));
            ndlive_w16(kConditions + 2 * k, kTopCondition);
        }
    if (req & 2) ndlive_w32(kMoney, kMaxMoney);
    cheat_text = (req & 2) ? "MAX MONEY!" : "BIKE UPGRADED!";
    save_snapshot(path, path_ok);
    cheat_msg = kMessageFrames;
    ndlive_w16(kNdStateWord, kStateRedraw);
}

// The console game starts a race: its bike, music and rival go to the arcade, which runs the race.
void take_over(void) {
    int race = static_cast<int>(ndlive_r16(kRaceIndex));
    if (race >= kRaces) race = 0;
    for (int k = 0; k < kParts; ++k) {
        const int grade = static_cast<int>(ndlive_r16(kGrades + 2 * k));
        const int condition = static_cast<int16_t>(ndlive_r16(kConditions + 2 * k));
        pf.grade[k] = grade < ngrades[k] - 1 ? grade : ngrades[k] - 1;
        pf.condition[k] = condition < 0 ? 0 : condition > kTopCondition ? kTopCondition : condition;
    }
    live_music = static_cast<int>(ndlive_r16(kMusic) & 3);
    for (int i = 0; i < kRivalLapWait && ndlive_r32(kRivalLaps) == 0; ++i) ndlive_frames(1);
    live_rival = static_cast<int>(static_cast<double>(time_hundredths(ndlive_r32(kRivalTime))) * kArcadeHz / 100.0);
    if (nd_debug_on()) {
        std::fprintf(stderr, "race %d music %d rival %ld parts", race, live_music, static_cast<long>(live_rival));
        for (int k = 0; k < kParts; ++k)
            std::fprintf(stderr, " %d/%d", ndlive_r16(kGrades + 2 * k), static_cast<int16_t>(ndlive_r16(kConditions + 2 * k)));
        std::fputc('\n', stderr);
    }
    begin_race_r(race / 2, race);
}

// The console game went back to its title: the career ends and the arcade returns.
void leave_live(void) {
    nd_end_preview();
    ndlive_stop();
    nd_live = 0;
    phase = kPhaseArcade;
    reset_request = 1;
    if (ndsnd_ready()) {
        if (cfg_music)
            ndsnd_command(kConsoleStop);
        else
            ndsnd_shutdown();
    }
}

void live_step(void) {
    char path[kSnapshotPathSize];
    const int path_ok = nd_snapshot_path(path, sizeof path);
    if (live_resolve) {
        // A cheat asked for during the race, or while it is handed back, finds the console game
        // outside its menu: it is dropped, however the hand-back is paced.
        cheat_req = 0;
        if (!hand_back()) return;
    }
    if (cheat_req) apply_cheats(path, path_ok);
    const int before = ndlive_state();
    if (dev_race >= 1 && dev_race <= kRaces && before != kStateRaceBegins && before != kStateRacing &&
        before != kStateAfterRace)
        ndlive_w16(kChosenRace, static_cast<unsigned>(dev_race - 1));
    ndlive_frame(live_buttons, &live_img[0][0]);

    const int s = ndlive_state(), p = live_prev_state;
    if (s == static_cast<int>(kNdMenuState) && p != static_cast<int>(kNdMenuState))
        save_snapshot(path, path_ok);  // every return to the menu is an autosave
    else if (s == kStateRaceBegins)
        take_over();
    else if (s < kStateTitleBelow && p >= kStateTitleBelow)
        leave_live();
    live_prev_state = s;
}

}  // namespace

int live_open(int load) {
    char path[kSnapshotPathSize];
    const int path_ok = nd_snapshot_path(path, sizeof path);
    int ok = 0;
    if (!load) {
        ok = ndlive_boot();
        if (!ok) vrc_diag("live: the console game did not reach its menu; the mode's own menus stand in");
    } else if (!path_ok) {
        vrc_diag("live: the save file's path leaves no room for the console snapshot");
    } else {
        char msg[kSnapshotPathSize + 128];
        ok = ndlive_load(path, msg, sizeof msg);
        // A new console game would overwrite the snapshot at its first menu: the file is put aside first.
        if (!ok) {
            // The load names the file before its reason; the notice names it already.
            const size_t n = std::strlen(path);
            const bool named = std::strncmp(msg, path, n) == 0 && std::strncmp(msg + n, ": ", 2) == 0;
            char reason[sizeof msg + 16];
            std::snprintf(reason, sizeof reason, "the file %s", named ? msg + n + 2 : msg);
            nd_keep_unreadable(kConsoleFile, path, reason);
        }
    }
    if (!ok) {
        nd_live = 0;
        have_save = profile_load();
        phase = kPhaseTitle;
        return kPhaseTitle;
    }
    live_resolve = 0;
    hb_stage = kToAfterRace;
    hb_count = 0;
    live_prev_state = ndlive_state();
    live_buttons = 0;
    ndlive_frame(0, &live_img[0][0]);
    phase = kPhaseLive;
    return kPhaseLive;
}

void nd_pre_frame(void) {
    if (!cfg_enh) return;
    if (phase == kPhaseLive) live_step();
    if (phase == kPhaseRunOff) nd_run_off_step();
    // The arcade's select screens never time out behind the mode's menus, and a career race never runs
    // out of time.
    if ((nd_menu_phase(phase) || phase == kPhaseLive) && menu_active() && !player_active())
        nd_set_main8(ndram::kCountdown, ndram::kCountdownMenu);
    if (phase == kPhaseRace && racing) nd_set_main8(ndram::kCountdown, ndram::kCountdownRace);
}
