// The race monitor: after every arcade frame it watches a career race begin, run and end, applies the
// bike model, measures laps and the gap to the rival, and settles the race with prizes, rivals beaten,
// opened courses, best times and wear. Outside races it puts the arcade's high-score table back and
// tells the result screen when the arcade has come to rest.
#include <climits>
#include <cstdio>

#include "board.h"
#include "music.h"
#include "nd_live_game.h"
#include "nd_state.h"
#include "novadeck/nd_capture.h"
#include "novadeck/nd_course.h"
#include "novadeck/nd_live.h"
#include "novadeck/nd_scene.h"
#include "novadeck/nd_sound.h"
#include "original.h"
#include "video.h"

const char* const course_name[kCourses] = {"AFRICA", "ASIA", "AMERICA", "EUROPE"};
const char* const class_name[kCourses] = {"BEGINNER", "JUNIOR", "SENIOR", "EXPERT"};
const int course_stages[kCourses] = {6, 10, 14, 18};
const int course_allow[kCourses] = {185, 308, 431, 554};  // seconds
const int32_t prize[kCourses][kRivalsPerCourse] = {
    {1500, 2500, 4000, 6000},
    {10000, 15000, 25000, 40000},
    {60000, 100000, 160000, 250000},
    {400000, 700000, 1200000, 2000000},
};
// A factor on the allowance by rivals beaten: the first rival is the slowest.
const double rival_pace[kRivalsPerCourse] = {1.08, 1.0, 0.94, 0.89};
const RivalRider rivals[kCourses][kRivalsPerCourse] = {
    {{"SAMMY VOLT", "I'M REALLY FAST!"},
     {"NADIA KESTREL", "TRY TO KEEP UP."},
     {"OBI STORMWELL", "THE DESERT IS MINE."},
     {"ZARA MIRAGE", "NOBODY PASSES ME HERE."}},
    {{"KENJI ARCLIGHT", "WELCOME TO THE BIG LEAGUE."},
     {"LIN VORTEX", "PRECISION WINS RACES."},
     {"RAJ TEMPEST", "I LIVE FOR THE CORNERS."},
     {"MEI SHADOWRUN", "YOU WILL NOT SEE MY TAIL."}},
    {{"BUCK HALLORAN", "LONG ROADS, FAST BIKES."},
     {"DELLA RIVETTE", "DON'T BLINK."},
     {"HANK REDLINE", "MY MECHANIC IS A GENIUS."},
     {"JESSE CALDERA", "I NEVER LOSE ON HOME SOIL."}},
    {{"LUCA FERRANTI", "THE ALPS WILL BREAK YOU."},
     {"INGRID FROST", "ICE IN MY VEINS."},
     {"PIERRE VALMONT", "ELEGANCE AT 300 KM/H."},
     {"THE CHAMPION", "SHOW ME WHAT YOU'VE GOT."}},
};

int race_frames;
int stage_prev = 1;
int lap_start_f, lap_last_f;
float gap_secs;
int gap_timer;
int msg_t, msg_you_cs, msg_rv_cs;
int rv_lap_cs[kLapTimes];
int live_rv_cs[kLapTimes];
uint32_t bar_acc, bar_pos;
uint16_t rv_bot[kRivalSamples], rv_h[kRivalSamples];
int rv_w, rv_n;
int crashes, brake_frames;
int result_time, result_rival, result_win, result_prize;
uint8_t result_ready;

