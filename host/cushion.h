// The wave-out cushion: how many sample frames to ask of the board for one game frame so that the
// queued amount stays near a target, and when to enlarge the target because the queue ran dry.
#pragma once

constexpr int kSampleRate = 48000;
constexpr int kRingBuffers = 32;
constexpr int kBlockFramesMax = 1100;
constexpr int kCushionStart = 3200;
constexpr int kCushionStep = 800;
constexpr int kCushionMax = 9600;
constexpr int kPrefill[3] = {1100, 1100, 1000};

struct Cushion {
    int target;      // m, the queued frames aimed at
    int cooldown;    // game frames before the target may grow again
    int dry_count;   // times the target grew
    double carried;  // fraction of a sample frame carried to the next game frame
};

void host_cushion_init(Cushion* c);
// The queued frames from what was written and the device's play position (in samples); a failed
// position read counts as the starting cushion.
long host_cushion_queued(unsigned long long written, int position_ok, unsigned long position);
// The target step of one game frame, frames_run game frames having run before it: only unpaused
// frames after the first 120 count. Returns 1 when the target grew.
int host_cushion_step(Cushion* c, long queued, int paused, long frames_run);
// The number of frames to produce for a game frame of d seconds, queued frames being queued.
int host_cushion_block(Cushion* c, long queued, double d);
// 1 when a produced block is to be written rather than dropped (the queue holds under four targets).
int host_cushion_accepts(const Cushion* c, long queued);
