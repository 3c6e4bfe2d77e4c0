// The sound section's calls: boot and image sizes, the Z80's memory map and bank register, the command
// queue's rules and timing, resync and shutdown, and the mix's resampling, high-pass, levels and
// saturation.
#include <cmath>
#include <cstring>
#include <vector>

#include "support.h"

namespace {

using ndt::NdSound;

std::vector<uint8_t> waiting(void)
{
    return std::vector<uint8_t>(ndsnd::queue.cq, ndsnd::queue.cq + ndsnd::queue.cq_n);
}

TEST_F(NdSound, BootNeedsAnImageHoldingTheDriver)
{
    struct Case {
        bool null;
        int size;
        int result;
    };
    const Case cases[] = {{true, ndsnd::kImageMin, 0}, {false, 0, 0}, {false, 520727, 0}, {false, 520728, 1},
                          {false, 0x400000, 1}};
    for (const Case& c : cases) {
        SetUp();
        const std::vector<uint8_t> img = ndt::image_with({0x3E, 0x42}, c.size > 0 ? c.size : 1);
        std::memset(ndsnd::zram, 0x5A, sizeof ndsnd::zram);
        EXPECT_EQ(ndsnd_boot(c.null ? nullptr : img.data(), c.size), c.result) << c.size;
        EXPECT_EQ(ndsnd_ready(), c.result) << c.size;
        if (c.result) {
            EXPECT_EQ(std::memcmp(ndsnd::zram, img.data() + ndsnd::kDriverOffset, ndsnd::kDriverSize), 0);
            const std::vector<uint8_t> cleared(ndsnd::kZramSize - ndsnd::kDriverSize, 0);
            EXPECT_EQ(std::memcmp(ndsnd::zram + ndsnd::kDriverSize, cleared.data(), cleared.size()), 0);
        } else {
            EXPECT_EQ(ndsnd::zram[0], 0x5A) << "a refused image changes nothing";
        }
        ndsnd_shutdown();
    }
}

// A refused image leaves a booted section as it was, with its own image and queue.
TEST_F(NdSound, RefusedBootKeepsTheRunningDriver)
{
    boot(ndt::idle_driver());
    ndsnd_command(0x84);
    const std::vector<uint8_t> short_image(ndsnd::kImageMin - 1, 0);
    EXPECT_EQ(ndsnd_boot(short_image.data(), static_cast<int>(short_image.size())), 0);
    EXPECT_EQ(ndsnd_ready(), 1);
    EXPECT_EQ(ndsnd::rom, image.data());
    EXPECT_EQ(waiting(), std::vector<uint8_t>{0x84});
    EXPECT_EQ(ndsnd_last_music(), 0x84);
}

TEST_F(NdSound, MemoryMap)
{
    boot(ndt::idle_driver());
    ndsnd::zram[0x0005] = 0x11;
    ndsnd::zram[0x1FFF] = 0x22;
    struct Read {
        uint16_t address;
        int value;
    };
    const Read reads[] = {
        {0x0005, 0x11}, {0x2005, 0x11}, {0x3FFF, 0x22},   // the 8 KB RAM appears twice
        {0x6000, 0xFF}, {0x60FF, 0xFF}, {0x6100, 0xFF}, {0x7F11, 0xFF}, {0x7FFF, 0xFF},
        {0x8000, image[0]}, {0x9234, image[0x1234]}, {0xFFFF, image[0x7FFF]},   // bank 0
    };
    for (const Read& r : reads) EXPECT_EQ(ndsnd::z_read(nullptr, r.address), r.value) << std::hex << r.address;
    EXPECT_EQ(ndsnd::z_in(&ndsnd::cpu, 0x0000), 0xFF);
    EXPECT_EQ(ndsnd::z_in(&ndsnd::cpu, 0xFFFF), 0xFF);

    ndsnd::z_write(nullptr, 0x2003, 0x33);
    EXPECT_EQ(ndsnd::zram[3], 0x33);
    const std::vector<uint8_t> before = image;
    ndsnd::z_write(nullptr, 0x8000, 0x44);
    ndsnd::z_write(nullptr, 0xFFFF, 0x44);
    EXPECT_EQ(image, before);
    ndsnd::z_out(&ndsnd::cpu, 0x7F, 0x55);

    // The PSG answers at four addresses only.
    for (uint16_t a : {0x7F10, 0x7F19, 0x7E11, 0x6111, 0x7F12}) ndsnd::z_write(nullptr, a, 0x93);
    EXPECT_EQ(ndsnd::psg.atten[0], 15);
    const uint16_t ports[] = {0x7F11, 0x7F13, 0x7F15, 0x7F17};
    for (int k = 0; k < 4; k++) ndsnd::z_write(nullptr, ports[k], static_cast<uint8_t>(0x90 | k << 5 | k));
    for (int k = 0; k < 4; k++) EXPECT_EQ(ndsnd::psg.atten[k], k);

    // The YM2612's four ports repeat through 0x4000-0x5FFF: a data write makes the chip busy, and timer
    // A set up through the mirrors overflows into the status byte.
    EXPECT_EQ(ndsnd::z_read(nullptr, 0x4000), 0x00);
    const uint8_t timer_a[] = {0x24, 0xFF, 0x25, 0x03, 0x27, 0x05};  // the shortest period, flag on
    for (int k = 0; k < 6; k += 2) {
        ndsnd::z_write(nullptr, 0x5FFC, timer_a[k]);
        ndsnd::z_write(nullptr, 0x4001, timer_a[k + 1]);
    }
    EXPECT_EQ(ndsnd::z_read(nullptr, 0x5FFC) & 0x80, 0x80);
    ndt::run_samples(8);
    EXPECT_EQ(ndsnd::z_read(nullptr, 0x4000), 0x01);
}

// Nine writes set the 9-bit bank, the first write's bit 0 lowest; a tenth shifts the oldest out.
// Banked reads past the image's end give 0xFF.
TEST_F(NdSound, BankRegister)
{
    const int size = 0x200000 + 0x1235;  // bank 0x40 holds 0x1235 bytes
    boot(ndt::idle_driver(), size);
    struct Case {
        std::vector<uint8_t> writes;
        uint32_t bank;
    };
    const Case cases[] = {
        {{1, 0, 0, 0, 0, 0, 0, 0, 0}, 0x001},
        {{0xFF, 0xFE, 0xFF, 0xFE, 0, 0, 0, 0, 0}, 0x005},  // only bit 0 counts
        {{1, 1, 1, 1, 1, 1, 0, 0, 0}, 0x03F},
        {{0, 0, 0, 0, 0, 0, 1, 0, 0}, 0x040},
        {{0, 0, 0, 0, 0, 0, 0, 0, 1}, 0x100},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, 0x0FF},
    };
    for (const Case& c : cases) {
        ndsnd::bank = 0;
        for (size_t k = 0; k < c.writes.size(); k++)
            ndsnd::z_write(nullptr, static_cast<uint16_t>(0x6000 + (k * 0x1F) % 0x100), c.writes[k]);
        EXPECT_EQ(ndsnd::bank, c.bank);
        for (uint16_t a : {0x8000, 0x9234, 0x9235, 0xFFFF}) {
            const uint32_t offset = c.bank << 15 | (a & 0x7FFFu);
            const int want = offset < static_cast<uint32_t>(size) ? image[offset] : 0xFF;
            EXPECT_EQ(ndsnd::z_read(nullptr, a), want) << std::hex << c.bank << " " << a;
        }
    }
}

