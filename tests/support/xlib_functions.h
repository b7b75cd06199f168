// The Xlib calls the tests make to read what the X server shows (window
// sizes, pixels, properties) and to act on it as another client would,
// looked up at run time so the test programs do not link libX11 beside the
// toolkit's own. One table for every test file.
#pragma once

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>

// Every pointer stays null until load() fills it, so callers such as x11_wait_for_settled_window
// use the table only after load() has returned true.
struct xlib_functions {
    void *handle = nullptr;
    Display *(*open_display)(const char *) = nullptr;
    int (*close_display)(Display *) = nullptr;
    Window (*default_root_window)(Display *) = nullptr;
    Status (*query_tree)(Display *, Window, Window *, Window *, Window **,
                         unsigned int *) = nullptr;
    int (*free)(void *) = nullptr;
    Atom (*intern_atom)(Display *, const char *, Bool) = nullptr;
    int (*get_window_property)(Display *, Window, Atom, long, long, Bool, Atom, Atom *, int *,
                               unsigned long *, unsigned long *, unsigned char **) = nullptr;
    Status (*get_window_attributes)(Display *, Window, XWindowAttributes *) = nullptr;
    Status (*get_transient_for_hint)(Display *, Window, Window *) = nullptr;
    Bool (*translate_coordinates)(Display *, Window, Window, int, int, int *, int *,
                                  Window *) = nullptr;
    XImage *(*get_image)(Display *, Drawable, int, int, unsigned, unsigned, unsigned long,
                         int) = nullptr;
    Status (*send_event)(Display *, Window, Bool, long, XEvent *) = nullptr;
    int (*flush)(Display *) = nullptr;
    int (*sync)(Display *, Bool) = nullptr;
    int (*grab_server)(Display *) = nullptr;
    int (*ungrab_server)(Display *) = nullptr;
    int (*move_resize_window)(Display *, Window, int, int, unsigned, unsigned) = nullptr;
    int (*get_input_focus)(Display *, Window *, int *) = nullptr;
    Window (*get_selection_owner)(Display *, Atom) = nullptr;
    int (*auto_repeat_off)(Display *) = nullptr;
    XErrorHandler (*set_error_handler)(XErrorHandler) = nullptr;
    int (*select_input)(Display *, Window, long) = nullptr;
    int (*connection_number)(Display *) = nullptr;
    int (*pending)(Display *) = nullptr;
    int (*next_event)(Display *, XEvent *) = nullptr;

    // True once every call was found.
    bool load() {
        if (handle) return true;
        // The runtime name libX11.so.6 needs no development package; RTLD_NOW binds the library's
        // own symbols at once, and RTLD_LOCAL keeps them from resolving symbols of libraries
        // loaded later, so they stay apart from the toolkit's copy.
        handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
        // Each lookup either fills its field or leaves it null when dlsym finds no such name; the
        // check below turns any null into false.
        find(open_display, "XOpenDisplay");
        find(close_display, "XCloseDisplay");
        find(default_root_window, "XDefaultRootWindow");
        find(query_tree, "XQueryTree");
        find(free, "XFree");
        find(intern_atom, "XInternAtom");
        find(get_window_property, "XGetWindowProperty");
        find(get_window_attributes, "XGetWindowAttributes");
        find(get_transient_for_hint, "XGetTransientForHint");
        find(translate_coordinates, "XTranslateCoordinates");
        find(get_image, "XGetImage");
        find(send_event, "XSendEvent");
        find(flush, "XFlush");
        find(sync, "XSync");
        find(grab_server, "XGrabServer");
        find(ungrab_server, "XUngrabServer");
        find(move_resize_window, "XMoveResizeWindow");
        find(get_input_focus, "XGetInputFocus");
        find(get_selection_owner, "XGetSelectionOwner");
        find(auto_repeat_off, "XAutoRepeatOff");
        find(set_error_handler, "XSetErrorHandler");
        find(select_input, "XSelectInput");
        find(connection_number, "XConnectionNumber");
        find(pending, "XPending");
        find(next_event, "XNextEvent");
        // Every call must be found, not only those one test uses, so a libX11 that lacks any of
        // them fails every test in the same way.
        return open_display && close_display && default_root_window && query_tree && free &&
               intern_atom && get_window_property && get_window_attributes &&
               get_transient_for_hint && translate_coordinates && get_image && send_event &&
               flush && sync && grab_server && ungrab_server && move_resize_window &&
               get_input_focus && get_selection_owner && auto_repeat_off && set_error_handler &&
               select_input && connection_number && pending && next_event;
    }

    // Sleeps until the X server sends an event on d, or ms have passed; the
    // events are dropped, as each only says that something changed.
    void sleep_until_an_event(Display *d, int ms) {
        // Events Xlib has already read into its queue would not make the socket readable, so the
        // poll runs only when none are pending; otherwise the queue is drained at once.
        if (!pending(d)) {
            pollfd fd = {connection_number(d), POLLIN, 0};
            // The result of poll is not checked: a timeout and an arrival both lead to the drain
            // below, which finds nothing after a timeout.
            poll(&fd, 1, ms);
        }
        XEvent event;
        // Draining everything keeps the next call from waking at once on old news; next_event
        // cannot block here, as pending has just counted an event in the queue.
        while (pending(d))
            next_event(d, &event);
    }

  private:
    // Casting dlsym's void pointer to a function pointer is conditionally supported in C++, and
    // POSIX systems support it for exactly this use.
    template <typename F> void find(F &field, const char *name) {
        field = reinterpret_cast<F>(dlsym(handle, name));
    }
};
