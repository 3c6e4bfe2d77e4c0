// Console-course scenery, console objects in place of roadside sprites, and the checks on the
// captured scene records.
#include <gtest/gtest.h>

#include <climits>

#include "support.h"

namespace {

constexpr uint32_t kSky = 0x203040;
constexpr int kHorizon = 100;

class Scene : public testing::Test {
protected:
    void SetUp() override
    {
        vt::reset_board();
        vt::distinct_palette();
        vt::load_font();
        vt::fill_tile(32 * 9 + 28, 4);
        vrc_video_init();
        // Road 0 hidden above the horizon, shown from it on.
        vt::set_road_control(0);
        for (int y = 0; y < 224; y++) vt::put_road_line(0, y, y < kHorizon ? 0x801 : 0);
        // A tile under frame column 0, line 0, which scene mode leaves out.
        vt::put_tile_word(0, 0, 24, 32 * 9 + 28);
        scene = vt::make_scene();
        // Scene colour i becomes a grey with every byte i + 1, so colour 1 reads 0x020202, which
        // the road checks expect.
        for (int i = 0; i < 10; i++) scene->colours[i] = 0x010101u * (i + 1);
        // colour48 is the sky fill that every test expects as kSky.
        scene->colour48 = kSky;
        // Plane B: row r, column c holds r << 16 | c. Plane A: opaque 0xAA << 16 | c on row 35 and on
        // columns 0..511 of row 30, transparent elsewhere.
        for (int r = 0; r < kNdSceneRows; r++)
            for (int c = 0; c < kNdSceneCols; c++) scene->planeB[r][c] = static_cast<uint32_t>(r << 16 | c);
        // Row 35 is opaque across every column, so plane A's column can be read in any scroll
        // case. Row 30 covers only columns 0..511. The 0xFF top byte marks a pixel opaque and is
        // absent from rendered pixels, which read 0xAA0000 | c.
        for (int c = 0; c < kNdSceneCols; c++) {
            scene->planeA[35][c] = 0xFFAA0000u | c;
            if (c < 512) scene->planeA[30][c] = 0xFFAA0000u | c;
        }
        // Start every test from sky position 0.
        set_sky_position(0);
        vrc_nd_scene = scene.get();
    }
    // Clears the global pointer before the fixture's scene is destroyed, so no later render sees a
    // freed scene.
    void TearDown() override { vrc_nd_scene = nullptr; }
    // The back layer's x word for a sky position B = (192 - X) AND 0x3FF.
    static void set_sky_position(int b) { vt::put_text_word(0xE98 + 2, static_cast<uint16_t>((192 - b) & 0x3FF)); }
    // Line of panorama row r.
    int line_of(int r) const { return r + kHorizon - scene->horizon; }
    // A render in which the scene counts as new, so the sky starts at its current position.
    void fresh_sky(void)
    {
        // A second scene, created once and kept for every test. Rendering with it makes the next
        // render with `scene` a scene change.
        static std::unique_ptr<NdScene> other = vt::make_scene();
        vrc_nd_scene = other.get();
        vt::render();
        vrc_nd_scene = scene.get();
    }
    // Owned here; vrc_nd_scene only points at it.
    std::unique_ptr<NdScene> scene;
};

// Entries 0x7C0..0x7FF must take the scene's road colours or the sky colour, while 0x7BF and the
// block at 4096 + 0x7C0 stay as they are without a scene.
TEST_F(Scene, RoadEntriesTakeTheScenesColours)
{
    const auto plain_scene = vrc_nd_scene;
    // A render with no scene records the reference values of the entries at 4096 + 0x7C0..0x7FF.
    vrc_nd_scene = nullptr;
    vt::render();
    uint32_t second_half[64];
    for (int i = 0; i < 64; i++) second_half[i] = vt::col(4096 + 0x7C0 + i);
    vrc_nd_scene = plain_scene;
    vt::render();
    // Each case walks entries first..last by step; e.g. {0x7F0, 0x7F8, 8, 4} checks 0x7F0 and
    // 0x7F8, both expected to hold 0x010101 x 5 = 0x050505.
    const struct {
        int first, last, step, road_colour;   // road_colour -1: the sky colour
    } cases[] = {
        {0x7C0, 0x7CE, 2, 1}, {0x7C1, 0x7CF, 2, 6}, {0x7D0, 0x7EF, 1, -1}, {0x7F0, 0x7F8, 8, 4}, {0x7F1, 0x7F9, 8, 9},
        {0x7F2, 0x7FA, 8, 0}, {0x7F3, 0x7FB, 8, 5},  {0x7F4, 0x7FC, 8, 3},  {0x7F5, 0x7FD, 8, 8}, {0x7F6, 0x7FE, 8, 2},
        {0x7F7, 0x7FF, 8, 7},
    };
    for (const auto& c : cases) {
        for (int i = c.first; i <= c.last; i += c.step) {
            EXPECT_EQ(vt::col(i), c.road_colour < 0 ? kSky : 0x010101u * (c.road_colour + 1)) << std::hex << "entry " << i;
        }
    }
    // The entry just below the range keeps the value distinct_palette gave it.
    EXPECT_EQ(vt::col(0x7BF), 0xF7B573u) << "entry 0x7BF keeps the board's colour";
    for (int i = 0; i < 64; i++) EXPECT_EQ(vt::col(4096 + 0x7C0 + i), second_half[i]) << "second half, entry " << i;
}

TEST_F(Scene, SceneryFillsTheSkyWhereNoLayerOrSpriteIs)
{
    vt::put_text_cell(3, 30, 0x0200 | 'H');   // lines 24..31, columns 48..55
    std::vector<int> row(8, 9);
    const int pitch = vt::put_sprite_row(0, 0x300, row);
    const uint16_t w[6] = {static_cast<uint16_t>(40 << 8 | 36), 184 + 200, static_cast<uint16_t>(0), 0x300, 4, 0};
    (void)pitch;
    vt::put_sprite(0, w);
    // Without this the sky would continue from the last render's position instead of starting at
    // 0.
    fresh_sky();
    const auto f = vt::render();
    EXPECT_EQ(vt::px(f, 0, 0), kSky) << "no tile layers in scene mode";
    EXPECT_EQ(vt::px(f, 10, line_of(0) - 1), kSky) << "above the panorama";
    // Plane B row 0, column 10 holds 0 << 16 | 10 = 10.
    EXPECT_EQ(vt::px(f, 10, line_of(0)), 10u) << "plane B row 0";
    EXPECT_EQ(vt::px(f, 10, line_of(39)), 39u << 16 | 10) << "the panorama's last row lies just above the horizon";
    // Plane A row 30, column 10 is 0xFFAA000A, which covers plane B and appears without its top
    // byte.
    EXPECT_EQ(vt::px(f, 10, line_of(30)), 0xAA000Au) << "plane A in front";
    EXPECT_EQ(vt::px(f, 49, 24), vt::col(2 * 8 + 3)) << "text over the sky";
    EXPECT_EQ(vt::px(f, 203, 38), vt::col(0x400 + 4 * 16 + 9)) << "a sprite over the sky";
    // Road colour 1 is 0x010101 x 2 = 0x020202.
    EXPECT_EQ(vt::px(f, 10, kHorizon), 0x020202u) << "the road's background from the horizon on, in road colour 1";
}

TEST_F(Scene, PanoramasScrollWithTheBackLayerAndTheMargin)
{
    const struct {
        int sky, b_width, margin, a_xoff, b_xoff;
        int column;
        uint32_t b_col, a_col;   // plane columns shown at the frame column in rows 36 (B) and 35 (A)
    } cases[] = {
        {0, 1024, 0, 0, 0, 7, 7, 7},          {300, 1024, 0, 0, 0, 0, 300, 400},
        {300, 512, 0, 0, 0, 0, 150, 200},     {300, 256, 0, 0, 0, 10, (75 + 10) & 255, 100 + 10},
        {0, 1024, 64, 0, 0, 0, 1024 - 64, 1024 - 64}, {0, 1024, 0, 5, -20, 3, 1024 - 17, 8},
        {0, 1024, 0, INT_MIN, INT_MAX, 1, 0, 1},
    };
    // Worked cases: at sky 300 and width 1024, B shows column 300 and A shows 400 (4 x 300 / 3).
    // At width 512 both halve to 150 and 200. At width 256, B wraps to (75 + 10) & 255. A margin
    // of 64 moves both to 1024 - 64. Row offsets add per column: at column 3, A offset 5 gives 8
    // and B offset -20 gives 1024 - 17. Extreme offsets still give columns 0 and 1.
    for (const auto& c : cases) {
        scene->planeB_w = c.b_width;
        for (int r = 0; r < kNdSceneRows; r++) {
            scene->planeA_x[r] = c.a_xoff;
            scene->planeB_x[r] = c.b_xoff;
        }
        // The margin is set for each case, so no case inherits the previous one's.
        vrc_video_set_margin(c.margin);
        set_sky_position(c.sky);
        // Each case restarts the sky at its own position rather than accumulating from the
        // previous case.
        fresh_sky();
        const auto f = vt::render();
        EXPECT_EQ(vt::px(f, c.column, line_of(36)), 36u << 16 | c.b_col) << "sky " << c.sky << " width " << c.b_width;
        EXPECT_EQ(vt::px(f, c.column, line_of(35)), 0xAA0000u | c.a_col) << "sky " << c.sky << " width " << c.b_width;
    }
}

// From 1000 to 10 the sky moves forward by 34 to 1034, and plane A shows 4 x 1034 / 3 = 1378,
// which is 354 modulo 1024. From 0 to 768 it moves back by 256, and A shows -341 modulo 1024 =
// 683.
TEST_F(Scene, SkyScrollAccumulatesTheShorterWayRound)
{
    const struct {
        int from, to;
        int acc;      // accumulated position after the second render: plane B's offset at width 1024
        int a_col;    // plane A's offset, 4 x acc / 3 truncated toward zero, modulo 1024
    } cases[] = {{1000, 10, 1034, 354}, {10, 600, 88, 117}, {100, 612, 100, 133}, {0, 256, 256, 341}, {0, 768, -256, 683}};
    for (const auto& c : cases) {
        set_sky_position(c.from);
        fresh_sky();
        // The first render after fresh_sky fixes the starting position at `from`; the next one
        // moves it to `to`.
        vt::render();
        set_sky_position(c.to);
        vt::render();
        const auto f = vt::render();   // the same position again changes nothing
        EXPECT_EQ(vt::px(f, 0, line_of(36)), 36u << 16 | (c.acc & 1023)) << c.from << " to " << c.to;
        EXPECT_EQ(vt::px(f, 0, line_of(35)), 0xAA0000u | c.a_col) << c.from << " to " << c.to;
    }
}

TEST_F(Scene, SkyPositionComesFromTheRowTableAboveTheHorizon)
{
    // With 0x8000 in the back layer word, the test expects the position to be taken from the row
    // table at 0xFC0 instead.
    vt::put_text_word(0xE98 + 2, 0x8000);
    vt::put_text_word(0xFC0 + 2 * 11, (192 - 40) & 0x3FF);   // horizon 100: row word 11
    fresh_sky();
    auto f = vt::render();
    EXPECT_EQ(vt::px(f, 0, line_of(36)), 36u << 16 | 40);
    // With the horizon above line 8, row word 0.
    for (int y = 0; y < 224; y++) vt::put_road_line(0, y, y < 3 ? 0x801 : 0);
    vt::put_text_word(0xFC0, (192 - 70) & 0x3FF);
    scene->horizon = 40;
    fresh_sky();
    f = vt::render();
    EXPECT_EQ(vt::px(f, 0, 2), 39u << 16 | 70);
}

// Adds scene objects and a roadside sprite of colour kColour whose place an object of kind kKind
// takes.
class SceneObjects : public Scene {
protected:
    static constexpr int kKind = 6;
    static constexpr int kColour = 12;
    void SetUp() override
    {
        Scene::SetUp();
        // The object: 4 x 8, pixel (r, c) = r << 8 | c, opaque except row 0, column 3.
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 4; c++) pixels[r * 4 + c] = r == 0 && c == 3 ? 0 : 0xFF000000u | r << 8 | c;
        scene->nobj = 2;
        scene->objects[0] = {kKind + 1, 4, 8, 0, 0, nullptr, 29};   // no pixels: passed over
        scene->objects[1] = {kKind, 4, 8, 0, 0, pixels, 29};
        // The table holds kind + 1 for a colour, which is also how
        // SmallOrMissingObjectsDrawNothing writes it.
        nd_obj_kind[kColour] = kKind + 1;
        // Roadside sprite: 8 columns at frame 100..107, lines 10..29.
        for (int r = 0; r < 20; r++) vt::put_sprite_row(0, 0x400 + 3 * r, std::vector<int>(8, 5));
        set_object_sprite(0, 0);
    }
    // The fifth word packs priority above bit 6 and the colour in the low bits, and entry selects
    // the sprite slot.
    void set_object_sprite(int entry, int priority, int colour = kColour)
    {
        const uint16_t w[6] = {static_cast<uint16_t>(30 << 8 | 10), 184 + 100, 3, 0x400 - 3,
                               static_cast<uint16_t>(priority << 6 | colour), 0};
        vt::put_sprite(entry, w);
    }
    // The 4 x 8 object pixels that objects[1] points at. As a fixture member they stay valid for
    // every render in a test.
    uint32_t pixels[32];
};

