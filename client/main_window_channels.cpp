// vond_mw's tabbed channel window: made with the window (the layout places it
// above the main output while playing), and the keys' and commands' access to
// its current pane.
#include "client/client_fonts.h"
#include "client/main_window.h"
#include "client/window_display_host.h"
#include "display/channel_window.h"
#include "display/main_display.h"

void vond_mw::create_channel_window() {
    channel_window = new vond_channel_window(this, *display_host);
    channel_bar = channel_window;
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
