// The session log switched from its menu item while the window runs: the
// text shown while it is on goes to the file, the text before and after
// does not.
#include <gtest/gtest.h>

#include <wx/event.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "client/keeping.h"
#include "client/main_window.h"
#include "client/rconfig.h"
#include "display/main_display.h"
#include "runtime/config_directory.h"
#include "tests/support/poll_until.h"
#include "tests/support/saved_env.h"
#include "tests/support/test_files.h"

namespace {

class SessionLogSwitch : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qm_log_switch_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        setenv("HOME", home.c_str(), 1);
        ASSERT_EQ(vond_client_set_up_config_directory("Quellmoor"), 1);
        set_system_audio(0);
        mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
    }
    void TearDown() override {
        if (mw && !wxTheApp->IsScheduledForDestruction(mw)) mw->Destroy();
        wxTheApp->ProcessIdle();
        set_system_audio(1);
        EXPECT_EQ(std::system(("rm -rf '" + home + "'").c_str()), 0);
    }
    void switch_log() {
        // Sends the same menu event a click would, so each call flips the session log on or off.
        wxCommandEvent event(wxEVT_MENU, menu_id_log_every_session);
        mw->GetEventHandler()->ProcessEvent(event);
    }
    void tick() {
        // Runs one pass of the window's 20 ms tick by hand; the log takes shown text only at a
        // tick.
        wxTimerEvent event(*mw->main_timer);
        mw->OnTimer(event);
    }
    // The one file of the log before a login; empty while there is none.
    std::string log_text() {
        const std::string folder = home + "/.Quellmoor/logs/quellmoor";
        const std::set<std::string> names = folder_names(folder);
        // No folder yet, or more than one file, gives an empty string, so a poll on it simply
        // keeps waiting.
        if (names.size() != 1) return std::string();
        std::ifstream in(folder + "/" + *names.begin(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    saved_env saved_home{"HOME"};
    std::string home;
    vond_mw *mw = nullptr;
};

TEST_F(SessionLogSwitch, OnFromTheMenuTakesTheTextThatFollowsAndOffStopsIt) {
    mw->main_output->add_text("shown before the log\n");
    // The tick before the switch lets the window take this line while the log is still off.
    tick();
    switch_log();
    mw->main_output->add_text("shown while logging\n");
    // Ticks every 5 ms until the line is in the file, for at most hang_limit.
    ASSERT_TRUE(
        poll_until([&] { return log_text().find("shown while logging\n") != std::string::npos; },
                   std::chrono::milliseconds(5), hang_limit, [&] { tick(); }))
        << log_text();
    switch_log();
    mw->main_output->add_text("shown after the log\n");
    // The tick after switching off gives the log its chance to take this line; the check below
    // shows it did not.
    tick();
    const std::string text = log_text();
    EXPECT_EQ(text.find("before the log"), std::string::npos) << text;
    EXPECT_EQ(text.find("after the log"), std::string::npos) << text;
}

} // namespace