TEST_F(SceneObjects, ObjectStandsOnTheSpritesBottomLineCentredOnItsColumns)
{
    const auto f = vt::render();
    // 20 lines x 29 = 580: H = 10, W = 10 x 4 / 8 = 5; x0 = 103 - 2 = 101; rows 20..29.
    for (int r = 0; r < 10; r++) {
        for (int i = 0; i < 5; i++) {
            // Nearest-pixel scaling: object pixel (r, i) samples source row 8r / 10 and column 4i
            // / 5, so r = 9, i = 4 reads source (7, 3).
            const int sr = 8 * r / 10, sc = 4 * i / 5;
            const uint32_t p = pixels[sr * 4 + sc];
            // The transparent source pixel (0, 3) leaves the background, taken from column 0 of
            // the same line.
            const uint32_t expect = p ? p & 0xFFFFFF : vt::px(f, 0, 20 + r);
            EXPECT_EQ(vt::px(f, 101 + i, 20 + r), expect) << "object row " << r << " column " << i;
        }
    }
    EXPECT_EQ(vt::px(f, 100, 25), vt::px(f, 0, 25)) << "left of the object";
    EXPECT_EQ(vt::px(f, 106, 25), vt::px(f, 0, 25)) << "right of the object";
    EXPECT_EQ(vt::px(f, 103, 19), vt::px(f, 0, 19)) << "the sprite itself is not drawn";
    EXPECT_EQ(vt::sprite_ram_word(0, 7), 0x400 - 3 + 20 * 3 + 2) << "measured sprites are written back";
}

