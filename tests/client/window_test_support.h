// The pieces the tests of the real main window share: running its tick until
// something holds, and taking the window and its connection down again.
#pragma once

#include <functional>
#include <string>

#include "tests/support/poll_until.h"

class vond_mw;

// What runs besides the window's tick on each pass.
enum class toolkit_events {
    yield,   // the toolkit's whole event loop (wxApp::Yield)
    pending, // only the queued events
    none,
};

// Runs the window's 20 ms tick until done() holds; false after ms of wall
// time, which only turns a hang into a failure.
bool tick_window_until(vond_mw *mw, const std::function<bool()> &done, int ms = hang_limit_ms,
                       toolkit_events events = toolkit_events::yield);

// Destroys the window (when there is one), waits up to pump_ms for its
// connections to close, turns sound back on and forgets the test server's
// host, port and password.
void close_test_window(vond_mw *mw, int pump_ms = hang_limit_ms);

// Every line of the main output, each followed by '|'.
std::string shown_lines(const vond_mw *mw);
