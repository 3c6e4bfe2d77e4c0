// Composed frames compared with reviewed pictures. Every run writes its frames beside the build as
// PNGs; a picture that differs from its golden file fails with the count of differing pixels. To accept a
// change, look at the new PNG and copy it over the golden one.
#include <gtest/gtest.h>

#include "support.h"

namespace {

struct Picture {
    const char* name;
    int margin;
    bool title;
    bool console;
};

class Golden : public testing::TestWithParam<Picture> {};

TEST_P(Golden, FrameMatchesThePicture)
{
    const Picture& p = GetParam();
    vt::build_race_scene(40);
    if (p.title) vt::build_title_text();
    std::unique_ptr<NdScene> scene;
    if (p.console) {
        scene = vt::build_console_scene();
        nd_obj_kind[1] = 3;   // the trees stand for console object kind 2
        vrc_nd_scene = scene.get();
    }
    vrc_video_init();
    vrc_video_set_margin(p.margin);
    const auto f = vt::render();
    vrc_nd_scene = nullptr;
    const int w = vrc_video_width();
    std::string msg;
    ASSERT_TRUE(vt::write_png(std::string(VRC_VIDEO_OUT_DIR) + "/" + p.name + ".png", f.data(), w, 224, &msg)) << msg;
    std::vector<uint32_t> golden;
    int gw = 0, gh = 0;
    ASSERT_TRUE(vt::read_png(std::string(VRC_VIDEO_GOLDEN_DIR) + "/" + p.name + ".png", &golden, &gw, &gh, &msg)) << msg;
    ASSERT_EQ(gw, w);
    ASSERT_EQ(gh, 224);
    int differ = 0;
    for (int i = 0; i < w * 224; i++) differ += golden[i] != f[i];
    EXPECT_EQ(differ, 0) << "pixels differing from golden/" << p.name << ".png; the new frame is in " << VRC_VIDEO_OUT_DIR;
}

INSTANTIATE_TEST_SUITE_P(Frames, Golden,
                         testing::Values(Picture{"race_320", 0, false, false}, Picture{"race_576", 128, false, false},
                                         Picture{"title_428", 54, true, false}, Picture{"console_576", 128, false, true}),
                         [](const testing::TestParamInfo<Picture>& i) { return std::string(i.param.name); });

TEST(PngFile, RoundTripsPixels)
{
    std::vector<uint32_t> px(37 * 5);
    for (size_t i = 0; i < px.size(); i++) px[i] = static_cast<uint32_t>(i * 0x010305u) & 0xFFFFFF;
    std::string msg;
    const std::string path = std::string(VRC_VIDEO_OUT_DIR) + "/roundtrip.png";
    ASSERT_TRUE(vt::write_png(path, px.data(), 37, 5, &msg)) << msg;
    std::vector<uint32_t> back;
    int w = 0, h = 0;
    ASSERT_TRUE(vt::read_png(path, &back, &w, &h, &msg)) << msg;
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(back, px);
    EXPECT_FALSE(vt::read_png(std::string(VRC_VIDEO_OUT_DIR) + "/missing.png", &back, &w, &h, &msg));
}

}  // namespace
