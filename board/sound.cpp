// The sound board: the Z80 stepped one instruction at a time up to the time the frame scheduler or a
// latch write asks for, the YM2151 clocked once per two Z80 cycles, the 16-voice PCM chip ticking every
// 128, their samples collected per frame, and the board's 48000 Hz mix with the soundtrack and the
// console sound on top.
#include "sound.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "memory.h"
#include "music.h"
#include "novadeck/nd_sound.h"
#include "original.h"
#include "seams.h"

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

Z80 Z;
opm_t OPM;
PcmVoice voice[kPcmVoices];
uint8_t pcmram[256];

uint32_t vrc_debug_pcm_writes;
uint32_t vrc_debug_opm_writes;
int vrc_debug_mix;

void (*z_run_probe)(double target);

namespace {

constexpr uint32_t kOpmStep = 2;      // Z80 cycles per YM2151 clock
constexpr int kOpmPerSample = 32;     // YM2151 clocks per output sample
constexpr uint32_t kPcmStep = 128;    // Z80 cycles per PCM tick
constexpr uint32_t kHeldStep = 4;     // Z80 cycles that pass per step while the Z80 is held
constexpr int kMaxSamples = kSoundBufferSize - 1;
constexpr float kSampleScale = 1.0f / 32768.0f;
constexpr uint16_t kLatchReadPc = 0x006E;  // just past the sound program's command fetch at 0x006C
constexpr int kOutputRate = 48000;
constexpr uint16_t kPcmBase = 0xF000;  // Z80 addresses: the program below, the PCM chip, then the RAM
constexpr uint16_t kRamBase = 0xF800;
static_assert(kPcmBase % kZ80PageSize == 0 && kRamBase % kZ80PageSize == 0, "the map's regions are whole pages");

void install_bus() {
    Z.read = z_read;
    Z.write = z_write;
    Z.in = z_in;
    Z.out = z_out;
    Z.user = nullptr;
    // The program and the RAM are plain memory to the Z80: its reads of them (and writes to the RAM)
    // go straight to the block, as z_read and z_write would take them.
    if (!M) return;
    for (uint32_t a = 0; a < kPcmBase; a += kZ80PageSize)
        Z.read_page[a >> kZ80PageBits] = M + mem::kSoundProgram + a;
    for (uint32_t a = kRamBase; a < 0x10000; a += kZ80PageSize) {
        Z.read_page[a >> kZ80PageBits] = M + mem::kZ80Ram + (a - kRamBase);
        Z.write_page[a >> kZ80PageBits] = M + mem::kZ80Ram + (a - kRamBase);
    }
}

// What a tick needs of a voice besides its position, taken from its registers as they are written.
struct PcmTickView {
    uint32_t bank;       // where the voice's sample bank starts in the board's memory block
    uint32_t stop_page;  // the page just past the end page
    int32_t vol_l;
    int32_t vol_r;
};
PcmTickView tick_view[kPcmVoices];

void pcm_refresh_view(int i) {
    const PcmVoice& v = voice[i];
    tick_view[i] = {mem::kPcmSamples + (static_cast<uint32_t>(v.ctrl & 0x30) << 12), (v.end + 1u) & 0xFF,
                    v.vol[0] & 0x7F, v.vol[1] & 0x7F};
}

void pcm_tick() {
    int32_t left = 0;
    int32_t right = 0;
    for (int i = 0; i < kPcmVoices; ++i) {
        PcmVoice& v = voice[i];
        const PcmTickView& view = tick_view[i];
        if (v.ctrl & 1) {
            v.addr &= 0xFFFF00;
            continue;
        }
        if ((v.addr >> 16) == view.stop_page) {
            if (v.ctrl & 2) {
                v.ctrl |= 1;
                continue;
            }
            v.addr = static_cast<uint32_t>(v.loop) << 8;
        }
        // The bank (bits 16-17) and the 16-bit offset in it never carry into each other.
        const int32_t s = M[view.bank + (v.addr >> 8)] - 128;
        left += view.vol_l * s;
        right += view.vol_r * s;
        v.addr = (v.addr + v.freq) & 0xFFFFFF;
    }
    if (pc_n < kMaxSamples) {
        pc_l[pc_n + 1] = static_cast<float>(left) * kSampleScale;
        pc_r[pc_n + 1] = static_cast<float>(right) * kSampleScale;
        ++pc_n;
    }
}

// The value a PCM register reads: the voice field it names, else the raw byte last written.
uint8_t pcm_read(uint16_t address) {
    const PcmVoice& v = voice[(address >> 3) & 15];
    switch (address & 0x87) {
    case 0x02: return v.vol[0];
    case 0x03: return v.vol[1];
    case 0x04: return static_cast<uint8_t>(v.loop);
    case 0x05: return static_cast<uint8_t>(v.loop >> 8);
    case 0x06: return v.end;
    case 0x07: return v.freq;
    case 0x84: return static_cast<uint8_t>(v.addr >> 8);
    case 0x85: return static_cast<uint8_t>(v.addr >> 16);
    case 0x86: return v.ctrl;
    default: return pcmram[address & 0xFF];
    }
}

void pcm_write(uint16_t address, uint8_t value) {
    pcmram[address & 0xFF] = value;
    const int i = (address >> 3) & 15;
    PcmVoice& v = voice[i];
    switch (address & 0x87) {
    case 0x02: v.vol[0] = value; break;
    case 0x03: v.vol[1] = value; break;
    case 0x04: v.loop = static_cast<uint16_t>((v.loop & 0xFF00) | value); break;
    case 0x05: v.loop = static_cast<uint16_t>((v.loop & 0x00FF) | value << 8); break;
    case 0x06: v.end = value; break;
    case 0x07: v.freq = value; break;
    case 0x84: v.addr = (v.addr & 0xFF00FF) | static_cast<uint32_t>(value) << 8; break;
    case 0x85: v.addr = (v.addr & 0x00FFFF) | static_cast<uint32_t>(value) << 16; break;
    case 0x86: v.ctrl = value; break;
    default: break;
    }
    pcm_refresh_view(i);
}

// The Z80's read of the command latch. Only the sound program's command fetch is routed through
// Original Mode, which may replace the byte or hand it to the soundtrack and the console driver.
uint8_t latch_read(const Z80* z) {
    if (z->pc == kLatchReadPc) {
        sound_latch = static_cast<uint8_t>(vrc_nd_route_sound(sound_latch));
        if (std::getenv("SOUNDTRACE") && sound_latch != 0x80)
            std::fprintf(stderr, "sound f%ld cmd=%02X external=%d\n", static_cast<long>(vrc_frame_no), sound_latch,
                         vrc_music_current_track());
    }
    pbf = 0;
    return sound_latch;
}

// One chip's value at output frame i of n: the frame's samples 0..count stretched over n frames.
float stretched(const float* b, int count, int i, int n) {
    if (count < 1) return b[0];
    const double pos = static_cast<double>(i + 1) * count / n;
    const int k = static_cast<int>(pos);
    if (k >= count) return b[count];
    return static_cast<float>(b[k] + (b[k + 1] - b[k]) * (pos - k));
}

int16_t to_pcm16(float v) {
    float s = v * 32767.0f;
    if (s > 32767.0f) s = 32767.0f;
    if (s < -32768.0f) s = -32768.0f;
    return static_cast<int16_t>(s);
}

// The chip is clocked in runs up to its next output sample: only the clock that completes a sample
// asks for the output. The clocks and the sample count stay in registers through the calls.
void advance_opm(uint32_t count) {
    uint32_t t = opm_clock_t;
    int sub = opm_sub;
    int n = ym_n;
    uint32_t clocks = (count - t) / kOpmStep;
    while (clocks > 0) {
        const uint32_t to_sample = static_cast<uint32_t>(kOpmPerSample - sub);
        if (clocks < to_sample) {
            OPM_ClockMany(&OPM, clocks);
            t += clocks * kOpmStep;
            sub += static_cast<int>(clocks);
            break;
        }
        OPM_ClockMany(&OPM, to_sample - 1);
        int32_t out[2];
        OPM_Clock(&OPM, out, nullptr, nullptr, nullptr);
        t += to_sample * kOpmStep;
        clocks -= to_sample;
        sub = 0;
        if (n < kMaxSamples) {
            ym_l[n + 1] = static_cast<float>(out[0]) * kSampleScale;
            ym_r[n + 1] = static_cast<float>(out[1]) * kSampleScale;
            ++n;
        }
    }
    opm_clock_t = t;
    opm_sub = sub;
    ym_n = n;
}

// While z_run_until runs the Z80, z_clock stays at the run's start and the core's cycle count
// carries the time: an access is at z_clock plus the cycles the core has counted since.
bool z_running;
uint32_t run_start_cycles;

uint32_t z_now() { return z_running ? z_clock + (Z.cycles - run_start_cycles) : z_clock; }

// Z80 cycles from z_clock up to target (above it): the run ends at the first step that reaches it.
uint32_t cycles_to(double target) {
    const double d = std::ceil(target - static_cast<double>(z_clock));
    return d < 4294967295.0 ? static_cast<uint32_t>(d) : 0xFFFFFFFFu;
}

void probe(int part, int begin) {
    if (vrc_part_probe) vrc_part_probe(part, begin);
}

void opm_catch_up(uint32_t count) {
    if (opm_clock_t + kOpmStep <= count) advance_opm(count);
}

void pcm_catch_up(uint32_t count) {
    while (pcm_clock_t + kPcmStep <= count) {
        pcm_tick();
        pcm_clock_t += kPcmStep;
    }
}

}  // namespace

