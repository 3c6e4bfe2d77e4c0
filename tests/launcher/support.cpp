/*
 * Stands in for the launcher's host so tests can drive it, and offers the tools to check what it
 * shows. Tests call reset, set rom.ok and nd.ok, then begin. begin hands rom_check to lc_begin,
 * and the record from host_settings carries nd_check, so both checks copy their scripted texts and
 * count their calls in the shared rom and nd records. fake_host builds a ControlsHost whose
 * functions read and write the shared pads record. install_tile_font, count, shows and make_png
 * build board memory, read the canvas cv and produce PNG bytes.
 */
#include "support.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/memory.h"
#include "pads.h"

namespace lt {

// Read on every check call. reset refills them with failing answers and zeroed call counts, so
// every test counts calls from its own begin.
ScriptedCheck rom, nd;
FakePads pads;

namespace {

// Counts the call first, even if the caller's buffers are short. snprintf cuts each scripted line
// to the caller's size and still ends it with a NUL.
int answer(ScriptedCheck* c, char* line1, int size1, char* line2, int size2) {
    ++c->calls;
    snprintf(line1, static_cast<size_t>(size1), "%s", c->line1);
    snprintf(line2, static_cast<size_t>(size2), "%s", c->line2);
    return c->ok;
}

// Six names to match display_count 6 in host_settings; a display value is an index into this
// array.
const char* const kShapes[6] = {"16:9 WIDESCREEN", "18:9 ULTRAWIDE", "19:9 ULTRAWIDE",
                                "20:9 ULTRAWIDE",  "21:9 ULTRAWIDE", "4:3 ORIGINAL"};

// Owns the bytes M points at after install_tile_font. reset sets M to null but leaves this vector
// alone.
std::vector<uint8_t> tile_memory;

// Big-endian, most significant byte first, as PNG needs: 13 becomes 00 00 00 0D.
void put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<uint8_t>(v >> s));
}

// A PNG chunk. The length counts only the body, while the CRC covers the four type bytes and the
// body from start on, but not the length.
void chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& body) {
    put32(out, static_cast<uint32_t>(body.size()));
    size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), body.begin(), body.end());
    put32(out, static_cast<uint32_t>(crc32(0, out->data() + start, static_cast<uInt>(out->size() - start))));
}

// Paeth predictor. With a=10, b=20, c=15: p=15, pa=5, pb=5, pc=0, so c wins; on ties a beats b and
// b beats c.
int paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

int fake_count(void) { return pads.count; }
// Checks the index against pads.count, which may be negative or too large, and against the array
// size; any index outside both gives "".
const char* fake_name(int i) { return i >= 0 && i < pads.count && i < kFakePads ? pads.names[i] : ""; }

// Index -1 merges every readable controller into one zeroed PadState. It returns 0 when none can
// be read.
int fake_read(int i, PadState* out) {
    if (i == -1) {
        *out = PadState{};
        int any = 0;
        for (int k = 0; k < pads.count && k < kFakePads; ++k)
            if (!(pads.unreadable >> k & 1)) {
                host_pad_merge(out, &pads.reading[k]);
                any = 1;
            }
        return any;
    }
    // An index out of range, or one marked in the unreadable bits, returns 0 and leaves out as it
    // was.
    if (i < 0 || i >= pads.count || i >= kFakePads || (pads.unreadable >> i & 1)) return 0;
    *out = pads.reading[i];
    return 1;
}

// Named keys as the host names them; 0x5C has a long system name, 0xFD an empty one and 0xFE none.
const char* fake_key_name(int vk) {
    // Static, so the next call overwrites the text this call returned.
    static char buf[32];
    if (vk == 0xFE) return nullptr;
    if (vk == 0xFD) return "";
    // The lambda plays the system lookup: only code 0x5C gets text, and every other code gets a
    // length of 0.
    return host_key_name_text(vk, buf, sizeof buf, [](int code, char* out, int size) {
        return code == 0x5C ? snprintf(out, static_cast<size_t>(size), "RIGHT WINDOWS KEY") : 0;
    });
}

// Keeps the texts as they were when the save happened, so a test can compare the last save after
// it has changed the mapping.
void fake_save(void) {
    ++pads.saves;
    pads.saved_actions = actions_text();
    pads.saved_device = vrc_ctl.device;
    pads.saved_keys = keys_text();
}

}  // namespace

