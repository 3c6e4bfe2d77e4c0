/*
 * Keeps the audio cushion's state from one game frame to the next. host_cushion_queued turns the
 * device position into a queued count. host_cushion_step may grow the target after the queue ran
 * low. host_cushion_block sizes the frame's block around the target, carrying the leftover
 * fraction of a sample frame forward.
 */
#include "cushion.h"

void host_cushion_init(Cushion* c) { *c = Cushion{kCushionStart, 0, 0, 0.0}; }

long host_cushion_queued(unsigned long long written, int position_ok, unsigned long position) {
    if (!position_ok) return kCushionStart;
    // The device counts in 32 bits; so does the difference.
    long q = static_cast<long>(static_cast<int>(static_cast<unsigned>(written) - static_cast<unsigned>(position)));
    return q < 0 ? 0 : q;
}

int host_cushion_step(Cushion* c, long queued, int paused, long frames_run) {
    if (paused || frames_run <= 120) return 0;
    if (c->cooldown > 0) {
        --c->cooldown;
        return 0;
    }
    if (queued <= 299 && c->target <= kCushionMax - 1) {
        c->target += kCushionStep;
        c->cooldown = 120;
        ++c->dry_count;
        return 1;
    }
    return 0;
}

int host_cushion_block(Cushion* c, long queued, double d) {
    // Example: with target 3200, 4800 queued and d = 1/60, the correction is -0.005, so about 796
    // frames are asked for instead of 800.
    double correction = static_cast<double>(c->target - queued) / c->target * 0.01;
    if (correction > 0.01) correction = 0.01;
    if (correction < -0.01) correction = -0.01;
    c->carried += d * kSampleRate * (1 + correction);
    double whole = static_cast<double>(static_cast<long>(c->carried));
    c->carried -= whole;
    return whole > kBlockFramesMax ? kBlockFramesMax : static_cast<int>(whole);
}

int host_cushion_accepts(const Cushion* c, long queued) { return queued < 4L * c->target; }
