// The launcher's 640x360 canvas, its font and text rule, the background picture, and the 1920x1080
// screen image composed from the two (the canvas scaled by 3 and blended by its alpha), recomposed
// only where canvas rows changed.
#include <cstring>
#include <new>

#include "board.h"
#include "lc_internal.h"

// The launcher draws here with alpha in the top byte: 0 leaves the background, 255 covers it, and
// values in between blend.
uint32_t cv[kLcCanvasH][kLcCanvasW];
// Each glyph is an 8x8 grid of pixel classes: 0 is clear, 1 is drawn black by text_at, and 2 and 3
// are drawn in the text colour.
uint8_t glyph[128][8][8];

namespace {

// Set once the font has come from tile data; after that the font is not rebuilt until
// lc_font_reset.
int font_from_rom;
uint8_t font_ready;

// The decoded picture, bg_w x bg_h, kept from the first successful lc_picture_load until
// lc_image_free releases it with delete[].
uint32_t* bg;
int bg_w, bg_h;
// img is the composed screen image. img_cv is a copy of the canvas as it was when img was last
// composed, compared row by row to find what changed.
uint32_t* img;
uint32_t* img_cv;

// The byte distance between the three bit planes of the tile data; row r of tile n is byte 8n + r
// in each plane.
constexpr int kTilePlane = 0x8000;

// The built-in glyph of a code (the '?' entry for codes it lacks), moved one pixel right and down with a
// one-pixel outline around every set pixel.
void builtin_glyph(int code, uint8_t out[8][8]) {
    // Only bytes 1 to 7 of the entry are read, one row each, with bit 0x10 as the leftmost of five
    // columns.
    const uint8_t* entry = lf_glyph(code);
    memset(out, 0, 64);
    for (int j = 0; j < 7; ++j)
        for (int k = 0; k < 5; ++k) {
            if (!(entry[1 + j] & (0x10 >> k))) continue;
            // First pass: each set pixel marks the 3x3 block that starts at its own row and column
            // as outline. After the one-pixel shift, that block surrounds the pixel on every side.
            // For example, a pixel at row 0, column 0 marks rows 0 to 2 and columns 0 to 2, and
            // becomes class 3 at row 1, column 1.
            for (int r = j; r <= j + 2 && r < 8; ++r)
                for (int c = k; c <= k + 2; ++c)
                    if (out[r][c] == 0) out[r][c] = 1;
        }
    // Second pass: the glyph's own pixels, shifted, are overwritten with class 3, so the outline
    // never covers them.
    for (int j = 0; j < 7; ++j)
        for (int k = 0; k < 5; ++k)
            if (entry[1 + j] & (0x10 >> k)) out[j + 1][k + 1] = 3;
}

// The tile of a code from the three bit planes; 0 when all its pixels are clear.
int tile_glyph(const uint8_t* tiles, int code, uint8_t out[8][8]) {
    int any = 0;
    for (int r = 0; r < 8; ++r) {
        uint8_t p0 = tiles[8 * code + r], p1 = tiles[kTilePlane + 8 * code + r], p2 = tiles[2 * kTilePlane + 8 * code + r];
        for (int c = 0; c < 8; ++c) {
            int b0 = p0 >> (7 - c) & 1, b1 = p1 >> (7 - c) & 1, b2 = p2 >> (7 - c) & 1;
            // Bit 7 is the leftmost column. A set plane 2 gives class 3 whatever the other planes
            // hold; otherwise planes 1 and 0 form the class, so a pixel with only plane 0 is class
            // 1 and draws black.
            out[r][c] = static_cast<uint8_t>(b2 ? 3 : b1 * 2 + b0);
            any |= b0 | b1 | b2;
        }
    }
    return any;
}

// Each canvas row covers kLcImageScale image rows. Each image row is first filled from the
// background, then overlaid with the canvas pixels, each kLcImageScale wide.
void compose_row(int i) {
    for (int dy = 0; dy < kLcImageScale; ++dy) {
        int y = kLcImageScale * i + dy;
        uint32_t* out = img + static_cast<size_t>(y) * kLcImageW;
        // A background of exactly the image size is copied as it is. Any other size is sampled
        // nearest-neighbour: with a 960x540 picture, image row 7 comes from source row 7*540/1080
        // = 3.
        if (bg && bg_w == kLcImageW && bg_h == kLcImageH) {
            memcpy(out, bg + static_cast<size_t>(y) * kLcImageW, kLcImageW * sizeof(uint32_t));
        } else if (bg) {
            const uint32_t* src = bg + static_cast<int64_t>(y) * bg_h / kLcImageH * bg_w;
            for (int x = 0; x < kLcImageW; ++x) out[x] = src[static_cast<int64_t>(x) * bg_w / kLcImageW];
        } else {
            for (int x = 0; x < kLcImageW; ++x) out[x] = kLcNoPicture;
        }
        for (int k = 0; k < kLcCanvasW; ++k) {
            uint32_t c = cv[i][k];
            uint32_t a = c >> 24;
            uint32_t* p = out + kLcImageScale * k;
            if (a == 0) continue;
            // Opaque pixels are written without their alpha byte; the three writes match a scale
            // of 3.
            if (a == 255) {
                p[0] = p[1] = p[2] = c & 0x00FFFFFF;
                continue;
            }
            for (int s = 0; s < kLcImageScale; ++s) {
                uint32_t q = p[s];
                // Red and blue blend together in the 0xFF00FF lanes and green blends alone, each
                // weighted by a and 255-a and divided by 256. For example, a=128 over black turns
                // red 255 into 127. The top byte of the result is 0.
                p[s] = (((c & 0xFF00FF) * a + (q & 0xFF00FF) * (255 - a)) >> 8 & 0xFF00FF) |
                       (((c & 0x00FF00) * a + (q & 0x00FF00) * (255 - a)) >> 8 & 0x00FF00);
            }
        }
    }
}

}  // namespace

