// Helpers of the decoder's tests and benchmark: synthetic signals, WAV files, the lame encoder and the
// libmpg123 reference decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Pcm {
    std::vector<int16_t> samples;  // interleaved
    int channels = 0;
    int rate = 0;
    size_t frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
};

enum class Signal { Sine, Sweep, Noise, Bursts, Pings };

// A deterministic test signal: tones on both channels, a full-band sweep, white noise, noise bursts
// over a tone, or sharply struck, fast-decaying 3 kHz pings (both of the last make the encoder switch to
// short blocks; the pings leave the lowest bands empty).
Pcm mp3_make_signal(Signal kind, int rate, int channels, double seconds);

bool mp3_write_wav(const std::string& path, const Pcm& pcm);
bool mp3_write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> mp3_read_file(const std::string& path);

// Runs the lame encoder on a WAV file; false when it fails or leaves no output.
bool mp3_run_lame(const std::string& lame, const std::string& args, const std::string& wav, const std::string& mp3);

// Decodes a whole stream with our decoder; false when it does not open.
bool mp3_decode_ours(const std::string& path, Pcm* out);
bool mp3_decode_ours_memory(const std::vector<uint8_t>& bytes, Pcm* out);

// Decodes with libmpg123, all decoded samples (no gapless trimming), as signed 16-bit.
bool mp3_decode_reference(const std::string& path, Pcm* out);

struct Mp3FrameRef {
    size_t offset;
    size_t bytes;
    bool mpeg1;
    int channels;
};

// Walks the frames of a clean stream from its first byte (no tags, no gaps).
std::vector<Mp3FrameRef> mp3_scan_frames(const std::vector<uint8_t>& file);

// Signal-to-noise ratio of test against ref over their common length, in dB (300 when identical).
double mp3_snr_db(const std::vector<int16_t>& ref, const std::vector<int16_t>& test);