TEST_F(SceneObjects, ObjectRemovesEarlierSpritesAndKeepsItsPriorityBelowTheHorizon)
{
    // Move everything below the horizon: the object against text there.
    for (int y = 0; y < 224; y++) vt::put_road_line(0, y, y < 5 ? 0x801 : 0);
    std::vector<int> row(16, 2);
    vt::put_sprite_row(0, 0x500, row);
    // An earlier sprite in entry 0, 16 columns of pixel 2 in colour 1 with priority 3; the
    // object's sprite is entry 1.
    const uint16_t under[6] = {static_cast<uint16_t>(30 << 8 | 20), 184 + 98, 0, 0x500, 3 << 6 | 1, 0};
    vt::put_sprite(0, under);
    set_object_sprite(1, 3);
    vt::put_text_cell(3, 37, 0x0100 | 'H');   // lines 24..31, columns 104..111: 'H' at 105 and 109
    const auto f = vt::render();
    // At (101, 22): r = 2, i = 0 samples source (1, 0) = 1 << 8 | 0.
    EXPECT_EQ(vt::px(f, 101, 22), 0x000100u) << "object pixel over the earlier sprite";
    // At (105, 20): r = 0, i = 4 samples source (0, 3), the transparent pixel.
    EXPECT_EQ(vt::px(f, 105, 20), vt::col(0x400 + 16 + 2)) << "the object's transparent pixel keeps the earlier sprite";
    EXPECT_EQ(vt::px(f, 105, 24), vt::col(8 + 3)) << "text is in front of priority 3";
    // Hidden, the roadside sprite is not measured: the object of the last render is gone.
    M[mem::kSpriteRam + 16 + 4] |= 0x40;
    const auto g = vt::render();
    EXPECT_EQ(vt::px(g, 101, 22), vt::col(0x400 + 16 + 2));
}

