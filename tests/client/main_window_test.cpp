/*
 * These tests check vond_mw, the client's main window. The fixture builds one window per test with
 * audio off and the focus and browser-queue counters cleared. It drives the window's main timer by
 * calling OnTimer directly, so each "tick" runs at once instead of waiting for the timer. The
 * tests cover the timers and menus made at construction, pings sent only while playing, the
 * shutdown countdown and closing, browser launches from the URL queue, focus handoff, the title
 * set from a login name, toolkit assertions and display-size fallbacks. TearDown has to destroy
 * the window and run idle processing before g_mw can be checked as cleared.
 */
#include "client/main_window.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/scrolbar.h>

#include "client/browser_url_queue.h"
#include "client/client_app.h"
#include "client/display_area.h"
#include "client/focus_transfer.h"
#include "client/rconfig.h"
#include "runtime/browser_launch.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/own_search_path.h"
#include "tests/support/poll_until.h"

namespace {

class MainWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        set_system_audio(0); // no audio device needed
        focus_request = 0;
        browser_url_queued = 0;
        mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
    }
    void TearDown() override {
        // Tests that end in the countdown or in an unvetoable Close have already scheduled the
        // window's deletion, so Destroy is called only when it is not yet scheduled.
        if (!wxTheApp->IsScheduledForDestruction(mw)) mw->Destroy();
        wxTheApp->ProcessIdle(); // deletes the window
        // This check can hold only after ProcessIdle has actually deleted the window.
        EXPECT_EQ(g_mw, nullptr);
        set_system_audio(1);
        // Resets the browser program so that a later test does not launch the script a browser
        // test set.
        vond_set_browser_program(nullptr);
    }
    void tick(int count) {
        // One event is reused for every call, so tick(n) stands for n firings of the 20 ms main
        // timer without any waiting.
        wxTimerEvent event(*mw->main_timer);
        for (int i = 0; i < count; i++)
            mw->OnTimer(event);
    }
    // True once deletion is scheduled for the next idle pass, not once the window is gone.
    bool destroyed() { return wxTheApp->IsScheduledForDestruction(mw); }

    vond_mw *mw = nullptr;
};

TEST_F(MainWindowTest, ConstructionStartsTimersAndMenus) {
    EXPECT_EQ(g_mw, mw);
    EXPECT_EQ(mw_constructed, 1);
    EXPECT_EQ(mw->GetTitle(), "Quellmoor");
    EXPECT_EQ(mw->session_state, session_not_logged_in);
    const struct {
        wxTimer *timer;
        int id;
        int interval;
    } timers[] = {
        {mw->main_timer, 112, 20}, {mw->ping_timer, 113, 15000}, {mw->autosave_timer, 114, 300000}};
    for (const auto &t : timers) {
        ASSERT_NE(t.timer, nullptr);
        EXPECT_EQ(t.timer->GetId(), t.id);
        EXPECT_TRUE(t.timer->IsRunning());
        EXPECT_EQ(t.timer->GetInterval(), t.interval);
        EXPECT_FALSE(t.timer->IsOneShot());
    }
    wxMenuBar *bar = mw->GetMenuBar();
    ASSERT_EQ(bar, mw->menu_bar);
    // The game's seven, with the one menu of the items beyond them before Help.
    const char *titles[] = {"&File", "&Preferences", "&Themes", "&Popups",
                            "&Maps", "Online &Info", "&Extra",  "&Help"};
    ASSERT_EQ(bar->GetMenuCount(), 8u);
    for (size_t i = 0; i < 8; i++)
        EXPECT_EQ(bar->GetMenuLabel(i), titles[i]);
    // Item 110 is a disabled status entry whose label shows the connection state.
    wxMenuItem *not_connected = bar->FindItem(110);
    ASSERT_NE(not_connected, nullptr);
    EXPECT_EQ(not_connected->GetItemLabelText(), "Not Connected");
    EXPECT_FALSE(not_connected->IsEnabled());
}

