/*
 * Talks to the test's X server through Xlib functions loaded at run time; each public call opens
 * its own display connection and closes it before returning. x11_wait_for_window walks the window
 * tree from the root, a few levels down, for a viewable window whose _NET_WM_PID is the given
 * process and whose title matches. Between walks it sleeps until X events arrive, and it stops
 * once the window is found, the caller gives up or time runs out. The other calls report whether a
 * window is viewable, or ask it to close: either with WM_DELETE_WINDOW sent to the window itself
 * or with _NET_CLOSE_WINDOW sent to the root for the window manager to act on.
 */
#include "tests/client/x11_test_window.h"
#include "tests/support/poll_until.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include "tests/support/xlib_functions.h"
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <chrono>

#include <cstring>
#include <vector>

namespace {

xlib_functions x;

// The property as bytes, or empty when missing.
std::string property_bytes(Display *d, Window w, Atom name, Atom type, int *format_out) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string out;
    // The length is counted in four-byte units, so up to 4096 bytes are asked for, enough for a
    // pid or a title.
    if (x.get_window_property(d, w, name, 0, 1024, False, type, &actual, &format, &count, &after,
                              &data) == Success &&
        data) {
        // With format 32, Xlib returns each item as a C long, which is eight bytes on a 64-bit
        // system; formats 8 and 16 give one and two bytes an item.
        size_t unit = format == 32 ? sizeof(long) : (size_t)format / 8;
        out.assign((const char *)data, count * unit);
        x.free(data);
    }
    // format stays 0 unless the server filled it in, and window_matches treats 0 as no pid.
    if (format_out) *format_out = format;
    return out;
}

// With watch, a window of pid tells this connection when its properties
// (its title) change.
bool window_matches(Display *d, Window w, pid_t pid, const std::string &title,
                    x11_window_info &info, bool watch) {
    XWindowAttributes attributes;
    // A window that is unmapped, or whose parent is unmapped, is passed over before any property
    // is read.
    if (!x.get_window_attributes(d, w, &attributes) || attributes.map_state != IsViewable)
        return false;
    int format = 0;
    std::string pid_bytes =
        property_bytes(d, w, x.intern_atom(d, "_NET_WM_PID", False), XA_CARDINAL, &format);
    // The pid is the first long of a format-32 property; anything shorter or in another format is
    // not a match.
    if (format != 32 || pid_bytes.size() < sizeof(long)) return false;
    long window_pid = 0;
    memcpy(&window_pid, pid_bytes.data(), sizeof window_pid);
    if (window_pid != pid) return false;
    // Events are selected once the pid matches but before the title is checked, so a later title
    // change of this process's window wakes the sleep in x11_wait_for_window.
    if (watch) x.select_input(d, w, PropertyChangeMask | StructureNotifyMask);
    std::string name = property_bytes(d, w, x.intern_atom(d, "_NET_WM_NAME", False),
                                      x.intern_atom(d, "UTF8_STRING", False), nullptr);
    // Without a UTF-8 _NET_WM_NAME, the older WM_NAME of any type is used.
    if (name.empty()) name = property_bytes(d, w, XA_WM_NAME, AnyPropertyType, nullptr);
    if (name != title) return false;
    info.id = w;
    info.title = name;
    info.width = attributes.width;
    info.height = attributes.height;
    return true;
}

} // namespace

namespace {

// Depth-first through the window tree below w.
void find_window(Display *d, Window w, pid_t pid, const std::string &title, x11_window_info &info,
                 int depth, bool watch = false) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!x.query_tree(d, w, &root, &parent, &children, &count)) return;
    // The loop stops once info.id is set. A child that does not match is searched in turn while
    // depth is below 4, so windows up to five levels below the root are checked, including a
    // program window inside a window manager's frame.
    for (unsigned int i = 0; i < count && !info.id; i++)
        if (!window_matches(d, children[i], pid, title, info, watch) && depth < 4)
            find_window(d, children[i], pid, title, info, depth + 1, watch);
    if (children) x.free(children);
}

} // namespace

x11_window_info x11_wait_for_window(pid_t pid, const std::string &title, int timeout_ms,
                                    const char *display, const std::function<bool()> &given_up) {
    x11_window_info info;
    if (!x.load()) return info;
    Display *d = x.open_display(display);
    if (!d) return info;
    // The window is looked for again each time the X server says a window
    // came, went or changed (the window manager's frames on the root, the
    // program's own windows' titles), and a quarter second after the last
    // look at most.
    const Window root = x.default_root_window(d);
    // SubstructureNotify on the root reports windows made, mapped or destroyed right under it,
    // such as the window manager's frames.
    x.select_input(d, root, SubstructureNotifyMask | PropertyChangeMask);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        find_window(d, root, pid, title, info, 0, true);
        if (info.id || (given_up && given_up())) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // A timeout of 0 or less still allows one walk before giving up.
        if (left.count() <= 0) break;
        x.sleep_until_an_event(d, int(std::min<long long>(left.count(), 250)));
    }
    x.close_display(d);
    return info;
}

bool x11_window_viewable(unsigned long id, const char *display) {
    if (!x.load()) return false;
    Display *d = x.open_display(display);
    if (!d) return false;
    XWindowAttributes attributes;
    // False both when the attributes cannot be read and when the window is not viewable.
    bool viewable =
        x.get_window_attributes(d, id, &attributes) && attributes.map_state == IsViewable;
    x.close_display(d);
    return viewable;
}

int x11_request_close(unsigned long id, const char *display) {
    if (!x.load()) return 0;
    Display *d = x.open_display(display);
    if (!d) return 0;
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = x.intern_atom(d, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; // from a pager or taskbar: the user asked
    // The window manager, which takes redirected requests on the root, receives this message; l[0]
    // carries the time.
    Status sent = x.send_event(d, DefaultRootWindow(d), False,
                               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // The flush sends the queued request to the server before the connection is closed.
    x.flush(d);
    x.close_display(d);
    // A nonzero status only means the event was converted and queued, not that the window closed.
    return sent ? 1 : 0;
}

int x11_send_delete_window(unsigned long id) {
    if (!x.load()) return 0;
    // Unlike the other calls, this one always uses $DISPLAY.
    Display *d = x.open_display(nullptr);
    if (!d) return 0;
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = x.intern_atom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)x.intern_atom(d, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask, the event goes straight to the client that made the window; l[0] names
    // the WM_DELETE_WINDOW protocol and l[1] the time.
    Status sent = x.send_event(d, id, False, NoEventMask, &event);
    x.flush(d);
    x.close_display(d);
    return sent ? 1 : 0;
}
