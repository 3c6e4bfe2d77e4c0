/*
 * Provides shared utilities for the decoder's tests and benchmark: it synthesises PCM signals,
 * writes them as WAV files, runs the lame encoder, and decodes MP3 files with both the local
 * decoder and libmpg123 into the same Pcm form. mp3_snr_db then compares two decodes, and
 * mp3_scan_frames splits a raw stream into frames using their headers. The file keeps no state
 * between calls.
 */
#include "mp3_tool_util.h"

#include "mp3.h"

#include <mpg123.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

Pcm mp3_make_signal(Signal kind, int rate, int channels, double seconds) {
    Pcm pcm;
    pcm.channels = channels;
    pcm.rate = rate;
    size_t frames = static_cast<size_t>(seconds * rate);
    pcm.samples.resize(frames * static_cast<size_t>(channels));
    uint32_t noise = 0x12345678u;
    // A fixed-seed linear congruential generator, so every call yields the same signal.
    auto random = [&noise]() {
        noise = noise * 1664525u + 1013904223u;
        // Keeps the top 24 bits and scales them by 2^23 to give a value in [-1, 1).
        return static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
    };
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        for (int c = 0; c < channels; ++c) {
            double v = 0.0;
            switch (kind) {
            case Signal::Sine: v = 0.5 * std::sin(2 * pi * (c ? 660.0 : 440.0) * t); break;
            case Signal::Sweep: {
                double top = rate * 0.45;
                // The phase integrates a frequency rising linearly from 30 Hz to 0.45 of the rate
                // over the length. At 44100 Hz that is 19845 Hz at the end; the second channel
                // runs 1% higher.
                double phase = 2 * pi * (30.0 * t + (top - 30.0) / (2 * seconds) * t * t);
                v = 0.5 * std::sin(c ? phase * 1.01 : phase);
                break;
            }
            case Signal::Noise: v = 0.3 * random(); break;
            case Signal::Bursts: {
                // At 44100 Hz this gives a 1102-frame burst at the start of every 11025 frames.
                bool burst = (i % static_cast<size_t>(rate / 4)) < static_cast<size_t>(rate / 40);
                v = 0.3 * std::sin(2 * pi * 300.0 * t + c * 0.3) + (burst ? 0.5 : 0.02) * random();
                break;
            }
            case Signal::Pings: {
                double since = static_cast<double>(i % static_cast<size_t>(rate / 6));
                // Restarts every rate/6 frames with a decay constant of 40 samples; the second
                // channel is 0.7 as loud.
                v = (c ? 0.63 : 0.9) * std::exp(-since / 40.0) * std::sin(2 * pi * 3000.0 * t);
                break;
            }
            }
            // Rounds, then clamps to the int16 range.
            long s = std::lrint(v * 32767.0);
            pcm.samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
        }
    }
    return pcm;
}

namespace {

void put32(std::vector<uint8_t>* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>* b, uint32_t v) {
    b->push_back(static_cast<uint8_t>(v));
    b->push_back(static_cast<uint8_t>(v >> 8));
}

} // namespace