TEST_F(MainWindowTest, PingOnlyWhilePlaying) {
    // In every state other than playing, a ping leaves ping_sent_time at 0 and the repeating ping
    // timer keeps running.
    for (int state : {session_not_logged_in, session_new_character, session_logged_off}) {
        mw->session_state = state;
        wxTimerEvent event(*mw->main_timer);
        mw->send_ping(event);
        EXPECT_EQ(mw->ping_sent_time, 0) << "state " << state;
        EXPECT_TRUE(mw->ping_timer->IsRunning());
    }
    mw->session_state = session_playing;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // Wall-clock microseconds; the recorded send time must fall between the readings taken before
    // and after the call.
    const int64_t before = (int64_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
    mw->send_ping();
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t after = (int64_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
    EXPECT_GE(mw->ping_sent_time, before);
    EXPECT_LE(mw->ping_sent_time, after);
}

// The shutdown request sets the countdown to 10, and each tick lowers it by one: 8 ticks take it
// to 2, and the ninth brings it to 1 and schedules the window's deletion.
TEST_F(MainWindowTest, ExitCountdownEndsOnNinthTick) {
    system_shutdown_handler();
    EXPECT_EQ(mw->exit_countdown, 10);

    // With mw_constructed at 0, ticks leave the countdown untouched.
    mw_constructed = 0; // ticks before construction finished do nothing
    tick(3);
    EXPECT_EQ(mw->exit_countdown, 10);
    mw_constructed = 1;

    tick(8);
    EXPECT_EQ(mw->exit_countdown, 2);
    system_shutdown_handler(); // a second request starts over
    EXPECT_EQ(mw->exit_countdown, 10);
    tick(8);
    EXPECT_FALSE(destroyed());
    tick(1);
    EXPECT_EQ(mw->exit_countdown, 1);
    EXPECT_TRUE(destroyed());
}

TEST_F(MainWindowTest, TenthTickForcesExitWithStatusZero) {
    // EXPECT_EXIT runs the block in a child process. The tenth tick has to end that process with
    // status 0, so the print and exit(3) must never be reached.
    EXPECT_EXIT(
        {
            system_shutdown_handler();
            tick(10);
            fprintf(stderr, "still running\n");
            exit(3);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(MainWindowTest, CloseWhileOfflineIsVetoedAndStartsCountdown) {
    // While offline, a vetoable close returns false and starts the same 10-tick countdown as a
    // shutdown request.
    EXPECT_FALSE(mw->Close(false));
    EXPECT_EQ(mw->exit_countdown, 10);
    EXPECT_FALSE(destroyed());
    // A close that cannot be vetoed ends the window at once.
    EXPECT_TRUE(mw->Close(true));
    EXPECT_TRUE(destroyed());
}

TEST_F(MainWindowTest, QueuedUrlLaunchedOnNextTickCutTo1023) {
    char folder[] = "/tmp/qm_browser_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string script = std::string(folder) + "/browser";
    const std::string out = std::string(folder) + "/url";
    {
        std::ofstream s(script);
        // The script writes to a .part file and then renames it, so the poll below never reads a
        // half-written URL.
        s << "#!/bin/sh\nprintf '%s' \"$1\" > '" << out << ".part' && mv '" << out << ".part' '"
          << out << "'\n";
    }
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    vond_set_browser_program(script.c_str());
    own_search_path path(folder, {"mv"});
    ASSERT_TRUE(path.tools_linked);

    std::string url = "http://example.org/";
    // Pads the URL to 2000 characters; open_url keeps only the first 1023 and raises the queued
    // flag.
    url += std::string(2000 - url.size(), 'a');
    open_url(url.c_str());
    EXPECT_EQ(browser_url_queued, 1);
    EXPECT_EQ(strlen(browser_url), 1023u);

    // The queued URL is launched during the tick, which also clears the flag.
    tick(1);
    EXPECT_EQ(browser_url_queued, 0);
    std::string launched;
    poll_until([&] {
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        launched = text.str();
        return !launched.empty();
    });
    // The browser gets the same 1023 characters, and a launch that succeeds leaves no client
    // message pending.
    EXPECT_EQ(launched, url.substr(0, 1023));
    EXPECT_EQ(mw->pending_text_flag, 0);

    unlink(out.c_str());
    unlink(script.c_str());
    unlink((std::string(folder) + "/mv").c_str());
    rmdir(folder);
}

TEST_F(MainWindowTest, FailedBrowserBecomesClientMessage) {
    // A program that cannot be run makes the launch fail. The failure text, including the URL,
    // goes into pending_text.
    vond_set_browser_program("/nonexistent/qm-browser");
    open_url("http://example.org/page");
    tick(1);
    EXPECT_EQ(mw->pending_text_flag, 1);
    EXPECT_STREQ(
        mw->pending_text.text(),
        "\n\nSorry, but I can't seem invoke the FireFox browser.  This is the only browser "
        "I currently trust.\nYou can try to get to the link manually by going to:\n\n"
        "http://example.org/page\n\n");
    // The tick after that prints the pending text and empties it.
    tick(1); // printed and emptied
    EXPECT_EQ(mw->pending_text_flag, 0);
    EXPECT_EQ(mw->pending_text.length(), 0);

    // A null pointer is appended as the text "(null)".
    mw->append_pending_text(nullptr);
    EXPECT_STREQ(mw->pending_text.text(), "(null)");
}

TEST_F(MainWindowTest, TransferFocusMain) {
    // Null is refused without raising a focus request.
    EXPECT_EQ(transfer_focus_main(nullptr), 0);
    EXPECT_EQ(focus_request, 0);

    // A panel inside the main window hands the focus back.
    wxPanel *panel = new wxPanel(mw);
    wxWindow *button = new wxWindow(panel, wxID_ANY);
    EXPECT_EQ(transfer_focus_main(button), 1);
    EXPECT_EQ(focus_request, 1);
    // The main timer's tick consumes the focus request and resets it to 0.
    tick(1);
    EXPECT_EQ(focus_request, 0);
    // A vertical scroll bar carries the same style bit as a floating frame.
    wxScrollBar *bar =
        new wxScrollBar(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    // Even though it carries the floating-frame bit, the scroll bar still hands focus back, as the
    // next check shows.
    ASSERT_EQ(bar->GetWindowStyleFlag() & wxFRAME_FLOAT_ON_PARENT, wxFRAME_FLOAT_ON_PARENT);
    EXPECT_EQ(transfer_focus_main(bar), 1);
    EXPECT_EQ(focus_request, 1);
    focus_request = 0;

    // A frame floating on the main window keeps its clicks.
    wxFrame *floating = new wxFrame(mw, wxID_ANY, "Quellmoor Map", wxDefaultPosition, wxDefaultSize,
                                    wxCAPTION | wxFRAME_FLOAT_ON_PARENT);
    wxWindow *map = new wxWindow(floating, wxID_ANY);
    // A window inside a frame floating on the main window keeps its focus: the call returns 0 and
    // no request is raised.
    EXPECT_EQ(transfer_focus_main(map), 0);
    EXPECT_EQ(focus_request, 0);

    // Inside another top-level window the focus goes to the direct parent.
    wxFrame *other = new wxFrame(nullptr, wxID_ANY, "other");
    wxWindow *inner = new wxWindow(other, wxID_ANY);
    // Inside an unrelated top-level window, the call returns 1 but sets no main-window request.
    // The top-level window itself returns 0.
    EXPECT_EQ(transfer_focus_main(inner), 1);
    EXPECT_EQ(transfer_focus_main(other), 0);
    EXPECT_EQ(focus_request, 0);
    other->Destroy();
}

// The test main fails a test on any toolkit assertion: a login name with a
// byte of 128 or more reaches the title without one.
TEST_F(MainWindowTest, LoginNameWithHighBytesBecomesTitleWithoutAssertion) {
    // The trailing newline is dropped and the high byte shows as '.' in the title. The login also
    // moves the session to playing.
    mw->process_tagged_data("login", "Ren\xe9"
                                     "e\n");
    EXPECT_EQ(mw->GetTitle(), "Quellmoor - Player Ren.e");
    EXPECT_EQ(mw->session_state, session_playing);
}

TEST(ToolkitAssertions, GoToTheDebugLogNotADialog) {
    // Saves the test main's handler so that it is restored after the handler under test has been
    // checked.
    wxAssertHandler_t test_main_handler = wxSetAssertHandler(nullptr);
    install_toolkit_assert_handler();
    {
        debug_log_capture log(1);
        wxFAIL_MSG(wxString::FromUTF8("Ren\xc3\xa9"
                                      "e broke it"));
        EXPECT_TRUE(log.contains("Toolkit assertion \"Assert failure\" failed in ")) << log.text();
        EXPECT_TRUE(log.contains("): Renee broke it\n")) << log.text();
    }
    {
        // At capture level 0, a failed assertion writes nothing to the debug log.
        debug_log_capture silent(0);
        wxFAIL_MSG("not logged");
        EXPECT_FALSE(silent.contains("not logged"));
    }
    wxSetAssertHandler(test_main_handler);
}

TEST(DisplaySize, NonPositiveSizesFallBack) {
    const struct {
        int width, height, stored_width, stored_height;
    } cases[] = {
        {1920, 1080, 1920, 1080}, {0, 700, 640, 700}, {-3, -1, 640, 480}, {800, 0, 800, 480}};
    // Later tests size popups to the display: it is left as it was found.
    const int32_t width = display_width, height = display_height;
    for (const auto &c : cases) {
        store_display_size(c.width, c.height);
        EXPECT_EQ(display_width, c.stored_width);
        EXPECT_EQ(display_height, c.stored_height);
    }
    display_width = width;
    display_height = height;
}

} // namespace
