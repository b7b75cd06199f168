/*
 * Reads window sizes, pixels, the transient-for owner and the window manager's stacking list from
 * the test's X server. Each call makes a connection object whose constructor loads Xlib and opens
 * the display and whose destructor closes it, so every return path releases the connection. When d
 * is null, each call returns its empty value: false, an empty image, 0 or an empty list.
 */
#include "tests/client/x11_window_image.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "tests/support/xlib_functions.h"

namespace {

xlib_functions x;

// One connection for the length of a call.
class connection {
  public:
    // d is set once and is null when loading or opening failed; copying is deleted so that only
    // one object closes a given connection.
    explicit connection(const char *display) : d(x.load() ? x.open_display(display) : nullptr) {}
    ~connection() {
        if (d) x.close_display(d);
    }
    connection(const connection &) = delete;
    connection &operator=(const connection &) = delete;
    Display *const d;
};

} // namespace

bool x11_window_size(unsigned long id, int *width, int *height, const char *display) {
    connection c(display);
    XWindowAttributes attributes;
    // On failure, width and height are left as they were.
    if (!c.d || !x.get_window_attributes(c.d, id, &attributes)) return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

namespace {

x11_image read_image(Display *d, Drawable from, int left, int top, int width, int height) {
    x11_image out;
    XImage *image =
        x.get_image(d, from, left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return out;
    out.width = width;
    out.height = height;
    out.pixels.reserve(size_t(width) * size_t(height));
    for (int row = 0; row < height; row++)
        for (int col = 0; col < width; col++)
            out.pixels.push_back(uint32_t(XGetPixel(image, col, row)) & 0xffffff);
    XDestroyImage(image);
    return out;
}

} // namespace

x11_image x11_window_pixels(unsigned long id, const char *display) {
    connection c(display);
    XWindowAttributes attributes;
    // Only a viewable window is read; otherwise an empty image comes back without any read.
    if (!c.d || !x.get_window_attributes(c.d, id, &attributes) ||
        attributes.map_state != IsViewable)
        return x11_image();
    return read_image(c.d, id, 0, 0, attributes.width, attributes.height);
}

x11_image x11_screen_pixels(int left, int top, int width, int height, const char *display) {
    connection c(display);
    // A width or height of 0 or less returns an empty image before any read.
    if (!c.d || width <= 0 || height <= 0) return x11_image();
    return read_image(c.d, DefaultRootWindow(c.d), left, top, width, height);
}

unsigned long x11_transient_for(unsigned long id, const char *display) {
    connection c(display);
    Window owner = 0;
    // 0 both when the window has no WM_TRANSIENT_FOR hint and when nothing could be read.
    if (!c.d || !x.get_transient_for_hint(c.d, id, &owner)) return 0;
    return owner;
}

std::vector<unsigned long> x11_stacking_order(const char *display) {
    std::vector<unsigned long> out;
    connection c(display);
    if (!c.d) return out;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // The root's _NET_CLIENT_LIST_STACKING is the window manager's list of the windows it manages,
    // bottom to top, read up to 4096 four-byte units.
    if (x.get_window_property(
            c.d, DefaultRootWindow(c.d), x.intern_atom(c.d, "_NET_CLIENT_LIST_STACKING", False), 0,
            4096, False, XA_WINDOW, &actual, &format, &count, &after, &data) == Success &&
        data) {
        if (format == 32) {
            // With format 32, Xlib hands back each window as an unsigned long, so the items can be
            // copied straight into the vector.
            const unsigned long *windows = reinterpret_cast<const unsigned long *>(data);
            out.assign(windows, windows + count);
        }
        x.free(data);
    }
    return out;
}
