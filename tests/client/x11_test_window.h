// Finds another process's top-level window on the test's X display and asks
// it to close the way a window manager does (WM_DELETE_WINDOW). Xlib is
// loaded at run time, so the tests need no extra link library.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

struct x11_window_info {
    unsigned long id = 0;
    std::string title;
    int width = 0;
    int height = 0;
};

// Waits up to timeout_ms for a mapped window of process pid titled title
// (also one a window manager has put into its frame); id stays 0 when none
// appears, or when given_up() holds first. display NULL is the test's own
// ($DISPLAY).
x11_window_info x11_wait_for_window(pid_t pid, const std::string &title, int timeout_ms,
                                    const char *display = nullptr,
                                    const std::function<bool()> &given_up = nullptr);

// Whether the window is mapped and viewable now.
bool x11_window_viewable(unsigned long id, const char *display = nullptr);

// Sends WM_PROTOCOLS/WM_DELETE_WINDOW to the window; 1 when sent.
int x11_send_delete_window(unsigned long id);

// Asks the window manager to close the window (_NET_CLOSE_WINDOW to the
// root), as its close button does; 1 when sent.
int x11_request_close(unsigned long id, const char *display = nullptr);
