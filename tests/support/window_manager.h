// A real window manager (openbox) on a test's own X server, so windows get
// frames, placement and the resizes a player's desktop gives them.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "tests/runtime/log_capture.h"
#include "tests/support/poll_until.h"
#include "tests/support/private_x_server.h"
#include "tests/support/spawn_to_file.h"
#include "tests/support/x11_window_state.h"

// Starts openbox on display with home as its HOME and search_path as its
// whole search path (so it starts no program of the machine's), its output
// going to output, and waits until it manages the display. Its pid, or -1
// when it could not start, ended first or never took the display.
inline pid_t start_window_manager(const std::string &display, const std::string &home,
                                  const std::string &search_path, const std::string &output) {
    const std::string display_env = "DISPLAY=" + display, home_env = "HOME=" + home,
                      path_env = "PATH=" + search_path;
    const char *argv[] = {"openbox", nullptr};
    const char *env[] = {display_env.c_str(), home_env.c_str(), path_env.c_str(), nullptr};
    const pid_t pid =
        spawn_to_file(const_cast<char *const *>(argv), const_cast<char *const *>(env), output);
    if (pid <= 0) return -1;
    bool ended = false;
    const bool running = poll_until([&] {
        ended = waitpid(pid, nullptr, WNOHANG) == pid;
        return ended || x11_window_manager_running(display.c_str());
    });
    if (running && !ended) return pid;
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return -1;
}

// openbox as the stage of a private display (start_private_display), with
// home and search_path as above (the display's folder when empty); its
// output goes to openbox.log in that folder.
inline private_x_stage window_manager_stage(const std::string &home = "",
                                            const std::string &search_path = "") {
    return [=](const std::string &display, const std::string &folder, std::string *words) {
        const std::string log = folder + "/openbox.log";
        const pid_t pid = start_window_manager(display, home.empty() ? folder : home,
                                               search_path.empty() ? folder : search_path, log);
        if (pid <= 0) *words = "openbox did not take the display; it said:\n" + read_file(log);
        return pid;
    };
}