// h is static and is refilled on each call, so every pointer returned so far points at the latest
// call's functions. A bit left out of have leaves that slot null.
const ControlsHost* fake_host(int have) {
    static ControlsHost h;
    h = {have & kHasCount ? fake_count : nullptr, have & kHasName ? fake_name : nullptr,
         have & kHasRead ? fake_read : nullptr, have & kHasKeyName ? fake_key_name : nullptr,
         have & kHasSave ? fake_save : nullptr};
    return &h;
}

std::string actions_text(void) {
    char buf[256];
    vrc_controls_pad_to_str(buf, sizeof buf);
    return buf;
}

std::string keys_text(void) {
    char buf[256];
    vrc_controls_keys_to_str(buf, sizeof buf);
    return buf;
}

int rom_check(char* line1, int size1, char* line2, int size2) { return answer(&rom, line1, size1, line2, size2); }
int nd_check(char* line1, int size1, char* line2, int size2) { return answer(&nd, line1, size1, line2, size2); }

// The arcade check is not part of the record; begin passes rom_check to lc_begin on its own.
LauncherSettings host_settings(void) {
    LauncherSettings s{};
    s.demo_sounds = 1;
    s.difficulty = 1;
    s.time = 1;
    s.display = 0;
    s.external_music = 1;
    snprintf(s.music_note, sizeof s.music_note, "Arrange tracks not found: regular music will play");
    s.nd_rom_check = nd_check;
    s.folder = "C:\\Games\\Velocrest";
    s.display_names = kShapes;
    s.display_count = 6;
    s.display_help = "F9 SWITCHES DURING PLAY";
    return s;
}

// Each global the launcher and controls screen use goes back to its start, so no test sees hooks,
// font, pads or mappings from an earlier one.
void reset(void) {
    lc_end();
    lc_font_reset();
    M = nullptr;
    lc_clock = nullptr;
    lc_present_hook = nullptr;
    lc_capture_progress = nullptr;
    lc_set_controls_host(nullptr);
    pads = FakePads{};
    cs = ControlsScreen{};
    controls_reset();
    vrc_controls_pad_defaults(0);
    vrc_controls_key_defaults(kDefaultKeys);
    vrc_ctl.device[0] = 0;
    // ok 0 and calls 0: both checks fail until a test changes ok.
    rom = {0, "ROM missing: velocrest.zip not found", "Put velocrest.zip in the same folder as Velocrest.exe", 0};
    nd = {0, "No Novadeck ROM found", "Add Velocrest (World) Novadeck ROM to enable its options", 0};
}

// Runs both checks once: rom_check directly, and the console check through the record's
// nd_rom_check.
void begin(const LauncherSettings& s) { lc_begin(&s, rom_check, nullptr, 0); }

// The block holds three bit planes 0x8000 bytes apart. Each tile code has 8 bytes, one for each
// pixel row, with bit 7 as the leftmost pixel.
void install_tile_font(void) {
    tile_memory.assign(mem::kBlockSize, 0);
    M = tile_memory.data();
    // Bit p of cls goes into plane p and the other planes are cleared there: cls 4 sets only plane
    // 2, cls 2 only plane 1, cls 1 only plane 0.
    auto set = [](int code, int r, int c, int cls) {
        for (int plane = 0; plane < 3; ++plane) {
            uint8_t& b = M[mem::kTileGfx + 0x8000 * plane + 8 * code + r];
            uint8_t bit = static_cast<uint8_t>(0x80 >> c);
            b = static_cast<uint8_t>(cls >> plane & 1 ? b | bit : b & ~bit);
        }
    };
    for (const auto& e : lf_glyphs) {
        int code = e[0];
        // Digits are skipped, so their tiles stay all zero.
        if (code >= '0' && code <= '9') continue;
        // A shadow (class 1) down and right, under a bold body: plane 2 above, plane 1 below.
        for (int pass = 0; pass < 2; ++pass)
            for (int r = 0; r < 7; ++r)
                for (int c = 0; c < 5; ++c) {
                    // Glyph rows are 5 bits wide, with bit 4 as the leftmost pixel. Pass 0 puts
                    // the shadow one row down and three columns right. Pass 1 draws the body two
                    // pixels wide at c+1 and c+2 and overwrites the shadow where they meet; rows 0
                    // to 2 get class 4 and the rows below get class 2.
                    if (!(e[1 + r] & (0x10 >> c))) continue;
                    if (pass == 0) {
                        set(code, r + 1, c + 3, 1);
                    } else {
                        set(code, r, c + 1, r < 3 ? 4 : 2);
                        set(code, r, c + 2, r < 3 ? 4 : 2);
                    }
                }
    }
}

