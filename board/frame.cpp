// The frame scheduler: 262 scan lines of CPU time slices with their interrupt lines, the sound
// catch-up and the render; Original Mode's steps around the frame; and the board's reset.
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "board_internal.h"
#include "m68k.h"
#include "memory.h"
#include "music.h"
#include "original.h"
#include "runtime.h"
#include "seams.h"
#include "sound.h"
#include "video.h"

int vrc_recomp = 0;
int vrc_frame_no = 0;
int frame_drawn;
void* ctx[2];
double main_line_done;
double z_line_start;
void (*vrc_slice_probe)(int cpu, int line, int cycles);
void (*vrc_part_probe)(int part, int begin);

namespace {

constexpr int kLines = 262;
constexpr double kLineCycles = 635.5539614167392;   // 10 MHz / 60.0546 Hz / 262 lines
constexpr double kIrq2FirstPart = 508.4431691333914;
constexpr double kIrq2SecondPart = 127.1107922833478;
constexpr double kZ80LineCycles = 254.2215845666957;
constexpr int kRenderLine = 223;
constexpr int kStepLifetime = 8;                    // frame ends a pending step survives
constexpr uint32_t kRebaseAbove = 0x40000000;
constexpr uint32_t kRebasedClock = 1024;

double cyc_acc[2];
int line_now;
int step_age;  // frame ends the pending menu or entry step has been waiting

// Always inline: the translated-code runtime's switch into a CPU fiber is then made from the frame loop
// itself, with no call of ours pending for the fiber's returns to mispredict against (runtime.h).
__attribute__((always_inline)) inline void run68(int cpu, double cycles) {
    cyc_acc[cpu] += cycles;
    const int n = static_cast<int>(cyc_acc[cpu]);
    if (n <= 0) return;
    cyc_acc[cpu] -= n;
    if (cpu == 0 && main_halted) return;
    cur = cpu;
    m68k_set_context(ctx[cpu]);
    if (vrc_slice_probe) vrc_slice_probe(cpu, line_now, n);
    const int part = cpu ? kPartSubCpu : kPartMainCpu;
    if (vrc_part_probe) vrc_part_probe(part, 1);
    // Only for the slice: between slices the core may run another machine's bus (the console's).
    bus_set_windows(cpu);
    if (vrc_recomp)
        rc_execute(cpu, n);
    else
        m68k_execute(n);
    bus_clear_windows();
    if (vrc_part_probe) vrc_part_probe(part, 0);
    m68k_get_context(ctx[cpu]);
    if (pending_sub_reset) {
        pending_sub_reset = 0;
        cur = 1;
        m68k_set_context(ctx[1]);
        m68k_pulse_reset();
        m68k_get_context(ctx[1]);
        if (vrc_recomp) rc_reset_cpu(1);
    }
}

void set_irq(int cpu, unsigned level) {
    cur = cpu;
    m68k_set_context(ctx[cpu]);
    m68k_set_irq(level);
    m68k_get_context(ctx[cpu]);
}

void restart_sample_buffers() {
    ym_l[0] = ym_l[ym_n];
    ym_r[0] = ym_r[ym_n];
    pc_l[0] = pc_l[pc_n];
    pc_r[0] = pc_r[pc_n];
    ym_n = 0;
    pc_n = 0;
}

void expire_steps() {
    if (vrc_entry_step || vrc_entry_select || vrc_menu_step) {
        if (step_age++ >= kStepLifetime) {
            vrc_entry_step = 0;
            vrc_entry_select = 0;
            vrc_menu_step = 0;
            step_age = 0;
        }
    } else {
        step_age = 0;
    }
}

// Keeps the 32-bit sound clocks from wrapping (about every 268 emulated seconds).
void rebase_sound_clocks() {
    if (z_clock <= kRebaseAbove) return;
    const uint32_t d = z_clock - kRebasedClock;
    opm_clock_t -= d;
    pcm_clock_t -= d;
    z_clock = kRebasedClock;
    z_target -= d;
}

void run_frame_internal() {
    restart_sample_buffers();
    for (int i = 0; i < kLines; ++i) {
        line_now = i;
        z_line_start = z_target;
        main_line_done = 0.0;
        if (i == 65 || i == 129 || i == 193) {
            run68(0, kIrq2FirstPart);
            main_line_done += kIrq2FirstPart;
            run68(1, kIrq2FirstPart);
            set_irq(0, 2);
            run68(0, kIrq2SecondPart);
            main_line_done += kIrq2SecondPart;
            run68(1, kIrq2SecondPart);
            set_irq(0, 0);
        } else if (i == kRenderLine) {
            set_irq(0, 4);
            set_irq(1, 4);
            run68(0, kLineCycles);
            main_line_done += kLineCycles;
            run68(1, kLineCycles);
            set_irq(0, 0);
            set_irq(1, 0);
        } else {
            run68(0, kLineCycles);
            main_line_done += kLineCycles;
            run68(1, kLineCycles);
        }
        z_target += kZ80LineCycles;
        z_run_until(z_target);
        if (i == kRenderLine) {
            if (vrc_part_probe) vrc_part_probe(kPartVideo, 1);
            vrc_video_render(framebuffer);
            if (vrc_part_probe) vrc_part_probe(kPartVideo, 0);
        }
    }
    ++vrc_frame_no;
    expire_steps();
    rebase_sound_clocks();
}

}  // namespace

