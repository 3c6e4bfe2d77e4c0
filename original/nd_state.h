// Original Mode's shared state: the phase and the mode state every part of the mode reads, the career
// profile, the menu cursors and messages, the bike's tables and damage, the race monitor's figures and
// results, and the arcade RAM the mode watches. The mode's screens draw from these and change none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory.h"

constexpr int kParts = 6;          // FRAME, ENGINE, BRAKE, MUFFLER, OIL, TIRE, the order of every part table
constexpr int kCourses = 4;        // AFRICA, ASIA, AMERICA, EUROPE
constexpr int kRivalsPerCourse = 4;
constexpr int kMaxGrades = 6;
constexpr int kTopCondition = 15;
constexpr int kLapTimes = 8;
constexpr int kRivalSamples = 512;
constexpr int kHiscoreBytes = 448;
constexpr int kMsgSize = 64;
constexpr int kSavePathSize = 1024;
constexpr int kSnapshotPathSize = 1100;
constexpr int kMessageFrames = 150;
constexpr double kArcadeHz = 60.0546;

enum PartIndex { kFrame, kEngine, kBrake, kMuffler, kOil, kTire };

enum Phase {
    kPhaseArcade = 0,
    kPhaseModeSelect = 1,
    kPhaseTitle = 2,
    kPhaseConfirm = 3,
    kPhaseCommand = 4,
    kPhaseParts = 5,
    kPhaseMechanic = 6,
    kPhaseCourse = 7,
    kPhaseLaunch = 8,
    kPhaseRace = 9,
    kPhaseResult = 10,
    kPhaseLive = 11,
    kPhaseRunOff = 12,
};

// ---- The arcade RAM the mode reads and writes (68000 addresses; big-endian in the board's block).
namespace ndram {
constexpr uint32_t kPlayerActive = 0x060408;  // main, two bytes: either non-zero while a player's game runs
constexpr uint32_t kMusicCursor = 0x06041B;   // main, low 2 bits
constexpr uint32_t kStage = 0x060438;         // main word, counting from 1
constexpr uint32_t kCountdown = 0x060500;     // main, BCD seconds
constexpr uint32_t kHiscores = 0x066400;      // main, kHiscoreBytes
constexpr uint32_t kGameState = 0x060000;     // sub word: 2 racing, 1 and 3 entering and leaving a race
constexpr uint32_t kClassCursor = 0x060013;   // sub, low 2 bits
constexpr uint32_t kLapDistance = 0x060030;   // sub long; its high word is the distance word
constexpr uint32_t kBrake = 0x060070;         // sub word; above 32 counts as braking
constexpr uint32_t kSpeed = 0x060078;         // sub long, 16.16; its high word is the speed
constexpr uint32_t kCrash = 0x060094;         // sub, two bytes: either non-zero while the bike crashes
constexpr int kBrakingAbove = 32;
constexpr uint16_t kCountdownMenu = 0x09;
constexpr uint16_t kCountdownRace = 0x60;
constexpr uint16_t kCountdownEnd = 0x0001;     // written as a word, it ends the arcade's race
}  // namespace ndram

inline uint8_t* nd_main_ram(uint32_t a) { return M ? M + mem::kMainRam + (a & 0x7FFF) : nullptr; }
inline uint8_t* nd_sub_ram(uint32_t a) { return M ? M + mem::kSubRam + (a & 0x7FFF) : nullptr; }
inline unsigned nd_main8(uint32_t a) { return M ? *nd_main_ram(a) : 0; }
inline unsigned nd_main16(uint32_t a) { return M ? be16(nd_main_ram(a)) : 0; }
inline unsigned nd_sub8(uint32_t a) { return M ? *nd_sub_ram(a) : 0; }
inline unsigned nd_sub16(uint32_t a) { return M ? be16(nd_sub_ram(a)) : 0; }
inline uint32_t nd_sub32(uint32_t a) { return M ? be32(nd_sub_ram(a)) : 0; }
void nd_set_main8(uint32_t a, unsigned v);
void nd_set_main16(uint32_t a, unsigned v);
void nd_set_sub32(uint32_t a, uint32_t v);

