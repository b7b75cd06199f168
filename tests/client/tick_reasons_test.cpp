// Why the real main window keeps its 20 ms beat, seen as the player sees it:
// a prompt shown while the pointer moves, a flood shown at the beat, the exit
// finished one beat after the window goes. The window's timer is replaced by
// one on the test's clock: started, it comes due its interval later on that
// clock (a restart moves that time, as a restarted toolkit timer does), and
// the test fires it then. So which tick runs when is decided by the test,
// never by the machine's speed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/timer.h>

#include "client/client_fonts.h"
#include "client/main_window.h"
#include "client/main_window_tick.h"
#include "client/rconfig.h"
#include "client/tick_scheduler.h"
#include "display/ansi_display.h"
#include "display/main_display.h"
#include "runtime/clock.h"
#include "runtime/config_directory.h"
#include "tests/client/offline_host.h"
#include "tests/client/window_test_support.h"
#include "tests/support/saved_env.h"
#include "tests/support/stepping_clock.h"

namespace {

// The main timer on the program's clock (the test's while it drives one).
class driven_main_timer : public wxTimer {
  public:
    bool Start(int milliseconds, bool one_shot) override {
        interval_us = int64_t(milliseconds) * 1000;
        once = one_shot;
        started_us = vond_clock_wall_us();
        running = true;
        starts++;
        return true;
    }
    void Stop() override { running = false; }
    int64_t due_us() const {
        return running ? started_us + interval_us : std::numeric_limits<int64_t>::max();
    }
    // Fired: a one-shot stops, a continuous timer's next firing is one
    // interval after this one.
    void fired() {
        if (once)
            running = false;
        else
            started_us += interval_us;
    }

    bool running = false;
    bool once = false;
    int64_t started_us = 0;
    int64_t interval_us = 0;
    int starts = 0;
};

class TickReasons : public testing::Test {
  protected:
    TickReasons() {
        set_system_audio(0);
        if (!text_font) create_client_fonts();
        set_offline_host();
        char pattern[] = "/tmp/qm_tick_reasons_XXXXXX";
        home = mkdtemp(pattern) ? pattern : "";
        setenv("HOME", home.c_str(), 1);
        vond_client_set_up_config_directory("Quellmoor");
    }
    ~TickReasons() override {
        if (mw) {
            // A window the exit ended is only waiting to be deleted.
            mw->exit_countdown = 0;
            if (wxTheApp->IsScheduledForDestruction(mw)) {
                wxTheApp->ProcessIdle();
                mw = nullptr;
            }
        }
        clock.reset();
        close_test_window(mw, 3000);
        rconfig_reset_all();
        if (!home.empty()) std::system(("rm -rf '" + home + "'").c_str());
    }
    // The window, its timer on the test's clock from a 100 ms past a whole
    // second (the next half second is 400 ms away), asleep.
    void open_window() {
        mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
        ASSERT_TRUE(tick_window_until(
            mw, [&] { return !mw->tick_driver->beating(); }, hang_limit_ms, toolkit_events::none));
        mw->main_timer->Stop();
        delete mw->tick_driver;
        clock.reset(new stepping_clock(clock_step_us, 1000000000000 + 100000));
        mw->tick_driver = new tick_scheduler(&timer, [this] { tick(); });
        tick();
        ASSERT_FALSE(mw->tick_driver->beating());
    }
    void tick() {
        wxTimerEvent event(*mw->main_timer);
        mw->OnTimer(event);
    }
    // What the application's event filter does with a pointer movement.
    void pointer_moves() {
        wxMouseEvent motion(wxEVT_MOTION);
        if (event_may_leave_work(motion)) mw->tick_driver->wake();
    }
    // Runs the test's clock for ms: the timer fires whenever it comes due;
    // with moves_every_ms the pointer moves that often. stop() ends it early
    // (checked after each firing). The number of firings.
    int run_for(int64_t ms, int moves_every_ms = 0, const std::function<bool()> &stop = nullptr) {
        const int64_t end = clock->peek_us() + ms * 1000;
        const int64_t move_step = int64_t(moves_every_ms) * 1000;
        int64_t next_move =
            moves_every_ms ? clock->peek_us() + move_step : std::numeric_limits<int64_t>::max();
        int firings = 0;
        for (;;) {
            const int64_t next = std::min(timer.due_us(), next_move);
            if (next > end) break;
            if (next > clock->peek_us()) clock->set_us(next);
            if (next == timer.due_us()) {
                timer.fired();
                last_tick_start_us = clock->peek_us();
                tick();
                firings++;
                if (stop && stop()) break;
            } else {
                pointer_moves();
                next_move += move_step;
            }
        }
        return firings;
    }

