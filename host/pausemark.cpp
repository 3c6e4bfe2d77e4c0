// The pause mark: a copy of the game's frame with "PAUSED" in the built-in 5x7 font on a small black
// panel with a grey edge, centred on the frame.
#include "pausemark.h"

#include <cstring>

#include "glyphs.h"

namespace {

constexpr char kWord[] = "PAUSED";
constexpr int kLetters = sizeof kWord - 1;
constexpr int kGlyphW = 5, kGlyphH = 7;
constexpr int kAdvance = kGlyphW + 1;
constexpr int kInset = 4;  // the edge and the space inside it
constexpr int kPanelW = kLetters * kAdvance - 1 + 2 * kInset;
constexpr int kPanelH = kGlyphH + 2 * kInset;

constexpr uint32_t kPanel = 0x000000;
constexpr uint32_t kEdge = 0x808080;
constexpr uint32_t kInk = 0xF8F8F8;

// The colour of the panel's pixel (x, y), from its top left corner.
uint32_t panel_pixel(int x, int y) {
    if (x == 0 || y == 0 || x == kPanelW - 1 || y == kPanelH - 1) return kEdge;
    const int tx = x - kInset, ty = y - kInset;
    if (tx < 0 || ty < 0 || ty >= kGlyphH || tx % kAdvance >= kGlyphW || tx / kAdvance >= kLetters) return kPanel;
    const uint8_t* glyph = lf_glyph(kWord[tx / kAdvance]);
    return glyph[1 + ty] & (0x10 >> (tx % kAdvance)) ? kInk : kPanel;
}

void draw_panel(uint32_t* px, int w, int h) {
    const int x0 = (w - kPanelW) / 2, y0 = (h - kPanelH) / 2;
    for (int y = 0; y < kPanelH; ++y) {
        if (y0 + y < 0 || y0 + y >= h) continue;
        for (int x = 0; x < kPanelW; ++x)
            if (x0 + x >= 0 && x0 + x < w) px[static_cast<long>(y0 + y) * w + x0 + x] = panel_pixel(x, y);
    }
}

}  // namespace

const uint32_t* host_pause_picture(const uint32_t* frame, int w, int h, int paused, int pause_menu, uint32_t* out,
                                   long out_size) {
    if (!paused || pause_menu || w <= 0 || h <= 0 || static_cast<long>(w) * h > out_size) return frame;
    memcpy(out, frame, static_cast<size_t>(w) * h * sizeof *out);
    draw_panel(out, w, h);
    return out;
}
