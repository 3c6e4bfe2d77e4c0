// Console course conversion on synthetic board memory, from the synthetic game's course tables:
// install and uninstall, reinstalling, failures that change nothing, and the conversion's numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "memory.h"
#include "novadeck/nd_capture.h"
#include "novadeck/nd_course.h"
#include "novadeck/nd_scene.h"
#include "seams.h"
#include "support.h"

namespace {

using ndt::be16_at;
using ndt::put_be32_at;

constexpr uint32_t kSub = mem::kSubProgram;   // sub address s is M + kSub + s
constexpr uint32_t kArcadeHeaders = 0x30000;  // the arcade's own course headers: 64 bytes per course id

uint32_t m32(uint32_t at) { return be32(M + at); }

struct Courses : ::testing::Test {
    std::vector<uint8_t> image = ndt::console_game();
    NdGfx* gfx = static_cast<NdGfx*>(std::calloc(1, sizeof(NdGfx)));
    NdGfx* kept = ndgfx;
    std::vector<uint8_t> arcade;   // the whole board memory before any install

    void SetUp() override
    {
        // Program images of distinct bytes, with the course descriptor table pointing at headers of
        // their own; the region above the images is filled with a pattern of its own too, to show
        // which bytes a conversion leaves unwritten.
        std::vector<uint8_t> main(0x40000), sub(0x40000);
        for (size_t i = 0; i < main.size(); ++i) {
            main[i] = static_cast<uint8_t>(i * 7 + 3);
            sub[i] = static_cast<uint8_t>(i * 11 + 5);
        }
        for (uint32_t id = 0; id < 24; ++id) put_be32_at(&main, 0x8AEC + 4 * id, kArcadeHeaders + 64 * id);
        char msg[256] = "";
        ASSERT_EQ(vrc_load_images(main.data(), main.size(), sub.data(), sub.size(), msg, sizeof msg), 0) << msg;
        for (uint32_t i = 0; i < 0x20000; ++i) {
            M[mem::kMainRomRest + i] = static_cast<uint8_t>(i * 13 + 1);
            M[mem::kSubRomRest + i] = static_cast<uint8_t>(i * 17 + 2);
        }
        gfx->rom = image.data();
        gfx->rom_size = static_cast<int32_t>(image.size());
        ndgfx = gfx;
        std::memset(nd_obj_kind, 0, sizeof nd_obj_kind);
        nd_obj_active = 0;
        arcade.assign(M, M + mem::kBlockSize);
    }
    void TearDown() override
    {
        ndcourse_uninstall();
        ndgfx = kept;
        std::free(gfx);
    }
    bool board_is(const std::vector<uint8_t>& whole) const { return std::memcmp(M, whole.data(), whole.size()) == 0; }
    std::vector<uint8_t> board(void) const { return std::vector<uint8_t>(M, M + mem::kBlockSize); }
    int16_t vector_out(int i, int c) const { return static_cast<int16_t>(be16(M + kSub + 0x40000 + 4 * i + 2 * c)); }
};

TEST_F(Courses, RaceInformation)
{
    NdCourseInfo info = {-9, -9, -9, -9, -9};
    ASSERT_EQ(ndcourse_count(), 7);
    ASSERT_EQ(ndcourse_available(), 1);
    EXPECT_EQ(ndcourse_info(0, &info), 1);
    EXPECT_EQ(info.race, 0);
    EXPECT_EQ(info.area, 0);
    EXPECT_EQ(info.stage, 1);
    EXPECT_EQ(info.course_id, 3);
    EXPECT_EQ(info.laps, 3);
    EXPECT_EQ(ndcourse_info(6, &info), 0) << "course id 24";
    EXPECT_EQ(info.course_id, 24) << "filled all the same";
    EXPECT_EQ(info.laps, 1);

    info = {-9, -9, -9, -9, -9};
    EXPECT_EQ(ndcourse_info(7, &info), 0);
    EXPECT_EQ(ndcourse_info(-1, &info), 0);
    gfx->rom_size = 524287;
    EXPECT_EQ(ndcourse_available(), 0);
    EXPECT_EQ(ndcourse_info(0, &info), 0);
    EXPECT_EQ(info.race, -9) << "untouched";
    gfx->rom_size = 524288;
    image[0x8E58 + 6 * 2] = 0x70;   // an area far past the course id table
    EXPECT_EQ(ndcourse_info(2, &info), 0);
    EXPECT_EQ(info.course_id, -1);
}

TEST_F(Courses, InstallWritesTheCourseTheTablesAndThePatches)
{
    nd_obj_kind[5] = 9;
    ASSERT_EQ(ndcourse_install(0), 1);   // course 3, three laps
    EXPECT_EQ(nd_obj_active, 1);
    EXPECT_EQ(nd_obj_kind[5], 0);

    // Header: the arcade's own 24 bytes, then the three list addresses.
    EXPECT_EQ(std::memcmp(M + 0x40000, arcade.data() + kArcadeHeaders + 64 * 3, 24), 0);
    const uint32_t e1 = 0x40040 + 3 * 6, e2 = e1 + 3 * 8;
    EXPECT_EQ(m32(0x40018), 0x40040u);
    EXPECT_EQ(m32(0x4001C), e1);
    EXPECT_EQ(m32(0x40020), e2);
    // Segments up to and with the one marked last; markers up to the one of 0x7FFF, each padded.
    const uint8_t segments[18] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x11, 0x12, 0x13,
                                  0x14, 0x15, 0x16, 0x81, 0x22, 0x23, 0x24, 0x25, 0x26};
    EXPECT_EQ(std::memcmp(M + 0x40040, segments, sizeof segments), 0);
    const uint8_t markers[24] = {0x00, 0x10, 0xAA, 0xBB, 0, 0, 0, 0, 0x00, 0x20, 0xCC, 0xDD,
                                 0, 0, 0, 0, 0x7F, 0xFF, 0xEE, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(M + e1, markers, sizeof markers), 0);
    // Objects: the value 300 written as 255, group 256 left out, and the end record's last two bytes
    // not written.
    const uint8_t objects[14] = {0x00, 100, 10, 1, 0x00, 250, 255, 2, 0x01, 0xF4, 0, 3, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(M + e2, objects, sizeof objects), 0);
    EXPECT_EQ(M[e2 + 14], arcade[e2 + 14]);
    EXPECT_EQ(M[e2 + 15], arcade[e2 + 15]);

