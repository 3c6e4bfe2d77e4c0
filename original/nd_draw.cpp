// Original Mode's text and glyph drawing: the console font taken from the console game, the arcade's
// 8 x 8 tile font completed by four glyphs of our own, boxes, and the texts several screens share. All
// drawing goes straight into the frame buffer, clipped to it, and leaves uncovered pixels alone.
#include "nd_draw.h"

#include <cstdio>
#include <cstring>

#include "board.h"
#include "novadeck/nd_capture.h"

// Frame buffer that every drawing call writes into; nd_target sets it, and it is null after a
// failed nd_target, which turns every drawing function below into a no-op.
uint32_t* FB;
// Pixels per frame row, the stride of FB; a failed nd_target leaves the previous width in place.
int FW = kPictureWidth;
// Frame x of the picture's left edge. Picture-x functions add it, frame-x functions such as chr
// and fill_frame do not.
int XO;

const char* const kMechanicName = "DOMINIC HARTLEY";
const char* const kMechanicShort = "D.HARTLEY";
const char* const kTitleItems[3] = {"CONTINUE", "NEW GAME", "BACK"};
const char* const kCommandItems[4] = {"PARTS", "MECHANIC", "RACE", "END"};

namespace {

// Width limits accepted by nd_target.
constexpr int kMinWidth = 320;
constexpr int kMaxWidth = 576;
constexpr int kGlyphs = 128;
// Distance between the three bit planes of the arcade tile font; chr reads the same row offset in
// each plane.
constexpr int kPlaneBytes = 0x8000;

// The arcade font lacks these four; one byte a row from the top, bit 7 the leftmost pixel.
constexpr uint8_t glyph_dollar[8] = {0x10, 0x7C, 0xD0, 0x7C, 0x16, 0xFC, 0x10, 0x00};
constexpr uint8_t glyph_comma[8] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x30, 0x60};
constexpr uint8_t glyph_slash[8] = {0x02, 0x06, 0x0C, 0x18, 0x30, 0x60, 0x40, 0x00};
constexpr uint8_t glyph_colon[8] = {0x00, 0x30, 0x30, 0x00, 0x30, 0x30, 0x00, 0x00};

// Returns one of the own glyphs for '$', ',', '/' or ':' and null for any other code. chr checks
// this table before the arcade font, so these four characters never reach arcade_tile.
const uint8_t* builtin_glyph(unsigned ch) {
    switch (ch) {
    case '$': return glyph_dollar;
    case ',': return glyph_comma;
    case '/': return glyph_slash;
    case ':': return glyph_colon;
    default: return nullptr;
    }
}

// The tile of a character in the arcade font, -1 for a character it has no glyph for.
int arcade_tile(unsigned ch) {
    // Letters, digits and the listed punctuation use their own code as the tile number; the switch
    // maps six more characters to fixed tiles. Lowercase must be folded beforehand, because
    // 'a'..'z' fall through to -1 here.
    if (ch == 0 || ch > 126) return -1;
    if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || std::strchr("!#%&*+-.?", static_cast<int>(ch)))
        return static_cast<int>(ch);
    switch (ch) {
    case '"': return 26;
    case '\'': return 25;
    case '<': return 60;
    case '=': return 27;
    case '>': return 62;
    case '^': return 58;
    default: return -1;
    }
}

// The console glyph of a code, or null: codes above 126 and codes the font lacks have none.
const uint8_t* console_glyph(unsigned code) {
    // Without a capture record (ndgfx null) no console glyph exists, so every console-font
    // function draws nothing.
    if (!ndgfx || code > 126 || !ndgfx->present[code]) return nullptr;
    return ndgfx->font[code];
}

// Draws glyph pixels (colour indices, 0 transparent) at frame x, row y, through a 16-colour run;
// mirrored takes column 7 - j for column j.
void draw_indices(int x, int y, const uint8_t* glyph, const uint32_t* colours, bool mirrored) {
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            // Console glyphs hold one byte per pixel, 64 a glyph, and only the low four bits are
            // used as an index into the 16-colour run. Index 0 is skipped so the background shows
            // through.
            const unsigned c = glyph[8 * i + (mirrored ? 7 - j : j)] & 15u;
            if (c) put_px(x + j, y + i, colours[c]);
        }
}

