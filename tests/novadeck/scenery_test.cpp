// Scenery and roadside objects: the capture of the synthetic game's seven races, and on synthetic data
// the horizon rule, the kind tables, the examination of the object slots and the copying of objects
// between races.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "novadeck/nd_capture.h"
#include "novadeck/nd_capture_internal.h"
#include "novadeck/nd_seams.h"
#include "support.h"

namespace {

using ndt::be16_at;

uint32_t race_colour(const std::vector<uint8_t>& image, int race, int index)
{
    return nd_col(be16_at(image, ndt::kGamePalRace + 128 * race + 2 * index));
}

// A roadside object tile of the game: 1 + ((t + x) & 7), transparent on the diagonal.
int object_tile_pixel(int t, int x, int y) { return x == y ? 0 : 1 + ((t + x) & 7); }

void free_scenes(void)
{
    for (NdScene*& s : ndscene) {
        if (!s) continue;
        for (NdSceneObject& o : s->objects) std::free(o.pixels);
        std::free(s);
        s = nullptr;
    }
}

// The objects of a scene by kind, in entry order.
std::vector<uint32_t> kinds_of(const NdScene* s)
{
    std::vector<uint32_t> k;
    for (int i = 0; i < s->nobj; ++i) k.push_back(s->objects[i].kind);
    return k;
}

// An object's picture size, reference point and height at the reference step.
::testing::AssertionResult has_box(const NdSceneObject* o, int w, int h, int x_anchor, int y_anchor, int ref_h)
{
    if (o->w == w && o->h == h && o->x_anchor == x_anchor && o->y_anchor == y_anchor && o->ref_h == ref_h)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << o->w << "x" << o->h << " anchored at " << o->x_anchor << "," << o->y_anchor
                                         << " ref_h " << o->ref_h;
}

TEST(Scenery, CapturesEachRacesPanoramasAndObjectsCloseUp)
{
    free_scenes();
    const std::vector<uint8_t> image = ndt::console_game();
    const uint32_t crc = ndt::crc_of(image);
    ndgfx_crc_override(&crc);
    char msg[128] = "";
    ASSERT_EQ(ndgfx_capture(ndt::temp_file("scenery_game.bin", image).c_str(), msg, sizeof msg), 1) << msg;

    const int horizon_row[7] = {12, 13, 14, 15, 16, 21, 18};
    for (int r = 0; r < kNdRaces; ++r) {
        SCOPED_TRACE(r);
        const NdScene* s = ndscene[r];
        ASSERT_TRUE(s);
        if (r == 5) {   // its ground starts on line 168, below the lowest horizon
            EXPECT_EQ(s->ok, 0u);
            EXPECT_EQ(s->nobj, 0);
            continue;
        }
        ASSERT_EQ(s->ok, 1u);
        EXPECT_EQ(s->horizon, 8 * horizon_row[r]);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(s->colours[i], race_colour(image, r, 43 + i));
            EXPECT_EQ(s->colours[5 + i], race_colour(image, r, 59 + i));
        }
        EXPECT_EQ(s->colour48, race_colour(image, r, 48));
        ASSERT_EQ(s->planeB_w, 512);
        ASSERT_EQ(s->planeA_w, 512);
        for (int y = 0; y < s->horizon; ++y) {
            ASSERT_EQ(s->planeB_x[y], -(7 * r + 2) & 511) << y;
            ASSERT_EQ(s->planeA_x[y], -(3 * r + 1) & 511) << y;
            for (int x = 0; x < 512; ++x) {
                // Plane B: sky tiles 8-11 by column, each pixel 1 + ((x + tile) & 3).
                ASSERT_EQ(s->planeB[y][x], race_colour(image, r, 1 + ((x % 8 + x / 8) & 3))) << x << "," << y;
                // Plane A (scrolled down 4 lines): hills on three cells in eight from cell row 8, their
                // first column clear; nothing on the lines above 40 (its row 2 of hills included).
                const int py = y + 4;
                const bool hill = y >= 40 && py / 8 >= 8 && py / 8 < horizon_row[r] && (x / 8) % 8 < 3 && x % 8;
                ASSERT_EQ(s->planeA[y][x], hill ? 0xFF000000u | race_colour(image, r, 16 + 5 + (py & 1)) : 0u) << x << "," << y;
            }
        }
    }

    // Objects: each wanted kind captured close up, in the order the player met them; kind 3 looks like
    // kind 1, met first, so it is never searched; race 4 cannot reach its kind 4 (at 2044) and gets
    // race 3's; its kind 5 lies past 2046 and is neither searched nor copied; race 6 has no course.
    const std::vector<std::vector<uint32_t>> kinds = {{1, 2}, {2, 1}, {1, 2}, {4, 5, 1}, {1, 4}, {}, {}};
    for (int r = 0; r < kNdRaces; ++r) EXPECT_EQ(kinds_of(ndscene[r]), kinds[r]) << "race " << r;