TEST_F(NdSound, QueueRules)
{
    struct Case {
        const char* name;
        std::vector<int> commands;
        std::vector<uint8_t> waiting;
        int last_music;
    };
    std::vector<int> effects;
    std::vector<uint8_t> newest;
    for (int k = 1; k <= 17; k++) effects.push_back(k);
    for (int k = 2; k <= 17; k++) newest.push_back(static_cast<uint8_t>(k));
    std::vector<int> full_then_song(effects.begin(), effects.begin() + 16);
    full_then_song.push_back(0x81);
    std::vector<uint8_t> song_last(newest.begin(), newest.begin() + 15);
    song_last.push_back(0x81);
    const Case cases[] = {
        {"a song replaces a waiting song", {0x81, 0x10, 0x82}, {0x10, 0x82}, 0x82},
        {"a stop replaces it too", {0x81, 0x10, 0x82, 0xB0}, {0x10, 0xB0}, 0},
        {"songs and stops alike", {0x8A, 0xB1, 0x89}, {0x89}, 0x89},
        {"bytes beside the song range are effects", {0x80, 0x8B, 0xAF, 0xB2}, {0x80, 0x8B, 0xAF, 0xB2}, 0},
        {"seventeen effects keep the newest sixteen", effects, newest, 0},
        {"a song onto a full queue drops the oldest", full_then_song, song_last, 0x81},
        {"a command is taken as a byte", {0x181, 0x4B0}, {0xB0}, 0},
        {"an effect after a song stays behind it", {0x81, 0x10}, {0x81, 0x10}, 0x81},
    };
    for (const Case& c : cases) {
        SetUp();
        boot(ndt::idle_driver());
        for (int b : c.commands) ndsnd_command(b);
        EXPECT_EQ(waiting(), c.waiting) << c.name;
        EXPECT_EQ(ndsnd_last_music(), c.last_music) << c.name;
        EXPECT_EQ(ndsnd_last_command(), c.commands.back() & 0xFF) << c.name;
    }
}

