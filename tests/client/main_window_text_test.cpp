// The main window's text side: received text reaches the main output through
// the session's routing, client messages follow the main output again, the
// prompt is passed on at the third tick, and a flood is worked off over
// several ticks instead of holding one.
#include "client/main_window.h"

#include <gtest/gtest.h>

#include <string>

#include <wx/app.h>

#include "client/client_fonts.h"
#include "client/rconfig.h"
#include "display/automap_window.h"
#include "display/main_display.h"
#include "display/text_control.h"
#include "tests/client/window_test_support.h"
#include "tests/support/stepping_clock.h"

namespace {

class MainWindowText : public testing::Test {
  protected:
    void SetUp() override {
        set_system_audio(0);
        if (!text_font) create_client_fonts();
        mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
        ASSERT_NE(nullptr, mw->main_output);
    }
    void TearDown() override {
        if (!wxTheApp->IsScheduledForDestruction(mw)) mw->Destroy();
        wxTheApp->ProcessIdle();
        set_system_audio(1);
    }
    void tick(int count = 1) {
        wxTimerEvent event(*mw->main_timer);
        for (int i = 0; i < count; i++)
            mw->OnTimer(event);
    }
    // Every line of the main output joined with '|'.
    std::string shown() const { return shown_lines(mw); }
    uint32_t colour_of_last_text() const {
        const vond_text_line_store &s = mw->main_output->textctrl->lines();
        return s.colour_at(s.text_bytes() - 1, nullptr);
    }

    vond_mw *mw = nullptr;
};

// A new character's panels: the docked map on the left (its width and 4),
// hint buttons on the right (101 pixels), the F-key bar (46) and the status
// bar's room (21) under the input line (48), the stats bar's two rows (42)
// over it; the bars keep their room while hidden offline.
TEST_F(MainWindowText, MainOutputFillsTheWindowAboveTheInputLine) {
    int w = 0, h = 0;
    mw->GetClientSize(&w, &h);
    wxRect r = mw->main_output->GetRect();
    const int left = mw->automap->get_width() + 4;
    EXPECT_EQ(left, r.x);
    EXPECT_EQ(w - 101 - left, r.width);
    EXPECT_EQ(h - 46 - 21 - 48 - 42, r.height);
    EXPECT_EQ(mw->main_output, mw->output_target);
}

TEST_F(MainWindowText, ServerTextIsShownInItsColours) {
    mw->begin_socket_data();
    const char text[] = "\x1b[31mred text\n";
    mw->display_socket_data(text, sizeof(text) - 1);
    mw->end_socket_data();
    EXPECT_NE(std::string::npos, shown().find("|red text|"));
    const vond_text_line_store &s = mw->main_output->textctrl->lines();
    EXPECT_EQ(0xaa0000u, s.colour_at(s.text_bytes() - 2, nullptr));
}

TEST_F(MainWindowText, ClientMessagesStartALineInWhiteAndFollowTheOutput) {
    for (int i = 0; i < 100; ++i)
        mw->print("filler\n");
    const char red[] = "\x1b[1m\x1b[31mprompt";
    mw->display_socket_data(red, sizeof(red) - 1);
    mw->scroll_up_lines(3);
    EXPECT_FALSE(mw->is_main_output_following());
    mw->begin_client_message();
    mw->print("note");
    EXPECT_TRUE(mw->is_main_output_following());
    EXPECT_NE(std::string::npos, shown().find("|prompt|note|"));
    EXPECT_EQ(0xa0a0a0u, colour_of_last_text());
}

TEST_F(MainWindowText, PendingTextIsPrintedOnTheNextTick) {
    mw->append_pending_text("queued message\n");
    EXPECT_EQ(std::string::npos, shown().find("queued message"));
    tick();
    EXPECT_NE(std::string::npos, shown().find("|queued message|"));
    EXPECT_EQ(0, mw->pending_text_flag);
}

TEST_F(MainWindowText, PromptWithoutNewlineIsPassedOnAtTheThirdTick) {
    const char prompt[] = "\nHP:100> ";
    mw->display_socket_data(prompt, sizeof(prompt) - 1);
    tick(2);
    EXPECT_EQ(1, mw->main_output->has_partial_line());
    tick();
    EXPECT_EQ(0, mw->main_output->has_partial_line());
    EXPECT_EQ(0, mw->text_output.prompt_ticks);
}

// More text than a tick's budget can show arrives at once: the tick ends on
// time with the rest waiting, and later ticks show all of it in order.
TEST_F(MainWindowText, FloodIsWorkedOffOverSeveralTicks) {
    // Each look at the clock costs 1 ms of the tick's budget: a tick takes a
    // few dozen slices of the flood.
    stepping_clock clock(1000);
    std::string flood;
    for (int i = 0; flood.size() < 8u << 20; ++i)
        flood += "\x1b[3" + std::to_string(1 + i % 7) + "mflood line " + std::to_string(i) + "\n";
    mw->begin_text_tick();
    for (size_t at = 0; at < flood.size(); at += 10000)
        mw->display_socket_data(flood.data() + at,
                                static_cast<int>(std::min<size_t>(10000, flood.size() - at)));
    mw->catch_up_text();
    mw->end_text_tick();
    EXPECT_GT(mw->main_output->backlog_bytes(), 0u);
    mw->print("after the flood\n"); // waits behind it
    int ticks = 0;
    while (mw->main_output->backlog_bytes() && ticks < 2000) {
        tick();
        ++ticks;
    }
    EXPECT_EQ(0u, mw->main_output->backlog_bytes());
    EXPECT_GT(ticks, 1);
    const std::string all = shown();
    size_t last_line = all.rfind("|flood line ");
    ASSERT_NE(std::string::npos, last_line);
    EXPECT_LT(last_line, all.find("|after the flood|"));
}

} // namespace