TEST_F(SceneObjects, SmallOrMissingObjectsDrawNothing)
{
    const struct {
        int ref_height, kind;
    } cases[] = {{2, kKind}, {-29, kKind}, {29, kKind + 1}, {29, 40}};
    for (const auto& c : cases) {
        scene->objects[1].ref_h = c.ref_height;
        nd_obj_kind[kColour] = static_cast<uint8_t>(c.kind + 1);
        const auto f = vt::render();
        for (int y = 10; y < 30; y++)
            for (int x = 95; x < 112; x++)
                ASSERT_EQ(vt::px(f, x, y), vt::px(f, 0, y)) << "ref height " << c.ref_height << " kind " << c.kind;
    }
}

TEST_F(SceneObjects, ObjectsNeedAUsableSceneWithObjects)
{
    // Pixel (103, 15) shows the roadside sprite's pixel 5 in colour kColour only when no object
    // replaced it.
    const auto sprite_drawn = [](const std::vector<uint32_t>& f) { return vt::px(f, 103, 15) == vt::col(0x400 + 16 * kColour + 5); };
    scene->nobj = 0;
    EXPECT_TRUE(sprite_drawn(vt::render())) << "a scene without objects";
    scene->nobj = 2;
    vrc_nd_scene = nullptr;
    EXPECT_TRUE(sprite_drawn(vt::render())) << "no scene";
    vrc_nd_scene = scene.get();
    scene->ok = 0;
    EXPECT_TRUE(sprite_drawn(vt::render())) << "a scene that is not ok";
    scene->ok = 1;
    // The object replaces the sprite only with a scene that has objects and ok set.
    EXPECT_FALSE(sprite_drawn(vt::render()));
}