bool mp3_write_wav(const std::string& path, const Pcm& pcm) {
    std::vector<uint8_t> b;
    uint32_t data = static_cast<uint32_t>(pcm.samples.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after this field: the 36 header bytes plus the data.
    put32(&b, 36 + data);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(&b, 16);
    put16(&b, 1);
    put16(&b, static_cast<uint32_t>(pcm.channels));
    put32(&b, static_cast<uint32_t>(pcm.rate));
    // Byte rate, then block align, assuming 16-bit samples.
    put32(&b, static_cast<uint32_t>(pcm.rate * pcm.channels * 2));
    put16(&b, static_cast<uint32_t>(pcm.channels * 2));
    put16(&b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(&b, data);
    for (int16_t s : pcm.samples) put16(&b, static_cast<uint16_t>(s));
    return mp3_write_file(path, b);
}

bool mp3_write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // A zero-length file needs no write. A failing fclose also reports failure, since buffered
    // bytes may not have reached the disk.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> mp3_read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    // An unopenable file and an empty file both give an empty vector.
    if (!f) return bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

bool mp3_run_lame(const std::string& lame, const std::string& args, const std::string& wav, const std::string& mp3) {
    // Removes any old output so that a failed run cannot pass the non-empty check with a stale
    // file.
    std::remove(mp3.c_str());
    // Paths are quoted; args is not, so it can carry several options.
    std::string cmd = "\"" + lame + "\" --quiet " + args + " \"" + wav + "\" \"" + mp3 + "\"";
    if (std::system(cmd.c_str()) != 0) return false;
    return !mp3_read_file(mp3).empty();
}

namespace {

bool drain(drmp3* mp3, Pcm* out) {
    out->channels = static_cast<int>(mp3->channels);
    out->rate = static_cast<int>(mp3->sample_rate);
    out->samples.clear();
    // Sized for 4096 frames of at most two channels.
    std::vector<int16_t> block(4096 * 2);
    for (;;) {
        uint64_t got = drmp3_read_pcm_frames_raw(mp3, 4096, block.data());
        out->samples.insert(out->samples.end(), block.begin(), block.begin() + static_cast<long>(got * mp3->channels));
        // A read shorter than the 4096 frames requested marks the end of the stream.
        if (got < 4096) break;
    }
    drmp3_uninit(mp3);
    return true;
}

} // namespace

bool mp3_decode_ours(const std::string& path, Pcm* out) {
    drmp3 mp3;
    if (!drmp3_init_file(&mp3, path.c_str())) return false;
    return drain(&mp3, out);
}

bool mp3_decode_ours_memory(const std::vector<uint8_t>& bytes, Pcm* out) {
    drmp3 mp3;
    if (!drmp3_init_memory(&mp3, bytes.data(), bytes.size())) return false;
    return drain(&mp3, out);
}

bool mp3_decode_reference(const std::string& path, Pcm* out) {
    mpg123_init();
    int err = 0;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (!h) return false;
    // All decoded samples: the encoder's delay and padding stay in, as our decoder delivers them.
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    bool ok = mpg123_open(h, path.c_str()) == MPG123_OK;
    long rate = 0;
    int channels = 0, encoding = 0;
    ok = ok && mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK;
    if (ok) {
        // Clears every allowed output format and then allows only signed 16-bit at the stream's
        // own rate and channel count.
        mpg123_format_none(h);
        ok = mpg123_format(h, rate, channels, MPG123_ENC_SIGNED_16) == MPG123_OK;
    }
    if (ok) {
        out->channels = channels;
        out->rate = static_cast<int>(rate);
        out->samples.clear();
        std::vector<unsigned char> buf(65536);
        for (;;) {
            size_t done = 0;
            int rc = mpg123_read(h, buf.data(), buf.size(), &done);
            const int16_t* s = reinterpret_cast<const int16_t*>(buf.data());
            // done counts bytes, so halving it gives the number of samples.
            out->samples.insert(out->samples.end(), s, s + done / 2);
            if (rc == MPG123_DONE) break;
            // A format change is read past; any other code other than OK ends the decode as a
            // failure.
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) {
                ok = false;
                break;
            }
        }
    }
    mpg123_close(h);
    mpg123_delete(h);
    return ok;
}

double mp3_snr_db(const std::vector<int16_t>& ref, const std::vector<int16_t>& test) {
    // Samples beyond the shorter vector are ignored.
    size_t n = ref.size() < test.size() ? ref.size() : test.size();
    double signal = 0.0, noise = 0.0;
    for (size_t i = 0; i < n; ++i) {
        double d = static_cast<double>(test[i]) - ref[i];
        signal += static_cast<double>(ref[i]) * ref[i];
        noise += d * d;
    }
    // Also the result when the common length is 0. Otherwise, for example, signal 100 times noise
    // gives 20 dB.
    if (noise == 0.0) return 300.0;
    return 10.0 * std::log10(signal / noise);
}

std::vector<Mp3FrameRef> mp3_scan_frames(const std::vector<uint8_t>& f) {
    static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    static const int kKbps[2][15] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
                                     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
    std::vector<Mp3FrameRef> frames;
    size_t pos = 0;
    // Stops at the first position that does not start with the 11-bit frame sync.
    while (pos + 4 <= f.size() && f[pos] == 0xFF && (f[pos + 1] & 0xE0) == 0xE0) {
        int vbits = (f[pos + 1] >> 3) & 3;
        int rate_bits = (f[pos + 2] >> 2) & 3;
        int kbps_index = f[pos + 2] >> 4;
        // Version bits 1, sample rate index 3 and bitrate index 15 are reserved values, so the
        // walk stops.
        if (vbits == 1 || rate_bits == 3 || kbps_index == 15) break;
        // Maps the version bits to table rows: 3 is MPEG-1, 2 is MPEG-2 and 0 is MPEG-2.5.
        int version = vbits == 3 ? 0 : vbits == 2 ? 1 : 2;
        int rate = kRates[version][rate_bits];
        int kbps = kKbps[version == 0 ? 0 : 1][kbps_index];
        // Layer III frame size plus the padding bit, for example 144*128*1000/44100 = 417 bytes at
        // 128 kbps and 44100 Hz.
        size_t bytes = static_cast<size_t>((version == 0 ? 144 : 72) * kbps * 1000 / rate + ((f[pos + 2] >> 1) & 1));
        if (bytes == 0 || pos + bytes > f.size()) break;
        // Channel mode 3 is mono; every other mode has two channels.
        frames.push_back({pos, bytes, version == 0, (f[pos + 3] >> 6) == 3 ? 1 : 2});
        pos += bytes;
    }
    return frames;
}
