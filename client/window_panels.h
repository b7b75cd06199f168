// The main window's widgets as the game session sees them: one small adapter
// per panel, each holding the widget it drives. The window hands them to the
// session once, when the session starts: every widget exists by then and is
// deleted only after the session has gone. GUI thread only.
#pragma once

#include "client/ansi_display_panel.h"
#include "client/bar_panels.h"
#include "client/session_panels.h"

class wxFrame;
class vond_panel_host;
class vond_main_display;
class vond_group_display;
class vond_stats_bar;
class vond_status_bar;
class vond_popup_manager;
class vond_channel_window;
class vond_automap_window;
class vond_hint_buttons;
class vond_fkey_manager;
class vond_direction_buttons;
class vond_line_edit;

class popup_manager_panel : public popup_panel {
  public:
    explicit popup_manager_panel(vond_popup_manager &manager) : manager(manager) {}
    text_display_panel *lookup_display(const char *name) override;
    void create_window(const char *data) override;
    void destroy_all() override;

  private:
    vond_popup_manager &manager;
};

class channel_window_panel : public channel_panel {
  public:
    explicit channel_window_panel(vond_channel_window &channels) : channels(channels) {}
    void start_text_batch() override;
    void end_text_batch() override;
    void display_socket_data(const char *text, int length) override;
    void set_divert_channel(const char *name) override;
    void clear_divert_channel() override;

  private:
    vond_channel_window &channels;
};

class automap_window_panel : public automap_panel {
  public:
    automap_window_panel(vond_automap_window &map, vond_panel_host &window)
        : map(map), window(window) {}
    void process_socket_data(const char *text, int length) override;
    void walk_failed(const char *text, int length) override;
    void set_area_name(const char *text) override;
    void set_combat(const char *data) override;
    void clear_combat(const char *data) override;
    void set_exits(int mask) override;
    // The map cleared and put back where the settings place it.
    void reset() override;

  private:
    vond_automap_window &map;
    vond_panel_host &window;
};

class hint_bar_panel : public hint_buttons_panel {
  public:
    explicit hint_bar_panel(vond_hint_buttons &hints) : hints(hints) {}
    void clear_buttons() override;
    void setup_button(const char *name, const char *payload) override;
    void reset() override;
    // Only the client itself sets buttons by number (Connect and Quit).
    void set_button(int number, const char *label, const char *command) override;

  private:
    vond_hint_buttons &hints;
};

class fkey_bar_panel : public fkey_panel {
  public:
    explicit fkey_bar_panel(vond_fkey_manager &fkeys) : fkeys(fkeys) {}
    void setup_button(const char *name, const char *payload) override;
    void set_active(int active) override;

  private:
    vond_fkey_manager &fkeys;
};

class direction_pad_panel : public direction_buttons_panel {
  public:
    explicit direction_pad_panel(vond_direction_buttons &pad) : pad(pad) {}
    void enable_all() override;
    void disable_all() override;
    void set_exits(int mask) override;

  private:
    vond_direction_buttons &pad;
};

class line_edit_panel : public input_line_panel {
  public:
    explicit line_edit_panel(vond_line_edit &line) : line(line) {}
    void set_history_set(int n) override;
    void set_password_style() override;
    void set_normal_style() override;

  private:
    vond_line_edit &line;
};

// The configuration records: a login selects the character's record, the
// server's "config" commands go to the window.
class record_config_panel : public character_config_panel {
  public:
    explicit record_config_panel(vond_panel_host &window) : window(window) {}
    int get(setting which) override;
    int select_record_for_login(const char *name) override;
    void follow_record(int font_changes) override;
    void config_cmd_process(const char *command) override;

  private:
    vond_panel_host &window;
};

// The main window itself: frame is the window as the toolkit sees it
// (title, repaint), window what it does for the panels.
class main_window_panel_of : public main_window_panel, public bar_layout_listener {
  public:
    main_window_panel_of(wxFrame &frame, vond_panel_host &window) : frame(frame), window(window) {}
    void set_title(const char *text) override;
    void refresh_all() override;
    void ring_bell() override;
    void show_automap() override;
    void do_layout() override;
    void hide_dialogs() override;
    void character_logged_in(const char *name) override;
    void text_arrived(const char *text, int length, int channel) override;
    // The next tick makes room for the bar.
    void bar_shown_or_hidden() override;

  private:
    wxFrame &frame;
    vond_panel_host &window;
};

// The main window's widgets the panels drive; all exist when the session
// starts.
struct window_panel_widgets {
    vond_main_display &main_output;
    vond_popup_manager &popup_manager;
    vond_channel_window &channel_window;
    vond_automap_window &automap;
    vond_group_display &group_display;
    vond_stats_bar &stats_bar;
    vond_status_bar &status_bar;
    vond_hint_buttons &hint_buttons;
    vond_fkey_manager &fkey_buttons;
    vond_direction_buttons &direction_buttons;
    vond_line_edit &line_edit;
};

// Every panel of one main window, made from its widgets.
struct window_panel_set {
    window_panel_set(wxFrame &frame, vond_panel_host &window, const window_panel_widgets &widgets);
    window_panel_set(const window_panel_set &) = delete;
    window_panel_set &operator=(const window_panel_set &) = delete;

    main_window_panel_of window;
    record_config_panel config;
    ansi_display_panel main_output;
    popup_manager_panel popups;
    channel_window_panel channel;
    automap_window_panel automap;
    group_display_panel group;
    stats_bar_display_panel stats_bar;
    status_bar_display_panel status_bar;
    hint_bar_panel hint_buttons;
    fkey_bar_panel fkeys;
    direction_pad_panel directions;
    line_edit_panel input_line;
};
