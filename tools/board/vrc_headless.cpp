// Runs the board without a window: loads a ROM set (or two program images), runs frames on the
// interpreter (or, with --translated, on the translated-code runtime) and prints the state hash of each frame and the frames emulated per second. With --wav it
// also writes the board's sound from frame --wav-from (default 1) to the last frame into a 48000 Hz
// 16-bit stereo WAV file, as the host would ask for it frame by frame. --sound puts a Z80 program of
// its own into the sound ROM and lets the Z80 run from the first frame, without the main CPU's release.
//
//   vrc_headless --roms PATH [--frames N] [--quiet] [--translated] [--wav FILE [--wav-from F]]
//   vrc_headless --main MAIN.bin --sub SUB.bin [--frames N] [--quiet] [--translated] [--wav FILE [--wav-from F]]
//                [--sound Z80.bin]
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "board.h"
#include "memory.h"
#include "runtime.h"
#include "seams.h"
#include "sound.h"

namespace {

// Reads at most `limit` bytes; a longer file (or a device that never ends) is refused once it passes
// the limit, so nothing larger than what the board can hold is ever read.
bool read_image(const char* path, size_t limit, std::vector<uint8_t>* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    bool ok = true;
    while (ok && (n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out->insert(out->end(), buf, buf + n);
        ok = out->size() <= limit;
    }
    ok = ok && !std::ferror(f);
    std::fclose(f);
    return ok;
}

// A whole decimal number from 1 to 2^31-1; anything else (trailing text included) is refused.
bool parse_count(const char* text, long* out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end || errno || v < 1 || v > 0x7FFFFFFFL) return false;
    *out = v;
    return true;
}

constexpr size_t kProgramLimit = 0x40000;
constexpr size_t kSoundLimit = 0x8000;

int usage() {
    std::fprintf(stderr,
                 "usage: vrc_headless --roms PATH [--frames N] [--quiet] [--translated] [--wav FILE [--wav-from F]]\n"
                 "       vrc_headless --main MAIN.bin --sub SUB.bin [--frames N] [--quiet] [--translated]\n"
                 "                    [--wav FILE [--wav-from F]] [--sound Z80.bin]\n");
    return 2;
}

constexpr int kAudioRate = 48000;
constexpr double kFrameRate = 60.0546;

void put_le(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 44-byte header of a 48000 Hz 16-bit stereo PCM WAV file holding `frames` stereo frames.
void wav_header(uint8_t* h, uint32_t frames) {
    const uint32_t data = frames * 4;
    std::memcpy(h, "RIFF", 4);
    put_le(h + 4, 36 + data, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le(h + 16, 16, 4);
    put_le(h + 20, 1, 2);  // PCM
    put_le(h + 22, 2, 2);
    put_le(h + 24, kAudioRate, 4);
    put_le(h + 28, kAudioRate * 4, 4);
    put_le(h + 32, 4, 2);
    put_le(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    put_le(h + 40, data, 4);
}

// Output frames for game frame f (1-based), so that the frames add up to exactly 48000 a second.
int audio_frames_for(long f) {
    return static_cast<int>(std::floor(f * kAudioRate / kFrameRate) - std::floor((f - 1) * kAudioRate / kFrameRate));
}

// Appends one game frame's sound to the open WAV file; false on a write error.
bool write_audio(FILE* wav, long f, uint32_t* frames_written) {
    uint32_t buf[1100];
    uint8_t bytes[sizeof buf];
    const int n = audio_frames_for(f);
    vrc_audio(buf, n);
    for (int i = 0; i < n; ++i) put_le(bytes + 4 * i, buf[i], 4);
    *frames_written += static_cast<uint32_t>(n);
    return std::fwrite(bytes, 4, static_cast<size_t>(n), wav) == static_cast<size_t>(n);
}

}  // namespace

int main(int argc, char** argv) {
    const char* roms = nullptr;
    const char* main_path = nullptr;
    const char* sub_path = nullptr;
    long frames = 600;
    bool quiet = false;
    int translated = 0;
    const char* wav_path = nullptr;
    const char* sound_path = nullptr;
    long wav_from = 1;
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (!std::strcmp(argv[i], "--roms") && has_value) {
            roms = argv[++i];
        } else if (!std::strcmp(argv[i], "--main") && has_value) {
            main_path = argv[++i];
        } else if (!std::strcmp(argv[i], "--sub") && has_value) {
            sub_path = argv[++i];
        } else if (!std::strcmp(argv[i], "--frames") && has_value) {
            if (!parse_count(argv[++i], &frames)) return usage();
        } else if (!std::strcmp(argv[i], "--quiet")) {
            quiet = true;
        } else if (!std::strcmp(argv[i], "--translated")) {
            translated = 1;
        } else if (!std::strcmp(argv[i], "--wav") && has_value) {
            wav_path = argv[++i];
        } else if (!std::strcmp(argv[i], "--sound") && has_value) {
            sound_path = argv[++i];
        } else if (!std::strcmp(argv[i], "--wav-from") && has_value) {
            if (!parse_count(argv[++i], &wav_from)) return usage();
        } else {
            return usage();
        }
    }
    if (!roms && !(main_path && sub_path)) return usage();

    static char msg[2048];
    if (roms) {
        if (vrc_load_roms(roms, msg, sizeof msg) != 0) {
            std::fprintf(stderr, "%s\n", msg);
            return 1;
        }
    } else {
        std::vector<uint8_t> main_image, sub_image;
        for (auto [path, image] : {std::pair{main_path, &main_image}, std::pair{sub_path, &sub_image}}) {
            if (!read_image(path, kProgramLimit, image)) {
                std::fprintf(stderr, "cannot read a program image of at most %zu bytes from %s\n", kProgramLimit, path);
                return 1;
            }
        }
        if (vrc_load_images(main_image.data(), main_image.size(), sub_image.data(), sub_image.size(), msg,
                            sizeof msg) != 0) {
            std::fprintf(stderr, "%s\n", msg);
            return 1;
        }
    }
    vrc_recomp = translated;
    if (vrc_reset() != 0) {
        std::fprintf(stderr, "the board could not be reset\n");
        return 1;
    }
    if (translated)
        std::printf("routine tables: %d main and %d sub slots name a translated routine\n", rc_table_slots(0),
                    rc_table_slots(1));
    if (sound_path) {
        std::vector<uint8_t> sound;
        if (!read_image(sound_path, kSoundLimit, &sound) || sound.empty()) {
            std::fprintf(stderr, "cannot read a sound program of at most %zu bytes from %s\n", kSoundLimit, sound_path);
            return 1;
        }
        std::memcpy(M + mem::kSoundProgram, sound.data(), sound.size());
        z_reset_held = 0;
    }

    FILE* wav = nullptr;
    uint32_t wav_frames = 0;
    if (wav_path) {
        wav = std::fopen(wav_path, "wb");
        uint8_t header[44];
        wav_header(header, 0);
        if (!wav || std::fwrite(header, 1, sizeof header, wav) != sizeof header) {
            std::fprintf(stderr, "cannot write %s\n", wav_path);
            if (wav) std::fclose(wav);
            return 1;
        }
    }

    const auto start = std::chrono::steady_clock::now();
    for (long f = 1; f <= frames; ++f) {
        vrc_run_frame();
        if (wav && f >= wav_from && !write_audio(wav, f, &wav_frames)) {
            std::fprintf(stderr, "cannot write %s\n", wav_path);
            std::fclose(wav);
            return 1;
        }
        if (!quiet) std::printf("%ld %016" PRIx64 "\n", f, vrc_state_hash());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("frames %ld in %.3f s: %.1f frames per second (%.2fx the arcade's 60.0546)\n", frames, seconds,
                frames / seconds, frames / seconds / 60.0546);
    std::printf("final hash %016" PRIx64 "\n", vrc_state_hash());
    if (wav) {
        uint8_t header[44];
        wav_header(header, wav_frames);
        const bool ok =
            std::fseek(wav, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, wav) == sizeof header;
        if (std::fclose(wav) != 0 || !ok) {
            std::fprintf(stderr, "cannot write %s\n", wav_path);
            return 1;
        }
        std::printf("wrote %u stereo frames at 48000 Hz to %s\n", wav_frames, wav_path);
    }
    return 0;
}
