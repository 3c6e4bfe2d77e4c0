// The PSG: its register writes, tone frequencies, attenuation steps and noise sequences.
#include <cmath>
#include <initializer_list>
#include <vector>

#include "support.h"

namespace {

using ndt::NdSound;

using ndsnd::Psg;

struct WriteCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t period[3];
    uint8_t atten[4];
    uint8_t noise;
    uint8_t latch;
    uint16_t shift;  // the shift register starts at 0x1234 in every case
};

TEST(NdPsg, RegisterWrites)
{
    const WriteCase cases[] = {
        {"tone 0: low nibble, then high bits", {0x8E, 0x0F}, {0x0FE, 0, 0}, {15, 15, 15, 15}, 0, 0, 0x1234},
        {"data byte: six bits, low nibble kept", {0xA5, 0x7F}, {0, 0x3F5, 0}, {15, 15, 15, 15}, 0, 2, 0x1234},
        {"second data byte replaces the high bits", {0xC3, 0x01, 0x22}, {0, 0, 0x223}, {15, 15, 15, 15}, 0, 4, 0x1234},
        {"latch byte replaces the low nibble", {0x80, 0x3F, 0x8A}, {0x3FA, 0, 0}, {15, 15, 15, 15}, 0, 0, 0x1234},
        {"attenuation by latch byte", {0x95}, {0, 0, 0}, {5, 15, 15, 15}, 0, 1, 0x1234},
        {"attenuation by data byte", {0xB0, 0x47}, {0, 0, 0}, {15, 7, 15, 15}, 0, 3, 0x1234},
        {"noise attenuation", {0xF2}, {0, 0, 0}, {15, 15, 15, 2}, 0, 7, 0x1234},
        {"noise attenuation by data byte", {0xF0, 0x0C}, {0, 0, 0}, {15, 15, 15, 12}, 0, 7, 0x1234},
        {"noise control reseeds", {0xE5}, {0, 0, 0}, {15, 15, 15, 15}, 5, 6, 0x8000},
        {"noise control keeps three bits", {0xEF}, {0, 0, 0}, {15, 15, 15, 15}, 7, 6, 0x8000},
        {"noise control by data byte reseeds", {0xE0, 0x36}, {0, 0, 0}, {15, 15, 15, 15}, 6, 6, 0x8000},
        {"tone 2 and its attenuation", {0xC1, 0x10, 0xD3}, {0, 0, 0x101}, {15, 15, 3, 15}, 0, 5, 0x1234},
    };
    for (const WriteCase& c : cases) {
        Psg p;
        ndsnd::psg_reset(&p);
        p.shift = 0x1234;
        for (uint8_t b : c.bytes) ndsnd::psg_write(&p, b);
        for (int k = 0; k < 3; k++) EXPECT_EQ(p.period[k], c.period[k]) << c.name << " tone " << k;
        for (int k = 0; k < 4; k++) EXPECT_EQ(p.atten[k], c.atten[k]) << c.name << " attenuation " << k;
        EXPECT_EQ(p.noise, c.noise) << c.name;
        EXPECT_EQ(p.latch, c.latch) << c.name;
        EXPECT_EQ(p.shift, c.shift) << c.name;
    }
}

TEST(NdPsg, ResetSilencesEveryChannel)
{
    Psg p;
    ndsnd::psg_fill_volumes();
    for (uint8_t b : {0x8E, 0x0F, 0x90, 0xB0, 0xD0, 0xF0, 0xE4}) ndsnd::psg_write(&p, b);
    ndsnd::psg_reset(&p);
    EXPECT_EQ(p.shift, 0x8000);
    EXPECT_EQ(p.noise, 0);
    EXPECT_EQ(p.latch, 0);
    for (int k = 0; k < 3; k++) EXPECT_EQ(p.period[k], 0);
    for (int t = 0; t < 300; t++) {
        ndsnd::psg_tick(&p);
        EXPECT_EQ(ndsnd::psg_level(&p), 0.0f);
    }
}

// Attenuation falls in 2 dB steps from 110 and silences at 15, the same on every channel; the tone and
// noise outputs give the level with their sign and the four channels add up.
TEST(NdPsg, AttenuationStepsAndSums)
{
    ndsnd::psg_fill_volumes();
    for (int ch = 0; ch < 4; ch++) {
        float previous = 0.0f;
        for (int a = 0; a < 16; a++) {
            Psg p;
            ndsnd::psg_reset(&p);
            ndsnd::psg_write(&p, 0xE4);  // white noise, output bit 0 of 0x8000: low
            if (ch < 3) {
                ndsnd::psg_write(&p, static_cast<uint8_t>(0x80 | ch << 5 | 0x0));
                ndsnd::psg_write(&p, 0x3F);  // a long period, output bit low
            }
            ndsnd::psg_write(&p, static_cast<uint8_t>(0x90 | ch << 5 | a));
            const float level = -ndsnd::psg_level(&p);
            if (a == 0) EXPECT_FLOAT_EQ(level, 110.0f) << "channel " << ch;
            else if (a < 15) EXPECT_NEAR(20.0 * std::log10(level / previous), -2.0, 1e-4) << ch << "/" << a;
            else EXPECT_EQ(level, 0.0f) << "channel " << ch;
            previous = level;
        }
    }
    Psg p;
    ndsnd::psg_reset(&p);
    for (uint8_t b : {0x82, 0x00, 0xA2, 0x00, 0xC2, 0x00, 0x90, 0xB0, 0xD0, 0xF0}) ndsnd::psg_write(&p, b);
    EXPECT_FLOAT_EQ(ndsnd::psg_level(&p), -440.0f);
    ndsnd::psg_tick(&p);  // each tone flips at its first tick
    EXPECT_FLOAT_EQ(ndsnd::psg_level(&p), 220.0f);
}

