// The sound board's time base and command latch.
//
// Not built yet: the Z80 core, the YM2151 and the PCM chip. Until they join, z_run_until moves the
// Z80 clock on in 4-cycle steps as the held Z80 does, whether or not the main CPU releases it, and
// the chips' clocks and sample counts advance with it while their samples stay silent; a latch write
// counts its NMI request in z_nmi_requests, which nothing takes yet.
#include "sound.h"

#include <cstring>

uint32_t z_clock;
uint32_t opm_clock_t;
int opm_sub;
uint32_t pcm_clock_t;
double z_target;

float ym_l[kSoundBufferSize];
float ym_r[kSoundBufferSize];
float pc_l[kSoundBufferSize];
float pc_r[kSoundBufferSize];
int ym_n;
int pc_n;

uint8_t sound_latch;
uint8_t pbf;
int z_reset_held = 1;
int z_nmi_requests;

void (*z_run_probe)(double target);

namespace {

constexpr uint32_t kOpmStep = 2;      // Z80 cycles per YM2151 clock
constexpr int kOpmPerSample = 32;     // YM2151 clocks per output sample
constexpr uint32_t kPcmStep = 128;    // Z80 cycles per PCM tick
constexpr int kMaxSamples = kSoundBufferSize - 1;

void sound_advance(uint32_t count) {
    while (opm_clock_t + kOpmStep <= count) {
        opm_clock_t += kOpmStep;
        if (++opm_sub == kOpmPerSample) {
            opm_sub = 0;
            if (ym_n < kMaxSamples) {
                ym_l[ym_n + 1] = 0.0f;
                ym_r[ym_n + 1] = 0.0f;
                ++ym_n;
            }
        }
    }
    while (pcm_clock_t + kPcmStep <= count) {
        pcm_clock_t += kPcmStep;
        if (pc_n < kMaxSamples) {
            pc_l[pc_n + 1] = 0.0f;
            pc_r[pc_n + 1] = 0.0f;
            ++pc_n;
        }
    }
}

}  // namespace

void z_run_until(double target) {
    if (z_run_probe) z_run_probe(target);
    while (target > static_cast<double>(z_clock)) {
        z_clock += 4;
        sound_advance(z_clock);
    }
}

void sound_latch_write(uint8_t value) {
    sound_latch = value;
    if (!pbf) {
        pbf = 1;
        ++z_nmi_requests;
    }
}

void sound_reset(void) {
    z_reset_held = 1;
    z_nmi_requests = 0;
    pbf = 0;
    sound_latch = 0;
    z_clock = 0;
    opm_clock_t = 0;
    pcm_clock_t = 0;
    opm_sub = 0;
    z_target = 0.0;
    ym_n = 0;
    pc_n = 0;
    std::memset(ym_l, 0, sizeof ym_l);
    std::memset(ym_r, 0, sizeof ym_r);
    std::memset(pc_l, 0, sizeof pc_l);
    std::memset(pc_r, 0, sizeof pc_r);
}
