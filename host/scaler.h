// The Direct3D presenter's arithmetic, without a Windows call: the checks on what a caller asks for,
// the viewport inside the back buffer, the edge padding of an uploaded picture, the parameters of the
// pixel stage, and a CPU model of what its three filters draw. The presenter uses the first four; the
// model stands beside them so that a picture on the screen can be checked against it.
#pragma once

#include <cstdint>

// The picture texture's size as the host creates it.
constexpr int kTexW = 1920;
constexpr int kTexH = 1080;
// The largest picture that is padded before its upload (a padded game picture is at most 577 x 225).
constexpr int kPadPixels = 0x40000;

// What a present asks for, made safe to hand to the device: an aspect that is not a finite positive
// number fills the window (0), a filter outside 0..2 wraps as the settings reader wraps it, a sync
// interval is limited to the 0..4 that a present accepts.
struct PresentArgs {
    double aspect;
    int filter;
    int sync;
};
PresentArgs host_present_args(double aspect, int filter, int sync);

// 1 when a present is to allow tearing: only without sync, with variable refresh asked for, and when
// the display path supports it.
int host_present_tears(int sync, int vrr, int tearing_ok);

// The viewport in a back buffer of bb_w x bb_h: the whole buffer for an aspect of 0 or less,
// otherwise the largest centred rectangle of that aspect. x and y are whole pixels; w and h are the
// rounded sizes that the pixel stage is also told.
struct Viewport {
    float x, y, w, h;
};
Viewport host_viewport(int bb_w, int bb_h, double aspect);

// The pixels to upload for a picture of w x h into a texture of tex_w x tex_h. A picture narrower
// (shorter) than the texture gets one more column (row) repeating its last one, so that linear
// sampling at its right (bottom) edge blends with its own pixels rather than with whatever the
// texture held there; `padded` (kPadPixels) receives the copy. A picture whose padded copy would not
// fit is uploaded unchanged.
struct Upload {
    const uint32_t* pixels;
    int w, h;
};
Upload host_pad_picture(const uint32_t* pixels, int w, int h, int tex_w, int tex_h, uint32_t* padded);

// The pixel stage's constant buffer, in its order.
struct ShaderParams {
    float src_size[2];  // the picture's own width and height
    float tex_size[2];
    float out_size[2];  // the viewport's width and height
    float mode;         // the filter: 0 sharp, 1 smooth, 2 sharp-bilinear
    float pad;
};
static_assert(sizeof(ShaderParams) == 32, "the constant buffer is 32 bytes");
ShaderParams host_shader_params(int w, int h, int tex_w, int tex_h, const Viewport* vp, int filter);

// Where the pixel stage samples for the viewport pixel (px, py), in texels along each axis (the
// texel centre of texel i is i + 0.5), and whether with the point sampler.
struct SamplePoint {
    float u, v;
    int point;
};
SamplePoint host_sample_point(const ShaderParams* p, int px, int py);

// The model: the back buffer of bb_w x bb_h (0x00RRGGBB, top-down, into out) after a present of the
// picture, cleared to black around the viewport. Filtering is computed exactly, so it differs from a
// device's fixed-point blend weights by a unit or two per channel where neighbours blend.
void host_model_present(const uint32_t* pixels, int w, int h, double aspect, int filter, int bb_w, int bb_h,
                        uint32_t* out);