// The noise register moves at the chosen rate: every 32, 64 or 128 ticks, or at twice tone 2's period.
TEST(NdPsg, NoiseShiftRates)
{
    struct Case {
        uint8_t control;
        uint16_t tone2;
        int ticks_per_shift;
    };
    const Case cases[] = {{4, 0, 32}, {5, 0, 64}, {6, 0, 128}, {7, 100, 200}, {7, 1, 2}, {7, 0, 2}, {3, 37, 74}};
    for (const Case& c : cases) {
        Psg p;
        ndsnd::psg_reset(&p);
        p.period[2] = c.tone2;
        ndsnd::psg_write(&p, static_cast<uint8_t>(0xE0 | c.control));
        std::vector<int> shifts;
        uint16_t last = p.shift;
        for (int t = 1; t <= 20 * c.ticks_per_shift; t++) {
            ndsnd::psg_tick(&p);
            if (p.shift != last) shifts.push_back(t);
            last = p.shift;
        }
        ASSERT_EQ(shifts.size(), 20u) << int(c.control) << "/" << c.tone2;
        for (size_t k = 1; k < shifts.size(); k++) EXPECT_EQ(shifts[k] - shifts[k - 1], c.ticks_per_shift);
    }
}

// Periodic noise repeats every 16 shifts with one high output among them; white noise, fed back from
// bits 0 and 3, repeats only after 57337 shifts and is high about half the time.
TEST(NdPsg, NoiseSequences)
{
    struct Case {
        uint8_t control;
        int period;
        double high_share;
    };
    for (const Case& c : {Case{0, 16, 1.0 / 16.0}, Case{4, 57337, 0.5}}) {
        Psg p;
        ndsnd::psg_reset(&p);
        ndsnd::psg_write(&p, static_cast<uint8_t>(0xE0 | c.control));
        const uint16_t seed = p.shift;
        int shifts = 0;
        int highs = 0;
        do {
            const uint16_t before = p.shift;
            while (p.shift == before) ndsnd::psg_tick(&p);
            shifts++;
            highs += p.shift & 1;
        } while (p.shift != seed && shifts <= 70000);
        EXPECT_EQ(shifts, c.period) << int(c.control);
        EXPECT_NEAR(static_cast<double>(highs) / shifts, c.high_share, 0.001) << int(c.control);
    }
}

// Through the sound section: a tone period of N sounds at 3579545 / (32 N) Hz on each tone channel;
// periods below 2 are silent.
TEST_F(NdSound, PsgToneFrequencies)
{
    struct Case {
        int channel;
        uint16_t period;
        double hz;
    };
    const Case cases[] = {{0, 0x0FE, 440.40}, {1, 0x3FF, 109.35}, {2, 0x010, 6990.28}, {0, 1, 0.0}, {2, 0, 0.0}};
    for (const Case& c : cases) {
        SetUp();
        boot(ndt::idle_driver());
        const uint16_t port = 0x7F11 + 2 * c.channel;
        ndsnd::z_write(nullptr, port, static_cast<uint8_t>(0x80 | c.channel << 5 | (c.period & 15)));
        ndsnd::z_write(nullptr, port, static_cast<uint8_t>(c.period >> 4));
        ndsnd::z_write(nullptr, port, static_cast<uint8_t>(0x90 | c.channel << 5));
        std::vector<float> left, right;
        ndt::mix(12000, 48000, &left, &right);  // the DC of the silent YM2612 settles
        ndt::mix(48000, 48000, &left, &right);
        if (c.hz > 0.0) {
            EXPECT_NEAR(ndt::frequency(left, 48000), c.hz, c.hz * 0.002 + 1.0) << c.channel << "/" << c.period;
            if (c.hz < 1000.0) {
                EXPECT_NEAR(ndt::rms(left), 110.0 * 18.0, 110.0 * 18.0 * 0.05);
            }
            EXPECT_EQ(left, right);
        } else {
            EXPECT_LT(ndt::rms(left), 10.0) << c.channel << "/" << c.period;
        }
    }
}

}  // namespace
