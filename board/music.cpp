// The arranged soundtrack's player: decodes the four MP3 songs whole at start-up, then starts, stops and
// mixes them on the sound commands of the sound program.
#include "music.h"

#include "mp3.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const MusicTrack vrc_music_tracks[4] = {
    {"Open Throttle", 0x9D, 0x1F21},
    {"Quick Shift", 0x82, 0x4FC3},
    {"Long Straight", 0x96, 0x3C84},
    {"Gravel Lane", 0x81, 0x6107},
};

void (*vrc_music_load_progress)(int track, float fraction) = nullptr;

namespace {

struct ArrangeTrack {
    int16_t* samples;      // interleaved; null when the track is not loaded
    uint64_t frames;
    uint32_t channels;     // 1 or 2
    uint32_t sample_rate;  // Hz, never 0 for a loaded track
};

constexpr uint64_t kReadBlock = 65536;
constexpr uint64_t kFirstCapacity = 1048576;

ArrangeTrack tracks[4];
const char* failures[4];  // why each track did not load at the last load, or null
int current = -1;
double position = 0.0;
int volume = 55;
uint32_t output_rate = 48000;

void drop_track(int row) {
    std::free(tracks[row].samples);
    tracks[row] = ArrangeTrack{};
}

// Size of a file in bytes (0 when it cannot be told), or -1 when the file does not open.
int64_t file_size(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    int64_t size = 0;
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) == 0) size = _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) == 0) size = static_cast<int64_t>(ftello(f));
#endif
    std::fclose(f);
    return size < 0 ? 0 : size;
}

// Appends a failed track's title to the note: "Original music used for: A, B".
void note_failure(const char* title, char* msg, int msg_size) {
    if (!msg || msg_size <= 0) return;
    size_t size = static_cast<size_t>(msg_size);
    size_t len = 0;
    while (len < size && msg[len]) ++len;
    if (len >= size) return;
    const char* parts[2] = {len == 0 ? "Original music used for: " : ", ", title};
    for (const char* part : parts)
        for (const char* c = part; *c && len + 1 < size; ++c) msg[len++] = *c;
    msg[len] = 0;
}

// Decodes one file into the row's record; null, or why the track cannot be used.
const char* decode_track(int row, const char* path) {
    int64_t size = file_size(path);
    if (size < 0) return "the file cannot be opened";
    drmp3 mp3;
    if (!drmp3_init_file(&mp3, path)) return "no MPEG audio found in the file";
    uint64_t channels = mp3.channels;
    if (channels != 1 && channels != 2) {
        drmp3_uninit(&mp3);
        return "neither mono nor stereo";
    }
    int16_t* buffer = nullptr;
    uint64_t frames = 0;
    uint64_t capacity = 0;
    for (;;) {
        if (frames + kReadBlock > capacity) {
            uint64_t grown = capacity == 0 ? kFirstCapacity : capacity * 2;
            // A size the address space cannot hold fails like any other allocation.
            void* bigger = grown > SIZE_MAX / (channels * sizeof(int16_t))
                               ? nullptr
                               : std::realloc(buffer, static_cast<size_t>(grown * channels * sizeof(int16_t)));
            if (!bigger) {
                std::free(buffer);
                drmp3_uninit(&mp3);
                return "out of memory";
            }
            buffer = static_cast<int16_t*>(bigger);
            capacity = grown;
        }
        uint64_t got = drmp3_read_pcm_frames_raw(&mp3, kReadBlock, buffer + frames * channels);
        if (size > 0 && vrc_music_load_progress)
            vrc_music_load_progress(row, static_cast<float>(mp3.bytes_consumed) / static_cast<float>(size));
        frames += got;
        if (got < kReadBlock) break;
    }
    ArrangeTrack* t = &tracks[row];
    t->channels = mp3.channels;
    t->sample_rate = mp3.sample_rate;
    drmp3_uninit(&mp3);
    if (frames == 0) {
        std::free(buffer);
        *t = ArrangeTrack{};
        return "no sound decoded";
    }
    t->samples = buffer;
    t->frames = frames;
    return frames != 1 && t->sample_rate != 0 ? nullptr : "too short to play";
}

void start_track(int row) {
    current = -1;
    position = 0.0;
    if (tracks[row].samples) current = row;
}

} // namespace

