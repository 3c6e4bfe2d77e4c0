/*
 * Turns the presenter's requests into safe arguments, then into a viewport, an upload and the
 * pixel stage's constants, and reproduces that stage on the CPU. host_model_present chains them in
 * the order the presenter does: it pads the picture, fits the viewport, builds ShaderParams, and
 * then for each viewport pixel finds a SamplePoint and samples the upload. The sharp, smooth and
 * sharp-bilinear filters differ only in where sample_axis places each sample.
 */
#include "scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "settings.h"

PresentArgs host_present_args(double aspect, int filter, int sync) {
    PresentArgs a;
    // NaN, infinite, zero and negative aspects all become 0, which host_viewport takes as filling
    // the buffer.
    a.aspect = std::isfinite(aspect) && aspect > 0 ? aspect : 0;
    a.filter = host_filter_from_setting(filter);
    a.sync = std::clamp(sync, 0, 4);
    return a;
}

int host_present_tears(int sync, int vrr, int tearing_ok) { return sync == 0 && vrr && tearing_ok; }

Viewport host_viewport(int bb_w, int bb_h, double aspect) {
    float bw = static_cast<float>(bb_w), bh = static_cast<float>(bb_h);
    Viewport v{0, 0, bw, bh};
    if (aspect > 0) {
        // For example, a 1920x1080 buffer at aspect 4/3 is wider than 4/3, so w = 1440 and x =
        // trunc(480 / 2) = 240.
        if (bw / bh > aspect) {
            v.w = static_cast<float>(aspect * bh);
            v.x = std::trunc((bw - v.w) * 0.5f);
        } else {
            v.h = static_cast<float>(bw / aspect);
            v.y = std::trunc((bh - v.h) * 0.5f);
        }
    }
    v.w = std::trunc(v.w + 0.5f);
    v.h = std::trunc(v.h + 0.5f);
    return v;
}

Upload host_pad_picture(const uint32_t* pixels, int w, int h, int tex_w, int tex_h, uint32_t* padded) {
    if (w <= 0 || h <= 0) return {pixels, w, h};
    // A picture already as wide (tall) as the texture gets no extra column (row). When neither
    // grows, the original pixels are uploaded.
    int pw = w < tex_w ? w + 1 : w;
    int ph = h < tex_h ? h + 1 : h;
    if ((pw == w && ph == h) || static_cast<long>(pw) * ph > kPadPixels) return {pixels, w, h};
    for (int y = 0; y < ph; ++y) {
        // Rows past h repeat row h - 1, which fills the extra bottom row.
        const uint32_t* src = pixels + static_cast<long>(std::min(y, h - 1)) * w;
        uint32_t* dst = padded + static_cast<long>(y) * pw;
        memcpy(dst, src, static_cast<size_t>(w) * 4);
        if (pw > w) dst[w] = src[w - 1];
    }
    return {padded, pw, ph};
}

ShaderParams host_shader_params(int w, int h, int tex_w, int tex_h, const Viewport* vp, int filter) {
    return ShaderParams{{static_cast<float>(w), static_cast<float>(h)},
                        {static_cast<float>(tex_w), static_cast<float>(tex_h)},
                        {vp->w, vp->h},
                        static_cast<float>(filter),
                        0};
}