void sound_advance(uint32_t count) {
    probe(kPartYm2151, 1);
    opm_catch_up(count);
    probe(kPartYm2151, 0);
    probe(kPartPcm, 1);
    pcm_catch_up(count);
    probe(kPartPcm, 0);
}

// The chips only change through their registers and are only seen through them and through their
// samples, so each is brought up to the Z80's time at its own accesses and at the end, not after every
// instruction: what every access and every sample sees is the same.
void z_run_until(double target) {
    if (z_run_probe) z_run_probe(target);
    probe(kPartSound, 1);
    while (target > static_cast<double>(z_clock)) {
        if (z_reset_held) {
            z_clock += kHeldStep;
            if (Z.pc != 0 || Z.cycles != 0) {
                z80_init(&Z);
                install_bus();
            }
        } else {
            run_start_cycles = Z.cycles;
            z_running = true;
            z80_run(&Z, cycles_to(target));
            z_running = false;
            z_clock += Z.cycles - run_start_cycles;
        }
    }
    sound_advance(z_clock);
    probe(kPartSound, 0);
}

namespace {

uint8_t pcm_access(uint16_t address, int write, uint8_t value) {
    probe(kPartPcm, 1);
    pcm_catch_up(z_now());
    uint8_t got = 0;
    if (write) pcm_write(address, value);
    else got = pcm_read(address);
    probe(kPartPcm, 0);
    return got;
}

// The YM2151 is clocked up to the access, which it takes at that clock without working through its
// cycles: its status comes from its counters and a write waits for the chip to reach it, so the chip
// runs in the long stretches its output pins ask for.
uint8_t opm_access(uint16_t port, int write, uint8_t value) {
    probe(kPartYm2151, 1);
    opm_catch_up(z_now());
    uint8_t got = 0;
    if (write) OPM_Post(&OPM, port & 1, value);
    else got = OPM_Status(&OPM);
    probe(kPartYm2151, 0);
    return got;
}

}  // namespace