void cv_clear(void) { memset(cv, 0, sizeof cv); }

// The corners are inclusive and clamped to the canvas. A rectangle entirely outside, or one with
// x0 > x1 or y0 > y1, draws nothing.
void cv_fill(int x0, int y0, int x1, int y1, uint32_t colour) {
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 >= kLcCanvasW) x1 = kLcCanvasW - 1;
    if (y1 >= kLcCanvasH) y1 = kLcCanvasH - 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) cv[y][x] = colour;
}

// Four one-pixel edges drawn on the inclusive bounds.
void cv_frame(int x0, int y0, int x1, int y1, uint32_t colour) {
    cv_fill(x0, y0, x1, y0, colour);
    cv_fill(x0, y1, x1, y1, colour);
    cv_fill(x0, y0, x0, y1, colour);
    cv_fill(x1, y0, x1, y1, colour);
}

void cv_box(int x0, int y0, int x1, int y1, uint32_t fill, uint32_t border) {
    cv_fill(x0, y0, x1, y1, fill);
    cv_frame(x0, y0, x1, y1, border);
}

void lc_font_reset(void) {
    memset(glyph, 0, sizeof glyph);
    font_from_rom = 0;
    font_ready = 0;
}

// Without usable tiles, the built-in font is built once; tiles replace it when they become
// available and then stay. Lowercase is skipped because text_at folds it to uppercase. ':' always
// uses the built-in glyph, and a tile with no set pixel falls back to the built-in one.
void lc_font_build(int rom_ok) {
    if (font_from_rom) return;
    const uint8_t* tiles = rom_ok ? vrc_text_font() : nullptr;
    if (!tiles && font_ready) return;
    for (int code = 32; code < 128; ++code) {
        if (code >= 'a' && code <= 'z') continue;
        if (code == ' ') {
            memset(glyph[code], 0, sizeof glyph[code]);
            continue;
        }
        if (!tiles || code == ':' || !tile_glyph(tiles, code, glyph[code])) builtin_glyph(code, glyph[code]);
    }
    font_from_rom = tiles != nullptr;
    font_ready = 1;
}

