// The real quellmoor program on an X server of the test's own under a real
// window manager (openbox), with a HOME and a search path of its own (no
// program of the machine can be started by name), logged in to the test
// server; keys and clicks reach it through that X server as a player's do
// (x11_input). A failed test shows what the client, the test server, the X
// server and the window manager did (client_side).
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/client/x11_screen_capture.h"
#include "tests/client/x11_test_window.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/failure_report.h"
#include "tests/support/poll_until.h"
#include "tests/support/private_x_server.h"
#include "tests/support/x11_input.h"
#include "tests/support/x11_window_state.h"

class test_game_server;

// What a started program runs under besides its environment: a file-size
// limit (RLIMIT_FSIZE, as "ulimit -f" sets it; 0 for none) and, when the
// tests run as root, the unprivileged test user. With either, the program
// starts with every signal unblocked and SIGXFSZ at its default, whatever
// this process or the runner above it did with them, so a write past the
// limit ends a program that does not see to it itself.
struct spawn_limits {
    rlim_t file_size = 0;
    bool unprivileged = false;
    // Another user (and primary group) to run as when the tests run as root;
    // 0 for none.
    uid_t user = 0;
    gid_t group = 0;
    // The folder it starts in; empty for the test's own.
    std::string directory = "";
    // Where standard error goes; empty for output, with standard output.
    std::string errors = "";
    // Standard descriptors (0, 1, 2) it starts without, as a launcher may
    // start it.
    std::vector<int> closed = {};
};

// Starts args[0] (from the search path) with the test's environment less the
// QUELLMOOR_ and SSL_CERT_ settings, plus extra_env (which replaces what it
// names); stdout and stderr go to output unless limits say otherwise. -1 when
// it cannot start.
pid_t spawn_with_env(std::vector<std::string> args, const std::vector<std::string> &extra_env,
                     const std::string &output, const spawn_limits &limits = {});

// Kills pid, and its process group (each program started here leads one),
// and reaps it when it runs; pid becomes -1.
void stop_process(pid_t &pid);

class program_under_window_manager : public testing::Test {
  protected:
    ~program_under_window_manager() override;
    void SetUp() override;
    void TearDown() override;