    int64_t clock_step_us = 0;
    vond_mw *mw = nullptr;
    driven_main_timer timer;
    std::unique_ptr<stepping_clock> clock;
    int64_t last_tick_start_us = 0;
    std::string home;
    saved_env saved_home{"HOME"};
};

// The pointer moves every 5 ms (an event each time, each waking the tick):
// a client message left by an event is printed at the next beat, and the
// server's prompt is passed on at the third, as without the pointer.
TEST_F(TickReasons, TextAndPromptAreShownWhileThePointerMoves) {
    open_window();
    mw->append_pending_text("Connection closed by the server.\n");
    pointer_moves(); // the wake of the event that left it
    run_for(100, 5);
    EXPECT_NE(shown_lines(mw).find("|Connection closed by the server.|"), std::string::npos)
        << shown_lines(mw);

    const char prompt[] = "\nHP:100> ";
    mw->display_socket_data(prompt, sizeof(prompt) - 1);
    mw->tick_driver->data_arrived(); // the data's wake: a tick, then the beat
    ASSERT_EQ(mw->main_output->has_partial_line(), 1);
    run_for(100, 5);
    EXPECT_EQ(mw->main_output->has_partial_line(), 0);
}

// More text than a tick's budget: every tick that leaves some waiting is
// followed by the next one a beat later, until all of it is shown.
TEST_F(TickReasons, FloodIsShownAtTheBeat) {
    clock_step_us = 1000; // each look at the clock: 1 ms of a tick's budget
    open_window();
    std::string flood;
    for (int i = 0; flood.size() < 2u << 20; ++i)
        flood += "flood line " + std::to_string(i) + "\n";
    mw->begin_text_tick();
    mw->display_socket_data(flood.data(), int(flood.size()));
    mw->catch_up_text();
    mw->end_text_tick();
    ASSERT_GT(vond_ansi_display::all_backlog_bytes(), 0u);
    mw->tick_driver->data_arrived(); // the data's wake: a tick, then the beat
    int ticks = 0;
    int64_t longest_wait_us = 0;
    while (vond_ansi_display::all_backlog_bytes() > 0 && ticks < 5000) {
        const int64_t ended = clock->peek_us();
        run_for(1000, 0, [] { return true; });
        longest_wait_us = std::max(longest_wait_us, last_tick_start_us - ended);
        ticks++;
    }
    EXPECT_EQ(vond_ansi_display::all_backlog_bytes(), 0u);
    EXPECT_GT(ticks, 2);
    EXPECT_LE(longest_wait_us, 20000);
    EXPECT_NE(shown_lines(mw).find("|flood line 1|"), std::string::npos);
}

// The exit: ten beats after it starts the window is gone, and the program
// ends at the beat after that, not at the next half second.
TEST_F(TickReasons, ExitEndsTheProgramOneBeatAfterTheWindow) {
    open_window();
    mw->exit_countdown = exit_countdown_ticks;
    pointer_moves(); // the quit's wake
    const int ticks = run_for(1000, 0, [&] { return wxTheApp->IsScheduledForDestruction(mw); });
    ASSERT_TRUE(wxTheApp->IsScheduledForDestruction(mw));
    EXPECT_EQ(ticks, exit_countdown_ticks - 1);
    ASSERT_EQ(mw->exit_countdown, 1);
    // The last step (which ends the process) is not run here: when it is due.
    EXPECT_TRUE(timer.running);
    EXPECT_LE(timer.due_us() - clock->peek_us(), 20000);
}

} // namespace
