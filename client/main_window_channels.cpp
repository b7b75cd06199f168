// vond_mw's tabbed channel window: made with the window (the layout places it
// above the main output while playing), the session's interface to it, and
// the keys' and commands' access to its current pane.
#include "client/client_fonts.h"
#include "client/main_window.h"
#include "client/window_display_host.h"
#include "client/main_window_session.h"
#include "client/session_panels.h"
#include "display/channel_window.h"
#include "display/main_display.h"

namespace {

class channel_window_panel : public channel_panel {
  public:
    void start_text_batch() override {
        if (vond_channel_window *w = window()) w->start_text_batch();
    }
    void end_text_batch() override {
        if (vond_channel_window *w = window()) w->end_text_batch();
    }
    void display_socket_data(const char *text, int length) override {
        if (vond_channel_window *w = window()) w->display_socket_data(text, length);
    }
    void set_divert_channel(const char *name) override {
        if (vond_channel_window *w = window()) w->set_divert_channel(name);
    }
    void clear_divert_channel() override {
        if (vond_channel_window *w = window()) w->clear_divert_channel();
    }

  private:
    static vond_channel_window *window() { return g_mw ? g_mw->channel_window : nullptr; }
};

channel_window_panel channel_window_adapter;

} // namespace

void vond_mw::create_channel_window() {
    channel_window = new vond_channel_window(this, *display_host);
    channel_bar = channel_window;
}

void vond_mw::attach_channel_panel() {
    if (session_parts) session_parts->panels.channel = &channel_window_adapter;
}

void vond_mw::destroy_channel_window() {
    if (channel_bar == channel_window) channel_bar = nullptr;
    delete channel_window;
    channel_window = nullptr;
}

void vond_mw::clear_channel_window() {
    if (channel_window) channel_window->clear();
    refresh_main_output();
}

int vond_mw::is_channel_following() {
    return channel_window ? channel_window->is_following() : 1;
}

void vond_mw::set_channel_following(int flag) {
    if (channel_window) channel_window->set_following(flag);
}

void vond_mw::clear_channel_selection() {
    if (channel_window) channel_window->clear_selection();
}
