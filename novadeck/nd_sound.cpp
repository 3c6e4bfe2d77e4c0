// The console sound section: the console ROM's Z80 driver on its own Z80 beside a YM2612 and the PSG,
// stepped one chip sample (24 YM2612 clocks) at a time as the board's mix asks for sound. Commands
// reach the driver through a paced queue and one mailbox byte in its RAM.
#include "novadeck/nd_sound.h"

#include <cstring>

#include "novadeck/nd_sound_internal.h"

int (*ndsnd_command_hook)(int command);

namespace ndsnd {

const uint8_t* rom;
int romsz;
uint8_t zram[kZramSize];
opn2_t ym;
Z80 cpu;
uint32_t bank;
Psg psg;
double psg_acc;
uint64_t opn_clk;
double opn_int;
uint32_t zcyc;
int warm_s;
Queue queue;
int last_music;
int last_cmd;
int running;
uint8_t ready;
// The very first frame of ndsnd_add produces a chip sample before it interpolates.
double add_pos = 1.0;
float add_pl, add_pr, add_nl, add_nr;
float hp_l, hp_r;

namespace {

constexpr uint16_t kYmStart = 0x4000;
constexpr uint16_t kBankStart = 0x6000;
constexpr uint16_t kBankEnd = 0x6100;
constexpr uint16_t kRomWindow = 0x8000;
constexpr uint16_t kPsgPort = 0x7F11;  // also at 0x7F13, 0x7F15 and 0x7F17
constexpr uint8_t kInterruptData = 0xFF;
constexpr float kHighPass = 0.0005f;
constexpr float kGainAtFullLevel = 18.0f;

bool is_song(int b)
{
    return b >= 0x81 && b <= 0x8A;
}

bool is_music(int b)
{
    return is_song(b) || b == 0xB0 || b == 0xB1;
}

void empty_queue(void)
{
    queue.cq_n = 0;
    queue.cq_gap = 0;
    queue.cq_wait = 0;
    queue.cq_last = 0xFF;
}

// A new song or stop replaces any song or stop still waiting; a full queue loses its oldest byte.
void queue_byte(uint8_t b)
{
    Queue& q = queue;
    last_cmd = b;
    if (is_music(b)) {
        last_music = is_song(b) ? b : 0;
        int kept = 0;
        for (int i = 0; i < q.cq_n; i++)
            if (!is_music(q.cq[i])) q.cq[kept++] = q.cq[i];
        q.cq_n = kept;
    }
    if (q.cq_n == kQueueSize) {
        std::memmove(q.cq, q.cq + 1, kQueueSize - 1);
        q.cq_n--;
    }
    q.cq[q.cq_n++] = b;
}

void load_driver(void)
{
    std::memcpy(zram, rom + kDriverOffset, kDriverSize);
    std::memset(zram + kDriverSize, 0, kZramSize - kDriverSize);
}

// The chips and the Z80 from power-on; the driver in RAM, the queue and the resampling state stay.
void reset_section(void)
{
    OPN2_SetChipType(OPN2_TYPE_YM2612);
    OPN2_Reset(&ym);
    psg_reset(&psg);
    psg_acc = 0.0;
    bank = 0;
    z80_init(&cpu);
    cpu.read = z_read;
    cpu.write = z_write;
    cpu.in = z_in;
    cpu.out = z_out;
    cpu.cycles = 0;
    opn_clk = 0;
    opn_int = 0.0;
    zcyc = 0;
    warm_s = 0;
}

// Hands the oldest waiting byte to the driver when the pacing allows: not while the section warms up
// after a reset, not within the gap after the previous delivery, and while the driver has not yet
// taken the previous byte from the mailbox only once it has had long enough.
void deliver(void)
{
    if (warm_s < kWarmSamples) {
        warm_s++;
        return;
    }
    Queue& q = queue;
    if (q.cq_gap > 0) {
        q.cq_gap--;
        return;
    }
    if (q.cq_n == 0) return;
    if (zram[kMailbox] == q.cq_last && q.cq_wait++ < kWaitSamples) return;
    zram[kMailbox] = q.cq[0];
    q.cq_last = q.cq[0];
    q.cq_n--;
    std::memmove(q.cq, q.cq + 1, static_cast<size_t>(q.cq_n));
    q.cq_gap = kGapSamples;
    q.cq_wait = 0;
}

// Takes the same elapsed time off both counts, a whole number of 5-clock spans so both stay exact. The
// Z80 is always ahead of the chip clock here, so its count stays positive.
void rebase(void)
{
    const uint64_t clocks = opn_clk - opn_clk % kZ80PerClockDen;
    opn_clk -= clocks;
    zcyc -= static_cast<uint32_t>(clocks * kZ80PerClockNum / kZ80PerClockDen);
}

// One chip clock: the Z80 catches up to it (taking the frame interrupt when it is due), then the YM2612
// runs the clock and adds its outputs to the sums.
void chip_clock(int32_t* sum_l, int32_t* sum_r)
{
    if (running) {
        if (opn_int >= kClocksPerInterrupt) {
            z80_gen_int(&cpu, kInterruptData);
            opn_int -= kClocksPerInterrupt;
        }
        while (kZ80PerClockNum * opn_clk >= kZ80PerClockDen * zcyc) {
            const uint32_t before = cpu.cycles;
            z80_step(&cpu);
            zcyc += cpu.cycles - before;  // the core's own count wraps at 32 bits
        }
        if (zcyc > kRebaseAt) rebase();
    }
    int16_t out[2];
    OPN2_Clock(&ym, out);
    *sum_l += out[0];
    *sum_r += out[1];
    opn_clk++;
    opn_int += 1.0;
}

// The PSG's average output over the ticks that fall in one chip sample (4 or 5).
float psg_sample(void)
{
    psg_acc += kPsgTicksPerSample;
    float sum = 0.0f;
    int ticks = 0;
    while (psg_acc >= 1.0) {
        psg_tick(&psg);
        sum += psg_level(&psg);
        ticks++;
        psg_acc -= 1.0;
    }
    return ticks ? sum / static_cast<float>(ticks) : 0.0f;
}

float high_pass(float x, float* level)
{
    *level += (x - *level) * kHighPass;
    return x - *level;
}

int16_t add_saturated(uint16_t existing, float v)
{
    // Anything beyond twice the range saturates anyway; bounding first keeps the conversion defined.
    const float t = v > 65536.0f ? 65536.0f : v < -65536.0f ? -65536.0f : v;
    int32_t s = static_cast<int16_t>(existing) + static_cast<int32_t>(t);
    if (s > 32767) s = 32767;
    if (s < -32768) s = -32768;
    return static_cast<int16_t>(s);
}

}  // namespace

uint8_t z_read(void*, uint16_t address)
{
    if (address < kYmStart) return zram[address & (kZramSize - 1)];
    if (address < kBankStart) return OPN2_Read(&ym, address & 3);
    if (address < kRomWindow) return 0xFF;
    const uint32_t offset = (address & 0x7FFFu) | bank << 15;
    return offset < static_cast<uint32_t>(romsz) ? rom[offset] : 0xFF;
}

void z_write(void*, uint16_t address, uint8_t value)
{
    if (address < kYmStart) zram[address & (kZramSize - 1)] = value;
    else if (address < kBankStart) OPN2_Write(&ym, address & 3, value);
    else if (address < kBankEnd) bank = bank >> 1 | (value & 1u) << 8;  // nine writes, lowest bit first
    else if (address < kRomWindow && (address & ~6u) == kPsgPort) psg_write(&psg, value);
}

uint8_t z_in(Z80*, uint16_t)
{
    return 0xFF;
}

void z_out(Z80*, uint16_t, uint8_t) {}

void chip_sample(void)
{
    deliver();
    int32_t sum_l = 0;
    int32_t sum_r = 0;
    for (int k = 0; k < kClocksPerSample; k++) chip_clock(&sum_l, &sum_r);
    const float p = psg_sample();
    const float left = static_cast<float>(sum_l) + p;
    const float right = static_cast<float>(sum_r) + p;
    add_pl = add_nl;
    add_pr = add_nr;
    add_nl = high_pass(left, &hp_l);
    add_nr = high_pass(right, &hp_r);
}

}  // namespace ndsnd

