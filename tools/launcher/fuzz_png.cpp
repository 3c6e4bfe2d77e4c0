// libFuzzer entry for the launcher's PNG reader: any input is taken as the background picture.
#include <cstdint>

#include "lc_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t* pixels = nullptr;
    int w, h;
    if (lc_png_decode(data, size, &pixels, &w, &h)) {
        // Touch the whole picture: a short buffer shows up here under AddressSanitizer.
        volatile uint32_t sum = 0;
        for (int64_t i = 0; i < static_cast<int64_t>(w) * h; ++i) sum = sum + pixels[i];
    }
    delete[] pixels;
    return 0;
}