uint8_t z_read(void*, uint16_t address) {
    if (address < kPcmBase) return M[mem::kSoundProgram + address];
    if (address >= kRamBase) return M[mem::kZ80Ram + (address & 0x7FF)];
    probe(kPartSoundBus, 1);
    const uint8_t got = pcm_access(address, 0, 0);
    probe(kPartSoundBus, 0);
    return got;
}

void z_write(void*, uint16_t address, uint8_t value) {
    if (address < kPcmBase) return;
    if (address >= kRamBase) {
        M[mem::kZ80Ram + (address & 0x7FF)] = value;
        return;
    }
    probe(kPartSoundBus, 1);
    ++vrc_debug_pcm_writes;
    pcm_access(address, 1, value);
    probe(kPartSoundBus, 0);
}

uint8_t z_in(Z80* z, uint16_t port) {
    probe(kPartSoundBus, 1);
    const uint8_t p = static_cast<uint8_t>(port);
    uint8_t got = 0xFF;
    if (p < 0x40) got = opm_access(port, 0, 0);
    else if (p < 0x80) got = latch_read(z);
    probe(kPartSoundBus, 0);
    return got;
}

void z_out(Z80*, uint16_t port, uint8_t value) {
    const uint8_t p = static_cast<uint8_t>(port);
    if (p >= 0x40) return;
    probe(kPartSoundBus, 1);
    ++vrc_debug_opm_writes;
    opm_access(port, 1, value);
    probe(kPartSoundBus, 0);
}

