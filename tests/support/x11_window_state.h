// A top-level window and the window manager's frame around it as the X
// server shows them, read over a connection of the test's own. A window
// manager resizes a frame and the window inside it in separate requests, and
// a program sizes its window in steps: the frame and the window are read
// under one server grab, so the two belong together, and a wait takes them
// only once the frame fits the window and they read the same twice running,
// so it never takes a step of a change still under way.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "tests/support/poll_until.h"
#include "tests/support/xlib_functions.h"

struct x11_rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const x11_rect &o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const x11_rect &o) const { return !(*this == o); }
};

// "W x H at X, Y".
inline std::string x11_rect_text(const x11_rect &r) {
    return std::to_string(r.width) + " x " + std::to_string(r.height) + " at " +
           std::to_string(r.x) + ", " + std::to_string(r.y);
}

struct x11_window_state {
    bool viewable = false;
    // The frame's outer edge on the root window: the window's ancestor that
    // is a child of the root, its own border included (the window itself
    // when it has no frame).
    x11_rect frame;
    // The window itself on the root window.
    x11_rect window;
    // The frame's edges as the window manager gives them
    // (_NET_FRAME_EXTENTS: left, right, top, bottom; openbox gives them for
    // every window it frames); 0 when it gives none.
    int edges[4] = {0, 0, 0, 0};
    bool framed = false;

    bool operator==(const x11_window_state &o) const {
        return viewable == o.viewable && frame == o.frame && window == o.window &&
               framed == o.framed && edges[0] == o.edges[0] && edges[1] == o.edges[1] &&
               edges[2] == o.edges[2] && edges[3] == o.edges[3];
    }
    // Whether the frame is the window and the edges around it: not while
    // the window manager has moved or sized one of them but not yet the
    // other.
    bool consistent() const {
        if (!framed) return frame == window;
        return frame.x == window.x - edges[0] && frame.y == window.y - edges[2] &&
               frame.width == window.width + edges[0] + edges[1] &&
               frame.height == window.height + edges[2] + edges[3];
    }
    std::string text() const {
        return "frame " + x11_rect_text(frame) + ", window " + x11_rect_text(window) +
               (viewable ? "" : ", not viewable");
    }
};

inline xlib_functions &x11_calls() {
    static xlib_functions calls;
    return calls;
}

// Reads the window and its frame under one server grab; false when they
// cannot be read.
inline bool x11_read_window_state(Display *d, unsigned long id, x11_window_state *state) {
    xlib_functions &x = x11_calls();
    const Window root = x.default_root_window(d);
    x11_window_state s;
    bool ok = true;
    x.grab_server(d);
    Window frame = id;
    for (;;) {
        Window tree_root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!x.query_tree(d, frame, &tree_root, &parent, &children, &count)) {
            ok = false;
            break;
        }
        if (children) x.free(children);
        if (parent == root || !parent) break;
        frame = parent;
    }
    XWindowAttributes own, outer;
    Window child = 0;
    ok = ok && x.get_window_attributes(d, id, &own) && x.get_window_attributes(d, frame, &outer) &&
         x.translate_coordinates(d, id, root, 0, 0, &s.window.x, &s.window.y, &child) &&
         x.translate_coordinates(d, frame, root, 0, 0, &s.frame.x, &s.frame.y, &child);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (ok &&
        x.get_window_property(d, id, x.intern_atom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                              XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data) {
        if (format == 32 && count == 4)
            for (int i = 0; i < 4; i++)
                s.edges[i] = int(reinterpret_cast<const long *>(data)[i]);
        x.free(data);
    }
    x.ungrab_server(d);
    x.flush(d);
    if (!ok) return false;
    s.viewable = own.map_state == IsViewable;
    s.framed = frame != id;
    s.window.width = own.width;
    s.window.height = own.height;
    s.frame.x -= outer.border_width;
    s.frame.y -= outer.border_width;
    s.frame.width = outer.width + 2 * outer.border_width;
    s.frame.height = outer.height + 2 * outer.border_width;
    *state = s;
    return true;
}

// Asks the X server for an event whenever the window, a window around it
// (the frame and what the window manager put between) or a child of the root
// is moved, sized, mapped, unmapped or reparented, or the window's
// properties (the frame's edges among them) change.
inline void x11_watch_window_and_frame(Display *d, unsigned long id) {
    xlib_functions &x = x11_calls();
    const Window root = x.default_root_window(d);
    x.select_input(d, id, StructureNotifyMask | PropertyChangeMask);
    for (Window w = id; w != root;) {
        Window tree_root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!x.query_tree(d, w, &tree_root, &parent, &children, &count) || !parent) return;
        if (children) x.free(children);
        x.select_input(d, parent, SubstructureNotifyMask);
        w = parent;
    }
}

// Reads the window until a consistent state that accept() takes reads the
// same twice running; seen is the last state read. Between reads it sleeps
// until the X server tells of a change (a quarter second at most, in case a
// change comes unannounced); a state it would take is read once more a
// step later, so a change still under way is not taken. Reading holds the
// server, which the program and the window manager wait for meanwhile, so
// it reads no more often than that. False when the display cannot be
// opened, limit passed first (only against a hang) or given_up() held first.
inline bool x11_wait_for_settled_window(unsigned long id, const char *display,
                                        const std::function<bool(const x11_window_state &)> &accept,
                                        x11_window_state *seen,
                                        std::chrono::milliseconds limit = hang_limit,
                                        const std::function<bool()> &given_up = nullptr) {
    xlib_functions &x = x11_calls();
    Display *d = x.load() ? x.open_display(display) : nullptr;
    if (!d) return false;
    const auto end = std::chrono::steady_clock::now() + limit;
    x11_window_state last;
    bool have_last = false, settled = false;
    while (!(given_up && given_up())) {
        x11_watch_window_and_frame(d, id);
        x11_window_state now;
        bool wanted = false;
        if (x11_read_window_state(d, id, &now)) {
            wanted = now.consistent() && accept(now);
            settled = wanted && have_last && now == last;
            last = now;
            have_last = true;
            *seen = now;
        } else {
            have_last = false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (settled || left.count() <= 0) break;
        x.sleep_until_an_event(d, int(std::min<long long>(left.count(), wanted ? 10 : 250)));
    }
    x.close_display(d);
    return settled;
}

// Whether a window manager runs on the display (_NET_SUPPORTING_WM_CHECK).
inline bool x11_window_manager_running(const char *display) {
    xlib_functions &x = x11_calls();
    Display *d = x.load() ? x.open_display(display) : nullptr;
    if (!d) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    bool running = false;
    if (x.get_window_property(d, x.default_root_window(d),
                              x.intern_atom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                              XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data) {
        running = format == 32 && count == 1;
        x.free(data);
    }
    x.close_display(d);
    return running;
}

// Whether the keyboard focus is on the window or a window inside it now, so
// that a key pressed next reaches it.
inline bool x11_has_input_focus(unsigned long id, const char *display) {
    xlib_functions &x = x11_calls();
    Display *d = x.load() ? x.open_display(display) : nullptr;
    if (!d) return false;
    Window focus = 0;
    int revert = 0;
    x.get_input_focus(d, &focus, &revert);
    const Window root = x.default_root_window(d);
    bool inside = false;
    while (focus && focus != root && !inside) {
        inside = focus == id;
        Window tree_root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!x.query_tree(d, focus, &tree_root, &parent, &children, &count)) break;
        if (children) x.free(children);
        focus = parent;
    }
    x.close_display(d);
    return inside;
}
