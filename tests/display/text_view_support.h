// Shared pieces of the text-window tests: a monospace test font, text
// displays made in it, event pumping, and the primary selection read and
// written by xclip, a separate X client.
#pragma once

#include "display/ansi_display.h"
#include "display/glyph_font.h"
#include "tests/support/poll_until.h"
#include "tests/support/test_display_host.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>
#include <wx/app.h>

// After the toolkit's headers: Xlib's macros would clash with their names.
#include "tests/support/toolkit_events.h"
#include "tests/support/x11_window_state.h"
#include <X11/Xatom.h>

extern char **environ;

// A 10-point monospace font, built once.
inline vond_glyph_font &test_text_font() {
    static vond_glyph_font *font =
        new vond_glyph_font(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    return *font;
}

// A text display on host in the test font, as the client makes one.
inline vond_ansi_display *make_text_display(wxWindow *parent, vond_display_host &host,
                                            const char *name) {
    vond_ansi_display *display = new vond_ansi_display(parent, host, wxID_ANY, name);
    display->set_font(&test_text_font());
    return display;
}

inline void pump_events(int rounds = 3) {
    for (int i = 0; i < rounds; ++i)
        wxTheApp->Yield(true);
}

// Runs argv with stdin fed from input (when given) and returns its stdout,
// pumping the toolkit's events meanwhile so that this process can serve the
// selection it owns. Gives "<failed>" when the program cannot run or hangs.
// A program that leaves a child in the background (xclip -i) gets no stdout
// pipe: capture 0 sends its output to /dev/null.
inline std::string run_x_client(const char *const argv[], const std::string *input,
                                bool capture = true) {
    int out[2], in[2];
    // Close-on-exec, so no background child keeps a pipe open.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return "<failed>";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (capture)
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    pid_t pid = 0;
    int rc =
        posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    if (rc != 0) {
        close(out[0]);
        close(in[1]);
        return "<failed>";
    }
    if (input) {
        size_t done = 0;
        while (done < input->size()) {
            ssize_t n = write(in[1], input->data() + done, input->size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    }
    close(in[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string result;
    auto until = std::chrono::steady_clock::now() + hang_limit;
    bool exited = false;
    while (std::chrono::steady_clock::now() < until) {
        char buffer[65536];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof(buffer))) > 0)
            result.append(buffer, static_cast<size_t>(n));
        int status = 0;
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
        if (exited && n == 0) break;
        wxTheApp->Yield(true);
        usleep(2000);
    }
    close(out[0]);
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return "<failed>";
    }
    return result;
}

// xdotool with args, run to its end.
inline void run_xdotool(const std::vector<std::string> &args) {
    std::vector<const char *> argv{"xdotool"};
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    run_x_client(argv.data(), nullptr);
}

// The primary selection as another X client sees it.
inline std::string read_primary_with_xclip() {
    const char *argv[] = {"xclip", "-o", "-selection", "primary", nullptr};
    return run_x_client(argv, nullptr);
}

// The window that owns the primary selection as the X server names it,
// None when nobody owns it.
inline Window primary_selection_owner(Display *d) {
    return x11_calls().load() ? x11_calls().get_selection_owner(d, XA_PRIMARY) : None;
}

// Another X client takes the primary selection with text (xclip serves it
// from the background until some client takes the selection over). xclip's
// foreground exits before the copy it leaves behind has taken the
// selection: this waits until the X server names a new owner. False when
// xclip never took it.
inline bool write_primary_with_xclip(const std::string &text) {
    xlib_functions &x = x11_calls();
    Display *own = x.load() ? x.open_display(nullptr) : nullptr;
    if (!own) return false;
    const Window before = primary_selection_owner(own);
    const char *argv[] = {"xclip", "-i", "-selection", "primary", nullptr};
    const bool taken = run_x_client(argv, &text, false) != "<failed>" &&
                       poll_until(
                           [&] {
                               const Window now = primary_selection_owner(own);
                               return now != None && now != before;
                           },
                           std::chrono::milliseconds(2), hang_limit, [] { pump_events(1); });
    x.close_display(own);
    if (!taken) return false;
    // The server told this process it lost the selection before it answered
    // the question above. The client's loop handles that before anything the
    // player does next; here it must be handled before the test reads, or the
    // toolkit takes it in the middle of the read and gives up on it.
    serve_events_sent_so_far();
    return true;
}