    // Patterns of groups 1, 2 and 3 in order; group 3's sixteen entries get their end byte after the
    // sixteenth; the byte after each end is not written.
    uint32_t l = e2 + 16;
    const uint8_t g1[10] = {0x01, 0x02, 1, 1, 0x90, 0x05, 0x47, 0x54, 0xFF};
    EXPECT_EQ(m32(0x13F04 + 4 * 1), l);
    EXPECT_EQ(std::memcmp(M + l, g1, 9), 0);
    EXPECT_EQ(M[l + 9], arcade[l + 9]);
    l += 10;
    const uint8_t g2[9] = {0x03, 0x04, 0, 2, 0x10, 0x06, 0x47, 0x54, 0xFF};
    EXPECT_EQ(m32(0x13F04 + 4 * 2), l);
    EXPECT_EQ(std::memcmp(M + l, g2, 9), 0);
    l += 10;
    EXPECT_EQ(m32(0x13F04 + 4 * 3), l);
    EXPECT_EQ(be16(M + l), 0x0506);
    for (int i = 0; i < 16; ++i) {
        const uint8_t e[6] = {static_cast<uint8_t>(i >= 8), 3, static_cast<uint8_t>(16 * i), static_cast<uint8_t>(i), 0x47, 0x54};
        EXPECT_EQ(std::memcmp(M + l + 2 + 6 * i, e, 6), 0) << "entry " << i;
    }
    EXPECT_EQ(M[l + 98], 0xFF);
    EXPECT_EQ(M[l + 99], arcade[l + 99]);
    for (uint32_t g : {0u, 4u, 5u, 255u}) EXPECT_EQ(m32(0x13F04 + 4 * g), be32(arcade.data() + 0x13F04 + 4 * g)) << g;
    EXPECT_EQ(std::memcmp(M + l + 100, arcade.data() + l + 100, 0x60000 - (l + 100)), 0) << "nothing further";

    // Tables, stage counts and the two operands.
    for (uint32_t i = 0; i < 24; ++i) {
        EXPECT_EQ(m32(0x8AEC + 4 * i), 0x40000u);
        EXPECT_EQ(m32(kSub + 0x19E8 + 4 * i), 0x40000u);
    }
    EXPECT_EQ(m32(0x8870), 0x03030303u);
    EXPECT_EQ(be16(M + 0x6DA6), 0x7FFF);
    EXPECT_EQ(M[0x6E43], 0x2E);

    // Road vectors: the console's at even entries; odd ones the midpoint of their neighbours made 4096
    // long, unless no longer than 1; the last the last console vector made 4096 long.
    struct Vector {
        int index;
        int16_t x, y;
    } vectors[] = {
        {0, 100, 0},       {1, 4096, 0},       {2, 100, 0},        // identical neighbours
        {3, 2896, 2896},   {4, 300, 400},      {5, 0, 0},          // opposite neighbours: length 0
        {6, -300, -400},   {7, -2452, -3281},  {8, 1, 0},
        {9, 0, 0},                                                 // (0.5, 0.5): no longer than 1, ties to even
        {11, 3886, 1295},  {14, 32767, 32767}, {15, 2896, 2896},
        {2305, 2107, 3512}, {2306, 3000, 4000}, {2307, 2458, 3277},  // not the midpoint with vector 0
    };
    for (const Vector& v : vectors) {
        EXPECT_EQ(vector_out(v.index, 0), v.x) << "entry " << v.index;
        EXPECT_EQ(vector_out(v.index, 1), v.y) << "entry " << v.index;
    }
    EXPECT_EQ(be16(M + kSub + 0x42410), 0);
    EXPECT_EQ(M[kSub + 0x42412], arcade[kSub + 0x42412]);
}