    // Kind 1 at size step 9: a 1 x 2 trunk at (-4, -16) under a 4 x 2 crown at (-16, -32); 40 high
    // at the reference step.
    const NdSceneObject* tree = ndscene_object(ndscene[0], 1);
    ASSERT_TRUE(tree);
    ASSERT_TRUE(has_box(tree, 32, 32, 16, 31, 40));
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            int v = 0;
            if (y < 16) v = object_tile_pixel(6 + 2 * (x / 8) + y / 8, x % 8, y % 8);
            else if (x >= 12 && x < 20) v = object_tile_pixel(y / 8 - 2, x - 12, y % 8);
            ASSERT_EQ(tree->pixels[y * 32 + x], v ? 0xFF000000u | race_colour(image, 0, 16 + v) : 0u) << x << "," << y;
        }
    }
    // Kind 2 at step 9: a mirrored 3 x 1 sign at (-12, -24), and over it the upside-down post at
    // (-4, -20) where the sign left pixels clear.
    const NdSceneObject* sign = ndscene_object(ndscene[1], 2);
    ASSERT_TRUE(sign);
    ASSERT_TRUE(has_box(sign, 24, 20, 12, 23, 8));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 24; ++x) {
            const int m = 23 - x;   // the sign's own column
            int v = y < 8 ? object_tile_pixel(0x10 + m / 8, m % 8, y) : 0;
            if (!v && x >= 8 && x < 16 && y >= 4) {
                const int py = 15 - (y - 4);   // the post's own row
                v = object_tile_pixel(0x14 + py / 8, x - 8, py % 8);
            }
            ASSERT_EQ(sign->pixels[y * 24 + x], v ? 0xFF000000u | race_colour(image, 1, 16 + v) : 0u) << x << "," << y;
        }
    }
    // Kind 4 takes palette line 2 from its piece's tile word; race 4's copy has pixels of its own.
    const NdSceneObject* post = ndscene_object(ndscene[3], 4);
    const NdSceneObject* copy = ndscene_object(ndscene[4], 4);
    ASSERT_TRUE(post && copy);
    EXPECT_EQ(post->w, 16);
    EXPECT_EQ(post->pixels[1], 0xFF000000u | race_colour(image, 3, 32 + object_tile_pixel(0x1C, 1, 0)));
    EXPECT_NE(copy->pixels, post->pixels);
    EXPECT_EQ(std::memcmp(copy->pixels, post->pixels, sizeof(uint32_t) * 16 * 16), 0);
    EXPECT_EQ(copy->ref_h, post->ref_h);
    free_scenes();
}

// ---- The horizon rule

struct HorizonScene : ::testing::Test {
    void SetUp() override
    {
        free_scenes();
        std::memset(nd_lb_pix, 0, sizeof nd_lb_pix);
        for (int y = 0; y < kNdHeight; ++y) {
            nd_la[y] = {0, 0, 0xE000, 64, 32};
            nd_lb[y] = {0, 0, 0xA000, 64, 32};
        }
    }
    void TearDown() override { free_scenes(); }
};

