// What the X server holds for a window: its size, its stacking among the
// window manager's clients and its pixels (XGetImage), read over a
// connection of the test's own. Xlib is loaded at run time, as for the other
// X helpers of the tests.
#pragma once

#include <cstdint>
#include <vector>

struct x11_image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB, row by row

    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The window's size on the server; false when it cannot be read.
bool x11_window_size(unsigned long id, int *width, int *height, const char *display = nullptr);

// The window's content; empty when it cannot be read (e.g. not viewable).
x11_image x11_window_pixels(unsigned long id, const char *display = nullptr);

// A rectangle of the screen as the server shows it (the root window's
// pixels); empty when it cannot be read.
x11_image x11_screen_pixels(int x, int y, int width, int height, const char *display = nullptr);

// The window named in WM_TRANSIENT_FOR, 0 when there is none.
unsigned long x11_transient_for(unsigned long id, const char *display = nullptr);

// The window manager's clients bottom to top (_NET_CLIENT_LIST_STACKING).
std::vector<unsigned long> x11_stacking_order(const char *display = nullptr);