int player_active(void);  // either player-active byte is set
int game_state(void);     // the sub program's game state word
int menu_active(void);    // the arcade's course, class and music select ran within the last 2 frames
int entry_active(void);   // the same for its initials entry
int machine_idle(void);   // attract or title, where a coin and START begin a game
int machine_ready(void);  // machine_idle without the menu condition
int nd_menu_phase(int p);  // the mode's menus: phases 1 to 7 and 10
bool nd_debug_on(void);    // LIVEDBG is set: the mode's steps write what they do to standard error

// ---- Phase machine, input filter and race launch.
extern int cfg_enh;       // Original Mode on
extern int cfg_ctl;       // console-style steering on
extern int phase;         // Phase
extern int nd_live;       // the live console game is the career's front end
extern int modesel_on_title;
extern int cur_modesel;   // 0 ARCADE MODE, 1 ORIGINAL MODE, 2 EXIT GAME
extern const char* races_unavailable;  // why ORIGINAL MODE cannot be chosen, or null (vrc_nd_set_unavailable)
extern int have_save;
extern int launch_course;
extern int nd_race;       // console race installed in the arcade, -1 for an arcade course
extern int nd_laps;       // its lap count, 0 on an arcade course
extern int launch_step;
extern int launch_timer;
extern int launch_class;
extern int live_music;
extern uint8_t racing;
extern uint8_t race_retired;
extern int back_held;
extern int live_buttons;  // console pad byte for the next live frame
extern int hiscore_saved;
extern uint8_t hiscore_backup[kHiscoreBytes];
extern int reset_request; // 0 none, 1 reset to the arcade title, 2 board reset keeping the phase
extern int exit_request;
extern int cheat_req;     // bit 0 bike upgrade, bit 1 money
extern int dev_race;      // development race 1..7, 0 off
extern uint8_t live_resolve;
extern int finish_t;
extern char save_path[kSavePathSize];

// This frame's menu signals, derived by the input filter with key repeat (left and right too).
extern int k_up, k_down, k_left, k_right, k_ok, k_back;

void begin_race_r(int course, int race);
// Puts back the arcade's high-score table saved at the launch, when one is saved.
void nd_restore_hiscores(void);
// save_path with "_nd" before the extension of its file name; 0 when it does not fit.
int nd_snapshot_path(char* out, size_t size);

// ---- Career menus.
extern int cur_title;     // title menu, and the confirmation (0 NO, 1 YES)
extern int cur_menu;      // 0 PARTS, 1 MECHANIC, 2 RACE, 3 END
extern int sel_course;
extern int cur_part;
extern int browse[kParts];
extern int cur_mech;      // 0..5 a part, 6 all parts
extern char msg[kMsgSize];
extern int msg_timer;

void nd_menu_input(void);            // the menu phases 2 to 7 and 10, once per frame
int64_t nd_repair_cost(int part);    // for the fitted grade and the condition of the profile

// ---- The player's files that fail: logged and told through vrc_nd_notices.
constexpr const char* kCareerFile = "your Original Mode career";
constexpr const char* kConsoleFile = "your console game";
void nd_save_failed(const char* what, const char* path, const char* reason);
// A file that could not be read for the reason given is moved aside (files.h); when that fails it stays
// and nothing may be written over it while the program runs.
void nd_keep_unreadable(const char* what, const char* path, const char* reason);
// Whether a save may write the file: not while it holds what could not be read nor moved aside; a save
// refused so gives kHeldReason.
bool nd_may_write(const char* path);
constexpr const char* kHeldReason = "the file there could not be read, and is left as it is";

// ---- Career profile and save file.
struct OriginalProfile {
    int32_t money;
    int32_t grade[kParts];
    int32_t condition[kParts];   // 15 top, 0 worn out, negative broken
    int32_t rivals[kCourses];    // rivals beaten, 4 = all
    int32_t wins;
    int32_t losses;
    int32_t unlocked;            // courses open, from AFRICA on
    int32_t best[kCourses];      // best race time in arcade frames, 0 none
};
static_assert(sizeof(OriginalProfile) == 24 * 4, "the profile is 24 integers");

