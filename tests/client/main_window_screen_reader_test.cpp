// Screen-reader mode in the window: what the main output, the channel
// window and the server's popups show reaches a speech service of the
// test's own, as the player reads it, and the player's own keys reach the
// mode.
#include "client/main_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/textctrl.h>

#include "client/client_fonts.h"
#include "client/popup_manager.h"
#include "client/rconfig.h"
#include "client/screen_reader_mode.h"
#include "display/find_bar.h"
#include "display/main_display.h"
#include "display/text_control.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/poll_until.h"
#include "tests/support/ssip_peer.h"
#include "tests/support/toolkit_events.h"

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
    // Screen-reader mode on, the dragon lines the find tests seek spoken,
    // and the find bar open.
    void open_find_bar_over_the_dragons() {
        mw->screen_reader->set_screen_reader_setting(screen_reader_on);
        tick(3);
        data("A dragon lands.\nRain.\nThe dragon sleeps.\nRain.\nA DRAGON wakes.\n");
        tick(3);
        mw->open_find_bar();
    }
    // What is spoken up to the find bar's opening, and then lines_then.
    static std::vector<std::string> after_the_dragons(const std::vector<std::string> &lines_then) {
        std::vector<std::string> lines = {"Screen reader mode is on: new text is spoken.",
                                          "A dragon lands.",
                                          "Rain.",
                                          "The dragon sleeps.",
                                          "Rain.",
                                          "A DRAGON wakes."};
        lines.insert(lines.end(), lines_then.begin(), lines_then.end());
        return lines;
    }
    // Serves the toolkit until the find bar's status, counted or sought on
    // its timer, is status; false only after a hang.
    bool find_status_becomes(const std::string &status) {
        return poll_until([&] { return mw->find_bar->status_text() == status; },
                          std::chrono::milliseconds(10), hang_limit,
                          [] { serve_events_sent_so_far(); });
    }
    // A key in the find bar's field, as the player presses it there.
    void find_key(int code, bool shift = false) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = code;
        key.SetShiftDown(shift);
        wxTextCtrl *field = mw->find_bar->field();
        key.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(key);
    }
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

// Each step the player takes in the find bar says where it stands; what
// arriving text changes there is only shown, and nothing is said while off.
TEST_F(ScreenReaderInWindow, TheFindBarSaysWhereTheMatchIs) {
    open_find_bar_over_the_dragons();
    ASSERT_TRUE(mw->find_bar->is_open());
    mw->find_bar->field()->SetValue("dragon");
    find_key(WXK_RETURN);
    find_key(WXK_RETURN);
    // At the oldest match: it stays, and nothing new is said.
    find_key(WXK_RETURN);
    data("A dragon roars.\n");
    tick(3);
    EXPECT_EQ("4 of 4", mw->find_bar->status_text());
    find_key(WXK_RETURN, true);
    mw->find_bar->field()->SetValue("griffin");
    mw->screen_reader->set_screen_reader_setting(screen_reader_off);
    tick(3);
    mw->find_bar->field()->SetValue("rain");
    find_key(WXK_RETURN);
    mw->screen_reader->set_screen_reader_setting(screen_reader_on);
    tick(3);
    EXPECT_TRUE(heard(after_the_dragons({"1 of 3", "2 of 3", "3 of 3", "A dragon roars.", "3 of 4",
                                         "Not found", "Screen reader mode is off.",
                                         "Screen reader mode is on: new text is spoken."})))
        << testing::PrintToString(peer.spoken());
}

// A total counted after the match shows: the match's place is shown at
// once, and only the final status is said, once, with no partial count.
TEST_F(ScreenReaderInWindow, AFindBarCountedLaterSaysOnlyTheFinalStatus) {
    open_find_bar_over_the_dragons();
    mw->find_bar->count_at_once = 4;
    mw->find_bar->field()->SetValue("dragon");
    EXPECT_EQ("1 of ...", mw->find_bar->status_text());
    find_key(WXK_RETURN);
    EXPECT_EQ("2 of ...", mw->find_bar->status_text());
    ASSERT_TRUE(find_status_becomes("2 of 3"));
    mw->find_bar->field()->SetValue("rain");
    ASSERT_TRUE(find_status_becomes("1 of 2"));
    EXPECT_TRUE(heard(after_the_dragons({"2 of 3", "1 of 2"})))
        << testing::PrintToString(peer.spoken());
}

// A popup's text is spoken once as it arrives, its title first: opening the
// popup, drawing it again or laying it out anew says nothing more; text that
// replaces it, or is added to it, is spoken with the title again. While the
// mode is off nothing of it is.
TEST_F(ScreenReaderInWindow, APopupsTextIsSpokenOnceAsItArrives) {
    mw->session_state = session_playing;
    mw->screen_reader->set_screen_reader_setting(screen_reader_off);
    auto to_popup = [&](const char *tag, const std::string &text) {
        mw->process_tagged_data(tag, "who");
        data(text);
        mw->process_tagged_data(*tag == 'd' ? "undivert" : "unappend", "");
    };
    mw->process_tagged_data("window_create", "who\nWho is online\n44 9\nwho\n");
    vond_popup_window *popup = mw->popup_manager->lookup("who");
    ASSERT_NE(nullptr, popup);
    to_popup("divert", "Unheard while off.\r\n");
    mw->screen_reader->set_screen_reader_setting(screen_reader_on);
    tick(3);

    to_popup("divert", "\x1b[1;37mPlayers tonight:\x1b[0m\r\n\x1b[33mAyla\r\nBorin\x1b[0m\r\n");
    popup->Show(true);
    popup->SetClientSize(300, 120);
    popup->display->set_size(0, 0, 300, 120);
    popup->display->refresh_display();
    popup->display->change_font(text_font);
    popup->display->update(true);
    wxTheApp->ProcessIdle();
    data("The owl hoots.\n");
    to_popup("divert", "Nobody is online.\r\n");
    to_popup("append", "Cerys arrives.\r\n");
    tick(3);
    ASSERT_TRUE(heard({"Screen reader mode is on: new text is spoken.", "Who is online",
                       "Players tonight:", "Ayla", "Borin", "The owl hoots.", "Who is online",
                       "Nobody is online.", "Who is online", "Cerys arrives."}))
        << testing::PrintToString(peer.spoken());
}

} // namespace

namespace {

// A match sought far back on the timer: the status says nothing until the
// answer is in, then the match is marked and the answer said once; the
// same for "Not found".
TEST_F(ScreenReaderInWindow, AFindBarSoughtFarBackSaysOnlyTheAnswer) {
    open_find_bar_over_the_dragons();
    mw->find_bar->count_at_once = 4;
    mw->find_bar->seek_at_once = 4;
    mw->find_bar->field()->SetValue("lands");
    EXPECT_EQ("", mw->find_bar->status_text()) << "no answer before it is known";
    ASSERT_TRUE(find_status_becomes("1 of 1"));
    EXPECT_TRUE(mw->main_output->textctrl->has_selection()) << "the match is marked";
    mw->find_bar->field()->SetValue("landed");
    EXPECT_EQ("1 of 1", mw->find_bar->status_text()) << "no answer before it is known";
    ASSERT_TRUE(find_status_becomes("Not found"));
    EXPECT_FALSE(mw->main_output->textctrl->has_selection());
    EXPECT_TRUE(heard(after_the_dragons({"1 of 1", "Not found"})))
        << testing::PrintToString(peer.spoken());
}

} // namespace
