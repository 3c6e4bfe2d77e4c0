// The game's picture as presented (marked during a plain pause), the GDI presenters (that picture
// stretched into the window at the display shape's aspect, and the launcher's image in the largest 16:9
// rectangle), and the host's side of the Direct3D presenter: giving it up, and the launcher's picture
// through it.
#include "board.h"
#include "fit.h"
#include "launcher.h"
#include "pausemark.h"
#include "scaler.h"
#include "settings.h"
#include "video.h"
#include "win_host.h"

// Only the width is set here, on each present, from vrc_width().
BITMAPINFO g_bmi;

const uint32_t* game_picture(void) {
    // The room covers the widest frame, so the marked copy fits whatever width the game uses.
    constexpr long kRoom = static_cast<long>(kFrameMaxWidth) * kFrameHeight;
    static uint32_t marked[kRoom];
    return host_pause_picture(vrc_framebuffer(), vrc_width(), kGameHeight, g_paused, g_pause_menu, marked, kRoom);
}

void present_gdi(HDC dc) {
    RECT rc;
    GetClientRect(g_hwnd, &rc);
    Fit fit;
    // No drawing happens at all when the window gives no fit.
    if (!host_fit_picture(rc.right - rc.left, rc.bottom - rc.top, vrc_shapes[g_shape].aspect, g_stretch, &fit))
        return;
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    for (int i = 0; i < fit.nbars; ++i) {
        RECT bar = {fit.bars[i].x, fit.bars[i].y, fit.bars[i].x + fit.bars[i].w, fit.bars[i].y + fit.bars[i].h};
        FillRect(dc, &bar, black);
    }
    // Filter 1 uses halftone, which GDI requires to be followed by resetting the brush origin.
    // Every other value uses plain pixel dropping.
    if (g_filter == 1) {
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
    } else {
        SetStretchBltMode(dc, COLORONCOLOR);
    }
    int width = vrc_width();
    g_bmi.bmiHeader.biWidth = width;
    StretchDIBits(dc, fit.picture.x, fit.picture.y, fit.picture.w, fit.picture.h, 0, 0, width, kGameHeight,
                  game_picture(), &g_bmi, DIB_RGB_COLORS, SRCCOPY);
}

void present_launcher_gdi(HDC dc) {
    RECT rc;
    GetClientRect(g_hwnd, &rc);
    int W = rc.right - rc.left, H = rc.bottom - rc.top;
    int x, y, w, h;
    lc_view_rect(W, H, &x, &y, &w, &h);
    if (w <= 0 || h <= 0) return;
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // Bars go on the left and right, or above and below, whichever sides the 16:9 rectangle leaves
    // empty.
    if (x > 0) {
        RECT left = {0, 0, x, H}, right = {x + w, 0, W, H};
        FillRect(dc, &left, black);
        FillRect(dc, &right, black);
    }
    if (y > 0) {
        RECT top = {0, 0, W, y}, bottom = {0, y + h, W, H};
        FillRect(dc, &top, black);
        FillRect(dc, &bottom, black);
    }
    const uint32_t* image = lc_image();
    if (!image) return;
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = kLcImageW;
    // A negative height makes the image's rows run from top to bottom.
    bmi.bmiHeader.biHeight = -kLcImageH;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, x, y, w, h, 0, 0, kLcImageW, kLcImageH, image, &bmi, DIB_RGB_COLORS, SRCCOPY);
}

void present_launcher(void) {
    if (present_launcher_d3d(lc_image())) return;
    HDC dc = GetDC(g_hwnd);
    present_launcher_gdi(dc);
    ReleaseDC(g_hwnd, dc);
    // This paces the GDI path to roughly one frame.
    Sleep(16);
}

void d3d_give_up(const char* why) {
    vrc_diag("display: Direct3D 11 %s: GDI presents from now on", why);
    // Direct3D stays off for the rest of the run once this is called.
    g_use_d3d = 0;
    d3d_shutdown();
}

int present_launcher_d3d(const uint32_t* image) {
    if (!g_use_d3d) return 0;
    // A result of 2 is still a success, but one that needs the pacing sleep. Only 0 is a failure,
    // and it gives up Direct3D.
    int r = d3d_present(image, kTexW, kTexH, 16.0 / 9.0, 2, 1, 0);
    if (r == 2) Sleep(16);
    if (r != 0) return 1;
    d3d_give_up("failed to present the launcher");
    return 0;
}
