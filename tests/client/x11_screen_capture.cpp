/*
 * Copies what the screen shows under another window into an RGB buffer by reading the root window
 * rather than the window itself. x11_capture_window opens its own connection for each call, works
 * out where the window lies on the root, reads only the part inside the screen and places it at
 * the window's own coordinates, leaving the rest black and counting it in cut_off. screen_region
 * then clips a requested rectangle to the image.
 */
#include "tests/client/x11_screen_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "tests/support/xlib_functions.h"

#include <algorithm>

namespace {

xlib_functions x;

// The number of zero bits below the mask's lowest set bit: 0xff0000 gives 16; a zero mask gives 0.
int shift_of(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    return shift;
}

} // namespace

screen_image x11_capture_window(unsigned long id, const char *display) {
    screen_image out;
    if (!x.load()) return out;
    Display *d = x.open_display(display);
    if (!d) return out;
    const Window root = x.default_root_window(d);
    XWindowAttributes window, screen;
    int left = 0, top = 0;
    Window child = 0;
    if (x.get_window_attributes(d, id, &window) && x.get_window_attributes(d, root, &screen) &&
        x.translate_coordinates(d, id, root, 0, 0, &left, &top, &child)) {
        // Only the part on the screen can be read from the root window.
        const int x0 = std::max(left, 0), y0 = std::max(top, 0);
        // For a window at left -100 and 300 wide on a screen 1000 wide: x0 is 0 and x1 is 200, so
        // 200 columns are read.
        const int x1 = std::min(left + window.width, screen.width);
        const int y1 = std::min(top + window.height, screen.height);
        // When no part of the window is on the screen, nothing is read and the result stays empty
        // with width 0.
        XImage *image = x1 > x0 && y1 > y0 ? x.get_image(d, root, x0, y0, unsigned(x1 - x0),
                                                         unsigned(y1 - y0), AllPlanes, ZPixmap)
                                           : nullptr;
        // Only 32-bit pixels are unpacked; at any other depth the result stays empty, though the
        // image is still freed below.
        if (image && image->bits_per_pixel == 32) {
            out.width = window.width;
            out.height = window.height;
            // A 300x100 window with 200x100 of it on the screen gives 30000 - 20000 = 10000.
            out.cut_off = window.width * window.height - (x1 - x0) * (y1 - y0);
            out.rgb.assign(size_t(out.width) * size_t(out.height) * 3, 0);
            const int rs = shift_of(image->red_mask), gs = shift_of(image->green_mask),
                      bs = shift_of(image->blue_mask);
            for (int y = y0; y < y1; y++) {
                const uint32_t *row = reinterpret_cast<const uint32_t *>(
                    image->data + size_t(y - y0) * size_t(image->bytes_per_line));
                for (int xx = x0; xx < x1; xx++) {
                    const uint32_t p = row[xx - x0];
                    uint8_t *o =
                        &out.rgb[3 * (size_t(y - top) * size_t(out.width) + size_t(xx - left))];
                    // Each channel is masked and shifted down to the low byte; masks 0xff0000,
                    // 0xff00 and 0xff give shifts of 16, 8 and 0.
                    o[0] = uint8_t((p & image->red_mask) >> rs);
                    o[1] = uint8_t((p & image->green_mask) >> gs);
                    o[2] = uint8_t((p & image->blue_mask) >> bs);
                }
            }
        }
        // XDestroyImage is a macro over the image's own function.
        if (image) image->f.destroy_image(image);
    }
    x.close_display(d);
    return out;
}

std::vector<screen_rgb> screen_region(const screen_image &image, int left, int right, int from,
                                      int to) {
    std::vector<screen_rgb> out;
    // Both ranges are clamped to 0 and to the image, so a rectangle partly outside gives only the
    // overlap and an empty image gives nothing.
    for (int y = std::max(from, 0); y < to && y < image.height; y++)
        for (int x = std::max(left, 0); x < right && x < image.width; x++)
            out.push_back(image.at(x, y));
    return out;
}
