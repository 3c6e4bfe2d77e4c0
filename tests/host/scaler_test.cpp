#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "scaler.h"

namespace {

TEST(Scaler, Viewport) {
    struct {
        int bb_w, bb_h;
        double aspect;
        Viewport want;
    } cases[] = {
        {1920, 1080, 4.0 / 3.0, {240, 0, 1440, 1080}},
        {1920, 1080, 64.0 / 27.0, {0, 135, 1920, 810}},  // the 21:9 shape
        {1920, 1080, 16.0 / 9.0, {0, 0, 1920, 1080}},
        {1920, 1080, 0, {0, 0, 1920, 1080}},  // 0 or less fills, whatever the shape
        {1000, 600, -1, {0, 0, 1000, 600}},
        {1024, 768, 16.0 / 9.0, {0, 96, 1024, 576}},
        {1281, 720, 16.0 / 9.0, {0, 0, 1280, 720}},       // half a pixel each side: x stays 0
        {1001, 1000, 4.0 / 3.0, {0, 124, 1001, 751}},     // 750.75 rounds up, y truncates 124.6
        {1000, 1000, 3.0, {0, 333, 1000, 333}},           // 333.3 rounds down
        {1000, 701, 4.0 / 3.0, {32, 0, 935, 701}},        // 934.67 rounds up, x truncates 32.67
        {700, 1000, 0.7 - 1e-9, {0, 0, 700, 1000}},       // a hair narrower: still the whole width
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bb_w << "x" << c.bb_h << " aspect " << c.aspect);
        Viewport v = host_viewport(c.bb_w, c.bb_h, c.aspect);
        EXPECT_EQ(v.x, c.want.x);
        EXPECT_EQ(v.y, c.want.y);
        EXPECT_EQ(v.w, c.want.w);
        EXPECT_EQ(v.h, c.want.h);
    }
}

TEST(Scaler, PresentArgsNeverOutOfRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct {
        double aspect;
        int filter, sync;
        PresentArgs want;
    } cases[] = {
        {16.0 / 9.0, 2, 1, {16.0 / 9.0, 2, 1}},
        {nan, 0, 0, {0, 0, 0}},
        {inf, 1, 0, {0, 1, 0}},
        {-inf, 1, 0, {0, 1, 0}},
        {-2, 3, -1, {0, 0, 0}},
        {1.5, -1, 5, {1.5, 2, 4}},
        {1.5, 7, 4, {1.5, 1, 4}},
    };
    for (auto& c : cases) {
        PresentArgs a = host_present_args(c.aspect, c.filter, c.sync);
        EXPECT_EQ(a.aspect, c.want.aspect) << c.aspect;
        EXPECT_EQ(a.filter, c.want.filter) << c.filter;
        EXPECT_EQ(a.sync, c.want.sync) << c.sync;
    }
}

TEST(Scaler, TearingOnlyUnsyncedWithVariableRefreshWhereSupported) {
    for (int sync = 0; sync <= 1; ++sync)
        for (int vrr = 0; vrr <= 1; ++vrr)
            for (int ok = 0; ok <= 1; ++ok)
                EXPECT_EQ(host_present_tears(sync, vrr, ok), sync == 0 && vrr && ok) << sync << vrr << ok;
}

std::vector<uint32_t> numbered(int w, int h) {
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    return p;
}

TEST(Scaler, PaddingRepeatsTheLastColumnAndRow) {
    std::vector<uint32_t> padded(kPadPixels, 0xDEADBEEF);
    std::vector<uint32_t> game = numbered(576, 224);
    Upload up = host_pad_picture(game.data(), 576, 224, kTexW, kTexH, padded.data());
    ASSERT_EQ(up.pixels, padded.data());
    ASSERT_EQ(up.w, 577);
    ASSERT_EQ(up.h, 225);
    for (int y = 0; y < 225; ++y)
        for (int x = 0; x < 577; ++x)
            ASSERT_EQ(padded[y * 577 + x], game[std::min(y, 223) * 576 + std::min(x, 575)]) << x << "," << y;

    // The launcher's full-size image, and a picture too large for the copy, go up unchanged.
    std::vector<uint32_t> launcher = numbered(kTexW, kTexH);
    up = host_pad_picture(launcher.data(), kTexW, kTexH, kTexW, kTexH, padded.data());
    EXPECT_EQ(up.pixels, launcher.data());
    EXPECT_EQ(up.w, kTexW);
    EXPECT_EQ(up.h, kTexH);
    std::vector<uint32_t> large = numbered(600, 500);
    up = host_pad_picture(large.data(), 600, 500, kTexW, kTexH, padded.data());
    EXPECT_EQ(up.pixels, large.data());
    EXPECT_EQ(up.w, 600);

    // As wide as the texture but shorter: only a row is added.
    std::vector<uint32_t> wide = numbered(8, 2);
    up = host_pad_picture(wide.data(), 8, 2, 8, 16, padded.data());
    ASSERT_EQ(up.w, 8);
    ASSERT_EQ(up.h, 3);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(padded[16 + x], wide[8 + x]);
}