// Counts the leading characters whose right edge stays within limit, stopping early at the
// terminator. Example: x 300, advance 8, limit 320 gives character 0 ending at 308 and character 1
// at 316; character 2 would end at 324, so the result is 2.
size_t cut_length(int x, const char* text, int advance, int limit) {
    size_t n = 0;
    while (text[n] && x + advance * static_cast<int>(n + 1) <= limit) ++n;
    return n;
}

}  // namespace

bool nd_target(uint32_t* frame, int width) {
    // On rejection FB is cleared so later calls draw nothing until a valid target is set.
    if (!frame || width < kMinWidth || width > kMaxWidth) {
        FB = nullptr;
        return false;
    }
    FB = frame;
    FW = width;
    // Centres the 320-pixel picture in the frame; a width of 400 gives XO 40, and the minimum
    // width gives 0.
    XO = (width - kPictureWidth) / 2;
    return true;
}

void put_px(int x, int y, uint32_t colour) {
    if (FB && x >= 0 && x < FW && y >= 0 && y < kRows) FB[y * FW + x] = colour;
}

// The rectangle is inclusive on both ends. Clipping can leave x0 > x1 or y0 > y1, and then the
// loops draw nothing.
void fill_frame(int x0, int y0, int x1, int y1, uint32_t colour) {
    if (!FB) return;
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > FW - 1) x1 = FW - 1;
    if (y1 > kRows - 1) y1 = kRows - 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) FB[y * FW + x] = colour;
}

void dim(float factor) {
    if (!FB) return;
    for (int i = 0; i < FW * kRows; ++i) {
        const uint32_t p = FB[i];
        const auto scale = [factor](uint32_t byte) { return static_cast<uint32_t>(static_cast<float>(byte) * factor); };
        // Each of the three low colour bytes is scaled and truncated on its own. With factor 0.5,
        // 0xF8F8F8 becomes 0x7C7C7C; the top byte is not carried over.
        FB[i] = scale(p >> 16 & 0xFF) << 16 | scale(p >> 8 & 0xFF) << 8 | scale(p & 0xFF);
    }
}

// Frame count divided into 16-frame quarters of a 64-frame cycle; only the fourth quarter returns
// false, so the cursor is hidden 16 frames in 64.
bool blink_a(void) { return (vrc_frame_no / 16) % 4 != 3; }
// Bit 4 of the frame count flips every 16 frames, giving 16 frames on and 16 off.
bool blink_b(void) { return (vrc_frame_no & 16) == 0; }

// Only the low two bits of pal are used, so any value selects one of four palette lines.
const uint32_t* nd_palette(unsigned pal) { return ndgfx ? ndgfx->palettes[pal & 3] : nullptr; }

void nd_chr(int x, int y, unsigned ch, unsigned pal) {
    // The console font is looked up by uppercase code.
    if (ch >= 'a' && ch <= 'z') ch -= 32;
    const uint8_t* g = console_glyph(ch);
    if (g) draw_indices(XO + x, y, g, nd_palette(pal), false);
}

// Right-aligns text so its last character starts at picture x col * 8. Example: "AB" at col 10
// puts 'A' at 72 and 'B' at 80.
void mtr(int col, int row, const char* text, int pal) {
    if (!text) return;
    const int n = static_cast<int>(std::strlen(text));
    for (int k = 0; k < n; ++k)
        nd_chr(col * 8 - 8 * n + 8 + 8 * k, row * 8, static_cast<unsigned char>(text[k]), static_cast<unsigned>(pal));
}

