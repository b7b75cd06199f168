// A keyboard and a mouse on an X server, driven from the test's own process
// through the server's XTEST extension, as xdotool drives them: the events
// reach the focused window as a player's keys and clicks do. Starting a
// program for each key costs seconds on a busy machine; this costs a round
// trip. Xlib and libXtst are looked up at run time, as the other X calls of
// the tests are.
#pragma once

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

class x11_input {
  public:
    explicit x11_input(const std::string &display) : display_name(display) {}
    ~x11_input() {
        if (d) close_display(d);
    }
    x11_input(const x11_input &) = delete;
    x11_input &operator=(const x11_input &) = delete;

    // Presses and releases each chord, one after the other, as xdotool's
    // "key" does: "alt+e", "ctrl+1", "Return", "Down". Empty when done, else
    // what went wrong.
    std::string keys(const std::vector<std::string> &chords) {
        if (!ready()) return failure;
        for (const std::string &chord : chords) {
            std::vector<unsigned> held;
            size_t from = 0;
            for (;;) {
                const size_t plus = chord.find('+', from);
                std::string name =
                    chord.substr(from, plus == std::string::npos ? plus : plus - from);
                if (name == "alt") name = "Alt_L";
                if (name == "ctrl") name = "Control_L";
                if (name == "shift") name = "Shift_L";
                const unsigned long keysym = string_to_keysym(name.c_str());
                const unsigned code = keysym ? keysym_to_keycode(d, keysym) : 0;
                if (!code) return release(held, "no key for '" + name + "' in '" + chord + "'");
                fake_key(d, code, True, CurrentTime);
                held.push_back(code);
                if (plus == std::string::npos) break;
                from = plus + 1;
            }
            release(held, "");
        }
        return sync();
    }

    // Types text (printable ASCII and line feeds, which type Return), with
    // Shift where a character needs it, as xdotool's "type" does.
    std::string type(const std::string &text) {
        if (!ready()) return failure;
        const unsigned shift = keysym_to_keycode(d, XK_Shift_L);
        for (char c : text) {
            const unsigned long keysym = c == '\n' ? XK_Return : (unsigned char)c;
            if (c != '\n' && (c < 32 || c > 126))
                return "cannot type character " + std::to_string(int((unsigned char)c));
            const unsigned code = keysym_to_keycode(d, keysym);
            if (!code) return std::string("no key types '") + c + "'";
            const bool shifted = keycode_to_keysym(d, code, 0, 0) != keysym;
            if (shifted) fake_key(d, shift, True, CurrentTime);
            fake_key(d, code, True, CurrentTime);
            fake_key(d, code, False, CurrentTime);
            if (shifted) fake_key(d, shift, False, CurrentTime);
        }
        return sync();
    }

    // Moves the pointer to (x, y) of window (of the root when 0).
    std::string move_pointer(unsigned long window, int x, int y) {
        if (!ready()) return failure;
        const Window root = default_root_window(d);
        int rx = x, ry = y;
        Window child = 0;
        if (window && !translate_coordinates(d, window, root, x, y, &rx, &ry, &child))
            return "window " + std::to_string(window) + " is not on the screen";
        fake_motion(d, -1, rx, ry, CurrentTime);
        return sync();
    }
    // Presses (down), releases (up) or clicks (both) mouse button.
    std::string button(unsigned button, bool down, bool up) {
        if (!ready()) return failure;
        if (down) fake_button(d, button, True, CurrentTime);
        if (up) fake_button(d, button, False, CurrentTime);
        return sync();
    }