TEST_F(Courses, UninstallPutsBackEveryByteAndReinstallingEqualsAFreshInstall)
{
    ASSERT_EQ(ndcourse_install(5), 1);
    const std::vector<uint8_t> fresh5 = board();
    ndcourse_uninstall();
    EXPECT_TRUE(board_is(arcade));
    EXPECT_EQ(nd_obj_active, 0);

    ASSERT_EQ(ndcourse_install(3), 1);
    nd_obj_kind[7] = 3;   // as the object hook tags a sprite
    ASSERT_EQ(ndcourse_install(5), 1);
    EXPECT_TRUE(board_is(fresh5)) << "race 3 then race 5 equals race 5 alone";
    EXPECT_EQ(nd_obj_kind[7], 0);
    ndcourse_uninstall();
    EXPECT_TRUE(board_is(arcade));
    EXPECT_EQ(nd_obj_active, 0);

    // With nothing installed, uninstalling changes nothing, not even the kinds.
    nd_obj_kind[7] = 3;
    ndcourse_uninstall();
    EXPECT_EQ(nd_obj_kind[7], 3);
    EXPECT_TRUE(board_is(arcade));
}

TEST_F(Courses, ListsAtTheirLimits)
{
    // Course 3's three lists in a zero area of the image: no end marks anywhere.
    for (uint32_t at : {0x10008u, 0x1000Cu, 0x10010u}) put_be32_at(&image, at, 0x40000);
    ASSERT_EQ(ndcourse_install(0), 1);
    const uint32_t e1 = 0x40040 + 400 * 6, e2 = e1 + 400 * 8;
    EXPECT_EQ(m32(0x4001C), e1);
    EXPECT_EQ(m32(0x40020), e2);
    const uint32_t end = e2 + 600 * 4;   // 600 objects of group 0 and no end record
    EXPECT_EQ(m32(0x13F04), end);
    EXPECT_EQ(M[end + 2], 0xFF) << "group 0: the head, then no entry";
    EXPECT_LT(end + 4, 0x48380u);
    EXPECT_EQ(std::memcmp(M + end + 3, arcade.data() + end + 3, 0x60000 - (end + 3)), 0);
}

TEST_F(Courses, AFailedInstallChangesNothing)
{
    struct Case {
        const char* label;
        int race;
        uint32_t at;      // a long of the image to damage, 0 for none
        uint32_t value;
    } cases[] = {
        {"course id 24", 6, 0, 0},
        {"race 7", 7, 0, 0},
        {"race -1", -1, 0, 0},
        {"road vectors past the end", 0, 0xFAAA + 4 * 3, 0x7FFFF - 4000},
        {"road vector table entry near 4 GiB", 0, 0xFAAA + 4 * 3, 0xFFFFFFFEu},
        {"course header past the end", 0, 0xFB62 + 4 * 3, 0x80000},
        {"segment list past the end", 0, 0x10008, 0x7FFFE},
        {"marker list running off the end", 0, 0x1000C, 0x7FFF0},
        {"object list past the end", 0, 0x10010, 0x90000},
        {"object group past the end", 0, 0x5771C + 4 * 2, 0x7FFFF},
        {"object group table entry near 4 GiB", 0, 0x5771C + 4 * 3, 0xFFFFFFF0u},
    };
    ASSERT_EQ(ndcourse_install(3), 1);
    nd_obj_kind[2] = 4;
    const std::vector<uint8_t> installed = board();
    const std::vector<uint8_t> clean = image;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        image = clean;
        gfx->rom = image.data();
        if (c.at) put_be32_at(&image, c.at, c.value);
        EXPECT_EQ(ndcourse_install(c.race), 0);
        EXPECT_TRUE(board_is(installed));
        EXPECT_EQ(nd_obj_active, 1);
        EXPECT_EQ(nd_obj_kind[2], 4);
    }
    // An arcade course header pointer leading past the main program's window.
    image = clean;
    gfx->rom = image.data();
    ndcourse_uninstall();
    put_be32_at(&arcade, 0x8AEC + 4 * 3, 0x5FFF0);
    std::memcpy(M + 0x8AEC + 4 * 3, arcade.data() + 0x8AEC + 4 * 3, 4);
    EXPECT_EQ(ndcourse_install(0), 0);
    EXPECT_TRUE(board_is(arcade));
    EXPECT_EQ(nd_obj_active, 0);
    put_be32_at(&arcade, 0x8AEC + 4 * 3, 0x5FFDC);   // its 36 bytes end at the window's end
    std::memcpy(M + 0x8AEC + 4 * 3, arcade.data() + 0x8AEC + 4 * 3, 4);
    EXPECT_EQ(ndcourse_install(0), 1);
    // Without a console image there is nothing to convert.
    ndcourse_uninstall();
    ndgfx = nullptr;
    EXPECT_EQ(ndcourse_install(0), 0);
    EXPECT_TRUE(board_is(arcade));
}

}  // namespace
