// The capture's debugging aids. None of them changes what is captured; a file that cannot be written,
// or whose name would not fit, is reported on standard error and skipped.
#include "novadeck/nd_debug.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "m68k.h"
#include "novadeck/nd_capture_internal.h"
#include "novadeck/nd_machine.h"

namespace {

constexpr int kFlowPresses = 24;
constexpr int kFlowRun = -1;          // the flow's frames, as the frame probe sees them
// The console RAM word whose every change the flow reports on standard error, with a few
// neighbouring words and the program counter.
constexpr uint32_t kStateWord = 0xC704;
constexpr long kMaxFrames = 100000000L;   // a frame count beyond any console session

struct FlowPress {
    long frame;
    int buttons;
};
// Four presses at frames 760, 790, 820 and 900; each is held for five frames.
constexpr FlowPress kDefaultFlow[] = {{760, ND_DOWN}, {790, ND_DOWN}, {820, ND_START}, {900, ND_A}};

// The address is masked to its low 16 bits, so 0xC704 and 0xFFC704 read the same byte.
unsigned ram8(uint32_t a) { return nd_machine.ram[a & 0xFFFF]; }
unsigned ram16(uint32_t a) { return ram8(a) << 8 | ram8(a + 1); }

// A whole number out of the text at *p, limited to the range; the end of it in *p. 0 when none.
int number(const char** p, long lo, long hi, long* out)
{
    // errno is cleared first so that ERANGE can only come from this call; on failure neither *p
    // nor *out is changed.
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(*p, &end, 10);
    if (end == *p || errno == ERANGE || v < lo || v > hi) return 0;
    *out = v;
    *p = end;
    return 1;
}

// fclose runs even after a failed write, and a failed close is reported as well.
void write_file(const char* name, const void* data, size_t size, const char* header)
{
    FILE* f = std::fopen(name, "wb");
    bool ok = f != nullptr;
    if (f) {
        ok = (!header || std::fputs(header, f) >= 0) && std::fwrite(data, 1, size, f) == size;
        ok = std::fclose(f) == 0 && ok;
    }
    if (!ok) std::fprintf(stderr, "capture: %s could not be written\n", name);
}

// A picture's RGB bytes for a PPM file; transparent pixels (no 0xFF000000) shown as 0x20, 0x00, 0xFF
// when asked.
std::vector<uint8_t> rgb_bytes(const uint32_t* pixels, size_t count, bool transparent_as_clear)
{
    std::vector<uint8_t> out(count * 3);
    for (size_t i = 0; i < count; ++i) {
        uint32_t p = pixels[i];
        if (transparent_as_clear && p < 0x01000000u) p = 0x2000FFu;
        out[3 * i] = static_cast<uint8_t>(p >> 16);
        out[3 * i + 1] = static_cast<uint8_t>(p >> 8);
        out[3 * i + 2] = static_cast<uint8_t>(p);
    }
    return out;
}

// NDP3 reads as "frame:buttons" pairs separated by commas, at most 24 of them. Parsing stops at
// the first malformed pair and keeps the pairs before it, so "10:2,x" gives one press. Without
// NDP3, the default flow is used.
int read_flow_presses(FlowPress presses[kFlowPresses])
{
    const char* text = nd_debug_env("NDP3");
    if (!text) {
        std::memcpy(presses, kDefaultFlow, sizeof kDefaultFlow);
        return static_cast<int>(sizeof kDefaultFlow / sizeof kDefaultFlow[0]);
    }
    int n = 0;
    const char* p = text;
    while (n < kFlowPresses) {
        long frame, buttons;
        if (!number(&p, 0, kMaxFrames, &frame) || *p != ':') break;
        ++p;
        if (!number(&p, 0, 255, &buttons)) break;
        presses[n++] = {frame, static_cast<int>(buttons)};
        if (*p != ',') break;
        ++p;
    }
    return n;
}

}  // namespace

// An empty value counts as unset.
const char* nd_debug_env(const char* name)
{
    const char* v = std::getenv(name);
    return v && v[0] ? v : nullptr;
}