namespace {

constexpr int kNoteFrames = 240;          // the gap and the lap split stay this long
constexpr int kMusicHoldFrames = 10;
constexpr int kMusicReleaseRace = 46;
constexpr double kConsoleLapAllowance = 31.0;  // seconds of rival allowance per console lap
constexpr uint32_t kRivalLapTable = 0x8D85;   // console ROM: BCD minutes and seconds of each race's rival lap
constexpr int32_t kRivalLapTableEnd = 0x8DA1;
constexpr uint32_t kLiveLapTimes = 0xC864;    // console RAM: the rival's lap times, 8 bytes apart
constexpr uint32_t kLapWrapFrom = 0x7000000;
constexpr int64_t kLapDistance = int64_t{1} << 27;
constexpr uint32_t kFinishDistance = 32;
constexpr int kSprites = 256;
constexpr int kLapSplitStages = 9;

int was_race;

int bcd(unsigned b) { return static_cast<int>((b >> 4) * 10 + (b & 15)); }

int saturating_add(int a, int64_t b) {
    const int64_t v = a + b;
    return static_cast<int>(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v);
}

// The pace of the course's next rival on the allowance: 31 s a lap on a console course, else the table's.
int rival_frames_own(int course) {
    const int r = pf.rivals[course] < 3 ? pf.rivals[course] : 3;
    double allowance = course_allow[course];
    NdCourseInfo info;
    if (ndcourse_available() && ndcourse_info(nd_race_of(course), &info) && info.laps > 0)
        allowance = info.laps * kConsoleLapAllowance;
    return static_cast<int>(rival_pace[r] * allowance * kArcadeHz);
}

// Each lap between 0.30 and 0.66 s slower than the console race's rival lap; the same for races that
// begin on the same frame.
void fill_rival_laps(void) {
    int base = 0;
    if (ndgfx && ndgfx->rom && nd_race >= 0 && nd_race < kNdRaces && ndgfx->rom_size >= kRivalLapTableEnd) {
        const uint8_t* lap = ndgfx->rom + kRivalLapTable + 4 * nd_race;
        base = bcd(lap[0]) * 60 + bcd(lap[1]);
    }
    static constexpr int u[8] = {0, 3, 6, 0, 3, 6, 0, 3};
    uint32_t x = static_cast<uint32_t>(vrc_frame_no) * 0x9E3779B1u ^ 0x2A6D365Bu;
    for (int i = 0; i < kLapTimes; ++i) {
        x = x * 1103515245u + 12345u;
        const int a = static_cast<int>((x >> 16) & 3);
        x = x * 1103515245u + 12345u;
        const int b = static_cast<int>((x >> 16) & 7);
        rv_lap_cs[i] = base ? base * 100 + 30 + 10 * a + u[b] : 0;
    }
}

// A lap time of the console game, BCD minutes, seconds and hundredths; 0 when it is not one.
int live_lap_cs(uint32_t v) {
    const int minutes = static_cast<int>((v >> 16) & 15);
    if (v == 0 || v >= 0x1000000 || minutes > 9 || ((v >> 12) & 15) > 5) return 0;
    return minutes * 6000 + bcd((v >> 8) & 0xFF) * 100 + bcd(v & 0xFF);
}

void take_live_laps(void) {
    const int fallback = rv_lap_cs[0];
    for (int i = 0; i < kLapTimes; ++i) live_rv_cs[i] = live_lap_cs(ndlive_r32(kLiveLapTimes + 8 * i));
    if (nd_debug_on())
        std::fprintf(stderr, "live table %d %d %d  fallback %d\n", live_rv_cs[0], live_rv_cs[1], live_rv_cs[2],
                     fallback);
    for (int i = 0; i < kLapTimes; ++i)
        if (live_rv_cs[i] > 0) rv_lap_cs[i] = live_rv_cs[i];
}

void race_begins(void) {
    racing = 1;
    race_frames = 0;
    spd_last = nd_sub32(ndram::kSpeed);
    crash_prev = 0;
    bump_spd = static_cast<int>(spd_last >> 16);
    bump_cool = 60;
    bumps = 0;
    stage_prev = 1;
    lap_start_f = lap_last_f = 0;
    fill_rival_laps();
    if (nd_live) take_live_laps();
    msg_t = 0;
    rv_w = rv_n = 0;
    bar_acc = bar_pos = 0;
    broken_part = -1;
    broken_t = 0;
    for (int& w : wear_t) w = 0;
    nd_grip_q8 = nd_grip_for_race();
}

// Distance run in the whole race, from the lap distance and its wrap to a new lap; kept within the laps.
void count_distance(void) {
    const uint32_t d = nd_sub32(ndram::kLapDistance);
    uint64_t acc = bar_acc;
    if (d >= bar_pos)
        acc += d - bar_pos;
    else if ((d >> 24) == 0 && bar_pos >= kLapWrapFrom)
        acc += d;
    const int64_t cap = nd_race >= 0 && nd_laps > 0 ? nd_laps * kLapDistance - 1 : 0;
    const uint64_t limit = cap < int64_t{UINT32_MAX} ? static_cast<uint64_t>(cap) : UINT32_MAX;
    bar_acc = static_cast<uint32_t>(acc < limit ? acc : limit);
    bar_pos = d;
}

void new_stage(int u) {
    lap_last_f = race_frames - lap_start_f;
    lap_start_f = race_frames;
    const bool console = nd_race >= 0;
    const float a = static_cast<float>(rival_frames(launch_course));
    const float c = static_cast<float>(console ? nd_laps : course_stages[launch_course]);
    gap_secs = (static_cast<float>(race_frames) - static_cast<float>(u - 1) * a / c) / static_cast<float>(kArcadeHz);
    gap_timer = console ? 0 : kNoteFrames;
    if (console && u <= kLapSplitStages) {
        msg_t = kNoteFrames;
        msg_you_cs = static_cast<int>(lap_last_f * 100.0 / kArcadeHz + 0.5);
        msg_rv_cs = u >= 2 ? rv_lap_cs[u - 2] : 0;
    }
}

void race_frame(void) {
    const int gs = game_state();
    if (!racing) {
        if (gs == 2 && player_active()) race_begins();
        return;
    }
    if (gs == 3) {
        finish_race();
        return;
    }
    if (!player_active()) {
        race_retired = 1;
        finish_race();
        return;
    }
    if (gs != 2) return;
    if (race_frames < INT_MAX) ++race_frames;

    const int crash_now = nd_sub8(ndram::kCrash) || nd_sub8(ndram::kCrash + 1);
    if (crash_now && !crash_prev) {
        if (crashes < INT_MAX) ++crashes;
        if (nd_live) nd_crash_damage();
    }
    if (nd_live) {
        nd_bump_check(crash_now || crash_prev);
        crash_prev = crash_now;
        if (nd_damage_frame()) return;
    } else {
        crash_prev = crash_now;
    }
    nd_speed_rewrite();

    // On a converted console course the arcade's own goal no longer applies: the race ends a little
    // into the stage after the last lap, seen in two frames running.
    const int u = static_cast<int>(nd_main16(ndram::kStage)), t = stage_prev;
    if (nd_race >= 0 && u > nd_laps && t > nd_laps && (nd_sub32(ndram::kLapDistance) >> 16) >= kFinishDistance) {
        if (!nd_live || !finish_begin()) {
            finish_race();
            nd_set_main16(ndram::kCountdown, ndram::kCountdownEnd);
        }
        return;
    }
    if (t < u && (nd_race < 0 || u <= nd_laps)) new_stage(u);
    count_distance();
    rival_sample();
    stage_prev = u;
    if (gap_timer > 0) --gap_timer;
    if (msg_t > 0) --msg_t;
}

void at_rest(void) {
    const bool quiet = !player_active() && !entry_active();
    const int gs = game_state();
    if (hiscore_saved && quiet && gs == 0) {
        ndcourse_uninstall();
        nd_race = -1;
        vrc_nd_scene = nullptr;
        nd_restore_hiscores();
    }
    if (phase == kPhaseResult && quiet && gs != 1 && gs != 3) result_ready = 1;
}

}  // namespace

