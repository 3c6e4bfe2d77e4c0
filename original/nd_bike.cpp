// The career bike: six parts in grades, each kept in a condition from 15 down to 0 or broken. The
// arcade knows nothing of them, so the mode makes them felt by rewriting its values while a career race
// runs: the gain of speed, the top speed and braking, the corner push factor, damage from crashes and
// bumps, breakdowns, and wear after the race. The console-style handlebar lives here too.
#include <cstdio>

#include "nd_state.h"
#include "original.h"

const char* const part_label[kParts] = {"FRAME", "ENGINE", "BRAKE", "MUFFLER", "OIL", "TIRE"};
const int ngrades[kParts] = {6, 6, 5, 4, 4, 5};
const PartGrade grades[kParts][kMaxGrades] = {
    {{"IRON CRADLE", 1200}, {"DOUBLE CRADLE", 2000}, {"ALUMINIUM DOUBLE CRADLE", 8000}, {"ALUMINIUM SPACE", 128000},
     {"TITANIUM SPACE", 500000}, {"TITANIUM MONOCOQUE", 8000000}},
    {{"OHC NORMAL", 600}, {"DOHC NORMAL", 2000}, {"DOHC V4", 8000}, {"TURBO V4", 32000}, {"CERAMIC TURBO", 512000},
     {"TWIN TURBO", 8192000}},
    {{"DRUM", 400}, {"DISC", 1500}, {"VENTILATED DISC", 6000}, {"DOUBLE DISC", 24000}, {"ANTI-SKID", 90000}, {}},
    {{"NORMAL", 300}, {"COL", 1500}, {"WORKS ORIGINAL", 6000}, {"PRIVATE ORIGINAL", 90000}, {}, {}},
    {{"REGULAR", 100}, {"MANUAL", 200}, {"TOP", 3200}, {"PRIVATE ORIGINAL", 14000}, {}, {}},
    {{"NORMAL", 300}, {"RADIAL", 400}, {"HIGH PERFORMANCE", 1500}, {"SLICK", 6000}, {"ORIGINAL SLICK", 24000}, {}},
};
const float eng_accel[6] = {0.7f, 0.8f, 0.9f, 1.0f, 1.12f, 1.25f};
const float muf_accel[4] = {0.0f, 0.03f, 0.06f, 0.1f};
const float oil_accel[4] = {0.0f, 0.02f, 0.04f, 0.07f};
const int eng_top[6] = {222, 238, 256, 999, 999, 999};  // speed units; 999 never binds
const float brk_power[5] = {0.7f, 0.85f, 1.0f, 1.15f, 1.3f};
const float tire_push[5] = {1.3f, 1.2f, 1.05f, 0.92f, 0.8f};
// Rows 0..5 by FRAME grade in a career launch or race, row 6 at every other time.
const int frame_rates[7][3] = {{2, 3, 6}, {2, 4, 8}, {2, 4, 9}, {3, 5, 11}, {4, 7, 16}, {5, 8, 18}, {3, 6, 16}};
const char* const broken_msg[kParts] = {"YOUR FRAME IS BROKEN!",   "YOUR ENGINE IS BROKEN!", "YOUR BRAKE IS BROKEN!",
                                        "YOUR MUFFLER IS BROKEN!", "YOUR OIL IS EMPTY!",     "YOUR TIRE IS BROKEN!"};

int32_t nd_grip_q8 = 256;
int nd_pot = 128;
int nd_pot_tick;
uint32_t spd_last;
int crash_prev;
int bump_spd, bump_cool, bumps;
int broken_part = -1;
int broken_t;
int wear_t[kParts];
int wear_d[kParts];

namespace {

constexpr int kPotCentre = 128;
constexpr int kPotMin = 58;
constexpr int kPotMax = 198;
constexpr int kDefaultRow = 6;
constexpr int kBumpCooldown = 60;
constexpr int kSlowBreakdownFrames = 180;  // a BRAKE or MUFFLER breakdown only shows its message
constexpr int kStopBreakdownFrames = 240;  // a FRAME, ENGINE or TIRE breakdown retires the bike
constexpr int kDryFrames = 600;            // frames a worn-out MUFFLER or TIRE lasts
constexpr int kBreakSpeed = 155;
constexpr uint32_t kBreakdownSlowing = 0x30000;
constexpr uint32_t kOverTopSlowing = 0x4000;
constexpr int kRacePeriod = 10800;         // frames of one wear period, 3 minutes

int speed_word(void) { return static_cast<int>(nd_sub32(ndram::kSpeed) >> 16); }

int braking(void) { return static_cast<int>(nd_sub16(ndram::kBrake)) > ndram::kBrakingAbove; }

float condition_share(int part) {
    const int c = pf.condition[part];
    return c < 0 ? 0.0f : static_cast<float>(c) / 15.0f;
}

void start_breakdown(int part) {
    broken_part = part;
    broken_t = 0;
}

// A worn-out part that is neither driven hard nor braked on lasts a while before it gives.
bool dries_out(int part) { return pf.condition[part] == 0 && wear_t[part]++ >= kDryFrames; }

}  // namespace

// Every third call the handlebar moves towards the steering, counter-steering through the centre faster.
int nd_steer_adc(float steer, int* out) {
    if (!cfg_ctl) return 0;
    if (nd_pot_tick++ >= 2) {
        nd_pot_tick = 0;
        const int g = pf.grade[kFrame];
        const bool career = (phase == kPhaseLaunch || phase == kPhaseRace) && cfg_enh && g >= 0 && g < 6;
        const int row = career ? g : kDefaultRow;
        int c = frame_rates[row][0], s = frame_rates[row][1], r = frame_rates[row][2];
        if (row >= 2) {
            const int bonus = speed_word() >> 7;
            c += bonus;
            s += bonus;
            r += bonus;
        }
        int p = nd_pot;
        if (steer < -0.3f)
            p += p >= kPotCentre ? s : r;
        else if (steer > 0.3f)
            p -= p >= kPotCentre ? r : s;
        else if (p > kPotCentre)
            p -= c;
        else if (p < kPotCentre)
            p += c;
        nd_pot = p < kPotMin ? kPotMin : p > kPotMax ? kPotMax : p;
    }
    *out = nd_pot >= 108 && nd_pot <= 148 ? kPotCentre : (nd_pot - kPotCentre) * 144 / 140 + kPotCentre;
    return 1;
}

