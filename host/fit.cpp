/*
 * Letterboxes or pillarboxes the picture to the given aspect (width over height), centred in the
 * client area. Stretching fills the whole area with no bars.
 */
#include "fit.h"

int host_fit_picture(int W, int H, double aspect, int stretch, Fit* out) {
    *out = Fit{};
    if (W <= 0 || H <= 0) return 0;
    if (stretch) {
        out->picture = {0, 0, W, H};
        return 1;
    }
    // Example: for 1000x600 at 4/3, the picture is 800 wide at x = 100, with a 100-wide bar on
    // each side.
    if (W > H * aspect) {
        int a = static_cast<int>(H * aspect);
        int x = (W - a) / 2;
        out->picture = {x, 0, a, H};
        // Bars are added only when at least 2 pixels are spare.
        if (W - a >= 2) {
            out->nbars = 2;
            out->bars[0] = {0, 0, x, H};
            out->bars[1] = {x + a, 0, W - (x + a), H};
        }
    } else {
        int a = static_cast<int>(W / aspect);
        int y = (H - a) / 2;
        out->picture = {0, y, W, a};
        if (H - a >= 2) {
            out->nbars = 2;
            out->bars[0] = {0, 0, W, y};
            out->bars[1] = {0, y + a, W, H - (y + a)};
        }
    }
    return 1;
}
