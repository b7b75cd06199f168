// The popup manager in the real main window: "window_create" payloads and
// their errors, the bar and menu order, safe menu labels, names cut once and
// the popup cap, sizes clamped to the display, "divert" into a popup, and the
// popup buttons redrawn in a new button font.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/menu.h>

#include "client/client_fonts.h"
#include "client/main_window.h"
#include "client/menu_items.h"
#include "client/popup_manager.h"
#include "client/rconfig.h"
#include "display/ansi_display.h"
#include "display/bitmap.h"
#include "display/channel_window.h"
#include "display/glyph_font.h"
#include "display/text_control.h"
#include "net/server_socket.h"
#include "tests/client/offline_host.h"
#include "tests/client/test_game_server.h"
#include "tests/client/window_test_support.h"
#include "tests/support/debug_log_capture.h"
#include "tests/display/ansi_display_text.h"

namespace {

class PopupsInWindow : public testing::Test {
  protected:
    PopupsInWindow() {
        set_system_audio(0);
        if (!text_font) create_client_fonts();
        set_offline_host();
        mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
        mw->session_state = session_playing;
    }
    ~PopupsInWindow() override { close_test_window(mw, 3000); }
    void create(const std::string &payload) {
        mw->process_tagged_data("window_create", payload.c_str());
    }
    vond_popup_manager &manager() { return *mw->popup_manager; }
    // The pixels a button shows now.
    static std::string drawn(vond_image_button *button) {
        int w = 0, h = 0;
        button->GetClientSize(&w, &h);
        vond_bitmap image(w, h);
        button->render(image);
        return std::string(reinterpret_cast<const char *>(image.pixel_data()),
                           size_t(image.stride()) * size_t(h));
    }
    std::vector<std::string> labels(vond_popup_button *list) {
        std::vector<std::string> names;
        for (vond_popup_button *b = list; b; b = b->next)
            names.push_back(b->get_label());
        return names;
    }
    std::vector<std::string> menu_labels() {
        std::vector<std::string> names;
        for (wxMenuItem *item : mw->popups_menu()->GetMenuItems())
            if (item->IsCheckable()) names.push_back(item->GetItemLabel().ToStdString());
        return names;
    }