void nd_chr_mirror(int x, unsigned y, unsigned pal) {
    const uint8_t* g = console_glyph('>');
    // The mirrored read turns the right-pointing glyph into a left arrow. y is unsigned, so a
    // negative row wraps to a large value and fails the row check.
    if (g && y < static_cast<unsigned>(kRows)) draw_indices(XO + x, static_cast<int>(y), g, nd_palette(pal), true);
}

void hud_glyph(int x, unsigned y, unsigned ch, const uint32_t* colours) {
    const uint8_t* g = console_glyph(ch);
    if (g && colours && y < static_cast<unsigned>(kRows)) draw_indices(XO + x, static_cast<int>(y), g, colours, false);
}

// Draws one 8 x 8 tile into frame rows 32..39. With a base tile, pixels equal to the base's index
// at the same place are skipped, so only where tile differs from base is drawn.
void hud_tile(int x, const uint8_t* tile, const uint32_t* colours, const uint8_t* base) {
    if (!tile || !colours) return;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const unsigned v = tile[8 * i + j] & 15u;
            if (v && (!base || (base[8 * i + j] & 15u) != v)) put_px(XO + x + j, 32 + i, colours[v]);
        }
}

void chr(int x, int y, unsigned ch, uint32_t colour, int scale) {
    // Each font pixel becomes a scale x scale block. At scale 2, pixel row 1, column 3 fills x +
    // 6..x + 7 and y + 2..y + 3.
    if (scale < 1) scale = 1;
    const auto block = [x, y, scale](int i, int j, uint32_t c) {
        fill_frame(x + scale * j, y + scale * i, x + scale * j + scale - 1, y + scale * i + scale - 1, c);
    };
    if (const uint8_t* g = builtin_glyph(ch)) {
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                if (g[i] & (0x80 >> j)) block(i, j, colour);
        return;
    }
    if (ch >= 'a' && ch <= 'z') ch -= 32;
    const int tile = arcade_tile(ch);
    const uint8_t* font = vrc_text_font();
    if (tile < 0 || !font) return;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const uint8_t* row = font + 8 * tile + i;
            const int bit = 7 - j;
            // A pixel's value is three bits, one from each plane. Value 0 is transparent, value 1
            // is drawn black and any other value uses the given colour, so tile glyphs keep a dark
            // outline.
            const int v = (row[0] >> bit & 1) | (row[kPlaneBytes] >> bit & 1) << 1 | (row[2 * kPlaneBytes] >> bit & 1) << 2;
            if (v) block(i, j, v == 1 ? 0x000000 : colour);
        }
}

// Sizes below 1 are raised to 1. The fill is drawn first and the four one-pixel edges over it, so
// the border lies inside w x h.
void bx(int x, int y, int w, int h, uint32_t border) {
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    const int X = XO + x;
    fill_frame(X, y, X + w - 1, y + h - 1, kBoxFill);
    fill_frame(X, y, X + w - 1, y, border);
    fill_frame(X, y + h - 1, X + w - 1, y + h - 1, border);
    fill_frame(X, y, X, y + h - 1, border);
    fill_frame(X + w - 1, y, X + w - 1, y + h - 1, border);
}

void nd_text(int x, int y, const char* text, unsigned pal, int limit) {
    if (!text) return;
    const size_t n = cut_length(x, text, 8, limit);
    for (size_t k = 0; k < n; ++k)
        if (x + 8 * static_cast<int>(k) >= 0) nd_chr(x + 8 * static_cast<int>(k), y, static_cast<unsigned char>(text[k]), pal);
}

void nd_text_end(int end, int y, const char* text, unsigned pal) {
    if (text) nd_text(end - 8 * static_cast<int>(std::strlen(text)), y, text, pal);
}

void nd_text_centred(int y, const char* text, unsigned pal) {
    // Uses half the length rounded down, so an odd-length text sits 4 pixels right of true centre.
    // Example: 5 characters start at 160 - 16 = 144.
    if (text) nd_text(160 - 8 * static_cast<int>(std::strlen(text) / 2), y, text, pal);
}