// Both corners are inclusive, and there is no clipping: the region must lie inside the canvas.
int count(int x0, int y0, int x1, int y1, uint32_t colour) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += cv[y][x] == colour;
    return n;
}

// Lowercase letters are folded to uppercase before the glyph lookup. Each glyph cell covers scale
// by scale pixels; empty cells and pixels off the canvas are skipped. Class 1 cells must be black,
// and every other class must be the colour.
bool shows(int x, int y, const char* text, uint32_t colour, int scale) {
    for (int i = 0; text[i]; ++i) {
        int code = static_cast<unsigned char>(text[i]);
        if (code >= 'a' && code <= 'z') code -= 32;
        for (int r = 0; r < 8 * scale; ++r)
            for (int c = 0; c < 8 * scale; ++c) {
                int px = x + 8 * scale * i + c, py = y + r;
                uint8_t cls = glyph[code][r / scale][c / scale];
                if (cls == 0 || px < 0 || py < 0 || px >= kLcCanvasW || py >= kLcCanvasH) continue;
                if (cv[py][px] != (cls == 1 ? kLcBlack : colour)) return false;
            }
    }
    return true;
}

std::vector<uint8_t> make_png(int w, int h, int colour_type, const std::vector<uint8_t>& pixels,
                              const std::vector<int>& filters, int idat_parts) {
    // Colour type 6 (RGBA) has 4 bytes a pixel; every other type is taken as 3.
    const int bpp = colour_type == 6 ? 4 : 3;
    const size_t n = static_cast<size_t>(w) * bpp;
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        // The filters repeat down the rows: {1, 2} gives Sub, Up, Sub, Up and so on.
        int f = filters[static_cast<size_t>(y) % filters.size()];
        raw.push_back(static_cast<uint8_t>(f));
        const uint8_t* row = &pixels[y * n];
        const uint8_t* up = y ? &pixels[(y - 1) * n] : nullptr;
        for (size_t i = 0; i < n; ++i) {
            // a is the left byte, b the one above and c the one above-left, each 0 outside the
            // image. Filter 3 floors the average. The uint8_t cast lets the difference wrap modulo
            // 256, as the PNG filters define it.
            int a = i >= static_cast<size_t>(bpp) ? row[i - bpp] : 0;
            int b = up ? up[i] : 0;
            int c = up && i >= static_cast<size_t>(bpp) ? up[i - bpp] : 0;
            int pred = f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : f == 4 ? paeth(a, b, c) : 0;
            raw.push_back(static_cast<uint8_t>(row[i] - pred));
        }
    }
    uLongf zsize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(zsize);
    // Level 9; compress2 sets zsize to the real compressed length, which resize then keeps.
    compress2(z.data(), &zsize, raw.data(), static_cast<uLong>(raw.size()), 9);
    z.resize(zsize);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    put32(&ihdr, static_cast<uint32_t>(w));
    put32(&ihdr, static_cast<uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(colour_type), 0, 0, 0});
    chunk(&png, "IHDR", ihdr);
    // An ancillary tEXt chunk (keyword "a", a NUL, text "b") comes before IDAT, so a decoder must
    // step over chunks it does not use.
    chunk(&png, "tEXt", {'a', 0, 'b'});
    // Rounds up: 10 compressed bytes in 3 parts gives part 4 and chunks of 4, 4 and 2. When
    // idat_parts is larger than the data, fewer chunks come out.
    size_t part = (z.size() + idat_parts - 1) / idat_parts;
    for (size_t at = 0; at < z.size(); at += part)
        chunk(&png, "IDAT", std::vector<uint8_t>(z.begin() + at, z.begin() + std::min(z.size(), at + part)));
    chunk(&png, "IEND", {});
    return png;
}

}  // namespace lt
