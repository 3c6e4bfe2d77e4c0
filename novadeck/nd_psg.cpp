// The console's programmable sound generator: three square-wave tone channels and one noise channel,
// each with a 4-bit attenuation, programmed through a single write-only port with a latched register.
#include <cmath>

#include "novadeck/nd_sound_internal.h"

namespace ndsnd {

float psg_vol_tab[16];

namespace {

constexpr double kFullLevel = 110.0;
constexpr uint16_t kNoiseSeed = 0x8000;

// A tone period below 2 reloads its counter with 1 and keeps the channel silent.
int32_t reload(uint16_t period)
{
    return period < 2 ? 1 : period;
}

void set_noise(Psg* p, uint8_t byte)
{
    p->noise = byte & 7;
    p->shift = kNoiseSeed;
}

}  // namespace

void psg_fill_volumes(void)
{
    for (int n = 0; n < 15; n++) psg_vol_tab[n] = static_cast<float>(kFullLevel * std::pow(10.0, -n / 10.0));
    psg_vol_tab[15] = 0.0f;
}

void psg_reset(Psg* p)
{
    *p = Psg{};
    for (uint8_t& a : p->atten) a = 15;
    p->shift = kNoiseSeed;
}

void psg_write(Psg* p, uint8_t byte)
{
    if (byte & 0x80) {
        p->latch = (byte >> 4) & 7;
        const int ch = p->latch >> 1;
        if (byte & 0x10) p->atten[ch] = byte & 15;
        else if (p->latch == 6) set_noise(p, byte);
        else p->period[ch] = static_cast<uint16_t>((p->period[ch] & 0x3F0) | (byte & 15));
        return;
    }
    const int ch = p->latch >> 1;
    if (p->latch & 1) p->atten[ch] = byte & 15;
    else if (p->latch == 6) set_noise(p, byte);
    else p->period[ch] = static_cast<uint16_t>((p->period[ch] & 15) | (byte & 0x3F) << 4);
}

void psg_tick(Psg* p)
{
    for (int c = 0; c < 3; c++) {
        if (--p->count[c] <= 0) {
            p->out[c] ^= 1;
            p->count[c] = reload(p->period[c]);
        }
    }
    if (--p->count[3] <= 0) {
        const int rate = p->noise & 3;
        p->count[3] = rate == 3 ? reload(p->period[2]) : 16 << rate;
        p->toggle ^= 1;
        if (p->toggle) {
            const unsigned s = p->shift;
            const unsigned bit = (p->noise & 4) ? (s ^ (s >> 3)) & 1 : s & 1;
            p->shift = static_cast<uint16_t>(s >> 1 | bit << 15);
        }
    }
}

float psg_level(const Psg* p)
{
    float sum = 0.0f;
    for (int c = 0; c < 3; c++) {
        if (p->period[c] < 2) continue;
        const float v = psg_vol_tab[p->atten[c]];
        sum += p->out[c] ? v : -v;
    }
    const float v = psg_vol_tab[p->atten[3]];
    return sum + ((p->shift & 1) ? v : -v);
}

}  // namespace ndsnd