int map_to(int command)
{
    return command == 0x81 ? 0x184 : command == 0x82 ? 0 : command;
}

int hook_calls;
int counting_hook(int command)
{
    hook_calls++;
    return command;
}

// The console 68000's writes: the mailbox becomes a queued command through the hook, other addresses
// store into the RAM; reads see the RAM even before a boot.
TEST_F(NdSound, ConsoleAccessesToTheZ80Ram)
{
    struct Case {
        const char* name;
        int (*hook)(int);
        int address;
        int byte;
        std::vector<uint8_t> waiting;
    };
    const Case cases[] = {
        {"0 to the mailbox changes nothing", nullptr, 0x1C03, 0, {}},
        {"a song through no hook", nullptr, 0x1C03, 0x81, {0x81}},
        {"the hook's byte is queued", map_to, 0x1C03, 0x81, {0x84}},
        {"a byte the hook maps to 0 is dropped", map_to, 0x1C03, 0x82, {}},
        {"the mailbox through the mirror", nullptr, 0xFC03, 0x90, {0x90}},
        {"the hook does not see 0", counting_hook, 0x1C03, 0x100, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        boot(ndt::idle_driver());
        ndsnd_command_hook = c.hook;
        hook_calls = 0;
        ndsnd_zwrite(c.address, c.byte);
        EXPECT_EQ(waiting(), c.waiting) << c.name;
        EXPECT_EQ(ndsnd::zram[ndsnd::kMailbox], 0) << c.name << ": the mailbox is written only by the queue";
        EXPECT_EQ(hook_calls, 0) << c.name;
    }
    SetUp();
    boot(ndt::idle_driver());
    ndsnd_command_hook = map_to;
    ndsnd_zwrite(0x3C03, 0x81);
    EXPECT_EQ(ndsnd_last_music(), 0x84) << "the hook's byte counts as the command";
    EXPECT_EQ(ndsnd_last_command(), 0x84);
    ndsnd_command(0x10);
    ndsnd_command(0x82);  // ndsnd_command does not go through the hook
    EXPECT_EQ(waiting(), (std::vector<uint8_t>{0x10, 0x82}));
    ndsnd_zwrite(0x21F0, 0x77);
    EXPECT_EQ(ndsnd::zram[0x01F0], 0x77);
    EXPECT_EQ(ndsnd_zread(0x41F0), 0x77);
    ndsnd_shutdown();
    ndsnd_zwrite(0x01F0, 0x78);
    ndsnd_command(0x83);
    EXPECT_EQ(ndsnd_zread(0x01F0), 0x77) << "reads work while not ready, writes do nothing";
    EXPECT_EQ(waiting(), (std::vector<uint8_t>{0x10, 0x82}));
}

// When each queued byte reaches the mailbox, in chip samples after the boot: not in the first 15000,
// at least 2400 apart, and, while the driver leaves the last byte in the mailbox, 24000 samples later.
TEST_F(NdSound, QueueTiming)
{
    struct Queued {
        int at;  // chip samples produced before it is queued
        uint8_t byte;
    };
    struct Case {
        const char* name;
        std::vector<Queued> bytes;
        bool driver_takes;    // the driver empties the mailbox as soon as a byte arrives
        int mailbox_at_boot;  // what the driver put in the mailbox itself
        std::vector<int> delivered;  // the chip sample (counted from 1) of each delivery
    };
    const Case cases[] = {
        {"one byte, after the warm-up", {{0, 0x81}}, true, 0, {15001}},
        {"queued during the warm-up", {{14999, 0x81}}, true, 0, {15001}},
        {"queued later, at once", {{20000, 0x81}}, true, 0, {20001}},
        {"two bytes, one gap apart", {{0, 0x10}, {0, 0x11}}, true, 0, {15001, 17402}},
        {"the same byte twice", {{0, 0x10}, {0, 0x10}}, true, 0, {15001, 17402}},
        {"a byte the driver never takes", {{0, 0x10}, {0, 0x11}}, false, 0, {15001, 41402}},
        {"a mailbox already at 0xFF", {{0, 0x10}}, true, 0xFF, {39001}},
        {"queued within the gap", {{0, 0x10}, {16000, 0x11}}, true, 0, {15001, 17402}},
        {"queued after the gap", {{0, 0x10}, {18000, 0x11}}, true, 0, {15001, 18001}},
    };
    for (const Case& c : cases) {
        SetUp();
        boot(ndt::idle_driver());
        ndsnd::zram[ndsnd::kMailbox] = static_cast<uint8_t>(c.mailbox_at_boot);
        std::vector<int> delivered;
        size_t next = 0;
        for (int s = 1; s <= 45000; s++) {
            while (next < c.bytes.size() && c.bytes[next].at == s - 1) ndsnd_command(c.bytes[next++].byte);
            const int before = ndsnd::queue.cq_n;
            ndsnd::chip_sample();
            if (ndsnd::queue.cq_n < before) {
                delivered.push_back(s);
                EXPECT_EQ(ndsnd::zram[ndsnd::kMailbox], c.bytes[delivered.size() - 1].byte) << c.name;
                if (c.driver_takes) ndsnd::zram[ndsnd::kMailbox] = 0;
            }
        }
        EXPECT_EQ(delivered, c.delivered) << c.name;
    }
}

// Resync reloads the driver, restarts the chips and the warm-up, and leaves only the last song waiting.
TEST_F(NdSound, ResyncQueuesTheLastSongAlone)
{
    for (int song : {0x85, 0}) {
        SetUp();
        boot(ndt::idle_driver());
        if (song) ndsnd_command(song);
        ndsnd_command(0x20);
        ndt::run_samples(16000);
        ndsnd::zram[0x0001] = 0x00;
        ndsnd::zram[0x1F00] = 0x99;
        ndsnd::psg.atten[0] = 3;
        ndsnd_resync();
        EXPECT_EQ(waiting(), song ? std::vector<uint8_t>{static_cast<uint8_t>(song)} : std::vector<uint8_t>{});
        EXPECT_EQ(ndsnd_last_music(), song);
        EXPECT_EQ(ndsnd::zram[0x0001], 0x18) << "the driver is reloaded";
        EXPECT_EQ(ndsnd::zram[0x1F00], 0x00);
        EXPECT_EQ(ndsnd::psg.atten[0], 15);
        EXPECT_EQ(ndsnd::warm_s, 0);
        EXPECT_EQ(ndsnd::running, 1);
        EXPECT_EQ(ndsnd::queue.cq_last, 0xFF);
    }
    ndsnd_command(0x86);
    ndsnd_shutdown();
    ndsnd::zram[0x0001] = 0x00;
    ndsnd_resync();
    EXPECT_EQ(ndsnd::zram[0x0001], 0x00) << "nothing while not ready";
    EXPECT_EQ(waiting(), std::vector<uint8_t>{0x86});
}

// Shut down, the section ignores everything but reads; the next boot starts without a last song.
TEST_F(NdSound, ShutdownAndBootAgain)
{
    boot(ndt::idle_driver());
    ndsnd_command(0x83);
    ndsnd_shutdown();
    EXPECT_EQ(ndsnd_ready(), 0);
    EXPECT_EQ(ndsnd::running, 0);
    std::vector<uint32_t> frames(64, 0x00050005u);
    ndsnd_add(frames.data(), 64, 48000, 100);
    EXPECT_EQ(frames, std::vector<uint32_t>(64, 0x00050005u));
    ndsnd_zreset(1);
    EXPECT_EQ(ndsnd::running, 0);
    EXPECT_EQ(ndsnd_last_music(), 0x83);
    boot(ndt::idle_driver());
    EXPECT_EQ(ndsnd_last_music(), 0);
    EXPECT_EQ(ndsnd::queue.cq_n, 0);
}

// The output rate's chip samples: 53267 a second whatever the size of the requests, the first one
// produced before the first frame is interpolated.
TEST_F(NdSound, ResamplingKeepsTheChipRate)
{
    boot(ndt::idle_driver());
    std::vector<uint32_t> frames(48000, 0);
    ndsnd_add(frames.data(), 1, 48000, 100);
    EXPECT_EQ(ndsnd::opn_clk, 2u * ndsnd::kClocksPerSample) << "position 1.0 + 1.11: two chip samples";
    int done = 1;
    for (int n = 1; done + n <= 48000; n = n % 977 + 7) {
        ndsnd_add(frames.data(), n, 48000, 100);
        done += n;
    }
    ndsnd_add(frames.data(), 48000 - done, 48000, 100);
    const uint64_t produced = ndsnd::opn_clk / ndsnd::kClocksPerSample;
    EXPECT_NEAR(static_cast<double>(produced) + ndsnd::add_pos, 1.0 + 53267.0, 1e-6);

    std::vector<uint32_t> none(4, 0x12345678u);
    for (int rate : {0, -48000}) ndsnd_add(none.data(), 4, rate, 100);
    ndsnd_add(none.data(), 0, 48000, 100);
    ndsnd_add(none.data(), -4, 48000, 100);
    EXPECT_EQ(none, std::vector<uint32_t>(4, 0x12345678u));
    EXPECT_EQ(ndsnd::opn_clk / ndsnd::kClocksPerSample, produced);
}

// Between two chip samples the output moves in a straight line; a new sample shifts the pair.
TEST_F(NdSound, LinearInterpolation)
{
    boot(ndt::idle_driver());
    ndsnd::add_pos = 0.0;
    ndsnd::add_pl = 0.0f;
    ndsnd::add_nl = 400.0f;
    ndsnd::add_pr = 400.0f;
    ndsnd::add_nr = -400.0f;
    std::vector<uint32_t> frames(4, 0);
    ndsnd_add(frames.data(), 4, 4 * ndsnd::kChipRate, 50);  // gain 9
    const int16_t want_l[] = {900, 1800, 2700, 3600};
    const int16_t want_r[] = {1800, 0, -1800, -3600};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(static_cast<int16_t>(frames[i] & 0xFFFF), want_l[i]) << i;
        EXPECT_EQ(static_cast<int16_t>(frames[i] >> 16), want_r[i]) << i;
    }
    EXPECT_EQ(ndsnd::add_pl, 400.0f);
    EXPECT_EQ(ndsnd::add_pr, -400.0f);
}