void vrc_run_frame(void) {
    if (!ctx[0] || !ctx[1]) return;
    frame_drawn = 1;
    if (!nd_enabled) {
        run_frame_internal();
        return;
    }
    const int frozen = nd_frozen();
    nd_pre_frame();
    if (frozen) {
        vrc_video_render(framebuffer);
    } else {
        run_frame_internal();
        nd_post_frame();
        const int extra = nd_extra_frames();
        for (int k = 0; k < extra; ++k) {
            nd_pre_frame();
            run_frame_internal();
            nd_post_frame();
        }
    }
    nd_compose(framebuffer, vrc_video_width());
}

int vrc_reset(void) {
    if (!M) {
        vrc_diag("reset: no ROM set is loaded");
        return -1;
    }
    vrc_music_stop();
    std::memset(M + mem::kSubRam, 0, mem::kRoadControl - mem::kSubRam);
    std::memset(mapregs, 0, sizeof mapregs);
    main_halted = 0;
    pending_sub_reset = 0;
    const int32_t road_control = 0;
    std::memcpy(M + mem::kRoadControl, &road_control, sizeof road_control);
    M[mem::kOutLatch0] = 0;
    M[mem::kOutLatch20] = 0;

    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68000);
    m68k_set_reset_instr_callback(your_reset_handler_function);
    for (void*& c : ctx) {
        if (!c) c = std::calloc(1, m68k_context_size());
    }
    if (!ctx[0] || !ctx[1]) {
        vrc_diag("reset: out of memory for the CPU contexts");
        return -1;
    }
    // Each CPU powers on from a cleared register file, so that a reset does not carry over whatever
    // the shared core ran last (the other CPU, or the console).
    for (int cpu = 1; cpu >= 0; --cpu) {
        cur = cpu;
        std::memset(ctx[cpu], 0, m68k_context_size());
        m68k_set_context(ctx[cpu]);
        m68k_pulse_reset();
        m68k_get_context(ctx[cpu]);
    }
    cyc_acc[0] = 0.0;
    cyc_acc[1] = 0.0;
    step_age = 0;
    if (vrc_recomp) {
        // Without fibers translated code cannot run; the interpreter runs the same programs exactly.
        char msg[128];
        if (rc_init(msg, sizeof msg) != 0) {
            vrc_diag("%s; running the 68000 interpreter instead", msg);
            vrc_recomp = 0;
        }
    }

    sound_reset();
    vrc_video_init();
    return 0;
}

int vrc_current_cpu(void) { return cur; }