// The model's picture of w x h presented into a back buffer of bb_w x bb_h.
std::vector<uint32_t> model(const std::vector<uint32_t>& pic, int w, int h, double aspect, int filter, int bb_w,
                            int bb_h) {
    std::vector<uint32_t> out(static_cast<size_t>(bb_w) * bb_h);
    host_model_present(pic.data(), w, h, aspect, filter, bb_w, bb_h, out.data());
    return out;
}

int channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// The source index that an output pixel's centre lies over, and how far into it (0..1), computed
// exactly rather than in the shader's single precision.
void source_position(int p, int out, int src, int* index, double* frac) {
    double t = (p + 0.5) * src / out;
    *index = static_cast<int>(std::floor(t));
    *frac = t - *index;
}

TEST(Scaler, SharpShowsTheSourcePixelUnderEachCentre) {
    // 480x224 in the 1920x960 viewport of the 18:9 shape on a 1920x1080 screen, bars above and below.
    std::vector<uint32_t> pic = numbered(480, 224);
    std::vector<uint32_t> out = model(pic, 480, 224, 2.0, 0, 1920, 1080);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) {
            uint32_t got = out[static_cast<size_t>(y) * 1920 + x];
            if (y < 60 || y >= 1020) {
                ASSERT_EQ(got, 0u) << x << "," << y;
                continue;
            }
            int sx, sy;
            double fx, fy;
            source_position(x, 1920, 480, &sx, &fx);
            source_position(y - 60, 960, 224, &sy, &fy);
            ASSERT_EQ(got, pic[static_cast<size_t>(sy) * 480 + sx]) << x << "," << y;
        }
}

TEST(Scaler, SmoothBlendsNeighboursAndTheEdgeWithItself) {
    // Two pixels, black and white, across four output pixels: the centres sit a quarter of a source
    // pixel from the edges. The last one blends with the padded copy of white, not with the texture.
    std::vector<uint32_t> pic = {0x000000, 0xFFFFFF};
    std::vector<uint32_t> out = model(pic, 2, 1, 0, 1, 4, 2);
    const int want[4] = {0, 64, 191, 255};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int shift = 0; shift < 24; shift += 8)
                EXPECT_EQ(channel(out[y * 4 + x], shift), want[x]) << x << "," << y;
}

TEST(Scaler, SharpBilinearBlendsOnlyNearEdges) {
    // 428x224 in 1920x1080: four output pixels a source pixel on both axes (4.49 and 4.82 in
    // fact). Over the middle three quarters of a source pixel the colour is the source's own; in the
    // outer eighth on each side it blends with the neighbour.
    std::vector<uint32_t> pic = numbered(428, 224);
    std::vector<uint32_t> out = model(pic, 428, 224, 16.0 / 9.0, 2, 1920, 1080);
    long flat = 0, blended = 0;
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) {
            int sx, sy;
            double fx, fy;
            source_position(x, 1920, 428, &sx, &fx);
            source_position(y, 1080, 224, &sy, &fy);
            uint32_t got = out[static_cast<size_t>(y) * 1920 + x];
            uint32_t own = pic[static_cast<size_t>(sy) * 428 + sx];
            auto inner = [](double f) { return f > 0.125 + 1e-4 && f < 0.875 - 1e-4; };
            auto outer = [](double f) { return f < 0.125 - 1e-4 || f > 0.875 + 1e-4; };
            if (inner(fx) && inner(fy)) {
                ASSERT_EQ(got, own) << x << "," << y;
                ++flat;
            } else if (outer(fx) && inner(fy) && sx > 0 && sx < 427) {
                int nx = fx < 0.5 ? sx - 1 : sx + 1;
                uint32_t other = pic[static_cast<size_t>(sy) * 428 + nx];
                // Between the two, never beyond either, and not the source pixel alone.
                for (int shift = 0; shift < 24; shift += 8) {
                    int a = channel(own, shift), b = channel(other, shift), g = channel(got, shift);
                    ASSERT_GE(g, std::min(a, b));
                    ASSERT_LE(g, std::max(a, b));
                }
                if (got != own) ++blended;
            }
        }
    EXPECT_GT(flat, 1920L * 1080 / 2);
    EXPECT_GT(blended, 1920L * 1080 / 10);
}

TEST(Scaler, SharpBilinearAtAWholeScaleIsSharp) {
    // Exactly three output pixels a source pixel: the one pixel in which neighbours meet has its
    // centre on the blend's boundary, so nothing blends.
    std::vector<uint32_t> pic = numbered(320, 224);
    EXPECT_EQ(model(pic, 320, 224, 0, 2, 960, 672), model(pic, 320, 224, 0, 0, 960, 672));
}

TEST(Scaler, ShaderParams) {
    Viewport v = host_viewport(1920, 1080, 4.0 / 3.0);
    ShaderParams p = host_shader_params(320, 224, kTexW, kTexH, &v, 2);
    const float want[8] = {320, 224, 1920, 1080, 1440, 1080, 2, 0};
    const float* got = &p.src_size[0];
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], want[i]) << i;
}

}  // namespace
