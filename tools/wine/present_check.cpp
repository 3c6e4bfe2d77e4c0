// A test program for the Direct3D 11 presenter under Wine: it shows a synthetic picture full screen
// through the presenter, as the game's main loop would, and writes the CPU model's rendering of the
// same present as a binary PPM for the test to compare with a screenshot.
//
//   present_check.exe FILTER ASPECT WIDTH EXPECTED.ppm
//
// Prints "init 1" and the result of presenting a picture one column wider than the texture ("oversize
// 0"); renames its window "present check: shown" once 10 pictures are shown; runs until Esc (or 60 s),
// then prints "presented" with the count.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "scaler.h"
#include "win_host.h"

namespace {

constexpr int kHeight = kGameHeight;
constexpr long kShownTitle = 10;

// Neighbouring pixels differ in every channel, so a blend shows in all three.
uint32_t pattern(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    h ^= h >> 13;
    return h & 0xFFFFFF;
}

LRESULT CALLBACK wndproc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    if (msg == WM_KEYDOWN && wparam == VK_ESCAPE) DestroyWindow(hwnd);
    if (msg == WM_SIZE) d3d_resize();
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

int write_ppm(const char* path, const uint32_t* px, int w, int h) {
    FILE* f = fopen(path, "wb");
    if (!f) return 0;
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t p = px[static_cast<size_t>(y) * w + x];
            row[3 * x] = static_cast<unsigned char>(p >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(p >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(p);
        }
        fwrite(row.data(), 1, row.size(), f);
    }
    return fclose(f) == 0;
}

}  // namespace

// The presenter logs its failures through the board's log, which has no file here: they go to the
// standard output instead.
void vrc_diag(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vprintf(format, ap);
    va_end(ap);
    printf("\n");
    fflush(stdout);
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: present_check FILTER ASPECT WIDTH EXPECTED.ppm\n");
        return 2;
    }
    int filter = atoi(argv[1]);
    double aspect = atof(argv[2]);
    int width = atoi(argv[3]);
    if (width < 1 || width >= kTexW) {
        fprintf(stderr, "present_check: width %d out of 1..%d\n", width, kTexW - 1);
        return 2;
    }

    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = wndproc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.lpszClassName = "PresentCheck";
    RegisterClassA(&wc);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    HWND wnd = CreateWindowExA(0, "PresentCheck", "present check", WS_POPUP | WS_VISIBLE, 0, 0, sw, sh, nullptr,
                             nullptr, instance, nullptr);
    if (!wnd) return 1;

    std::vector<uint32_t> picture(static_cast<size_t>(kTexW + 1) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < width; ++x) picture[static_cast<size_t>(y) * width + x] = pattern(x, y);
    RECT rc;
    GetClientRect(wnd, &rc);
    std::vector<uint32_t> model(static_cast<size_t>(rc.right) * rc.bottom);
    host_model_present(picture.data(), width, kHeight, aspect, filter, rc.right, rc.bottom, model.data());
    if (!write_ppm(argv[4], model.data(), rc.right, rc.bottom)) {
        fprintf(stderr, "present_check: cannot write %s\n", argv[4]);
        return 1;
    }

    int ok = d3d_init(wnd, kTexW, kTexH);
    printf("init %d\n", ok);
    if (!ok) return 1;
    printf("oversize %d\n", d3d_present(picture.data(), kTexW + 1, kHeight, aspect, filter, 1, 0));
    fflush(stdout);
    // A white picture of the texture's size first, as the launcher leaves its image there: the
    // game picture's edges must not blend with it.
    std::vector<uint32_t> white(static_cast<size_t>(kTexW) * kTexH, 0xFFFFFF);
    if (!d3d_present(white.data(), kTexW, kTexH, 16.0 / 9.0, 2, 1, 0)) return 1;

    long shown = 0;
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                d3d_shutdown();
                printf("presented %ld\n", shown);
                return 0;
            }
            DispatchMessageA(&msg);
        }
        int r = d3d_present(picture.data(), width, kHeight, aspect, filter, 1, 0);
        if (r == 0) {
            printf("present failed after %ld\n", shown);
            return 1;
        }
        // The title tells the test that the picture is on the screen.
        if (++shown == kShownTitle) SetWindowTextA(wnd, "present check: shown");
        if (GetTickCount() - start > 60000) return 1;
        Sleep(10);
    }
}