void text_at(int x, int y, const char* text, uint32_t colour, int scale) {
    // Each character advances 8 x scale pixels, and codes outside 32..127 draw as '?'.
    for (const unsigned char* t = reinterpret_cast<const unsigned char*>(text); *t; ++t, x += 8 * scale) {
        int code = *t;
        if (code >= 'a' && code <= 'z') code -= 32;
        if (code < 32 || code > 127) code = '?';
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                uint8_t cls = glyph[code][r][c];
                if (cls == 0) continue;
                uint32_t v = cls == 1 ? kLcBlack : colour;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx) {
                        int px = x + c * scale + sx, py = y + r * scale + sy;
                        // Pixels outside the canvas are dropped, so text may run past the edges.
                        if (px >= 0 && px < kLcCanvasW && py >= 0 && py < kLcCanvasH) cv[py][px] = v;
                    }
            }
    }
}

void lc_picture_load(const uint8_t* png, size_t size) {
    // Only the first successful decode is kept, and a failed decode leaves bg unset. Later calls
    // do nothing until lc_image_free.
    if (bg) return;
    uint32_t* pixels;
    int w, h;
    if (!lc_png_decode(png, size, &pixels, &w, &h)) return;
    bg = pixels;
    bg_w = w;
    bg_h = h;
}

// Dropping the saved canvas copy makes the next lc_image recompose every row.
void lc_image_invalidate(void) {
    delete[] img_cv;
    img_cv = nullptr;
}

void lc_image_free(void) {
    delete[] bg;
    delete[] img;
    delete[] img_cv;
    bg = img = img_cv = nullptr;
    bg_w = bg_h = 0;
}

const uint32_t* lc_image(void) {
    // Both buffers are allocated on first use without throwing. If either allocation fails,
    // nullptr is returned and the next call tries again.
    if (!img) img = new (std::nothrow) uint32_t[static_cast<size_t>(kLcImageW) * kLcImageH];
    bool all = false;
    if (!img_cv) {
        img_cv = new (std::nothrow) uint32_t[static_cast<size_t>(kLcCanvasW) * kLcCanvasH];
        all = true;
    }
    if (!img || !img_cv) return nullptr;
    for (int i = 0; i < kLcCanvasH; ++i) {
        uint32_t* saved = img_cv + static_cast<size_t>(i) * kLcCanvasW;
        // Rows equal to the saved copy are skipped, unless every row is being recomposed.
        if (!all && memcmp(saved, cv[i], sizeof cv[i]) == 0) continue;
        memcpy(saved, cv[i], sizeof cv[i]);
        compose_row(i);
    }
    return img;
}

const uint32_t* lc_canvas(void) { return &cv[0][0]; }

const uint32_t* lc_background(int* width, int* height) {
    if (width) *width = bg_w;
    if (height) *height = bg_h;
    return bg;
}

// Finds the largest 16:9 rectangle centred in W x H. For 1920x1200, 9*1920 = 17280 is not more
// than 16*1200 = 19200, so w=1920, h=1080, x=0 and y=60. The 64-bit products keep large sizes from
// overflowing.
void lc_view_rect(int W, int H, int* x, int* y, int* w, int* h) {
    if (9LL * W > 16LL * H) {
        *h = H;
        *w = static_cast<int>(16LL * H / 9);
    } else {
        *w = W;
        *h = static_cast<int>(9LL * W / 16);
    }
    *x = (W - *w) / 2;
    *y = (H - *h) / 2;
}

// Maps a client pixel to canvas coordinates through that rectangle. With 1920x1200, py=60 gives
// cy=0 and py=1139 gives 1079*360/1080 = 359. An empty rectangle gives -1.
void lc_to_canvas(int W, int H, int px, int py, int* cx, int* cy) {
    int x, y, w, h;
    lc_view_rect(W, H, &x, &y, &w, &h);
    *cx = w > 0 ? static_cast<int>((static_cast<int64_t>(px) - (W - w) / 2) * kLcCanvasW / w) : -1;
    *cy = h > 0 ? static_cast<int>((static_cast<int64_t>(py) - (H - h) / 2) * kLcCanvasH / h) : -1;
}
