// Renders what Original Mode puts on screen for described states, without a window: the board runs a
// ROM set for some frames, the console game's screens are captured from a console ROM, and for each
// state the mode's picture is composed over the board's last frame and written as a binary PPM, once
// with the blinking cursor shown and once hidden. The end-to-end tests compare the program's screen
// with these pictures.
//
//   om_render --roms ROMSET --console IMAGE --out PREFIX [--width W] [--frames N]
//             [--cpu translated|no-routines|interpreter] --state NAME,PHASE,CURSOR,SAVED,LIVE ...
//
// --cpu says what runs the 68000 programs in the program drawn (translated unless given), which decides
// whether the mode select offers ORIGINAL MODE.
// PHASE is the mode's phase (1 mode select, 2 title, 4 command menu, ...), CURSOR the cursor of that
// screen, SAVED whether a career was saved and LIVE whether the live console game is the front end.
// Each state is written to PREFIX-NAME-0.ppm (cursor shown) and PREFIX-NAME-1.ppm (cursor hidden).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "nd_host.h"
#include "nd_state.h"
#include "novadeck/nd_capture.h"
#include "original.h"
#include "settings.h"
#include "video.h"

namespace {

struct State {
    std::string name;
    int phase, cursor, saved, live;
};

// Frame numbers at which the mode's blinking cursor is shown and hidden.
constexpr int kBlinkFrames[2] = {0, 48};

int usage(void) {
    std::fprintf(stderr, "usage: om_render --roms ROMSET --console IMAGE --out PREFIX [--width W] [--frames N] "
                         "[--cpu KIND] --state NAME,PHASE,CURSOR,SAVED,LIVE ...\n");
    return 2;
}

bool parse_state(const char* text, State* s) {
    const char* comma = std::strchr(text, ',');
    if (!comma || comma == text) return false;
    s->name.assign(text, static_cast<size_t>(comma - text));
    char tail;
    return std::sscanf(comma + 1, "%d,%d,%d,%d%c", &s->phase, &s->cursor, &s->saved, &s->live, &tail) == 4;
}

void set_state(const State& s) {
    phase = s.phase;
    have_save = s.saved;
    nd_live = s.live;
    modesel_on_title = 0;
    cur_modesel = cur_title = cur_menu = 0;
    sel_course = 0;
    msg_timer = 0;
    profile_new(&pf);
    switch (s.phase) {
    case kPhaseModeSelect: cur_modesel = s.cursor; break;
    case kPhaseTitle:
    case kPhaseConfirm: cur_title = s.cursor; break;
    default: cur_menu = s.cursor; break;
    }
}

bool write_ppm(const std::string& path, const uint32_t* frame, int width) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", width, kFrameHeight);
    std::vector<uint8_t> row(3 * static_cast<size_t>(width));
    bool ok = true;
    for (int y = 0; y < kFrameHeight && ok; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = frame[static_cast<size_t>(y) * width + x];
            row[3 * x] = static_cast<uint8_t>(p >> 16);
            row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(p);
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    const char *roms = nullptr, *console = nullptr, *out = nullptr;
    int width = 320, frames = 60;
    HostCpu cpu = kCpuTranslated;
    std::vector<State> states;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--roms") && more) roms = argv[++i];
        else if (!std::strcmp(argv[i], "--console") && more) console = argv[++i];
        else if (!std::strcmp(argv[i], "--out") && more) out = argv[++i];
        else if (!std::strcmp(argv[i], "--width") && more) width = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--frames") && more) frames = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--cpu") && more) {
            if (!host_cpu_named(argv[++i], &cpu)) return usage();
        } else if (!std::strcmp(argv[i], "--state") && more) {
            State s;
            if (!parse_state(argv[++i], &s)) return usage();
            states.push_back(s);
        } else {
            return usage();
        }
    }
    if (!roms || !console || !out || states.empty() || width < 320 || width > kFrameMaxWidth || frames < 1)
        return usage();

    static char msg[2048];
    if (vrc_load_roms(roms, msg, sizeof msg) != 0) {
        std::fprintf(stderr, "om_render: %s\n", msg);
        return 1;
    }
    if (!ndgfx_capture(console, msg, sizeof msg)) {
        std::fprintf(stderr, "om_render: the console capture failed: %s\n", msg);
        return 1;
    }
    vrc_set_view_width(width);
    if (vrc_reset() != 0) {
        std::fprintf(stderr, "om_render: the board could not be reset\n");
        return 1;
    }
    vrc_nd_configure(1, 0);
    vrc_nd_set_unavailable(host_original_unavailable(cpu));
    for (int f = 0; f < frames; ++f) vrc_run_frame();
    if (vrc_width() != width) {
        std::fprintf(stderr, "om_render: the board draws %d columns, not %d\n", vrc_width(), width);
        return 1;
    }
    const std::vector<uint32_t> arcade(vrc_framebuffer(), vrc_framebuffer() + static_cast<size_t>(width) * kFrameHeight);

    for (const State& s : states) {
        for (int b = 0; b < 2; ++b) {
            set_state(s);
            vrc_frame_no = kBlinkFrames[b];
            std::vector<uint32_t> frame = arcade;
            nd_compose(frame.data(), width);
            const std::string path = std::string(out) + "-" + s.name + "-" + std::to_string(b) + ".ppm";
            if (!write_ppm(path, frame.data(), width)) {
                std::fprintf(stderr, "om_render: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}
