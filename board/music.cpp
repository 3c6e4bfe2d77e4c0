// The arranged soundtrack's player: reads the four MP3 songs into memory at start-up, checked as far as
// their first frame, then starts and stops them on the sound commands of the sound program and decodes
// the one playing as it mixes it in.
#include "music.h"

#include "mp3.h"

#include <sys/stat.h>

#include <cerrno>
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

// What one track may keep in memory: the first 64 MB of its file (some 70 minutes at 128 kbit/s, 28 at
// 320). The texts below name the same figure.
constexpr uint64_t kMaxTrackBytes = 64ull << 20;
constexpr const char* kCutNote = "plays its first 64 MB";
constexpr const char* kNoAudioInPart = "has no audio before 64 MB";

constexpr size_t kReadChunk = 1 << 20;    // file bytes read between two progress reports
constexpr uint64_t kWindowFrames = 2048;  // decoded frames the player holds of the playing track

struct ArrangeTrack {
    uint8_t* image;         // the file's bytes as read, at most kMaxTrackBytes; null without a file
    uint64_t image_bytes;
    drmp3 mp3;              // decodes image
    int16_t* pcm;           // or the whole decoded sound, given by a test (vrc_music_test_inject)
    uint64_t pcm_frames;
    uint64_t pcm_read;      // frames of pcm delivered since the track last started
    uint32_t channels;      // 1 or 2
    uint32_t sample_rate;   // Hz, never 0 for a loaded track
    int16_t first[2];       // frame 0, towards which the last frame is interpolated
    uint64_t frames;        // the track's length, once playing has met its end; 0 before
};

ArrangeTrack tracks[4];
MusicFileCheck loaded[4];  // what the last load made of each row
int current = -1;
double position = 0.0;
int volume = 55;
uint32_t output_rate = 48000;

// The playing track's decoded frames [window_start, window_start + window_count).
int16_t window[kWindowFrames * 2];
uint64_t window_start;
uint64_t window_count;
bool source_ended;  // the track has delivered its last frame since it last started

bool is_loaded(const ArrangeTrack* t) { return t->image != nullptr || t->pcm != nullptr; }

void drop_track(int row) {
    ArrangeTrack* t = &tracks[row];
    if (t->image) drmp3_uninit(&t->mp3);
    std::free(t->image);
    std::free(t->pcm);
    *t = ArrangeTrack{};
}

// ---------------------------------------------------------------------------------------------
// Checking and loading

enum class PathKind { Missing, Unreadable, Folder, File };

struct PathFacts {
    PathKind kind;
    uint64_t size;
};

PathFacts path_facts(const char* path) {
#ifdef _WIN32
    struct _stat64 st;
    int rc = _stat64(path, &st);
#else
    struct stat st;
    int rc = stat(path, &st);
#endif
    if (rc != 0) return PathFacts{errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Unreadable, 0};
    if ((st.st_mode & S_IFMT) == S_IFDIR) return PathFacts{PathKind::Folder, 0};
    return PathFacts{PathKind::File, static_cast<uint64_t>(st.st_size)};
}

MusicFileCheck verdict(int state, const char* why) { return MusicFileCheck{state, why}; }

// The checks an opened decoder must pass: one or two channels, a rate, and two frames to play, of which
// the first is kept in `first`. The decoder has read them; a track starts by rewinding it.
const char* check_decoder(drmp3* mp3, int16_t first[2]) {
    if (mp3->channels != 1 && mp3->channels != 2) return "is not mono or stereo";
    if (mp3->sample_rate == 0) return "names no sample rate";
    int16_t two[4] = {};
    if (drmp3_read_pcm_frames_raw(mp3, 2, two) < 2) return "is too short to play";
    first[0] = two[0];
    first[1] = two[mp3->channels - 1];
    return nullptr;
}

