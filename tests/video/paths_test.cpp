// The renderer's faster paths against its generic ones: random frames at every view width, rendered
// both ways, must give the same picture and the same words written back into sprite RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "support.h"

namespace {

using Random = std::mt19937;

unsigned pick(Random* rng, unsigned n) { return static_cast<unsigned>((*rng)() % n); }

// One nibble of sprite graphics: transparent often, 15 now and then (it ends a row only as a
// word's last pixel), otherwise a drawn value.
unsigned sprite_nibble(Random* rng, bool ends)
{
    const unsigned r = pick(rng, 100);
    if (r < 35) return 0;
    if (ends && r < 38) return 15;
    return 1 + pick(rng, 14);
}

// Graphics ROMs: tiles blank, sparse or solid; both roads' rows of every value; sprite words with runs of
// transparent words, and bank 7 without a 15, so its rows run to the column or word limit.
void random_roms(Random* rng)
{
    for (int t = 0; t < 4096; t++) {
        const unsigned kind = pick(rng, 4);
        for (int r = 0; r < 8; r++) {
            for (int plane = 0; plane < 3; plane++) {
                uint8_t b = static_cast<uint8_t>((*rng)());
                if (kind == 0) b = 0;
                else if (kind == 1) b &= static_cast<uint8_t>((*rng)());
                else if (kind == 2 && plane == 0) b = 0xFF;
                M[mem::kTileGfx + 0x8000 * plane + 8 * t + r] = b;
            }
        }
    }
    for (uint32_t i = 0; i < 0x10000; i++) M[mem::kRoadGfx + i] = static_cast<uint8_t>((*rng)());
    for (int bank = 0; bank < 8; bank++) {
        for (unsigned index = 0; index < 0x10000;) {
            const unsigned run = 1 + pick(rng, 6);
            const bool blank = pick(rng, 3) == 0;
            for (unsigned k = 0; k < run && index < 0x10000; k++, index++) {
                unsigned w = 0;
                for (int n = 0; n < 4 && !blank; n++) w = w << 4 | sprite_nibble(rng, bank != 7);
                vt::put_sprite_gfx(bank, index, static_cast<uint16_t>(w));
            }
        }
    }
}

uint16_t word(Random* rng) { return static_cast<uint16_t>((*rng)()); }

// Tile, text, road, palette and sprite RAMs for one frame.
void random_rams(Random* rng)
{
    for (uint32_t i = 0; i < 0x10000; i++) M[mem::kTileRam + i] = static_cast<uint8_t>((*rng)());
    for (int r = 0; r < 28; r++) {
        for (int c = 0; c < 64; c++) vt::put_text_cell(r, c, pick(rng, 3) ? 0 : word(rng));
    }
    // Layer words with per-row and per-column scroll now and then; row words asking for the alternate set.
    for (unsigned off = 0xE80; off < 0xEA0; off += 2) {
        uint16_t w = word(rng);
        if (off >= 0xE90 && pick(rng, 3)) w &= 0x7FFF;
        vt::put_text_word(off, w);
    }
    for (unsigned off = 0xF00; off < 0x1000; off += 2) {
        uint16_t w = word(rng);
        if (off >= 0xF80 && pick(rng, 4)) w &= 0x7FFF;
        vt::put_text_word(off, w);
    }
    for (int i = 0; i < 4096; i++) vt::put_palette(i, word(rng));
    vt::set_road_control(static_cast<int32_t>(pick(rng, 4)));
    for (int line = 0; line < 224; line++) {
        for (int road = 0; road < 2; road++) {
            vt::put_road_line(road, line, static_cast<uint16_t>(word(rng) & (pick(rng, 4) ? 0xF7FF : 0xFFFF)));
        }
    }
    for (int e = 0; e < 512; e++) {
        vt::put_road_pos(0, e, word(rng));
        vt::put_road_pos(1, e, word(rng));
        vt::put_road_colour(e, word(rng));
    }
    // Sprites of every zoom, flip, pitch, bank, priority and colour (63 the shadow), placed across
    // and beyond the widest view; now and then hidden or empty, and the list ended somewhere.
    const int count = 40 + static_cast<int>(pick(rng, 60));
    for (int e = 0; e < 256; e++) {
        const unsigned top = pick(rng, 240);
        const unsigned bottom = std::min(255u, top + (pick(rng, 12) ? pick(rng, 80) : 0));
        uint16_t w[6] = {static_cast<uint16_t>(bottom << 8 | top), word(rng),
                         static_cast<uint16_t>(word(rng) & (pick(rng, 20) ? 0x01FF : 0x41FF)), word(rng), word(rng),
                         word(rng)};
        if (pick(rng, 2)) w[1] = static_cast<uint16_t>((w[1] & 0xF000) | (100 + pick(rng, 600)));
        if (e == count) w[2] |= 0x8000;
        vt::put_sprite(e, w);
    }
    vrc_video_nextra = static_cast<int>(pick(rng, 5));
    for (auto& extra : vrc_video_extra_sprites) {
        for (int i = 0; i < 6; i++) extra[i] = word(rng);
        extra[0] = static_cast<uint16_t>((extra[0] & 0xFF) | std::min(255, (extra[0] & 0xFF) + 40) << 8);
        extra[2] &= 0x01FF;
    }
    vrc_video_hide_player = static_cast<int>(pick(rng, 2));
}

// A console-course scene whose one object stands for sprites of a few colours, filled anew for each
// frame. It lives as long as the test program: the sky scroll knows the last scene it drew by its
// address, which a scene a later test makes must not take over.
NdScene* random_scene(Random* rng)
{
    static const std::unique_ptr<NdScene> s = vt::make_scene();
    static uint32_t object[16 * 24];
    for (uint32_t& p : object) p = pick(rng, 3) ? 0xFF000000u | ((*rng)() & 0xFFFFFF) : 0;
    for (int r = 0; r < kNdSceneRows; r++) {
        for (int c = 0; c < kNdSceneCols; c++) {
            s->planeA[r][c] = pick(rng, 2) ? 0xFF000000u | ((*rng)() & 0xFFFFFF) : 0;
            s->planeB[r][c] = (*rng)() & 0xFFFFFF;
        }
        s->planeA_x[r] = static_cast<int32_t>(pick(rng, 1024));
        s->planeB_x[r] = static_cast<int32_t>(pick(rng, 1024));
    }
    s->horizon = 1 + static_cast<int>(pick(rng, kNdSceneRows));
    s->nobj = 1;
    s->objects[0] = {0, 16, 24, 8, 24, object, 64};
    for (int c = 0; c < 64; c++) nd_obj_kind[c] = pick(rng, 4) == 0 ? 1 : 0;
    return s.get();
}

struct Rendered {
    std::vector<uint32_t> picture;
    std::vector<uint8_t> sprite_ram;
};

Rendered render(bool generic)
{
    vid::generic_paths = generic;
    Rendered r;
    r.picture = vt::render();
    r.picture.resize(static_cast<size_t>(vrc_video_width()) * kFrameHeight);
    r.sprite_ram.assign(M + mem::kSpriteRam, M + mem::kSpriteRam + 0x1000);
    vid::generic_paths = false;
    return r;
}

TEST(Paths, FastPathsDrawWhatTheGenericPathsDraw)
{
    vt::reset_board();
    Random rng(20240607);
    random_roms(&rng);
    vrc_video_init();
    for (int width = 320; width <= kFrameMaxWidth; width += 2) {
        random_rams(&rng);
        NdScene* const scene = pick(&rng, 4) == 0 ? random_scene(&rng) : nullptr;
        vrc_nd_scene = scene;
        vrc_video_set_margin((width - 320) / 2);
        const std::vector<uint8_t> sprites(M + mem::kSpriteRam, M + mem::kSpriteRam + 0x1000);
        const Rendered generic = render(true);
        std::memcpy(M + mem::kSpriteRam, sprites.data(), sprites.size());
        const Rendered fast = render(false);
        vrc_nd_scene = nullptr;
        std::memset(nd_obj_kind, 0, sizeof nd_obj_kind);
        const std::string at = "width " + std::to_string(width) + (scene ? " (scene)" : "");
        ASSERT_EQ(generic.sprite_ram, fast.sprite_ram) << at;
        for (size_t i = 0; i < generic.picture.size(); i++) {
            ASSERT_EQ(generic.picture[i], fast.picture[i]) << at << ", column " << i % width << " line " << i / width;
        }
    }
}

}  // namespace
