// The GDI presenter: the frame buffer stretched into the window at the display shape's aspect.
#include "board.h"
#include "fit.h"
#include "settings.h"
#include "win_host.h"

BITMAPINFO g_bmi;

void present_gdi(HDC dc) {
    RECT rc;
    GetClientRect(g_hwnd, &rc);
    Fit fit;
    if (!host_fit_picture(rc.right - rc.left, rc.bottom - rc.top, vrc_shapes[g_shape].aspect, g_stretch, &fit))
        return;
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    for (int i = 0; i < fit.nbars; ++i) {
        RECT bar = {fit.bars[i].x, fit.bars[i].y, fit.bars[i].x + fit.bars[i].w, fit.bars[i].y + fit.bars[i].h};
        FillRect(dc, &bar, black);
    }
    if (g_filter == 1) {
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
    } else {
        SetStretchBltMode(dc, COLORONCOLOR);
    }
    int width = vrc_width();
    g_bmi.bmiHeader.biWidth = width;
    StretchDIBits(dc, fit.picture.x, fit.picture.y, fit.picture.w, fit.picture.h, 0, 0, width, 224,
                  vrc_framebuffer(), &g_bmi, DIB_RGB_COLORS, SRCCOPY);
}