int vrc_music_load_files(const char* folder, int rate, char* msg, int msg_size) {
    vrc_music_unload();
    for (const char*& why : failures) why = nullptr;
    if (!msg) msg_size = 0;
    if (msg_size > 0) msg[0] = 0;
    if (rate <= 0) {
        if (msg_size > 0) std::snprintf(msg, static_cast<size_t>(msg_size), "%s", "Invalid output sample rate");
        return 0;
    }
    output_rate = static_cast<uint32_t>(rate);
    int count = 0;
    for (int row = 0; row < 4; ++row) {
        char path[1024];
        int n = std::snprintf(path, sizeof(path), "%s/%s.mp3", folder ? folder : "", vrc_music_tracks[row].title);
        if (n < 0 || n > 1023) {
            failures[row] = "the folder's path is too long";
            continue;
        }
        failures[row] = decode_track(row, path);
        if (!failures[row]) {
            ++count;
        } else {
            drop_track(row);
            note_failure(vrc_music_tracks[row].title, msg, msg_size);
        }
    }
    return count;
}

const char* vrc_music_failure(int row) { return row >= 0 && row < 4 ? failures[row] : nullptr; }

int vrc_music_mask(void) {
    int mask = 0;
    for (int row = 0; row < 4; ++row)
        if (tracks[row].samples) mask |= 1 << row;
    return mask;
}

void vrc_music_on_command(unsigned command) {
    switch (command & 0xFF) {
    case 0x9D: start_track(0); break;
    case 0x82: start_track(1); break;
    case 0x96: start_track(2); break;
    case 0x81: start_track(3); break;
    case 0x00:
    case 0x83:
    case 0x8E:
    case 0x92:
    case 0x9E:
    case 0x9F: vrc_music_stop(); break;
    default: break;
    }
}

void vrc_music_stop(void) {
    current = -1;
    position = 0.0;
}

int vrc_music_current_track(void) { return current; }

void vrc_music_set_volume(int value) { volume = value < 0 ? 0 : value > 100 ? 100 : value; }

void vrc_music_mix(int16_t* stereo_frames, int count) {
    if (current < 0 || count < 1 || !stereo_frames) return;
    const ArrangeTrack* t = &tracks[current];
    const uint64_t frames = t->frames;
    const uint64_t channels = t->channels;
    const double span = static_cast<double>(frames);
    const double step = static_cast<double>(t->sample_rate) / static_cast<double>(output_rate);
    const float gain = static_cast<float>(volume) / 100.0f;
    const int16_t* left = t->samples;
    const int16_t* right = t->samples + (channels == 2 ? 1 : 0);
    double pos = position;
    for (int k = 0; k < count; ++k) {
        uint64_t i0 = static_cast<uint64_t>(pos);
        uint64_t i1 = i0 + 1 >= frames ? 0 : i0 + 1;
        float frac = static_cast<float>(pos - static_cast<double>(i0));
        int16_t* out = stereo_frames + 2 * k;
        for (int side = 0; side < 2; ++side) {
            const int16_t* src = side ? right : left;
            float a = static_cast<float>(src[i0 * channels]);
            float b = static_cast<float>(src[i1 * channels]);
            float v = ((b - a) * frac + a) * gain + static_cast<float>(out[side]);
            if (v > 32767.0f) v = 32767.0f;
            if (v < -32768.0f) v = -32768.0f;
            out[side] = static_cast<int16_t>(v);
        }
        pos += step;
        if (pos >= span) {
            pos -= span;
            // A track far shorter than one step wraps in one go instead of one subtraction per length.
            if (pos >= span) pos = std::fmod(pos, span);
        }
    }
    position = pos;
}

void vrc_music_unload(void) {
    current = -1;
    position = 0.0;
    for (int row = 0; row < 4; ++row) drop_track(row);
}

bool vrc_music_test_inject(int row, const int16_t* samples, uint64_t frames, uint32_t channels, uint32_t rate) {
    if (row < 0 || row > 3 || !samples || frames < 2 || (channels != 1 && channels != 2) || rate == 0) return false;
    if (frames > SIZE_MAX / (channels * sizeof(int16_t))) return false;
    size_t bytes = static_cast<size_t>(frames * channels * sizeof(int16_t));
    int16_t* copy = static_cast<int16_t*>(std::malloc(bytes));
    if (!copy) return false;
    std::memcpy(copy, samples, bytes);
    if (current == row) vrc_music_stop();
    drop_track(row);
    tracks[row] = ArrangeTrack{copy, frames, channels, rate};
    return true;
}
