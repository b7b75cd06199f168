// vond_settings_application: the main window's settings side toward its
// widgets. The widgets never read a setting back: this object pushes the
// current record's settings and the three glyph fonts into each widget that
// draws with them, and carries out what a changed setting does to the
// windows (a layout, a re-theme, the scroll bar, the fonts). Owned by the
// window, which it serves as the settings listener. GUI thread only.
#pragma once

#include <cstdint>

#include "client/settings_listener.h"

class wxFrame;
class vond_settings_host;
class vond_main_display;
class vond_input_window;
class vond_channel_window;
class vond_popup_manager;
class vond_automap_window;
class vond_group_display;
class vond_stats_bar;
class vond_status_bar;
class vond_direction_buttons;
class vond_hint_buttons;
class vond_fkey_manager;
class vond_panel_manager;
class status_bar_panel;

// The window as its settings reach it. The widget fields refer to the
// window's own pointers, so a child made or removed later is seen; each is
// null while its widget does not exist.
struct settings_window {
    // Repainted after a change; its menu bar shows the settings.
    wxFrame &frame;
    vond_settings_host &host;
    const int32_t &session_state;
    // The re-theme left for the next tick: 1, or 2 with the background.
    int32_t &theme_pending;
    // The next tick sends the settings report.
    int32_t &settings_dirty;
    vond_main_display *const &main_output;
    vond_input_window *const &input_window;
    vond_channel_window *const &channel_window;
    vond_popup_manager *const &popup_manager;
    vond_automap_window *const &automap;
    vond_group_display *const &group_display;
    vond_stats_bar *const &stats_bar;
    vond_status_bar *const &status_bar;
    vond_direction_buttons *const &direction_buttons;
    vond_hint_buttons *const &hint_buttons;
    vond_fkey_manager *const &fkey_buttons;
    vond_panel_manager *const &channel_bar;
    vond_panel_manager *const &popup_bar;
};

class vond_settings_application : public vond_settings_listener {
  public:
    explicit vond_settings_application(const settings_window &window) : window(window) {}

    // The session's status bar, while a session exists; null ends it.
    void attach_session(status_bar_panel *bar) { session_status_bar = bar; }

    // The settings and then the fonts into every widget made so far.
    void push_all();
    // The current record's settings into the widgets: URL clicks and compact
    // mode (text windows), the scroll bar, whether the docked map and group
    // display may show, the group bars and the layout.
    void push_settings();
    // The text font into the text windows and the automap's compass, the UI
    // fonts into the panels and buttons.
    void push_fonts();

    // The text glyph font changed (or compact mode did): every text window
    // and the automap measure it anew, and the record stores it.
    void apply_text_font();
    // The UI fonts changed: the record stores the button font, the buttons
    // rebuild their images and the panels measure again.
    void apply_button_font();
    // The two halves of each: what the record stores, and what the windows
    // do.
    void store_text_font();
    void store_button_font();
    void refit_text_font();
    void refit_button_font();

    void setting_changed(const setting_entry &entry, int value) override;
    void settings_report_due() override;
    void sync_all_settings() override;
    void store_applied_fonts(int changed) override;
    void fonts_applied(int changed) override;
    wxMenuBar *menu_bar() override;

  private:
    settings_window window;
    status_bar_panel *session_status_bar = nullptr;
};
