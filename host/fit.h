// Where the game picture goes in the window's client area, and which black bars surround it.
#pragma once

struct FitRect {
    int x, y, w, h;
};

struct Fit {
    FitRect picture;
    int nbars;        // 0 or 2
    FitRect bars[2];  // left/right or top/bottom, as rectangles of width and height
};

// W x H is the client area; nothing is drawn when either is 0 or less (returns 0).
int host_fit_picture(int W, int H, double aspect, int stretch, Fit* out);