// The check of vrc_music_check_file: the file as far as its first frame. `size` receives the file's.
MusicFileCheck check_path(const char* path, uint64_t* size) {
    PathFacts facts = path_facts(path);
    *size = facts.size;
    switch (facts.kind) {
    case PathKind::Missing: return verdict(kMusicMissing, "is not in the music folder");
    case PathKind::Unreadable: return verdict(kMusicRefused, "cannot be read");
    case PathKind::Folder: return verdict(kMusicRefused, "is a folder");
    case PathKind::File: break;
    }
    if (facts.size == 0) return verdict(kMusicRefused, "is empty");
    drmp3 mp3;
    if (!drmp3_init_file(&mp3, path)) return verdict(kMusicRefused, "is not MP3 audio");
    int16_t first[2];
    const char* why = check_decoder(&mp3, first);
    // A track keeps the first kMaxTrackBytes of its file: its first frame must lie within them.
    bool beyond = !why && mp3.bytes_consumed > kMaxTrackBytes;
    drmp3_uninit(&mp3);
    if (why) return verdict(kMusicRefused, why);
    if (beyond) return verdict(kMusicRefused, kNoAudioInPart);
    return facts.size > kMaxTrackBytes ? verdict(kMusicCut, kCutNote) : verdict(kMusicPlays, nullptr);
}

// Reads the first `bytes` (at most kMaxTrackBytes) of the file into a new buffer, reporting progress;
// null on failure, with why.
uint8_t* read_image(int row, const char* path, uint64_t bytes, const char** why) {
    uint8_t* image = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
    if (!image) {
        *why = "is too big for memory";
        return nullptr;
    }
    FILE* f = std::fopen(path, "rb");
    uint64_t done = 0;
    while (f && done < bytes) {
        size_t want = bytes - done < kReadChunk ? static_cast<size_t>(bytes - done) : kReadChunk;
        size_t got = std::fread(image + done, 1, want, f);
        done += got;
        if (vrc_music_load_progress)
            vrc_music_load_progress(row, static_cast<float>(done) / static_cast<float>(bytes));
        if (got < want) break;
    }
    if (f) std::fclose(f);
    if (done < bytes) {
        // Shorter than it was a moment ago, or unreadable: either way not what was checked.
        std::free(image);
        *why = "cannot be read";
        return nullptr;
    }
    return image;
}

// Loads the row's file into its record, as the check found it, and says what became of it.
MusicFileCheck load_track(int row, const char* path) {
    uint64_t size = 0;
    MusicFileCheck check = check_path(path, &size);
    if (check.state != kMusicPlays && check.state != kMusicCut) return check;
    uint64_t bytes = size < kMaxTrackBytes ? size : kMaxTrackBytes;
    const char* why = nullptr;
    ArrangeTrack* t = &tracks[row];
    t->image = read_image(row, path, bytes, &why);
    if (!t->image) return verdict(kMusicRefused, why);
    t->image_bytes = bytes;
    if (!drmp3_init_memory(&t->mp3, t->image, static_cast<size_t>(bytes))) {
        std::free(t->image);
        t->image = nullptr;
        return verdict(kMusicRefused, kNoAudioInPart);
    }
    why = check_decoder(&t->mp3, t->first);
    if (why) return verdict(kMusicRefused, why);
    t->channels = t->mp3.channels;
    t->sample_rate = t->mp3.sample_rate;
    return check;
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

// The row's file path; false when it does not fit.
bool track_path(const char* folder, int row, char (&path)[1024]) {
    int n = std::snprintf(path, sizeof(path), "%s/%s.mp3", folder ? folder : "", vrc_music_tracks[row].title);
    return n >= 0 && n <= 1023;
}

// ---------------------------------------------------------------------------------------------
// Playing

// Reads up to count frames of the track from where it stands; fewer only at its end.
uint64_t track_read(ArrangeTrack* t, int16_t* out, uint64_t count) {
    if (!t->pcm) return drmp3_read_pcm_frames_raw(&t->mp3, count, out);
    uint64_t left = t->pcm_frames - t->pcm_read;
    uint64_t n = count < left ? count : left;
    std::memcpy(out, t->pcm + t->pcm_read * t->channels, static_cast<size_t>(n * t->channels) * sizeof(int16_t));
    t->pcm_read += n;
    return n;
}

// Starts the track's decoding over from its first frame; false when it cannot be.
bool track_restart(ArrangeTrack* t) {
    window_start = 0;
    window_count = 0;
    source_ended = false;
    if (t->pcm) {
        t->pcm_read = 0;
        return true;
    }
    return drmp3_rewind(&t->mp3);
}

// Makes frame i of the playing track readable in the window, keeping the frame before it when that is
// there; false when the track ends before frame i (its length is known then).
bool reach(ArrangeTrack* t, uint64_t i) {
    const uint64_t channels = t->channels;
    while (i >= window_start + window_count) {
        if (source_ended) return false;
        uint64_t keep = window_count ? 1 : 0;
        if (keep) std::memmove(window, window + (window_count - 1) * channels, channels * sizeof(int16_t));
        window_start += window_count - keep;
        window_count = keep;
        uint64_t want = kWindowFrames - window_count;
        uint64_t got = track_read(t, window + window_count * channels, want);
        window_count += got;
        if (got < want) {
            source_ended = true;
            t->frames = window_start + window_count;
        }
    }
    return true;
}

// A position at or past the end of a track of `frames` frames, moved back into it with its fraction.
double wrapped(double pos, uint64_t frames) {
    const double span = static_cast<double>(frames);
    pos -= span;
    // A track far shorter than one step wraps in one go instead of one subtraction per length.
    if (pos >= span) pos = std::fmod(pos, span);
    return pos;
}

void start_track(int row) {
    current = -1;
    position = 0.0;
    if (is_loaded(&tracks[row]) && track_restart(&tracks[row])) current = row;
}

} // namespace