extern OriginalProfile pf;
void profile_new(OriginalProfile* p);
// 1 when the whole file was written and put in place of the old one; else 0, the failure logged and told.
int profile_save(void);
// 1 when the file is a save of this version with every value or none (a new career); 0 when it cannot
// be opened (pf then untouched), and 0 when it has no version line, another version or only some
// values: pf then holds what was read, and the file is put aside (nd_keep_unreadable).
int profile_load(void);
// The save file's text for a profile.
int profile_text(const OriginalProfile* p, char* out, size_t size);

// ---- Bike model.
struct PartGrade {
    const char* name;
    int32_t price;
};
extern const char* const part_label[kParts];
extern const int ngrades[kParts];
extern const PartGrade grades[kParts][kMaxGrades];
extern const float eng_accel[6];
extern const float muf_accel[4];
extern const float oil_accel[4];
extern const int eng_top[6];
extern const float brk_power[5];
extern const float tire_push[5];
extern const int frame_rates[7][3];  // centre, steer and counter steps
extern const char* const broken_msg[kParts];

extern int nd_pot;
extern int nd_pot_tick;
extern uint32_t spd_last;
extern int crash_prev;
extern int bump_spd, bump_cool, bumps;
extern int broken_part;
extern int broken_t;
extern int wear_t[kParts];
extern int wear_d[kParts];

float accel_factor(void);
int32_t nd_grip_for_race(void);   // the corner push factor of the fitted tyre
void nd_crash_damage(void);
void nd_bump_check(int crashing);
int nd_damage_frame(void);        // 1 when a breakdown ended the race
void nd_speed_rewrite(void);
void nd_wear_after_race(void);

// ---- Race monitor, rivals, finish and prizes.
struct RivalRider {
    const char* name;
    const char* line;
};
extern const char* const course_name[kCourses];
extern const char* const class_name[kCourses];
extern const int course_stages[kCourses];
extern const int course_allow[kCourses];
extern const int32_t prize[kCourses][kRivalsPerCourse];
extern const double rival_pace[kRivalsPerCourse];
extern const RivalRider rivals[kCourses][kRivalsPerCourse];

extern int race_frames;
extern int stage_prev;
extern int lap_start_f, lap_last_f;
extern float gap_secs;
extern int gap_timer;
extern int msg_t, msg_you_cs, msg_rv_cs;
extern int rv_lap_cs[kLapTimes];
extern int live_rv_cs[kLapTimes];
extern uint32_t bar_acc, bar_pos;
extern uint16_t rv_bot[kRivalSamples], rv_h[kRivalSamples];
extern int rv_w, rv_n;
extern int crashes, brake_frames;
extern int result_time, result_rival, result_win, result_prize;
extern uint8_t result_ready;

int rival_frames(int course);
void rival_sample(void);
void finish_race(void);
int nd_race_of(int course);  // the console race a course's next rival is raced on

// Single steps of the mode for tools; nothing in the program calls them.
int nd_test_phase(void);
void nd_test_rival_sample(void);
int nd_test_finish(void);
int nd_finish_t(void);
void nd_test_result(int flag);

// ---- Sound routing.
extern int cfg_music;   // the console soundtrack is on
extern int pv_mode;     // music preview: 0 none, 1 the arcade's sound CPU plays it, 2 an MP3 track does
extern int pv_q[4];
extern int pv_qn;
extern int snd_pending; // a held race-music command, -1 none
extern int snd_pending_f;

void nd_end_preview(void);
// A command as the players hear it: the console driver's command (with the console soundtrack on, in
// the phases that play it) and the MP3 player.
void nd_play_command(int command);
int nd_command_hook(int command);
void vrc_nd_music_command(int command);
int vrc_nd_hold_music(void);