void chr_text(int x, int y, const char* text, uint32_t colour, int scale, int limit) {
    if (!text) return;
    // Advance grows with scale, so a scale-2 text takes 16 pixels a character against limit.
    const int advance = 8 * (scale < 1 ? 1 : scale);
    const size_t n = cut_length(x, text, advance, limit);
    for (size_t k = 0; k < n; ++k) {
        const int at = x + advance * static_cast<int>(k);
        // chr takes frame x, so the picture position gets XO added here.
        if (at >= 0) chr(XO + at, y, static_cast<unsigned char>(text[k]), colour, scale);
    }
}

void chr_text_end(int end, int y, const char* text, uint32_t colour) {
    // Right-aligns at 8 pixels a character, i.e. for scale 1.
    if (text) chr_text(end - 8 * static_cast<int>(std::strlen(text)), y, text, colour);
}

void chr_text_centred(int y, const char* text, uint32_t colour) {
    if (text) chr_text(160 - 4 * static_cast<int>(std::strlen(text)), y, text, colour);
}

int64_t nd_centis(int64_t frames) {
    // Converts arcade frames to hundredths of a second, rounded to nearest by adding 0.5 before
    // truncation.
    return static_cast<int64_t>(static_cast<double>(frames) * 100.0 / kArcadeHz + 0.5);
}

// Formats minutes, seconds and hundredths. Example: 12345 hundredths gives 2, 123 % 60 = 3 and 45,
// printed as 2'03"45.
void long_time(char* out, size_t size, int64_t cs) {
    std::snprintf(out, size, "%lld'%02lld\"%02lld", static_cast<long long>(cs / 6000),
                  static_cast<long long>(cs / 100 % 60), static_cast<long long>(cs % 100));
}

void short_time(char* out, size_t size, int cs) {
    std::snprintf(out, size, "%d'%02d\"%02d", cs / 6000, cs / 100 % 60, cs % 100);
}

void race_time(char* out, size_t size, int64_t frames) {
    // Zero or negative frame counts mean no recorded time.
    if (frames < 1)
        std::snprintf(out, size, "%s", kNoTime);
    else
        long_time(out, size, nd_centis(frames));
}

void money_text(char* out, size_t size, int64_t money) {
    char digits[24];
    const bool negative = money < 0;
    // Negating through unsigned arithmetic also handles the most negative int64_t, whose positive
    // value does not fit a signed type.
    std::snprintf(digits, sizeof digits, "%llu",
                  negative ? 0ull - static_cast<unsigned long long>(money) : static_cast<unsigned long long>(money));
    char grouped[40];
    size_t g = 0;
    const size_t n = std::strlen(digits);
    for (size_t i = 0; i < n; ++i) {
        // A comma goes before every digit that leaves a multiple of three behind it. For "1234567"
        // (n 7) that is before index 1 and index 4, giving 1,234,567.
        if (i > 0 && (n - i) % 3 == 0) grouped[g++] = ',';
        grouped[g++] = digits[i];
    }
    grouped[g] = 0;
    // The minus follows the dollar sign: -1234 becomes $-1,234.
    std::snprintf(out, size, "$%s%s", negative ? "-" : "", grouped);
}

const char* title_item(int row) {
    // Without a save, row 0 maps to item 1, so CONTINUE is never offered. Rows outside the menu
    // give an empty text.
    const int item = have_save ? row : row + 1;
    return item >= 0 && item < 3 ? kTitleItems[item] : "";
}

int title_rows(void) { return have_save ? 3 : 2; }

int worst_part(const OriginalProfile* p, int* condition) {
    // Part 0's condition is capped at kTopCondition before comparing. The strict < keeps the first
    // part among equal lowest conditions.
    int w = p->condition[0] < kTopCondition ? p->condition[0] : kTopCondition, part = 0;
    for (int k = 1; k < kParts; ++k)
        if (p->condition[k] < w) {
            w = p->condition[k];
            part = k;
        }
    *condition = w;
    return part;
}