int nd_race_of(int course) {
    const int r = pf.rivals[course] < 3 ? pf.rivals[course] : 3;
    const int race = r / 2 + 2 * course;
    return race < 6 ? race : 6;
}

int rival_frames(int course) {
    if (nd_live && live_rival > 0) return live_rival;
    return rival_frames_own(course);
}

void rival_sample(void) {
    if (!M) return;
    for (int s = 0; s < kSprites; ++s) {
        const uint8_t* e = M + mem::kSpriteRam + 16 * s;
        if (e[4] & 0x80) break;
        const unsigned picture = be16(e + 6);
        const int height = e[0] - e[1];
        if ((e[4] & 0x41) != 0x01 || (picture != 0x0287 && picture != 0x033B && picture != 0xFFFF)) continue;
        if ((e[8] & 0x0F) != 0 || (e[9] & 0xFE) == 0xC0 || e[0] >= 200 || height < 9) continue;
        rv_bot[rv_w] = e[0];
        rv_h[rv_w] = static_cast<uint16_t>(height);
        rv_w = (rv_w + 1) % kRivalSamples;
        if (rv_n < kRivalSamples) ++rv_n;
    }
}

void nd_post_frame(void) {
    if (!cfg_enh) {
        was_race = 0;
        return;
    }
    const bool race_phase = phase == kPhaseLaunch || phase == kPhaseRace;
    if (was_race && !race_phase) vrc_music_stop();
    was_race = race_phase;

    if (!race_phase) {
        snd_pending = -1;
    } else if (racing && snd_pending >= 0 &&
               (vrc_frame_no - snd_pending_f <= kMusicHoldFrames || race_frames >= kMusicReleaseRace)) {
        const int command = snd_pending;
        snd_pending = -1;
        nd_play_command(command);
    }

    const bool scene_phase = race_phase || phase == kPhaseRunOff;
    const int gs = game_state();
    vrc_nd_scene = nd_race >= 0 && nd_race < kNdRaces && scene_phase && player_active() && (gs == 1 || gs == 2)
                       ? ndscene[nd_race]
                       : nullptr;

    if (phase == kPhaseRace)
        race_frame();
    else if (nd_menu_phase(phase) || phase == kPhaseLive)
        at_rest();
}

