/*
 * Drives the real main window in tests. tick_window_until calls the window's timer handler
 * directly, pumping the toolkit's events as asked, until a condition holds; close_test_window
 * takes the window down and restores state the tests change for the whole process; shown_lines
 * flattens the main output into one string.
 */
#include "tests/client/window_test_support.h"

#include <unistd.h>

#include <cstdlib>

#include <wx/app.h>

#include "client/main_window.h"
#include "client/rconfig.h"
#include "display/main_display.h"
#include "display/text_control.h"
#include "net/server_socket.h"
#include "runtime/time_util.h"
#include "tests/client/test_game_server.h"
#include "tests/support/poll_until.h"

bool tick_window_until(vond_mw *mw, const std::function<bool()> &done, int ms,
                       toolkit_events events) {
    // One event built from the window's own timer is reused on every pass, each 2 ms apart, so the
    // test need not wait for the timer to fire.
    wxTimerEvent event(*mw->main_timer);
    return poll_until(done, std::chrono::milliseconds(2), std::chrono::milliseconds(ms), [&] {
        mw->OnTimer(event);
        if (events == toolkit_events::yield) wxTheApp->Yield(true);
        if (events == toolkit_events::pending) wxTheApp->ProcessPendingEvents();
    });
}

void close_test_window(vond_mw *mw, int pump_ms) {
    if (mw) {
        mw->Destroy();
        // Processing idle time after Destroy lets the toolkit finish deleting the window before
        // the wait for its connections starts.
        wxTheApp->ProcessIdle();
    }
    pump_until([] { return vond_server_socket::world_count() == 0; }, pump_ms);
    set_system_audio(1);
    for (const char *name : {"QUELLMOOR_HOST", "QUELLMOOR_PORT", "QUELLMOOR_PASSWORD"})
        unsetenv(name);
}

std::string shown_lines(const vond_mw *mw) {
    const vond_text_line_store &s = mw->main_output->textctrl->lines();
    std::string out;
    // last_line() is included; each line is cut out of the store's text by its start and length.
    for (int i = 0; i <= s.last_line(); ++i)
        out += std::string(s.text_at(s.line(i)->start), s.line(i)->length) + "|";
    return out;
}