void part_effect(int part, int grade, char* out, size_t size) {
    // The output is emptied first, so an invalid part or grade leaves "" (when size allows).
    if (size) out[0] = 0;
    if (part < 0 || part >= kParts || grade < 0 || grade >= ngrades[part]) return;
    // Rounds a fraction to a whole percentage: 0.125 becomes 13.
    const auto pct = [](float v) { return static_cast<int>(v * 100.0f + 0.5f); };
    switch (part) {
    case kFrame:
        std::snprintf(out, size, "STEER %d  COUNTER %d", frame_rates[grade][1], frame_rates[grade][2]);
        break;
    case kEngine:
        // Engine grades above 2 show TURBO instead of a top speed.
        if (grade <= 2)
            std::snprintf(out, size, "POWER %d%% TOP %dKM", pct(eng_accel[grade]), eng_top[grade] * 324 / 279);
        else
            std::snprintf(out, size, "POWER %d%% TURBO", pct(eng_accel[grade]));
        break;
    case kBrake: std::snprintf(out, size, "BRAKES %d%%", pct(brk_power[grade])); break;
    case kMuffler: std::snprintf(out, size, "POWER +%d%%", pct(muf_accel[grade])); break;
    case kOil: std::snprintf(out, size, "POWER +%d%%", pct(oil_accel[grade])); break;
    // Every part not named above, tires included, shows grip as the reciprocal of tire_push; 1.25
    // shows GRIP 80%.
    default: std::snprintf(out, size, "GRIP %d%%", static_cast<int>(100.0f / tire_push[grade] + 0.5f)); break;
    }
}

int64_t course_prize(const OriginalProfile* p, int course) {
    const int r = p->rivals[course];
    // Rival counts above 3 use the last prize column; beyond 3 the prize is halved. Example:
    // rivals 4 pays prize[course][3] / 2.
    const int64_t prize_now = prize[course][r < 3 ? r : 3];
    return r > 3 ? prize_now / 2 : prize_now;
}

void wrap_text(const char* text, int width, int max_lines, void (*draw)(int line, const char* text)) {
    if (!text || width < 1) return;
    char line[64] = "";
    int len = 0, lines = 0;
    // Capping width at 63 keeps a full line and its terminator inside the 64-byte buffer.
    if (width > static_cast<int>(sizeof line) - 1) width = static_cast<int>(sizeof line) - 1;
    while (*text && lines < max_lines) {
        while (*text == ' ') ++text;
        int wlen = 0;
        while (text[wlen] && text[wlen] != ' ') ++wlen;
        // Only trailing spaces reach this point, so the text is finished.
        if (wlen == 0) break;
        // A word longer than a line is cut to the line width, and the rest of that word is dropped
        // because text advances by the whole word. Example at width 10: "GOOD LUCK RIDER" gives
        // "GOOD LUCK" (9), then RIDER needs 9 + 1 + 5 > 10, so it starts a second line.
        const int keep = wlen < width ? wlen : width;
        if (len > 0 && len + 1 + keep > width) {
            draw(lines++, line);
            len = 0;
            line[0] = 0;
            // After handing over the last allowed line, the words still to come are not drawn.
            if (lines == max_lines) return;
        }
        if (len > 0) line[len++] = ' ';
        std::memcpy(line + len, text, static_cast<size_t>(keep));
        len += keep;
        line[len] = 0;
        text += wlen;
    }
    if (len > 0 && lines < max_lines) draw(lines, line);
}

namespace {

constexpr int kReasonWidth = 36;  // characters of a line of the mode select's reason
// The callback signature carries no position, so modesel_reason leaves the y here for reason_line
// to read.
int reason_y;

// Each wrapped line sits 10 pixels below the previous one.
void reason_line(int line, const char* text) { chr_text_centred(reason_y + 10 * line, text, kWhite); }

}  // namespace

void modesel_reason(int y) {
    reason_y = y;
    // A null races_unavailable makes wrap_text return at once, so nothing is drawn.
    wrap_text(races_unavailable, kReasonWidth, 2, reason_line);
}
