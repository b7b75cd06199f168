// The tabbed channel window on a real frame: routing into the channel and
// "(all)" panes, tab order and pages, the unread look, the channel cap, long
// names, a clear in the middle of a diversion, and the null-divert log lines.
#include "display/channel_window.h"

#include "display/colour_themes.h"
#include "display/text_control.h"
#include "tests/display/ansi_display_text.h"
#include "tests/display/panel_host.h"
#include "tests/support/debug_log_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <wx/frame.h>

namespace {

class ChannelWindow : public testing::Test {
  protected:
    ChannelWindow() {
        frame = new wxFrame(nullptr, wxID_ANY, "channels", wxPoint(0, 0), wxSize(700, 400));
        window = new vond_channel_window(frame, host);
        window->set_ui_font(panel_host::font.get());
        window->set_geometry(0, 0, 640, 200);
        window->set_shown(1);
    }
    ~ChannelWindow() override {
        delete window;
        frame->Destroy();
    }
    void say(const char *channel, const std::string &text) {
        window->set_divert_channel(channel);
        window->display_socket_data(text.data(), int(text.size()));
        window->clear_divert_channel();
    }
    std::vector<std::string> tab_order() const {
        std::vector<std::string> names;
        for (vond_channel_node *n = window->channels; n; n = n->next)
            names.push_back(n->name);
        return names;
    }

