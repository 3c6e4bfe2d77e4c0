// Runs the board without a window: loads a ROM set (or two program images), runs frames on the
// interpreter and prints the state hash of each frame and the frames emulated per second.
//
//   vrc_headless --roms PATH [--frames N] [--quiet]
//   vrc_headless --main MAIN.bin --sub SUB.bin [--frames N] [--quiet]
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board.h"
#include "seams.h"

namespace {

bool read_image(const char* path, std::vector<uint8_t>* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

int usage() {
    std::fprintf(stderr,
                 "usage: vrc_headless --roms PATH [--frames N] [--quiet]\n"
                 "       vrc_headless --main MAIN.bin --sub SUB.bin [--frames N] [--quiet]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* roms = nullptr;
    const char* main_path = nullptr;
    const char* sub_path = nullptr;
    long frames = 600;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (!std::strcmp(argv[i], "--roms") && has_value) {
            roms = argv[++i];
        } else if (!std::strcmp(argv[i], "--main") && has_value) {
            main_path = argv[++i];
        } else if (!std::strcmp(argv[i], "--sub") && has_value) {
            sub_path = argv[++i];
        } else if (!std::strcmp(argv[i], "--frames") && has_value) {
            frames = std::strtol(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--quiet")) {
            quiet = true;
        } else {
            return usage();
        }
    }
    if (frames < 1 || (!roms && !(main_path && sub_path))) return usage();

    static char msg[2048];
    if (roms) {
        if (vrc_load_roms(roms, msg, sizeof msg) != 0) {
            std::fprintf(stderr, "%s\n", msg);
            return 1;
        }
    } else {
        std::vector<uint8_t> main_image, sub_image;
        if (!read_image(main_path, &main_image) || !read_image(sub_path, &sub_image)) {
            std::fprintf(stderr, "cannot read %s or %s\n", main_path, sub_path);
            return 1;
        }
        if (vrc_load_images(main_image.data(), main_image.size(), sub_image.data(), sub_image.size(), msg,
                            sizeof msg) != 0) {
            std::fprintf(stderr, "%s\n", msg);
            return 1;
        }
    }
    vrc_recomp = 0;
    vrc_reset();

    const auto start = std::chrono::steady_clock::now();
    for (long f = 1; f <= frames; ++f) {
        vrc_run_frame();
        if (!quiet) std::printf("%ld %016" PRIx64 "\n", f, vrc_state_hash());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("frames %ld in %.3f s: %.1f frames per second (%.2fx the arcade's 60.0546)\n", frames, seconds,
                frames / seconds, frames / seconds / 60.0546);
    std::printf("final hash %016" PRIx64 "\n", vrc_state_hash());
    return 0;
}
