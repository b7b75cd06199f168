/*
 * Calls GTK and GDK functions found by dlsym in the running process to get a top-level window's
 * frame on the screen and whether its widget is visible. The lookups are made once, on the first
 * call of either function, and shared by both. If the frame calls are not found, no frame is
 * reported. If the visibility call is not found, the toolkit's own shown flag is used instead.
 */
#include "display/window_frame_extents.h"

#include <dlfcn.h>

#include <wx/toplevel.h>

namespace {

// GdkRectangle.
struct gdk_rectangle {
    int x, y, width, height;
};

using widget_window_fn = void *(*)(void *widget);
using frame_extents_fn = void (*)(void *gdk_window, gdk_rectangle *rect);
using widget_visible_fn = int (*)(void *widget);

struct gdk_calls {
    widget_window_fn widget_window = nullptr;
    frame_extents_fn frame_extents = nullptr;
    widget_visible_fn widget_visible = nullptr;
    bool looked_up = false;
};

// Runs the lookup once per process; a symbol that is not found stays null and is never looked up
// again.
gdk_calls &calls() {
    static gdk_calls c;
    if (!c.looked_up) {
        c.looked_up = true;
        c.widget_window =
            reinterpret_cast<widget_window_fn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
        c.frame_extents =
            reinterpret_cast<frame_extents_fn>(dlsym(RTLD_DEFAULT, "gdk_window_get_frame_extents"));
        c.widget_visible =
            reinterpret_cast<widget_visible_fn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_visible"));
    }
    return c;
}

} // namespace

int window_frame_extents(const wxTopLevelWindow &window, wxRect *frame) {
    gdk_calls &c = calls();
    if (!c.widget_window || !c.frame_extents || !window.IsShown()) return 0;
    void *widget = window.GetHandle();
    void *gdk_window = widget ? c.widget_window(widget) : nullptr;
    if (!gdk_window) return 0;
    gdk_rectangle rect = {0, 0, 0, 0};
    c.frame_extents(gdk_window, &rect);
    // An empty rectangle, such as the zeroed one left when nothing was filled in, counts as no
    // answer.
    if (rect.width <= 0 || rect.height <= 0) return 0;
    *frame = wxRect(rect.x, rect.y, rect.width, rect.height);
    return 1;
}

int window_widget_visible(const wxTopLevelWindow &window) {
    gdk_calls &c = calls();
    void *widget = window.GetHandle();
    // Without the call the toolkit's flag is all there is.
    if (!c.widget_visible || !widget) return window.IsShown();
    return c.widget_visible(widget) != 0;
}