    // Asks the window manager to make window the active one, as a pager or
    // xdotool's "windowactivate" does.
    std::string activate(unsigned long window) {
        if (!ready()) return failure;
        XEvent event;
        memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = intern_atom(d, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // from a pager: the user asked
        event.xclient.data.l[1] = CurrentTime;
        send_event(d, default_root_window(d), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        return sync();
    }
    // The active window as the window manager says (_NET_ACTIVE_WINDOW).
    unsigned long active_window() {
        if (!ready()) return 0;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        unsigned long active = 0;
        if (get_window_property(
                d, default_root_window(d), intern_atom(d, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            data) {
            if (format == 32 && count == 1) active = *reinterpret_cast<unsigned long *>(data);
            x_free(data);
        }
        return active;
    }
    // Asks the window manager to move window's frame to (x, y), or to size
    // the window, as a program that moves or sizes its own window does
    // (xdotool's "windowmove" and "windowsize").
    std::string move_window(unsigned long window, int x, int y) {
        if (!ready()) return failure;
        move(d, window, x, y);
        return sync();
    }
    std::string size_window(unsigned long window, unsigned width, unsigned height) {
        if (!ready()) return failure;
        resize(d, window, width, height);
        return sync();
    }

  private:
    // Connects on first use; false (with failure set) when it cannot.
    bool ready() {
        if (d) return true;
        void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        void *xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!x11 || !xtst) {
            failure = "libX11 or libXtst cannot be loaded";
            return false;
        }
        bool all = true;
        auto find = [&all](void *library, auto &field, const char *name) {
            field =
                reinterpret_cast<std::remove_reference_t<decltype(field)>>(dlsym(library, name));
            all = all && field;
        };
        find(x11, open_display, "XOpenDisplay");
        find(x11, close_display, "XCloseDisplay");
        find(x11, default_root_window, "XDefaultRootWindow");
        find(x11, string_to_keysym, "XStringToKeysym");
        find(x11, keysym_to_keycode, "XKeysymToKeycode");
        find(x11, keycode_to_keysym, "XkbKeycodeToKeysym");
        find(x11, translate_coordinates, "XTranslateCoordinates");
        find(x11, intern_atom, "XInternAtom");
        find(x11, send_event, "XSendEvent");
        find(x11, get_window_property, "XGetWindowProperty");
        find(x11, x_free, "XFree");
        find(x11, move, "XMoveWindow");
        find(x11, resize, "XResizeWindow");
        find(x11, x_sync, "XSync");
        find(xtst, fake_key, "XTestFakeKeyEvent");
        find(xtst, fake_button, "XTestFakeButtonEvent");
        find(xtst, fake_motion, "XTestFakeMotionEvent");
        if (!all) {
            failure = "a call of libX11 or libXtst is missing";
            return false;
        }
        d = open_display(display_name.c_str());
        if (!d) failure = "cannot connect to the X server " + display_name;
        return d != nullptr;
    }
    // Waits until the X server has handled what was sent.
    std::string sync() {
        x_sync(d, False);
        return "";
    }
    std::string release(std::vector<unsigned> &held, const std::string &why) {
        for (auto code = held.rbegin(); code != held.rend(); ++code)
            fake_key(d, *code, False, CurrentTime);
        held.clear();
        if (!why.empty()) sync();
        return why;
    }

    std::string display_name, failure;
    Display *d = nullptr;
    Display *(*open_display)(const char *) = nullptr;
    int (*close_display)(Display *) = nullptr;
    Window (*default_root_window)(Display *) = nullptr;
    KeySym (*string_to_keysym)(const char *) = nullptr;
    KeyCode (*keysym_to_keycode)(Display *, KeySym) = nullptr;
    KeySym (*keycode_to_keysym)(Display *, KeyCode, int, int) = nullptr;
    Bool (*translate_coordinates)(Display *, Window, Window, int, int, int *, int *,
                                  Window *) = nullptr;
    Atom (*intern_atom)(Display *, const char *, Bool) = nullptr;
    Status (*send_event)(Display *, Window, Bool, long, XEvent *) = nullptr;
    int (*get_window_property)(Display *, Window, Atom, long, long, Bool, Atom, Atom *, int *,
                               unsigned long *, unsigned long *, unsigned char **) = nullptr;
    int (*x_free)(void *) = nullptr;
    int (*move)(Display *, Window, int, int) = nullptr;
    int (*resize)(Display *, Window, unsigned, unsigned) = nullptr;
    int (*x_sync)(Display *, Bool) = nullptr;
    int (*fake_key)(Display *, unsigned, Bool, unsigned long) = nullptr;
    int (*fake_button)(Display *, unsigned, Bool, unsigned long) = nullptr;
    int (*fake_motion)(Display *, int, int, int, unsigned long) = nullptr;
};
