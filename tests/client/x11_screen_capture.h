// What another process's window shows on the test's X display: the pixels
// of the screen under the window's client area, read from the root window,
// so a window above it (a popup) shows as the player sees it. Xlib is loaded
// at run time, as in x11_test_window.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using screen_rgb = std::array<int, 3>;

struct screen_image {
    int width = 0;
    int height = 0;
    // The part of the client area off the screen; 0 when all of it shows.
    int cut_off = 0;
    std::vector<uint8_t> rgb; // row after row, three bytes a pixel

    screen_rgb at(int x, int y) const {
        const uint8_t *p = &rgb[3 * (size_t(y) * size_t(width) + size_t(x))];
        return {p[0], p[1], p[2]};
    }
};

// The client area of window id on display; empty (width 0) when the window
// or the display cannot be read.
screen_image x11_capture_window(unsigned long id, const char *display);

// The pixels of rows [from, to) and columns [left, right), row after row;
// what lies outside the image is left out.
std::vector<screen_rgb> screen_region(const screen_image &image, int left, int right, int from,
                                      int to);