// frames gives the number of frames to run; when it is not a number, nothing runs. NDSNAPAT takes
// one or two frame numbers: "300,900" dumps RAM to snap_0.bin at frame 300 and to snap_1.bin at
// frame 900.
void nd_flow(const char* frames)
{
    long count = 0;
    if (!number(&frames, 0, kMaxFrames, &count)) return;
    FlowPress presses[kFlowPresses];
    const int npresses = read_flow_presses(presses);
    long gas = -1, shot = 0, snap[2] = {-1, -1};
    if (const char* t = nd_debug_env("NDGAS")) number(&t, 0, kMaxFrames, &gas);
    if (const char* t = nd_debug_env("NDSHOT")) number(&t, 0, kMaxFrames, &shot);
    if (const char* t = nd_debug_env("NDSNAPAT")) {
        if (number(&t, 0, kMaxFrames, &snap[0]) && *t == ',') {
            ++t;
            number(&t, 0, kMaxFrames, &snap[1]);
        }
    }

    nd_power_on();
    // This is RAM just after power-on, kept to be written as flow_ram0.bin next to the final RAM
    // in flow_ram1.bin.
    std::vector<uint8_t> ram0(nd_machine.ram, nd_machine.ram + sizeof nd_machine.ram);
    unsigned state = ram16(kStateWord);
    int snaps = 0;
    std::vector<uint32_t> picture(static_cast<size_t>(kNdWidth) * kNdHeight);
    for (long f = 0; f < count; ++f) {
        // B is held on every frame after NDGAS; the default of -1 never holds it.
        int buttons = gas >= 0 && f > gas ? ND_B : 0;
        for (int i = 0; i < npresses; ++i)
            if (f >= presses[i].frame && f < presses[i].frame + 5) buttons |= presses[i].buttons;
        // When shot is 0, no pictures are taken. Otherwise frame 0 and every shot-th frame are
        // drawn and saved.
        const bool shoot = shot > 0 && f % shot == 0;
        nd_capture_frame(kFlowRun, static_cast<int>(f), static_cast<uint8_t>(buttons), shoot ? ND_DRAW : ND_RUN_ONLY);
        if (shoot) {
            char name[32];
            // The name always fits: at most 9 digits for frames up to 100,000,000, giving 18
            // characters.
            std::snprintf(name, sizeof name, "flow_%05ld.ppm", f);
            nd_picture(picture.data());
            const std::vector<uint8_t> rgb = rgb_bytes(picture.data(), picture.size(), false);
            write_file(name, rgb.data(), rgb.size(), "P6 320 224 255\n");
        }
        // The default of -1 never matches, because f starts at 0.
        if (f == snap[0] || f == snap[1]) {
            char name[32];
            std::snprintf(name, sizeof name, "snap_%d.bin", snaps++);
            write_file(name, nd_machine.ram, sizeof nd_machine.ram, nullptr);
        }
        const unsigned now = ram16(kStateWord);
        if (now != state) {
            std::fprintf(stderr, "FLOW f%ld c704 %04x c85a %d 0616 %04x pc %06x\n", f, now, static_cast<int16_t>(ram16(0xC85A)),
                         ram16(0x0616), m68k_get_reg(nullptr, M68K_REG_PC) & 0xFFFFFF);
            state = now;
        }
    }
    write_file("flow_ram0.bin", ram0.data(), ram0.size(), nullptr);
    write_file("flow_ram1.bin", nd_machine.ram, sizeof nd_machine.ram, nullptr);
}

void nd_steer_log(int run, int* frame)
{
    // Holds B for 400 frames, then logs 160 frames with right also held for the first 40; *frame
    // ends 560 frames on.
    for (int i = 0; i < 400; ++i, ++*frame) nd_capture_frame(run, *frame, ND_B, ND_RUN_ONLY);
    for (int i = 0; i < 160; ++i, ++*frame) {
        nd_capture_frame(run, *frame, static_cast<uint8_t>(ND_B | (i < 40 ? ND_RIGHT : 0)), ND_RUN_ONLY);
        std::fprintf(stderr, "NDST %d c73c %d st %d spd %d c706 %02x\n", i, static_cast<int16_t>(ram16(0xC73C)),
                     static_cast<int16_t>(ram16(0x063A)), static_cast<int16_t>(ram16(0x064A)), ram8(0xC707));
    }
}

void nd_object_note(int race, const NdSceneObject* o, int step, unsigned base, int pieces)
{
    // OBJDBG prints one line per note; OBJPPM names a folder for the picture files.
    if (nd_debug_env("OBJDBG"))
        std::fprintf(stderr, "obj race %d kind %02x base %04x frame %d pieces %d %dx%d ref_h %d\n", race, o->kind, base,
                     step, pieces, o->w, o->h, o->ref_h);
    const char* folder = nd_debug_env("OBJPPM");
    if (!folder) return;
    char name[1024];
    const int n = std::snprintf(name, sizeof name, "%s/o_r%d_k%02x_f%d.ppm", folder, race, o->kind, step);
    // snprintf returns the length the name would need, so a truncated path is skipped rather than
    // written.
    if (n < 0 || n >= static_cast<int>(sizeof name)) {
        std::fprintf(stderr, "capture: OBJPPM names a folder too long for its picture files\n");
        return;
    }
    char header[48];
    std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", o->w, o->h);
    // Transparent pixels are shown in the clear colour, so the object's outline stays visible.
    const std::vector<uint8_t> rgb = rgb_bytes(o->pixels, static_cast<size_t>(o->w) * static_cast<size_t>(o->h), true);
    write_file(name, rgb.data(), rgb.size(), header);
}