    debug_log_capture log;
    vond_mw *mw;
};

TEST_F(PopupsInWindow, PayloadMakesAHiddenBarPopupOfTheRequestedTextSize) {
    create("chat\nChat\n80 20\nchannels\n");
    vond_popup_window *window = manager().lookup("chat");
    ASSERT_NE(nullptr, window);
    EXPECT_FALSE(window->IsShown());
    EXPECT_STREQ("channels", window->command);
    EXPECT_EQ("Chat", window->GetTitle());
    int c = 0, l = 0;
    window->display->textctrl->get_char_metrics(&c, &l);
    EXPECT_EQ(wxSize(80 * c, 20 * l + l / 2), window->GetClientSize());
    EXPECT_EQ(wxPoint(48, 48), window->GetPosition());
    EXPECT_EQ(1, window->display->never_lock);
    EXPECT_EQ(1, window->display->textctrl->top_anchored);
    EXPECT_EQ((std::vector<std::string>{"chat"}), labels(manager().bar_buttons));
    EXPECT_EQ((std::vector<std::string>{"chat"}), menu_labels());
    EXPECT_EQ(nullptr, mw->popups_menu()->FindItem(menu_id_popups_not_connected));
    EXPECT_NE(nullptr, mw->popups_menu()->FindItem(111));

    // The same name again is ignored; the saved record remembers 80 by 20.
    create("chat\nOther\n10 10\nx\n");
    EXPECT_EQ(1, manager().popup_count());
    EXPECT_EQ(80, RConfig::GetPopupWindowGeometry("chat").columns);
}

TEST_F(PopupsInWindow, TruncatedPayloadsAreDroppedWithTheirMessage) {
    const struct {
        const char *payload;
        const char *message;
    } cases[] = {
        {"chat", "no name."},
        {"chat\nChat", "no title."},
        {"chat\nChat\n80 20", "no size."},
        {"chat\nChat\n80 20\nchannels", "no command."},
    };
    for (const auto &c : cases) {
        create(c.payload);
        EXPECT_TRUE(
            log.contains(std::string("Error in vond_popup_manager::create_window(), ") + c.message))
            << c.payload;
    }
    EXPECT_EQ(0, manager().popup_count());
}

TEST_F(PopupsInWindow, OptionsBarAndMenuOrderAndCtrlDigits) {
    create("a\nA\n80\ncmd a\n");
    create("b\nB\n80 5\ncmd b\nnoscroll nowrap menuonly\n");
    create("c\nC\n80 5\ncmd c\n");
    EXPECT_EQ((std::vector<std::string>{"c", "a"}), labels(manager().bar_buttons));
    EXPECT_EQ((std::vector<std::string>{"b"}), labels(manager().menu_only_buttons));
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a"}), menu_labels());
    EXPECT_FALSE(manager().menu_only_buttons->IsShown());
    vond_popup_window *b = manager().lookup("b");
    EXPECT_EQ(0, b->display->scrollbar_shown);
    // A size line of one number: one row.
    int c = 0, l = 0;
    manager().lookup("a")->display->textctrl->get_char_metrics(&c, &l);
    EXPECT_EQ(l + l / 2, manager().lookup("a")->GetClientSize().y);

    mw->toggle_popup_number(3);
    EXPECT_TRUE(b->IsShown());
    EXPECT_TRUE(mw->popups_menu()->FindItem(manager().menu_only_buttons->menu_id)->IsChecked());
    EXPECT_EQ(vond_image_button::state_down, manager().menu_only_buttons->get_state());
    mw->toggle_popup_number(1);
    EXPECT_TRUE(manager().lookup("c")->IsShown());
    // The menu item of "a" (added first, id 94) toggles "a".
    wxCommandEvent pick(wxEVT_MENU, 94);
    mw->menu_popups_window(pick);
    EXPECT_TRUE(manager().lookup("a")->IsShown());
    mw->toggle_popup_number(3);
    EXPECT_FALSE(b->IsShown());
    EXPECT_FALSE(mw->popups_menu()->FindItem(manager().menu_only_buttons->menu_id)->IsChecked());

    // Gone again: the menu holds only "Not Connected".
    mw->destroy_popups();
    EXPECT_EQ(0, manager().popup_count());
    EXPECT_EQ(1u, mw->popups_menu()->GetMenuItemCount());
    EXPECT_NE(nullptr, mw->popups_menu()->FindItem(menu_id_popups_not_connected));
}

TEST_F(PopupsInWindow, NamesAreSafeMenuLabelsCutOnceAndCapped) {
    create("a&b\tCtrl+Q\nT\n10 2\nx\n");
    wxMenuItem *item = mw->popups_menu()->FindItem(94);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ("a&&b Ctrl+Q", item->GetItemLabel());
    EXPECT_EQ(nullptr, item->GetAccel());
    EXPECT_NE(nullptr, manager().lookup("a&b\tCtrl+Q"));

    const std::string long_name(150, 'n');
    create(long_name + "\nT\n10 2\nx\n");
    create(long_name + "\nT\n10 2\nx\n");
    EXPECT_EQ(2, manager().popup_count());
    EXPECT_NE(nullptr, manager().lookup(std::string(99, 'n').c_str()));

    for (int i = 0; i < vond_popup_manager::max_popups + 5; ++i)
        create("p" + std::to_string(i) + "\nT\n10 2\nx\n");
    EXPECT_EQ(int(vond_popup_manager::max_popups), manager().popup_count());
    EXPECT_TRUE(log.contains("vond_mw::add_popup_menu_item : too many popup windows!\n"));
    EXPECT_EQ(16, mw->popup_menu_count);
    // Seven refused, one line: a server sending thousands cannot flood the log.
    const std::string text = log.text(), refused = "more than 64 popup windows";
    int lines = 0;
    for (size_t at = text.find(refused); at != std::string::npos; at = text.find(refused, at + 1))
        lines++;
    EXPECT_EQ(1, lines) << text;
}

TEST_F(PopupsInWindow, OpenAndCloseLinesAreNeverTheClientsOwnCommands) {
    // Were these run as typed lines, "//quit" would start the exit.
    create("//quit\nQ\n10 2\n//quit\n");
    mw->toggle_popup_number(1);
    ASSERT_TRUE(manager().lookup("//quit")->IsShown());
    mw->toggle_popup_number(1);
    EXPECT_EQ(0, mw->exit_countdown);
}

TEST_F(PopupsInWindow, PositionsAreSavedAndResetToTheRequestedSize) {
    create("chat\nChat\n30 4\nchannels\n");
    vond_popup_window *window = manager().lookup("chat");
    const wxSize requested = window->GetClientSize();
    // Never placed by a window manager, the window's outer size is not known
    // (the toolkit answers its client size): the record stays as it was, and
    // the next session sizes the popup from the text again. The program
    // under a window manager saves what the frame shows.
    window->Move(300, 200);
    window->SetClientSize(requested.x + 100, requested.y + 50);
    manager().save_positions();
    popup_window_info saved = RConfig::GetPopupWindowGeometry("chat");
    EXPECT_EQ(wxRect(48, 48, 0, 0), wxRect(saved.x, saved.y, saved.width, saved.height));

    wxCommandEvent reset(wxEVT_MENU, 111);
    mw->menu_popups_reset_positions(reset);
    EXPECT_EQ(wxPoint(48, 48), window->GetPosition());
    EXPECT_EQ(requested, window->GetClientSize());
    saved = RConfig::GetPopupWindowGeometry("chat");
    EXPECT_EQ(0, saved.width);
    EXPECT_EQ(30, saved.columns);
}

TEST_F(PopupsInWindow, HugeSizesStayOnTheDisplay) {
    int dw = 0, dh = 0;
    popup_display_area(&dw, &dh);
    create("huge\nHuge\n99999999 99999999\nx\n");
    create("wide\nWide\n-99999999999999999999 5\nx\n");
    for (const char *name : {"huge", "wide"}) {
        const wxSize size = manager().lookup(name)->GetClientSize();
        EXPECT_GE(size.x, 1) << name;
        EXPECT_LE(size.x, dw) << name;
        EXPECT_LE(size.y, dh) << name;
    }
    // A saved size from a file is clamped as well.
    popup_window_info saved = RConfig::GetPopupWindowGeometry("saved");
    saved.width = 2000000000;
    saved.height = 2000000000;
    RConfig::SetPopupWindowGeometry(saved);
    create("saved\nSaved\n10 2\nx\n");
    const wxSize size = manager().lookup("saved")->GetSize();
    EXPECT_LE(size.x, dw);
    EXPECT_LE(size.y, dh);
    EXPECT_GE(size.y, 1);
}

TEST_F(PopupsInWindow, DivertAndAppendReachThePopupByName) {
    // A name of 150 characters is kept cut to 99; the server still names
    // the popup by its whole name.
    const std::string long_name(150, 'L');
    create("chat\nChat\n80 20\nchannels\n");
    create(long_name + "\nLong\n80 20\nx\n");
    for (const std::string &name : {std::string("chat"), long_name}) {
        vond_ansi_display *display = manager().lookup_display(name.substr(0, 99).c_str());
        ASSERT_NE(nullptr, display) << name;
        for (const char *tag : {"divert", "append"}) {
            const std::string text = std::string(tag) + " into " + name.substr(0, 4) + "\n";
            mw->process_tagged_data(tag, name.c_str());
            mw->display_socket_data(text.c_str(), int(text.size()));
            mw->process_tagged_data(*tag == 'd' ? "undivert" : "unappend", "");
            EXPECT_NE(std::string::npos, text_of(display).find(text.substr(0, text.size() - 1)))
                << tag << " " << name.size();
        }
    }
    EXPECT_EQ(std::string::npos, shown_lines(mw).find("Sorry")) << shown_lines(mw);
    // A name no popup has is told in the main output.
    mw->process_tagged_data("append", "nobody");
    EXPECT_NE(std::string::npos,
              shown_lines(mw).find("Sorry, no popup window by that name has been defined."))
        << shown_lines(mw);
}

// A new button font redraws the popup buttons and the channel tabs: their
// sizes come from the bars, not the font, so nothing else would.
TEST_F(PopupsInWindow, ButtonFontChangeRedrawsPopupButtonsAndChannelTabs) {
    // Settings and fonts as they were, also when an assertion ends the test.
    struct restore {
        wxFont small = *ui_font_small, normal = *ui_font;
        int enable = current_config().channel_window_enable;
        ~restore() {
            ui_font_small->set_from_font(small);
            ui_font->set_from_font(normal);
            current_config().channel_window_enable = enable;
        }
    } saved;
    current_config().channel_window_enable = 1;
    mw->process_tagged_data("chdiv", "gossip");
    mw->display_socket_data("hello\n", 6);
    mw->process_tagged_data("chudiv", "");
    create("chat\nChat\n80 20\nchannels\n");
    mw->do_layout();
    vond_popup_button *button = manager().bar_buttons;
    ASSERT_NE(nullptr, button);
    ASSERT_NE(nullptr, mw->channel_window->find("gossip"));
    vond_channel_tab_button *tab = mw->channel_window->find("gossip")->tab;
    const std::string button_before = drawn(button), tab_before = drawn(tab);
    const wxSize button_size = button->GetSize(), tab_size = tab->GetSize();

    // Bold glyphs of the same face: the same cell sizes, other pixels.
    ui_font_small->set_from_font(saved.small.Bold());
    ui_font->set_from_font(saved.normal.Bold());
    mw->apply_button_font();
    // The layout it asked for, as the next tick runs it.
    mw->run_pending_settings_work();
    const std::string button_after = drawn(button), tab_after = drawn(tab);
    EXPECT_EQ(button_size, button->GetSize());
    EXPECT_EQ(tab_size, tab->GetSize());
    // What the buttons show now is what they draw in the new font.
    manager().rebuild_images();
    mw->channel_window->rebuild_images();
    EXPECT_NE(button_before, drawn(button));
    EXPECT_NE(tab_before, drawn(tab));
    EXPECT_EQ(drawn(button), button_after);
    EXPECT_EQ(drawn(tab), tab_after);
}

} // namespace