// The level scales by 18 at 100, the result is truncated toward zero, added to what the buffer holds
// and saturated to 16 bits.
TEST_F(NdSound, LevelsAndSaturation)
{
    struct Case {
        int level;
        float value;
        int16_t existing;
        int16_t result;
    };
    const Case cases[] = {
        {0, 1000.0f, 1234, 1234},       {100, 1000.0f, 0, 18000},     {50, 1000.0f, -5, 8995},
        {10, 1000.0f, 7, 1807},         {100, 10.05f, 0, 180},        {100, -10.05f, 0, -180},
        {100, 1000.0f, 20000, 32767},   {100, -1000.0f, -20000, -32768}, {100, 1000.0f, -32768, -14768},
        {100, -2000.0f, 32767, -3233},  {1000000, 1000.0f, -32768, 32767}, {-1000000, 1000.0f, 32767, -32768},
    };
    boot(ndt::idle_driver());
    for (const Case& c : cases) {
        ndsnd::add_pos = 0.0;
        ndsnd::add_pl = ndsnd::add_nl = c.value;
        ndsnd::add_pr = ndsnd::add_nr = -c.value;
        uint32_t frame = static_cast<uint16_t>(c.existing) | static_cast<uint32_t>(static_cast<uint16_t>(-5)) << 16;
        ndsnd_add(&frame, 1, 1000 * ndsnd::kChipRate, c.level);
        EXPECT_EQ(static_cast<int16_t>(frame & 0xFFFF), c.result) << c.level << " " << c.value << " " << c.existing;
        const float r = -c.value * static_cast<float>(c.level) / 100.0f * 18.0f - 5.0f;
        const int16_t want_r = r > 32767.0f ? 32767 : r < -32768.0f ? -32768 : static_cast<int16_t>(r);
        EXPECT_NEAR(static_cast<int16_t>(frame >> 16), want_r, 1) << "right side on its own";
    }
}

