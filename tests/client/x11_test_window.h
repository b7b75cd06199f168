// Finds another process's top-level window on the test's X display and asks
// it to close the way a window manager does (WM_DELETE_WINDOW). Xlib is
// loaded at run time, so the tests need no extra link library.
#pragma once

#include <string>
#include <sys/types.h>

struct x11_window_info {
    unsigned long id = 0;
    std::string title;
    int width = 0;
    int height = 0;
};

// Waits up to timeout_ms for a mapped top-level window of process pid titled
// title; id stays 0 when none appears.
x11_window_info x11_wait_for_window(pid_t pid, const std::string &title, int timeout_ms);

// Sends WM_PROTOCOLS/WM_DELETE_WINDOW to the window; 1 when sent.
int x11_send_delete_window(unsigned long id);