    // Starts the private display (an X server and openbox) when SetUp did
    // not, and waits until it takes clients; display names it.
    testing::AssertionResult start_desktop();
    // Begins to start it so, to come up while the test sets up the rest;
    // desktop_ready() then waits for it.
    void begin_desktop();
    // Waits until the private display that SetUp began to start takes
    // clients (it comes up meanwhile the test sets up its server and
    // files); a failure when it did not come up.
    testing::AssertionResult desktop_ready();
    // Polls done() until it holds; false after ms (only against a hang), or
    // as soon as the client, running when the wait began, has ended without
    // done() holding after it.
    bool wait_for(const std::function<bool()> &done, int ms = hang_limit_ms);
    // Waits until the window and its frame on the private display have
    // settled where accept() takes them (x11_wait_for_settled_window); seen
    // is the last state read. False after ms (only against a hang), or once
    // the client has ended.
    bool wait_for_settled(unsigned long window,
                          const std::function<bool(const x11_window_state &)> &accept,
                          x11_window_state *seen, int ms = hang_limit_ms);
    // quellmoor pointed at server, trusting the test CA, with bin as its
    // whole search path (a stand-in browser goes there); extra_env adds to
    // its environment or replaces what it names.
    void start_client(const test_game_server &server,
                      const std::vector<std::string> &extra_env = {},
                      const spawn_limits &limits = {});
    // The keyboard and the mouse on the display (x11_input), as a player
    // uses them; a step that cannot be taken is a failure. press() presses
    // and releases each chord in turn: "alt+e", "Down".
    void press(const std::vector<std::string> &chords);
    // The pointer to (x, y) of window, then button pressed (down), released
    // (up) or clicked (both).
    void point(unsigned long window, int x, int y);
    void click(unsigned long window, int x, int y, unsigned button = 1);
    void button(unsigned button, bool down, bool up);
    // What a program does to its own window: the window manager is asked to
    // move its frame to (x, y) or to size it.
    void move_window(unsigned long window, int x, int y);
    void size_window(unsigned long window, unsigned width, unsigned height);
    // Raises the window and waits until the X server gives it the keyboard
    // focus, so that the keys pressed next reach it; false (reported) when
    // the focus never comes.
    bool activate(unsigned long window);
    // A menu item by the keys alone: the menu's key (alt+f) once window has
    // the keyboard, the item's mnemonic once the menu is open (its window is
    // named after the program). Each is pressed once: a second menu key
    // would close a menu that opened late. A failure when a step fails.
    void menu_item(unsigned long window, const std::string &menu_key, const std::string &item_key);
    // Types line into window once the X server gives it the keys, then
    // Return; a failure says which step failed.
    testing::AssertionResult type_line(unsigned long window, const std::string &line);
    // The client's settings folder in home, '/' at its end.
    std::string settings() const { return home + "/.Quellmoor/"; }
    // The player's keeping.cfg with each of names on ("log_every_session",
    // "keep_command_history"), as the menus save it.
    void keep_on(const std::vector<std::string> &names);
    // The lines the client sent, one a line.
    std::string sent(const test_game_server &server) const;
    // How many times the client sent line.
    size_t times_sent(const test_game_server &server, const std::string &line) const;
    // The client's window titled title once the X server shows it; id 0
    // when the client ends first or it never comes (only against a hang).
    x11_window_info wait_for_window(const std::string &title, int ms = hang_limit_ms);
    // Ayla's main window once she is logged in; id 0 (a failure) when it
    // never comes.
    x11_window_info wait_for_player_window();
    // A test server's script: Ayla logs in, then the server sends lines
    // (script commands) and waits for "ready", after which it runs then.
    static std::string script_for_reading_back(const std::string &lines,
                                               const std::string &then = "");
    // The client started at server (running such a script) until all of its
    // lines are there: her window active, "ready" typed and read by the
    // server. The window; id 0, with a failure, when a step fails.
    x11_window_info start_and_wait_for_ready(const test_game_server &server);
    // What a test looks at in a capture of the window: a region's pixels.
    using screen_pick = std::function<std::vector<screen_rgb>(const screen_image &)>;
    // Captures window until what changing picks out has changed `changes`
    // times since the first look; *changed counts those changes and *moved
    // the looks at which what held picks out was not kept. False after ms
    // (only against a hang), or once the client has ended.
    bool watch_while_held(unsigned long window, const screen_pick &held,
                          const std::vector<screen_rgb> &kept, const screen_pick &changing,
                          int changes, int *changed, int *moved, int ms = hang_limit_ms);
    // Whether the client has ended (or was not started); once it has, client
    // is -1 and client_ending says how it ended.
    bool client_ended();
    // The client's exit status (128 and the signal for one that a signal
    // ended), or -1 when it did not end within ms (only against a hang).
    int wait_for_exit(int ms = hang_limit_ms);
    // Leaves a playing client as a player does, through the window manager's
    // close and the Logoff Warning's Exit Program, and waits for it to end:
    // what it wrote is then all there is. A failure when it does not end.
    void leave(unsigned long main_window);
    // The client's side: whether it runs (and where its threads wait) or
    // how it ended, what it wrote and the end of its debug log; then the X
    // server's and the window manager's. A failed test shows it.
    std::string client_side() const;

    // A fixture whose tests run on the test's own display ($DISPLAY), with
    // no window manager, clears this in its constructor; start_desktop()
    // then gives a private one to the test that needs it.
    bool under_window_manager = true;
    std::string folder, home, bin, display;
    // The X server and the window manager on it.
    private_display desktop;
    pid_t client = -1;
    // How the client was last started: its HOME and the folder it started
    // in, where its settings folder (and debug log) may be.
    std::string client_home, client_start_folder, client_errors;
    // How the client ended, in words and as its wait status, once
    // client_ended() saw it end.
    std::string client_ending;
    int client_status = 0;

  private:
    std::thread desktop_starting;
    std::string desktop_failure;
    std::unique_ptr<failure_report> report;
    std::unique_ptr<x11_input> input;
    x11_input &keyboard_and_mouse();
};
