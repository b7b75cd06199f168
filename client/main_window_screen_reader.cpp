// vond_mw's screen-reader mode: its menu and keys, and the main output's
// lines handed to it while it is on.
#include <cstdlib>

#include "client/accessibility_menu.h"
#include "client/main_window.h"
#include "client/panel_keys.h"
#include "client/popup_manager.h"
#include "client/screen_reader_mode.h"
#include "display/channel_window.h"
#include "display/input_window.h"
#include "display/main_display.h"

namespace {

// Lets screen_reader_mode reach the window. It writes messages to the main output and installs the
// line listener on the main output, the channel window and the popups, each only if that widget
// exists. It holds a reference to the window, so destroy_screen_reader deletes it after the mode
// that uses it.
class window_screen_reader_host : public screen_reader_host {
  public:
    explicit window_screen_reader_host(vond_mw &window) : window(window) {}
    void tell_player(const char *text) override {
        // The text is marked as a client message before it is printed, and the refresh makes it
        // show at once.
        window.begin_client_message();
        window.print(text);
        window.refresh_main_output();
    }
    void listen_to_main_output(vond_line_listener *listener) override {
        if (window.main_output) window.main_output->line_listener = listener;
    }
    void listen_to_channels(vond_line_listener *listener) override {
        if (window.channel_window) window.channel_window->line_listener = listener;
    }
    void listen_to_popups(vond_line_listener *listener) override {
        if (window.popup_manager) window.popup_manager->set_line_listener(listener);
    }

  private:
    vond_mw &window;
};

} // namespace

void vond_mw::create_screen_reader() {
    screen_reader_window = new window_screen_reader_host(*this);
    // When SPEECHD_ADDRESS is unset, an empty address is passed.
    const char *address = getenv("SPEECHD_ADDRESS");
    screen_reader = new screen_reader_mode(*screen_reader_window, load_accessibility_settings(),
                                           address ? address : "");
    screen_reader->attach_menu(menu_bar, this);
    attach_review_keys();
    panel_walk = new panel_keys(*this, *this, input_window);
    // Both the review keys and the panel keys hook wxEVT_CHAR_HOOK. Each handler skips the keys it
    // does not take, so the other handler still sees them.
    Bind(wxEVT_CHAR_HOOK, &vond_mw::on_panel_key, this);
    Bind(wxEVT_MENU, &vond_mw::on_panel_menu, this, menu_id_next_panel, menu_id_previous_panel);
}

void vond_mw::on_panel_key(wxKeyEvent &event) {
    // Keys that panel_walk does not consume are passed on to the focused control.
    if (!panel_walk || !panel_walk->key(event)) event.Skip();
}

void vond_mw::on_panel_menu(wxCommandEvent &event) {
    // Any other id in the bound range steps backwards.
    if (panel_walk) panel_walk->step(event.GetId() == menu_id_next_panel ? 1 : -1);
}

void vond_mw::destroy_screen_reader() {
    // Handlers are unbound before their objects are deleted, so no event reaches a freed object.
    // The mode is deleted before the host it refers to.
    Unbind(wxEVT_CHAR_HOOK, &vond_mw::on_panel_key, this);
    Unbind(wxEVT_MENU, &vond_mw::on_panel_menu, this, menu_id_next_panel, menu_id_previous_panel);
    delete panel_walk;
    panel_walk = nullptr;
    detach_review();
    delete screen_reader;
    screen_reader = nullptr;
    delete screen_reader_window;
    screen_reader_window = nullptr;
}

void vond_mw::show_accessibility_key_help() {
    for (int i = 0; i < accessibility_key_help_count; i++)
        print(accessibility_key_help[i]);
}
