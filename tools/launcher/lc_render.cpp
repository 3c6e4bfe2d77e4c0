// Renders the launcher's 1920x1080 screen image for a described state, without a window, as a binary
// PPM: what the program should show for the same settings, ROM status, folder and keys.
//
//   lc_render --out FILE.ppm [--picture FILE.png] [--folder TEXT] [--note TEXT]
//             [--rom OK LINE1 LINE2] [--nd OK LINE1 LINE2] [--values DEMO,DIFF,TIME,DISPLAY,EXT,ENH,CTL,MUS]
//             [--cpu translated|no-routines|interpreter] [--pads N] [--keys CODE,CODE,...] [--raw VK]
//             [--blink 0|1]
//
// Without --nd the launcher has no console check; --values defaults to the settings file's template;
// --cpu says what runs the 68000 programs (translated unless given), which decides whether Original
// Mode is offered.
// The controls are the start-up defaults; --pads lists N idle controllers named as the host names XInput
// pads. --keys (launcher key codes) and --raw (a key bound on the controls screen) are applied in the
// order given.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controls.h"
#include "launcher.h"
#include "pads.h"
#include "settings.h"

namespace {

struct Check {
    int ok;
    std::string line1, line2;
};
Check g_rom{0, "", ""}, g_nd{0, "", ""};

// The host's controls functions as the program has them, with idle controllers and no system key names.
int g_pads;
int pad_count(void) { return g_pads; }
const char* pad_name(int i) {
    static char name[32];
    if (i < 0 || i >= g_pads) return "";
    snprintf(name, sizeof name, "XBOX CONTROLLER %d", i + 1);
    return name;
}
int pad_read(int i, PadState* out) {
    *out = PadState{};
    return i < g_pads && g_pads > 0;
}
const char* key_name(int vk) {
    static char b[32];
    return host_key_name_text(vk, b, sizeof b, nullptr);
}
void save(void) {}
const ControlsHost kHost = {pad_count, pad_name, pad_read, key_name, save};

// A launcher key or, with raw set, a key bound on the controls screen.
struct Event {
    int raw;
    int code;
};

int answer(const Check& c, char* line1, int size1, char* line2, int size2) {
    snprintf(line1, static_cast<size_t>(size1), "%s", c.line1.c_str());
    snprintf(line2, static_cast<size_t>(size2), "%s", c.line2.c_str());
    return c.ok;
}
int rom_check(char* a, int na, char* b, int nb) { return answer(g_rom, a, na, b, nb); }
int nd_check(char* a, int na, char* b, int nb) { return answer(g_nd, a, na, b, nb); }

// "1,2,3" as numbers; empty when the text is not such a list.
std::vector<int> numbers(const char* text) {
    std::vector<int> out;
    for (const char* p = text; *p;) {
        char* end;
        long v = strtol(p, &end, 10);
        if (end == p || (*end && *end != ',')) return {};
        out.push_back(static_cast<int>(v));
        p = *end ? end + 1 : end;
    }
    return out;
}

bool read_file(const char* path, std::vector<uint8_t>* out) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    return fclose(f) == 0;
}

int usage(void) {
    fprintf(stderr, "usage: lc_render --out FILE.ppm [--picture FILE.png] [--folder TEXT] [--note TEXT] "
                    "[--rom OK L1 L2] [--nd OK L1 L2] [--values a,b,...] [--cpu KIND] [--pads N] [--keys a,b,...] "
                    "[--raw VK] "
                    "[--blink 0|1]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* out = nullptr;
    std::vector<uint8_t> picture;
    LauncherSettings s{};
    s.demo_sounds = 1;
    s.difficulty = 1;
    s.time = 1;
    s.external_music = 1;
    const char* labels[kShapeCount];
    for (int i = 0; i < kShapeCount; ++i) labels[i] = vrc_shapes[i].label;
    s.display_names = labels;
    s.display_count = kShapeCount;
    s.display_help = "F9 SWITCHES DURING PLAY";
    std::vector<Event> events;
    int blink = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto more = [&](int n) { return i + n < argc; };
        if (a == "--out" && more(1)) out = argv[++i];
        else if (a == "--picture" && more(1)) {
            if (!read_file(argv[++i], &picture)) {
                fprintf(stderr, "lc_render: cannot read %s\n", argv[i]);
                return 1;
            }
        } else if (a == "--folder" && more(1)) s.folder = argv[++i];
        else if (a == "--note" && more(1)) snprintf(s.music_note, sizeof s.music_note, "%s", argv[++i]);
        else if ((a == "--rom" || a == "--nd") && more(3)) {
            Check& c = a == "--rom" ? g_rom : g_nd;
            c = {atoi(argv[i + 1]), argv[i + 2], argv[i + 3]};
            if (a == "--nd") s.nd_rom_check = nd_check;
            i += 3;
        } else if (a == "--values" && more(1)) {
            std::vector<int> v = numbers(argv[++i]);
            if (v.size() != 8) return usage();
            s.demo_sounds = v[0], s.difficulty = v[1], s.time = v[2], s.display = v[3];
            s.external_music = v[4], s.nd_enhancements = v[5], s.nd_controls = v[6], s.nd_music = v[7];
        } else if (a == "--keys" && more(1)) {
            for (int k : numbers(argv[++i])) events.push_back({0, k});
        } else if (a == "--raw" && more(1)) {
            events.push_back({1, atoi(argv[++i])});
        } else if (a == "--cpu" && more(1)) {
            HostCpu cpu;
            if (!host_cpu_named(argv[++i], &cpu)) return usage();
            s.original_unavailable = host_original_unavailable(cpu);
        } else if (a == "--pads" && more(1)) {
            g_pads = atoi(argv[++i]);
        } else if (a == "--blink" && more(1)) blink = atoi(argv[++i]) != 0;
        else return usage();
    }
    if (!out) return usage();
    vrc_controls_pad_defaults(0);
    vrc_controls_key_defaults(kDefaultKeys);
    lc_set_controls_host(&kHost);
    lc_begin(&s, rom_check, picture.empty() ? nullptr : picture.data(), picture.size());
    for (const Event& e : events) {
        if (e.raw) lc_raw_key(e.code);
        else lc_key(e.code);
    }
    lc_tick(blink ? 0.4 : 0.7);  // the blink bit of the integer part of now x 3
    const uint32_t* img = lc_image();
    if (!img) {
        fprintf(stderr, "lc_render: no memory for the image\n");
        return 1;
    }
    FILE* f = fopen(out, "wb");
    if (!f) {
        fprintf(stderr, "lc_render: cannot create %s\n", out);
        return 1;
    }
    fprintf(f, "P6\n%d %d\n255\n", kLcImageW, kLcImageH);
    std::vector<uint8_t> row(3 * kLcImageW);
    bool ok = true;
    for (int y = 0; y < kLcImageH && ok; ++y) {
        for (int x = 0; x < kLcImageW; ++x) {
            uint32_t p = img[static_cast<size_t>(y) * kLcImageW + x];
            row[3 * x] = static_cast<uint8_t>(p >> 16);
            row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(p);
        }
        ok = fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    if (fclose(f) != 0 || !ok) {
        fprintf(stderr, "lc_render: cannot write %s\n", out);
        return 1;
    }
    lc_end();
    return 0;
}