TEST_F(HorizonScene, FirstGroundLineInColumn160From40On)
{
    struct Case {
        const char* label;
        int line;            // where column 160 of plane B shows the value
        uint8_t value;       // palette line x 16 + colour
        int horizon;         // 0: no scenery
    } cases[] = {
        {"palette 2, colour 11", 100, 0x2B, 100},
        {"palette 3, colour 15", 120, 0x3F, 120},
        {"palette 1 is not ground", 100, 0x1C, 0},
        {"colour 10 is not ground", 100, 0x2A, 0},
        {"line 39 is above the search", 39, 0x2C, 0},
        {"line 40", 40, 0x2C, 40},
        {"line 160, the lowest horizon", 160, 0x2C, 160},
        {"line 161 is too low", 161, 0x2C, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::memset(nd_lb_pix, 0, sizeof nd_lb_pix);
        nd_lb_pix[c.line][160] = c.value;
        nd_lb_pix[c.line - 1][159] = 0x2C;   // other columns do not count
        nd_lb_pix[c.line - 1][161] = 0x2C;
        if (ndscene[2]) ndscene[2]->ok = 1;
        const NdScene* s = nd_scene_panoramas(2);
        ASSERT_TRUE(ndscene[2]);
        if (c.horizon) {
            ASSERT_EQ(s, ndscene[2]);
            EXPECT_EQ(s->ok, 1u);
            EXPECT_EQ(s->horizon, c.horizon);
        } else {
            EXPECT_EQ(s, nullptr);
            EXPECT_EQ(ndscene[2]->ok, 0u);
        }
    }
}

TEST_F(HorizonScene, ANewCaptureDropsTheRacesObjects)
{
    ASSERT_EQ(nd_scene_panoramas(4), nullptr) << "no ground anywhere";
    NdScene* s = ndscene[4];
    ASSERT_TRUE(s);
    s->ok = 1;
    s->nobj = 2;
    s->objects[1].pixels = static_cast<uint32_t*>(std::calloc(4, sizeof(uint32_t)));   // freed, or the leak check fails
    s->objects[1].kind = 7;
    EXPECT_EQ(nd_scene_panoramas(4), nullptr);
    EXPECT_EQ(s->ok, 0u);
    EXPECT_EQ(s->nobj, 0);
    EXPECT_EQ(s->objects[1].pixels, nullptr);
}

// ---- The kind tables

TEST(SceneryKinds, KindsOfACourseAndWhereTheyNextStand)
{
    std::vector<uint8_t> image = ndt::console_game();
    const NdRom rom = {image.data(), static_cast<uint32_t>(image.size())};
    uint32_t kinds[kNdCourseKinds], values[kNdCourseKinds];
    ASSERT_EQ(course_kinds(rom, 0, kinds, values), 3);
    EXPECT_EQ(std::vector<uint32_t>(kinds, kinds + 3), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(std::vector<uint32_t>(values, values + 3), (std::vector<uint32_t>{0x55, 0, 0x55}));
    EXPECT_EQ(course_kinds(rom, 6, kinds, values), 0) << "course id 24";

    struct Case {
        int race;
        uint32_t kind;
        int from, position;
    } cases[] = {
        {0, 1, 0, 100}, {0, 1, 100, 100}, {0, 1, 101, -1}, {0, 2, 0, 250}, {0, 3, 0, 500},
        {0, 9, 0, -1}, {4, 4, 0, 2044}, {4, 5, 2045, 2050}, {6, 1, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kind_next_pos(rom, c.race, c.kind, c.from), c.position) << c.race << " kind " << c.kind << " from " << c.from;

    // A group table entry pointing past the image: the course has no kinds, and no positions.
    ndt::put_be32_at(&image, 0x5771C + 4 * 2, 0x7FFFFF);
    EXPECT_EQ(course_kinds(rom, 0, kinds, values), 0);
    EXPECT_EQ(kind_next_pos(rom, 0, 3, 0), -1);
    EXPECT_EQ(kind_next_pos(rom, 0, 1, 0), 100) << "met before the damaged group";
    // A course header past the end, and an image cut short before the tables.
    ndt::put_be32_at(&image, 0xFB62 + 4 * 5, 0xFFFFFFF0u);
    EXPECT_EQ(course_kinds(rom, 1, kinds, values), 0);
    const NdRom cut = {image.data(), 0x8E58 + 3};
    EXPECT_EQ(course_kinds(cut, 0, kinds, values), 0);
    EXPECT_EQ(kind_next_pos(cut, 0, 1, 0), -1);
}

TEST(SceneryKinds, KindsNotWorthSearching)
{
    const std::vector<uint8_t> image = ndt::console_game();
    const NdRom rom = {image.data(), static_cast<uint32_t>(image.size())};
    NdSearch s;
    nd_search_begin(&s, rom, 0);
    ASSERT_EQ(s.nk, 3);
    EXPECT_EQ(s.step[0], -1);
    EXPECT_EQ(s.step[1], -1);
    EXPECT_EQ(s.step[2], 99) << "kind 3 looks like kind 1, which comes first";
    nd_search_begin(&s, rom, 4);
    ASSERT_EQ(s.nk, 3);
    EXPECT_EQ(s.kind[1], 4u);
    EXPECT_EQ(s.step[1], -1) << "at 2044: still wanted";
    EXPECT_EQ(s.step[2], 99) << "at 2050: past 2046";
    nd_search_begin(&s, rom, 6);
    EXPECT_EQ(s.nk, 0);
}

// ---- Examining the object slots

struct Slots : ::testing::Test {
    std::vector<uint8_t> image = ndt::console_game();
    NdRom rom = {image.data(), static_cast<uint32_t>(image.size())};
    std::unique_ptr<NdScene> scene{new NdScene()};
    NdSearch search;

    static constexpr unsigned kBase = 0x2100, kX = 0x120, kY = 0x100;

    void SetUp() override
    {
        std::memset(&nd_machine, 0, sizeof nd_machine);
        nd_machine.reg[5] = 0x78;    // sprites at 0xF000
        nd_machine.reg[12] = 0x81;
        for (int i = 0; i < 64; ++i) nd_machine.cram[i] = static_cast<uint16_t>(i * 0x0222 & 0xEEE);
        // Tiles 0x100 on: the game's object tiles.
        for (int t = 0; t < 32; ++t)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; x += 2)
                    nd_machine.vram[(0x100 + t) * 32 + y * 4 + x / 2] =
                        static_cast<uint8_t>(object_tile_pixel(t, x, y) << 4 | object_tile_pixel(t, x + 1, y));
        nd_search_begin(&search, rom, 0);
    }
    void TearDown() override
    {
        for (NdSceneObject& o : scene->objects) std::free(o.pixels);
    }

    uint32_t list_of(int kind, int step) const { return be16_at(image, 0x204 + 20 * kind + 2 * step); }

    // Slot n shows the kind at a size step; its pieces are on screen as sprites (the first `shown` of
    // them, moved by dx, dy).
    void show(int n, int kind, int step, int shown = 99, int dx = 0, int dy = 0)
    {
        const uint32_t slot = 0xCE00 + 64 * n;
        nd_machine.ram[slot + 1] = 0x34;
        ndt::put_ram16(slot + 2, kBase);
        ndt::put_ram16(slot + 0x10, kX);
        ndt::put_ram16(slot + 0x14, kY);
        const uint32_t list = list_of(kind, step);
        ndt::put_ram16(slot + 0x24, list);
        nd_machine.ram[slot + 0x2D] = static_cast<uint8_t>(kind);
        const int pieces = std::min<int>(be16_at(image, list) + 1, shown);
        for (int i = 0; i < pieces; ++i) {
            const uint32_t p = list + 2 + 6 * i, e = 0xF000 + 8 * i;
            ndt::put_vram16(e, (kY + image[p] - 256 + dy) & 0x3FF);
            nd_machine.vram[e + 2] = image[p + 1];
            nd_machine.vram[e + 3] = static_cast<uint8_t>(i + 1 < pieces ? i + 1 : 0);
            ndt::put_vram16(e + 4, (be16_at(image, p + 2) + kBase) & 0xFFFF);
            ndt::put_vram16(e + 6, (kX + be16_at(image, p + 4) + dx) & 0x1FF);
        }
        if (!pieces) ndt::put_vram16(0xF000 + 4, 0x7FF);   // a sprite of no piece
    }
    void examine(int times)
    {
        for (int i = 0; i < times; ++i) nd_examine_slots(&search, rom, 0, scene.get());
    }
};

TEST_F(Slots, AnObjectIsTakenOnTheThirdExaminedFrameOfOnePieceList)
{
    show(3, 1, 9);
    examine(2);
    EXPECT_EQ(scene->nobj, 0) << "stored, then seen once more";
    examine(1);
    ASSERT_EQ(scene->nobj, 1);
    EXPECT_EQ(scene->objects[0].kind, 1u);
    EXPECT_EQ(search.step[0], 9);
    EXPECT_EQ(search.entry[0], 0);

    // Another piece list in between starts the count again.
    show(4, 2, 6);
    examine(2);
    show(4, 2, 7);
    examine(2);
    EXPECT_EQ(scene->nobj, 1);
    examine(1);
    ASSERT_EQ(scene->nobj, 2);
    EXPECT_EQ(search.step[1], 7);
    // A slot without a roadside object forgets it.
    nd_machine.ram[0xCE00 + 64 * 5 + 1] = 0x34;
    show(5, 2, 8);
    examine(1);
    nd_machine.ram[0xCE00 + 64 * 5 + 1] = 0x12;
    examine(1);
    nd_machine.ram[0xCE00 + 64 * 5 + 1] = 0x34;
    examine(1);
    EXPECT_EQ(search.step[1], 7) << "only two frames in a row since";
    examine(1);
    EXPECT_EQ(search.step[1], 8);
}

TEST_F(Slots, ALargerStepRedrawsTheSameEntryAndASmallerOneDoesNot)
{
    show(0, 1, 5);
    examine(3);
    ASSERT_EQ(scene->nobj, 1);
    EXPECT_EQ(scene->objects[0].h, 32);
    show(0, 1, 7);
    examine(3);
    ASSERT_EQ(scene->nobj, 1);
    EXPECT_EQ(search.step[0], 7);
    EXPECT_EQ(scene->objects[0].h, 40) << "the step 7 picture";
    show(0, 1, 6);
    examine(3);
    EXPECT_EQ(search.step[0], 7);
    EXPECT_EQ(scene->objects[0].h, 40);
}

TEST_F(Slots, WhatKeepsAnObjectOut)
{
    struct Case {
        const char* label;
        int kind, step, shown, dx, dy;
        int taken;
    } cases[] = {
        {"step 3 is too far off", 1, 3, 99, 0, 0, 0},
        {"step 4", 1, 4, 99, 0, 0, 1},
        {"a kind not on the course", 5, 9, 99, 0, 0, 0},
        {"a kind not wanted", 3, 9, 99, 0, 0, 0},
        {"one piece of two on screen: half", 1, 9, 1, 0, 0, 1},
        {"no piece on screen", 1, 9, 0, 0, 0, 0},
        {"12 pixels off", 1, 9, 99, 12, -12, 1},
        {"13 pixels off", 1, 9, 99, 13, 0, 0},
        {"13 lines off", 1, 9, 99, 0, 13, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        TearDown();
        scene.reset(new NdScene());
        show(1, c.kind, c.step, c.shown, c.dx, c.dy);
        examine(3);
        EXPECT_EQ(scene->nobj, c.taken);
    }
}

TEST_F(Slots, AFullSceneTakesNoNewKindButStillRedraws)
{
    show(0, 1, 5);
    examine(3);
    scene->nobj = kNdSceneMaxObjects;
    show(2, 2, 9);
    examine(3);
    EXPECT_EQ(search.step[1], -1);
    show(0, 1, 9);
    examine(3);
    EXPECT_EQ(search.step[0], 9);
    EXPECT_EQ(scene->objects[0].w, 32);
}

// ---- Copying objects between races

TEST(SceneryCopy, RacesGetMissingKindsFromTheFirstOtherRaceThatHasThem)
{
    free_scenes();
    const std::vector<uint8_t> image = ndt::console_game();
    const NdRom rom = {image.data(), static_cast<uint32_t>(image.size())};
    for (NdScene*& s : ndscene) s = static_cast<NdScene*>(std::calloc(1, sizeof(NdScene)));
    int serial = 0;
    const auto add = [&](int race, uint32_t kind, bool pixels) {
        NdScene* s = ndscene[race];
        NdSceneObject& o = s->objects[s->nobj++];
        o = {kind, 2, 1, 1, 0, nullptr, 9};
        if (pixels) {
            o.pixels = static_cast<uint32_t*>(std::malloc(2 * sizeof(uint32_t)));
            o.pixels[0] = o.pixels[1] = 0xFF000000u | static_cast<uint32_t>(++serial);
        }
    };
    // Race 4 (kinds 1 at 200, 4 at 2044, 5 at 2050) has kind 1. Race 1 has no scenery but gives; race 2
    // has a kind 4 without pixels, then one with; race 3 has two of kind 4; race 0 has kind 5.
    ndscene[4]->ok = 1;
    add(4, 1, true);
    add(0, 5, true);
    add(2, 4, false);
    add(2, 4, true);          // serial 3: the first other race's last kind 4 with pixels
    add(3, 4, true);
    ndscene[0]->ok = 1;       // race 0 (course 3: kinds 1, 2, 3) lacks all but gets only kind 1 from race 4
    ndscene[3]->ok = 0;       // races without scenery are not completed
    nd_complete_scenes(rom);

    ASSERT_EQ(kinds_of(ndscene[4]), (std::vector<uint32_t>{1, 4})) << "kind 5 past 2046 is not copied";
    const NdSceneObject& got = ndscene[4]->objects[1];
    EXPECT_EQ(got.pixels[0], 0xFF000003u);
    EXPECT_NE(got.pixels, ndscene[2]->objects[1].pixels);
    EXPECT_EQ(got.ref_h, 9);
    EXPECT_EQ(kinds_of(ndscene[0]), (std::vector<uint32_t>{5, 1}));
    EXPECT_EQ(ndscene[0]->objects[1].pixels[0], 0xFF000001u);
    EXPECT_EQ(kinds_of(ndscene[3]), (std::vector<uint32_t>{4}));

    // A scene already holding 32 objects takes no more.
    free_scenes();
    for (NdScene*& s : ndscene) s = static_cast<NdScene*>(std::calloc(1, sizeof(NdScene)));
    ndscene[4]->ok = 1;
    ndscene[4]->nobj = kNdSceneMaxObjects;
    add(3, 4, true);
    nd_complete_scenes(rom);
    EXPECT_EQ(ndscene[4]->nobj, kNdSceneMaxObjects);
    free_scenes();
}

}  // namespace
