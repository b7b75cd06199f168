// Screen-reader mode in the window: what the main output and the channel
// window show reaches a speech service of the test's own, as the player
// reads it, and the player's own keys reach the mode.
#include "client/main_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>

#include "client/client_fonts.h"
#include "client/rconfig.h"
#include "client/screen_reader_mode.h"
#include "display/main_display.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/poll_until.h"
#include "tests/support/ssip_peer.h"

namespace {

class ScreenReaderInWindow : public testing::Test {
  protected:
    void SetUp() override {
        set_system_audio(0);
        if (!text_font) create_client_fonts();
        setenv("SPEECHD_ADDRESS", peer.address().c_str(), 1);
        mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
        ASSERT_NE(nullptr, mw->screen_reader);
    }
    void TearDown() override {
        if (!wxTheApp->IsScheduledForDestruction(mw)) mw->Destroy();
        wxTheApp->ProcessIdle();
        set_system_audio(1);
        unsetenv("SPEECHD_ADDRESS");
        remove_tree(folder);
    }
    void tick(int count = 1) {
        wxTimerEvent event(*mw->main_timer);
        for (int i = 0; i < count; i++)
            mw->OnTimer(event);
    }
    void data(const std::string &text) { mw->display_socket_data(text.data(), int(text.size())); }
    bool heard(const std::vector<std::string> &lines) {
        return poll_until([&] { return peer.spoken() == lines; });
    }
    log_capture log{1};
    std::string folder = make_temp_folder("qm_reader_window");
    ssip_peer peer{folder + "/ssip"};
    vond_mw *mw = nullptr;
};

TEST_F(ScreenReaderInWindow, TheKeySwitchesItAndTheTextIsSpokenPlain) {
    mw->screen_reader->set_screen_reader_setting(screen_reader_off);
    data("Not spoken while off.\n");
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = 'R';
    key.SetAltDown(true);
    mw->ProcessWindowEvent(key);
    ASSERT_TRUE(mw->screen_reader->is_on());
    tick(3);
    data("\x1b[1;31mThe \x1b[32mgreen\x1b[0m door opens.\n\x1b[33mHP:100> ");
    // The prompt once it has stood still.
    tick(3);
    mw->process_tagged_data("chdiv", "gossip");
    data("Tam says, 'Hail.'\n");
    mw->process_tagged_data("chudiv", "");
    mw->append_pending_text("Connection to server closed.");
    tick(3);
    ASSERT_TRUE(heard({"Screen reader mode is on: new text is spoken.", "The green door opens.",
                       "HP:100> ", "gossip: Tam says, 'Hail.'", "Connection to server closed."}))
        << testing::PrintToString(peer.spoken());
}

} // namespace
