/*
 * Checks how host_fit_picture places a picture of a given aspect inside a client area of W by H
 * pixels, and which bars fill the rest. A table pins exact rectangles for a few sizes and shapes.
 * A sweep over many small sizes checks that picture and bars never overrun the area and leave no
 * gap when bars exist. A last test checks that an empty or negative area is refused.
 */
#include <gtest/gtest.h>

#include "fit.h"
#include "settings.h"

namespace {

// Shape 0 fills 1280x720 exactly, so its aspect is 16:9. At 1024x768 the picture is therefore 1024
// wide and 1024*9/16 = 576 high, and the 768-576 = 192 spare rows become two 96-row bars, one
// above and one below.
TEST(Fit, PictureAndBars) {
    struct {
        int W, H, shape, stretch;
        FitRect picture;
        int nbars;
        FitRect bar0, bar1;
    } cases[] = {
        {1280, 720, 0, 0, {0, 0, 1280, 720}, 0, {}, {}},                    // exact: no bars
        {1281, 720, 0, 0, {0, 0, 1280, 720}, 0, {}, {}},                    // one pixel: no bar, x = 0
        {1920, 1080, 5, 0, {240, 0, 1440, 1080}, 2, {0, 0, 240, 1080}, {1680, 0, 240, 1080}},
        {1024, 768, 0, 0, {0, 96, 1024, 576}, 2, {0, 0, 1024, 96}, {0, 672, 1024, 96}},
        {1920, 1080, 4, 0, {0, 135, 1920, 810}, 2, {0, 0, 1920, 135}, {0, 945, 1920, 135}},  // 64/27
        {1024, 768, 0, 1, {0, 0, 1024, 768}, 0, {}, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " shape " << c.shape);
        Fit f;
        ASSERT_EQ(host_fit_picture(c.W, c.H, vrc_shapes[c.shape].aspect, c.stretch, &f), 1);
        EXPECT_EQ(f.picture.x, c.picture.x);
        EXPECT_EQ(f.picture.y, c.picture.y);
        EXPECT_EQ(f.picture.w, c.picture.w);
        EXPECT_EQ(f.picture.h, c.picture.h);
        ASSERT_EQ(f.nbars, c.nbars);
        if (c.nbars) {
            EXPECT_EQ(f.bars[0].x, c.bar0.x);
            EXPECT_EQ(f.bars[0].y, c.bar0.y);
            EXPECT_EQ(f.bars[0].w, c.bar0.w);
            EXPECT_EQ(f.bars[0].h, c.bar0.h);
            EXPECT_EQ(f.bars[1].x, c.bar1.x);
            EXPECT_EQ(f.bars[1].y, c.bar1.y);
            EXPECT_EQ(f.bars[1].w, c.bar1.w);
            EXPECT_EQ(f.bars[1].h, c.bar1.h);
        }
    }
}

TEST(Fit, PictureAndBarsTileTheClientArea) {
    for (int W = 1; W < 300; W += 7)
        for (int H = 1; H < 300; H += 11)
            for (const DisplayShape& s : vrc_shapes) {
                Fit f;
                ASSERT_EQ(host_fit_picture(W, H, s.aspect, 0, &f), 1);
                long area = static_cast<long>(f.picture.w) * f.picture.h;
                for (int b = 0; b < f.nbars; ++b) area += static_cast<long>(f.bars[b].w) * f.bars[b].h;
                long gap = static_cast<long>(W) * H - area;
                EXPECT_GE(gap, 0);
                // With bars, picture and bars cover every pixel. Without them, the uncovered area
                // stays within one row or column's worth, as in the 1281x720 case where one column
                // is left unbarred.
                EXPECT_LE(gap, f.nbars ? 0 : std::max(W, H)) << W << "x" << H << " " << s.key;
                EXPECT_LE(f.picture.x + f.picture.w, W);
                EXPECT_LE(f.picture.y + f.picture.h, H);
            }
}

// A zero width or a negative height gives 0, whether stretching is on or off.
TEST(Fit, EmptyClientAreaDrawsNothing) {
    Fit f;
    EXPECT_EQ(host_fit_picture(0, 720, 16.0 / 9.0, 0, &f), 0);
    EXPECT_EQ(host_fit_picture(1280, -1, 16.0 / 9.0, 1, &f), 0);
}

}  // namespace