    panel_host host;
    debug_log_capture log;
    wxFrame *frame;
    vond_channel_window *window;
};

TEST_F(ChannelWindow, TextGoesToItsChannelAndToAllInNameOrder) {
    say("gossip", "hello there\n");
    say("auction", "a sword\n");
    EXPECT_EQ((std::vector<std::string>{"(all)", "auction", "gossip"}), tab_order());
    vond_channel_node *gossip = window->find("gossip");
    vond_channel_node *auction = window->find("auction");
    EXPECT_NE(std::string::npos, text_of(gossip->pane).find("hello there"));
    EXPECT_EQ(std::string::npos, text_of(gossip->pane).find("a sword"));
    EXPECT_NE(std::string::npos, text_of(auction->pane).find("a sword"));
    const std::string all = text_of(window->all_channel->pane);
    EXPECT_LT(all.find("hello there"), all.find("a sword"));

    // "(all)" was made first and is current; the others are unread.
    EXPECT_EQ(window->all_channel, window->current);
    EXPECT_EQ(vond_image_button::state_up, window->all_channel->tab->get_state());
    EXPECT_EQ(vond_image_button::state_down, gossip->tab->get_state());
    EXPECT_EQ(gossip->tab->get_state(), gossip->tab->page_button->get_state());

    // Tabs sit in name order, left to right, the current pane shown.
    EXPECT_LT(window->all_channel->tab->GetPosition().x, auction->tab->GetPosition().x);
    EXPECT_LT(auction->tab->GetPosition().x, gossip->tab->GetPosition().x);
    EXPECT_TRUE(window->all_channel->pane->IsShown());
    EXPECT_FALSE(gossip->pane->IsShown());
    EXPECT_FALSE(window->blank_pane->IsShown());

    // A press on the unread tab selects it; the old current is read.
    window->tab_pressed(gossip->tab);
    EXPECT_EQ(gossip, window->current);
    EXPECT_EQ(vond_image_button::state_up, gossip->tab->get_state());
    EXPECT_EQ(0, gossip->tab->unread);
    EXPECT_EQ(vond_image_button::state_disabled, window->all_channel->tab->get_state());
    EXPECT_EQ(vond_image_button::state_down, auction->tab->get_state());
    EXPECT_TRUE(gossip->pane->IsShown());
    EXPECT_FALSE(window->all_channel->pane->IsShown());
}

TEST_F(ChannelWindow, LongNamesAreCutOnceAndFoundAgain) {
    const std::string name(50, 'x');
    say(name.c_str(), "one\n");
    say(name.c_str(), "two\n");
    say("(all)", "three\n");
    ASSERT_EQ(2u, tab_order().size());
    vond_channel_node *node = window->find(name.c_str());
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(std::string(39, 'x'), node->name);
    EXPECT_STREQ(node->name, node->tab->get_label());
    // A channel named "(all)" is the combined one: its text is there once.
    const std::string all = text_of(window->all_channel->pane);
    EXPECT_EQ(all.find("three"), all.rfind("three"));
}

TEST_F(ChannelWindow, ChannelsPastTheCapGoToAllWithOneLogLine) {
    for (int i = 0; i < vond_channel_window::max_channels; ++i)
        say(("ch" + std::to_string(100 + i)).c_str(), "x\n");
    ASSERT_EQ(size_t(vond_channel_window::max_channels + 1), tab_order().size());
    say("zz extra", "overflow one\n");
    say("zz more", "overflow two\n");
    EXPECT_EQ(size_t(vond_channel_window::max_channels + 1), tab_order().size());
    const std::string all = text_of(window->all_channel->pane);
    EXPECT_NE(std::string::npos, all.find("overflow one"));
    EXPECT_EQ(all.find("overflow two"), all.rfind("overflow two"));
    const std::string text = log.text();
    const std::string line = "more than 64 channels";
    ASSERT_NE(std::string::npos, text.find(line)) << text;
    EXPECT_EQ(text.find(line), text.rfind(line));
}

TEST_F(ChannelWindow, ClearDuringADiversionLosesNoText) {
    window->set_divert_channel("gossip");
    window->display_socket_data("before\n", 7);
    window->clear();
    EXPECT_EQ(nullptr, window->channels);
    EXPECT_TRUE(window->blank_pane->IsShown());
    window->display_socket_data("after\n", 6);
    window->clear_divert_channel();
    vond_channel_node *gossip = window->find("gossip");
    ASSERT_NE(nullptr, gossip);
    ASSERT_NE(nullptr, window->all_channel);
    EXPECT_NE(std::string::npos, text_of(gossip->pane).find("after"));
    EXPECT_NE(std::string::npos, text_of(window->all_channel->pane).find("after"));
    EXPECT_FALSE(log.contains("null divert channel")) << log.text();

    // Outside a diversion: text and a second "chudiv" are logged and dropped.
    window->display_socket_data("stray\n", 6);
    window->clear_divert_channel();
    EXPECT_TRUE(log.contains(
        "Error in vond_channel_window::display_socket_data(), null divert channel?\n"));
    EXPECT_TRUE(log.contains(
        "Error in vond_channel_window::clear_divert_channel(), null divert channel?\n"));
    EXPECT_EQ(std::string::npos, text_of(gossip->pane).find("stray"));
}

TEST_F(ChannelWindow, PagesAndTabWidths) {
    for (int i = 0; i < 19; ++i)
        say(("c" + std::to_string(10 + i)).c_str(), "x\n");
    // Twenty tabs on page 0 share the room.
    int tw = 0, th = 0;
    panel_host::font->measure_text("123456789012345678", &tw, &th);
    const int room = 640 - th - 5;
    EXPECT_EQ(std::min(tw + th, room / 20 - 2), window->all_channel->tab->GetClientSize().x);

    // Moving the current channel away makes the next one current.
    vond_channel_node *all = window->all_channel;
    window->page_pressed(all->tab->page_button);
    EXPECT_EQ(1, all->page);
    EXPECT_EQ(window->find("c10"), window->current);
    EXPECT_FALSE(all->tab->IsShown());

    // The stand-alone button shows page 1, which holds only "(all)".
    window->page_pressed(window->page_button);
    EXPECT_EQ(1, window->page);
    EXPECT_EQ(all, window->current);
    EXPECT_EQ(vond_image_button::state_down, window->page_button->get_state());
    EXPECT_TRUE(all->tab->IsShown());
    EXPECT_FALSE(window->find("c10")->tab->IsShown());
    // Back again: the old current comes back.
    window->page_pressed(window->page_button);
    EXPECT_EQ(window->find("c10"), window->current);

    // Moving "(all)" home empties page 1: its "(no channel)" tab appears.
    window->page_pressed(window->page_button);
    window->page_pressed(all->tab->page_button);
    EXPECT_TRUE(window->no_channel_tab->IsShown());
    EXPECT_TRUE(window->blank_pane->IsShown());
}

TEST_F(ChannelWindow, TabImagesFollowTheTable) {
    say("gossip", "x\n");
    vond_channel_tab_button *tab = window->find("gossip")->tab;
    const int w = tab->GetClientSize().x;
    vond_bitmap shown(w, tab->GetClientSize().y);
    tab->render(shown);
    // Unread: grey border, face slot 18, a red label, black top corners.
    EXPECT_EQ((vond_rgb{128, 128, 128}), pixel(shown, 0, 5));
    EXPECT_EQ((vond_rgb{0, 0, 0}), pixel(shown, 0, 0));
    EXPECT_EQ(theme_color(slot_toggled_face), pixel(shown, 3, shown.GetHeight() - 1));
    bool red = false;
    for (int y = 0; y < shown.GetHeight(); ++y)
        for (int x = 0; x < w; ++x)
            red = red || (pixel(shown, x, y).red > 150 && pixel(shown, x, y).green < 60);
    EXPECT_TRUE(red);
}

} // namespace
