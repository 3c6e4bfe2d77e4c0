// One console frame: 262 scan lines of 68000 time with the video chip's horizontal and vertical
// interrupts, each visible line drawn when the caller asks for a picture.
#include "m68k.h"
#include "novadeck/nd_internal.h"
#include "novadeck/nd_machine.h"

namespace {

constexpr int kLines = 262;
constexpr int kActiveCycles = 388;   // CPU cycles of a line before its interrupts are raised
constexpr int kBlankCycles = 100;    // and after
constexpr int kFirstBlankLine = 224;
constexpr unsigned kHintLevel = 4;
constexpr unsigned kVintLevel = 6;

}  // namespace

void nd_run_frame(NdDraw draw)
{
    NdMachine& m = nd_machine;
    // The horizontal-interrupt counter is loaded at the top of the frame and reloaded each time it
    // runs out on a visible line; it rests through the blanking lines.
    int hcount = m.reg[10];
    for (int n = 0; n < kLines; ++n) {
        nd::line = n;
        nd::in_vblank = n >= kFirstBlankLine;
        m68k_execute(kActiveCycles);
        if (n < kFirstBlankLine) {
            if (hcount > 0) {
                --hcount;
            } else {
                hcount = m.reg[10];
                if (m.reg[0] & 0x10) m68k_set_irq(kHintLevel);
            }
        } else if (n == kFirstBlankLine) {
            m.vint_pending = 1;
            if (m.reg[1] & 0x20) m68k_set_irq(kVintLevel);
        }
        m68k_execute(kBlankCycles);
        if (n < kFirstBlankLine && draw != ND_RUN_ONLY) nd::draw_line(n, draw == ND_DRAW_NO_WINDOW);
        m68k_set_irq(0);
        if (n == kFirstBlankLine) m.vint_pending = 0;
    }
}