namespace {

// One axis of the pixel stage: t is the position in source pixels.
float sample_axis(float t, float mode, float src, float out) {
    if (mode < 0.5f) return std::floor(t) + 0.5f;
    if (mode < 1.5f) return t;
    // Sharp-bilinear keeps the middle of each texel flat and blends only its outer 1/scale. For
    // example, with out 960 and src 320, scale = 3 and r = 1/3. At t = 5.6, c = 0.1 lies within r,
    // so the result is 5.5, the texel centre. At t = 5.9, c = 0.4 is clamped to 1/3, f = 0.0667 *
    // 3 + 0.5 = 0.7, and the result is 5.7.
    float scale = std::max(std::floor(out / src), 1.0f);
    float i = std::floor(t);
    float c = t - i - 0.5f;
    float r = 0.5f - 0.5f / scale;
    float f = (c - std::clamp(c, -r, r)) * scale + 0.5f;
    return i + f;
}

// A texel, clamped at the texture's edges as the sampler clamps; outside the uploaded corner the
// model takes the texture as a new one, black (a real one may hold an earlier, larger picture there).
uint32_t texel(const Upload* up, int x, int y) {
    x = std::clamp(x, 0, kTexW - 1);
    y = std::clamp(y, 0, kTexH - 1);
    if (x >= up->w || y >= up->h) return 0;
    return up->pixels[static_cast<long>(y) * up->w + x];
}

uint32_t sample(const Upload* up, const SamplePoint* s) {
    if (s->point) return texel(up, static_cast<int>(std::floor(s->u)), static_cast<int>(std::floor(s->v)));
    // Subtracting 0.5 moves to texel-centre coordinates. For example, u = 10.75 gives x0 = 10 and
    // fx = 0.25.
    float x = s->u - 0.5f, y = s->v - 0.5f;
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    uint32_t q[4] = {texel(up, x0, y0), texel(up, x0 + 1, y0), texel(up, x0, y0 + 1), texel(up, x0 + 1, y0 + 1)};
    uint32_t out = 0;
    // Blends the low three bytes (blue, green, red) and leaves the top byte of the result zero.
    for (int shift = 0; shift < 24; shift += 8) {
        auto ch = [&](int k) { return static_cast<float>((q[k] >> shift) & 0xFF); };
        float top = ch(0) + (ch(1) - ch(0)) * fx;
        float bottom = ch(2) + (ch(3) - ch(2)) * fx;
        float v = top + (bottom - top) * fy;
        out |= static_cast<uint32_t>(std::lround(v)) << shift;
    }
    return out;
}

}  // namespace

SamplePoint host_sample_point(const ShaderParams* p, int px, int py) {
    // The triangle's texture coordinate runs from 0 to 1 across the viewport; pixel centres sit at
    // half pixels.
    float tx = (static_cast<float>(px) + 0.5f) / p->out_size[0] * p->src_size[0];
    float ty = (static_cast<float>(py) + 0.5f) / p->out_size[1] * p->src_size[1];
    return SamplePoint{sample_axis(tx, p->mode, p->src_size[0], p->out_size[0]),
                       sample_axis(ty, p->mode, p->src_size[1], p->out_size[1]), p->mode < 0.5f};
}

void host_model_present(const uint32_t* pixels, int w, int h, double aspect, int filter, int bb_w, int bb_h,
                        uint32_t* out) {
    // The whole buffer is cleared first, so every pixel outside the viewport stays black.
    std::fill(out, out + static_cast<long>(bb_w) * bb_h, 0u);
    std::vector<uint32_t> padded(kPadPixels);
    Upload up = host_pad_picture(pixels, w, h, kTexW, kTexH, padded.data());
    PresentArgs a = host_present_args(aspect, filter, 0);
    Viewport vp = host_viewport(bb_w, bb_h, a.aspect);
    // src_size is the unpadded w x h, so the padded column and row are reached only by bilinear
    // blending at the edges.
    ShaderParams p = host_shader_params(w, h, kTexW, kTexH, &vp, a.filter);
    int x0 = static_cast<int>(vp.x), y0 = static_cast<int>(vp.y);
    int vw = static_cast<int>(vp.w), vh = static_cast<int>(vp.h);
    for (int py = 0; py < vh; ++py)
        for (int px = 0; px < vw; ++px) {
            int x = x0 + px, y = y0 + py;
            if (x < 0 || x >= bb_w || y < 0 || y >= bb_h) continue;
            SamplePoint s = host_sample_point(&p, px, py);
            out[static_cast<long>(y) * bb_w + x] = sample(&up, &s);
        }
}