using namespace ndsnd;

int ndsnd_boot(const uint8_t* image, int size)
{
    if (!image || size < kImageMin) return 0;
    rom = image;
    romsz = size;
    psg_fill_volumes();
    load_driver();
    reset_section();
    empty_queue();
    last_music = 0;
    running = 1;
    ready = 1;
    return 1;
}

int ndsnd_ready(void)
{
    return ready;
}

void ndsnd_shutdown(void)
{
    running = 0;
    ready = 0;
}

void ndsnd_resync(void)
{
    if (!ready) return;
    const int music = last_music;
    load_driver();
    reset_section();
    running = 1;
    empty_queue();
    last_music = music;
    if (music) {
        queue.cq[0] = static_cast<uint8_t>(music);
        queue.cq_n = 1;
    }
}

void ndsnd_command(int command)
{
    if (ready) queue_byte(static_cast<uint8_t>(command));
}

int ndsnd_last_music(void)
{
    return last_music;
}

int ndsnd_last_command(void)
{
    return last_cmd;
}

int ndsnd_zread(int address)
{
    return zram[address & (kZramSize - 1)];
}

void ndsnd_zwrite(int address, int byte)
{
    if (!ready) return;
    const int a = address & (kZramSize - 1);
    if (a != kMailbox) {
        zram[a] = static_cast<uint8_t>(byte);
        return;
    }
    int command = byte & 0xFF;
    if (command && ndsnd_command_hook) command = ndsnd_command_hook(command) & 0xFF;
    if (command) queue_byte(static_cast<uint8_t>(command));
}

void ndsnd_zreset(int run)
{
    if (!ready) return;
    if (run && !running) reset_section();
    running = run ? 1 : 0;
}

void ndsnd_add(uint32_t* frames, int n, int rate, int level)
{
    if (rate <= 0 || n <= 0 || !ready) return;
    const double step = static_cast<double>(kChipRate) / rate;
    const float gain = static_cast<float>(level) / 100.0f * kGainAtFullLevel;
    for (int i = 0; i < n; i++) {
        add_pos += step;
        while (add_pos >= 1.0) {
            add_pos -= 1.0;
            chip_sample();
        }
        const float pos = static_cast<float>(add_pos);
        const float left = (add_pl + (add_nl - add_pl) * pos) * gain;
        const float right = (add_pr + (add_nr - add_pr) * pos) * gain;
        const int16_t l = add_saturated(static_cast<uint16_t>(frames[i] & 0xFFFF), left);
        const int16_t r = add_saturated(static_cast<uint16_t>(frames[i] >> 16), right);
        frames[i] = static_cast<uint16_t>(l) | static_cast<uint32_t>(static_cast<uint16_t>(r)) << 16;
    }
}