MusicFileCheck vrc_music_check_file(const char* folder, int row) {
    char path[1024];
    if (row < 0 || row > 3) return verdict(kMusicMissing, nullptr);
    if (!track_path(folder, row, path)) return verdict(kMusicRefused, "is in too long a path");
    uint64_t size = 0;
    return check_path(path, &size);
}

int vrc_music_load_files(const char* folder, int rate, char* msg, int msg_size) {
    vrc_music_unload();
    for (MusicFileCheck& l : loaded) l = verdict(kMusicMissing, nullptr);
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
        if (!track_path(folder, row, path)) {
            loaded[row] = verdict(kMusicRefused, "is in too long a path");
            continue;
        }
        loaded[row] = load_track(row, path);
        if (loaded[row].state == kMusicPlays || loaded[row].state == kMusicCut) {
            ++count;
        } else {
            drop_track(row);
            note_failure(vrc_music_tracks[row].title, msg, msg_size);
        }
    }
    return count;
}

MusicFileCheck vrc_music_loaded(int row) { return row >= 0 && row < 4 ? loaded[row] : verdict(kMusicMissing, nullptr); }

int vrc_music_mask(void) {
    int mask = 0;
    for (int row = 0; row < 4; ++row)
        if (is_loaded(&tracks[row])) mask |= 1 << row;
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
    ArrangeTrack* t = &tracks[current];
    const uint64_t channels = t->channels;
    const double step = static_cast<double>(t->sample_rate) / static_cast<double>(output_rate);
    const float gain = static_cast<float>(volume) / 100.0f;
    double pos = position;
    for (int k = 0; k < count; ++k) {
        if (t->frames && pos >= static_cast<double>(t->frames)) pos = wrapped(pos, t->frames);
        uint64_t i0 = static_cast<uint64_t>(pos);
        if (i0 < window_start && !track_restart(t)) {
            vrc_music_stop();
            return;
        }
        if (!reach(t, i0)) {
            // The track has just shown its length: wrap as if it had been known.
            pos = wrapped(pos, t->frames);
            i0 = static_cast<uint64_t>(pos);
            if (!track_restart(t) || !reach(t, i0)) {
                vrc_music_stop();
                return;
            }
        }
        // The last frame is interpolated towards frame 0.
        const bool next = reach(t, i0 + 1);
        const int16_t* a = window + (i0 - window_start) * channels;
        const int16_t* b = next ? a + channels : t->first;
        const float frac = static_cast<float>(pos - static_cast<double>(i0));
        int16_t* out = stereo_frames + 2 * k;
        for (int side = 0; side < 2; ++side) {
            const uint64_t c = side ? channels - 1 : 0;  // a mono track plays on both sides
            float va = static_cast<float>(a[c]);
            float vb = static_cast<float>(b[c]);
            float v = ((vb - va) * frac + va) * gain + static_cast<float>(out[side]);
            if (v > 32767.0f) v = 32767.0f;
            if (v < -32768.0f) v = -32768.0f;
            out[side] = static_cast<int16_t>(v);
        }
        pos += step;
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
    ArrangeTrack* t = &tracks[row];
    t->pcm = copy;
    t->pcm_frames = frames;
    t->channels = channels;
    t->sample_rate = rate;
    t->first[0] = copy[0];
    t->first[1] = copy[channels - 1];
    return true;
}

uint64_t vrc_music_test_bytes_held(void) {
    uint64_t bytes = 0;
    for (const ArrangeTrack& t : tracks) bytes += t.image_bytes + t.pcm_frames * t.channels * sizeof(int16_t);
    return bytes;
}