float accel_factor(void) {
    const float mc = condition_share(kMuffler), oc = condition_share(kOil);
    const float ec = 0.85f + 0.15f * condition_share(kEngine);
    return (eng_accel[pf.grade[kEngine]] + muf_accel[pf.grade[kMuffler]] * mc + oil_accel[pf.grade[kOil]] * oc) * ec *
           (0.95f + 0.05f * oc);
}

int32_t nd_grip_for_race(void) {
    const float t = pf.condition[kTire] < 0 ? 1.35f : 1.0f + 0.35f * (1.0f - condition_share(kTire));
    return static_cast<int32_t>(t * tire_push[pf.grade[kTire]] * 256.0f);
}

void nd_crash_damage(void) {
    pf.condition[kFrame] -= 3;
    pf.condition[kEngine] -= 1;
    pf.condition[kBrake] -= 2;
    pf.condition[kMuffler] -= 2;
    if (nd_debug_on())
        std::fprintf(stderr, "crash: frame %d engine %d brake %d muffler %d\n", pf.condition[kFrame],
                     pf.condition[kEngine], pf.condition[kBrake], pf.condition[kMuffler]);
}

// A sudden loss of speed without braking or crashing is a bump.
void nd_bump_check(int crashing) {
    const int v = speed_word();
    if (bump_cool > 0) {
        --bump_cool;
    } else if (!crashing && bump_spd - v >= 8 && !braking()) {
        --pf.condition[kMuffler];
        --pf.condition[kFrame];
        bump_cool = kBumpCooldown;
        ++bumps;
        if (nd_debug_on())
            std::fprintf(stderr, "bump: frame %d muffler %d\n", pf.condition[kFrame], pf.condition[kMuffler]);
    }
    bump_spd = v;
}

int nd_damage_frame(void) {
    if (broken_part == kBrake || broken_part == kMuffler) {
        if (broken_t++ >= kSlowBreakdownFrames) broken_part = -1;
        return 0;
    }
    if (broken_part == kFrame || broken_part == kEngine || broken_part == kTire) {
        const uint32_t s = nd_sub32(ndram::kSpeed);
        nd_set_sub32(ndram::kSpeed, s > kBreakdownSlowing ? s - kBreakdownSlowing : 0);
        if (broken_t++ >= kStopBreakdownFrames) {
            race_retired = 1;
            finish_race();
            nd_set_main16(ndram::kCountdown, ndram::kCountdownEnd);
            return 1;
        }
        return 0;
    }
    // Oil run dry takes the engine with it.
    if (speed_word() >= kBreakSpeed) {
        if (pf.condition[kEngine] == 0) pf.condition[kEngine] = -1;
        if (pf.condition[kOil] == 0) pf.condition[kOil] = pf.condition[kEngine] = -1;
    }
    if (pf.condition[kBrake] == 0 && braking()) {
        pf.condition[kBrake] = -1;
        start_breakdown(kBrake);
    }
    if (dries_out(kMuffler)) {
        pf.condition[kMuffler] = -1;
        start_breakdown(kMuffler);
    }
    if (dries_out(kTire)) pf.condition[kTire] = -1;
    if (pf.condition[kFrame] < 0)
        start_breakdown(kFrame);
    else if (pf.condition[kEngine] < 0)
        start_breakdown(kEngine);
    else if (pf.condition[kTire] < 0)
        start_breakdown(kTire);
    return 0;
}

// The fitted parts scale the speed the arcade gained, cap it at the engine's top speed and scale braking.
void nd_speed_rewrite(void) {
    const bool brakes = braking();
    if (brakes) ++brake_frames;
    const uint32_t s = nd_sub32(ndram::kSpeed);
    const int64_t d = static_cast<int64_t>(s) - spd_last;
    int64_t n = s;
    if (d > 0) {
        n = spd_last + static_cast<int64_t>(accel_factor() * static_cast<float>(d));
        const int64_t top = static_cast<int64_t>(eng_top[pf.grade[kEngine]]) << 16;
        if (n > top) n = spd_last <= top ? top : static_cast<int64_t>(spd_last) - kOverTopSlowing;
    } else if (d < 0 && brakes) {
        const float power = brk_power[pf.grade[kBrake]];
        const float b = pf.condition[kBrake] < 0 ? 0.8f * power : (0.8f + 0.2f * condition_share(kBrake)) * power;
        n = spd_last + static_cast<int64_t>(b * static_cast<float>(d));
    }
    if (n < 0) n = 0;
    if (n != s) nd_set_sub32(ndram::kSpeed, static_cast<uint32_t>(n));
    spd_last = static_cast<uint32_t>(n);
}

void nd_wear_after_race(void) {
    const int periods = race_frames / kRacePeriod, c = crashes / 2;
    const int wear[kParts] = {c, periods + 1, brake_frames / 900 + 1, 1, periods + 2, c + periods + 1};
    for (int k = 0; k < kParts; ++k) {
        const int cond = pf.condition[k] < 0 ? 0 : pf.condition[k];
        wear_d[k] = wear[k] < cond ? wear[k] : cond;
        pf.condition[k] = cond - wear_d[k];
    }
}