void finish_race(void) {
    if (nd_live) {
        live_time_frames = race_frames;
        live_retired = race_retired;
        live_resolve = 1;
        phase = kPhaseLive;
        nd_grip_q8 = 256;
        if (ndsnd_ready()) ndsnd_command(0xB0);
        return;
    }
    const int c = launch_course;
    const int r = pf.rivals[c];
    result_time = race_retired ? 0 : race_frames;
    result_rival = rival_frames_own(c);
    result_win = !race_retired && race_frames < result_rival;
    int32_t p = prize[c][r < 3 ? r : 3];
    if (r == kRivalsPerCourse) p /= 2;  // a rematch of a course already cleared
    if (result_win) {
        pf.money = saturating_add(pf.money, p);
        pf.wins = saturating_add(pf.wins, 1);
        result_prize = p;
        if (r <= 3) pf.rivals[c] = r + 1;
        // Beating the fourth rival of the newest course opens the next one.
        if (pf.rivals[c] == kRivalsPerCourse && pf.unlocked <= 3 && c + 1 >= pf.unlocked)
            pf.unlocked = (c < 2 ? c : 2) + 2;
    } else {
        const int32_t q = race_retired ? 0 : p / 10;
        pf.money = saturating_add(pf.money, q);
        result_prize = q;
        pf.losses = saturating_add(pf.losses, 1);
    }
    if (!race_retired && (pf.best[c] == 0 || pf.best[c] > race_frames)) pf.best[c] = race_frames;
    nd_wear_after_race();
    profile_save();
    result_ready = 0;
    phase = kPhaseResult;
    nd_grip_q8 = 256;
}

int nd_test_phase(void) { return phase; }

void nd_test_rival_sample(void) { rival_sample(); }

int nd_test_finish(void) {
    cfg_enh = 1;
    nd_enabled = 1;
    return finish_begin();
}

int nd_finish_t(void) { return phase == kPhaseRunOff ? finish_t : 0; }

void nd_test_result(int flag) {
    launch_course = 0;
    race_frames = flag ? 11000 : 13000;
    race_retired = 0;
    crashes = 3;
    brake_frames = 1200;
    finish_race();
    result_ready = 1;
}