// The high-pass: a steady input decays by 0.0005 of itself per chip sample, a step of the input passes
// whole (but for that same share), and the output settles around 0.
TEST_F(NdSound, HighPass)
{
    boot(ndt::idle_driver());
    ndsnd::z_write(nullptr, 0x7F11, 0x8F);  // tone 0, period 0x3FF: 243 chip samples per half-wave
    ndsnd::z_write(nullptr, 0x7F11, 0x3F);
    ndsnd::z_write(nullptr, 0x7F11, 0x90);
    ndt::run_samples(60000);  // the DC of the silent YM2612 settles out
    std::vector<float> out;
    for (int i = 0; i < 2000; i++) {
        ndsnd::chip_sample();
        out.push_back(ndsnd::add_nl);
    }
    int flips = 0;
    float step = 0.0f;  // the input's change over the samples a flip is spread across
    double mean = 0.0;
    for (size_t i = 1; i < out.size(); i++) {
        const float change = (out[i] - out[i - 1] * 0.9995f) / 0.9995f;
        if (std::fabs(change) > 0.01f) {
            step += change;
        } else if (step != 0.0f) {
            EXPECT_NEAR(std::fabs(step), 220.0f, 0.05f) << i;
            flips++;
            step = 0.0f;
        }
        mean += out[i];
    }
    EXPECT_GE(flips, 7);
    EXPECT_LE(flips, 9);
    EXPECT_LT(std::fabs(mean / static_cast<double>(out.size())), 30.0);
}

}  // namespace