void sound_latch_write(uint8_t value) {
    sound_latch = value;
    if (!pbf) {
        pbf = 1;
        z80_gen_nmi(&Z);
    }
}

void sound_reset(void) {
    std::memset(voice, 0, sizeof voice);
    for (int i = 0; i < kPcmVoices; ++i) {
        voice[i].ctrl = 1;
        pcm_refresh_view(i);
    }
    std::memset(pcmram, 0, sizeof pcmram);
    OPM_Reset(&OPM, 0);
    z80_init(&Z);
    install_bus();
    z_reset_held = 1;
    sound_latch = 0;
    pbf = 0;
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

void vrc_audio(uint32_t* buf, int n) {
    if (n <= 0) return;
    const int preview = nd_enabled ? vrc_nd_preview() : 0;
    const int track = vrc_music_current_track();
    const int fm_level = track >= 0 ? snd_sfx : snd_music;
    float wy = 0.3f * static_cast<float>(fm_level) / 10.0f;
    float wp = 0.7f * static_cast<float>(snd_sfx) / 10.0f;
    if (vrc_debug_mix == 1) wp = 0.0f;
    if (vrc_debug_mix == 2) wy = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float l = stretched(ym_l, ym_n, i, n) * wy + stretched(pc_l, pc_n, i, n) * wp;
        const float r = stretched(ym_r, ym_n, i, n) * wy + stretched(pc_r, pc_n, i, n) * wp;
        buf[i] = static_cast<uint16_t>(to_pcm16(l)) | static_cast<uint32_t>(static_cast<uint16_t>(to_pcm16(r))) << 16;
    }
    const int mode = vrc_nd_audio_mode();
    const bool mute = nd_enabled && nd_mute();
    if (mute && preview != 1) std::memset(buf, 0, static_cast<size_t>(n) * sizeof *buf);
    if (mode != 1 && (!mute || preview == 2)) vrc_music_mix(reinterpret_cast<int16_t*>(buf), n);
    if (mode == 2 || (mode == 1 && !mute)) ndsnd_add(buf, n, kOutputRate, snd_music * 10);
}

void vrc_debug_voices(void) {
    for (int i = 0; i < kPcmVoices; ++i) {
        const PcmVoice& v = voice[i];
        std::fprintf(stderr, "v%2d ctrl=%02X addr=%06X loop=%04X end=%02X freq=%02X vol=%02X/%02X\n", i, v.ctrl,
                     static_cast<unsigned>(v.addr), v.loop, v.end, v.freq, v.vol[0], v.vol[1]);
    }
}