TEST_F(SceneObjects, BrokenObjectSizesAreSkipped)
{
    const struct {
        int32_t width, height, ref_height;
        bool drawn;
    } cases[] = {
        {0, 8, 29, false}, {4, 0, 29, false}, {-4, 8, 29, false}, {4, -8, 29, false},
        {5000, 8, 29, false}, {4, 5000, 29, false}, {4, 8, INT_MAX, true}, {4, 8, INT_MIN, false},
    };
    for (const auto& c : cases) {
        scene->objects[1].w = c.width;
        scene->objects[1].h = c.height;
        scene->objects[1].ref_h = c.ref_height;
        // Only ever 4 x 8 pixels behind the pointer: a valid size reads within them.
        const auto f = vt::render();
        // Column 103 on the bottom line samples source row 7, column 1 = 0x0701. Masking to the
        // middle byte checks only the row part.
        EXPECT_EQ((vt::px(f, 103, 29) & 0xFFFF00) == 0x000700, c.drawn)
            << "size " << c.width << " x " << c.height << " ref " << c.ref_height;
    }
}

TEST_F(Scene, BrokenScenesAreLeftOut)
{
    // Field numbers pick the scene field each case writes; 3 and above mean nobj.
    const auto set = [](NdScene* s, int field, int32_t v) {
        switch (field) {
        case 0: s->planeA_w = v; break;
        case 1: s->planeB_w = v; break;
        case 2: s->horizon = v; break;
        default: s->nobj = v; break;
        }
    };
    const struct {
        int field;
        int32_t value;
        bool usable;
    } cases[] = {
        {0, 0, false}, {0, 3, false}, {0, 2048, false}, {0, -1024, false}, {0, INT_MIN, false}, {0, 1, true},
        {1, 0, false}, {1, 768, false}, {1, 4096, false}, {1, 2, true}, {2, 161, false}, {2, -1, false},
        {2, 160, true}, {2, 0, true}, {3, 33, false}, {3, -1, false}, {3, 32, true},
    };
    for (const auto& c : cases) {
        // Rebuilds a fresh scene for each case, so every case changes one field of a scene that is
        // otherwise usable. TearDown clears the pointer again.
        SetUp();
        set(scene.get(), c.field, c.value);
        const auto f = vt::render();
        // Scene mode is recognised by entry 0x7C0 holding road colour 1, as
        // RoadEntriesTakeTheScenesColours expects.
        const bool scene_mode = vt::col(0x7C0) == 0x020202u;
        EXPECT_EQ(scene_mode, c.usable) << "field " << c.field << " value " << c.value;
        // A skipped scene leaves the tile layers, so the tile at the frame origin shows in palette
        // entry 9 * 8 + 4.
        EXPECT_EQ(vt::px(f, 0, 0) == vt::col(9 * 8 + 4), !c.usable) << "tile layers drawn for a skipped scene";
        TearDown();
    }
}

TEST(NdSceneObject, FirstObjectOfTheKindWithPixels)
{
    std::unique_ptr<NdScene> s = vt::make_scene();
    uint32_t px = 0xFF000000u;
    s->nobj = 4;
    s->objects[0] = {3, 1, 1, 0, 0, nullptr, 1};
    s->objects[1] = {3, 1, 1, 0, 0, &px, 1};
    s->objects[2] = {3, 1, 1, 0, 0, &px, 2};
    s->objects[3] = {5, 1, 1, 0, 0, &px, 3};
    // objects[0] has kind 3 but no pixels, so the first match with pixels, objects[1], is returned
    // before objects[2].
    EXPECT_EQ(ndscene_object(s.get(), 3), &s->objects[1]);
    EXPECT_EQ(ndscene_object(s.get(), 5), &s->objects[3]);
    EXPECT_EQ(ndscene_object(s.get(), 4), nullptr);
    EXPECT_EQ(ndscene_object(nullptr, 3), nullptr);
    s->nobj = 3;
    EXPECT_EQ(ndscene_object(s.get(), 5), nullptr) << "past the count";
    s->objects[31] = {7, 1, 1, 0, 0, &px, 1};
    s->nobj = 1000;
    EXPECT_EQ(ndscene_object(s.get(), 7), &s->objects[31]) << "a count past the array stops at its end";
    // A negative count finds nothing.
    s->nobj = -5;
    EXPECT_EQ(ndscene_object(s.get(), 3), nullptr);
}

}  // namespace
