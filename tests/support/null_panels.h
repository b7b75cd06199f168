// Panels that do nothing, for tests, benchmarks and fuzzers that drive the
// tag dispatcher or the session without a window. A test points a slot of
// null_panel_set::panels at a panel of its own, or derives from one of these
// to watch a few calls. The configuration reads the current record.
#pragma once

#include "client/session_panels.h"

class null_text_display : public text_display_panel {
  public:
    // Drops whatever bytes it is given, so socket data reaches nothing on screen.
    void display_socket_data(const char *, int) override {}
    void add_text(const char *) override {}
    void set_text_color(int, int) override {}
    void unlock_scrolling() override {}
    void refresh_display() override {}
    // Always zero, since add_text keeps nothing, and clear_text_added has nothing to reset.
    int text_added() override { return 0; }
    void clear_text_added() override {}
    void suspend_updates() override {}
    void resume_updates() override {}
    void clear() override {}
    // Always zero, whatever set_scroll_position was given before.
    int get_scroll_position() override { return 0; }
    void set_scroll_position(int) override {}
    void scroll_to_end() override {}
    void parse_colorflash(const char *) override {}
};

class null_popups : public popup_panel {
  public:
    // Finds no display for any name, so a caller asking for a popup's output always gets nullptr
    // and must cope with that.
    text_display_panel *lookup_display(const char *) override { return nullptr; }
    void create_window(const char *) override {}
    void destroy_all() override {}
};

class null_channel : public channel_panel {
  public:
    void start_text_batch() override {}
    void end_text_batch() override {}
    void display_socket_data(const char *, int) override {}
    void set_divert_channel(const char *) override {}
    void clear_divert_channel() override {}
};

class null_automap : public automap_panel {
  public:
    void process_socket_data(const char *, int) override {}
    void walk_failed(const char *, int) override {}
    void set_area_name(const char *) override {}
    void set_combat(const char *) override {}
    void clear_combat(const char *) override {}
    void set_exits(int) override {}
    void reset() override {}
};

class null_group : public group_panel {
  public:
    void parse_update(const char *) override {}
    void reset_and_hide() override {}
};

// Keeps the values the tags write.
class null_stats_bar : public stats_bar_panel {
  public:
    void refresh() override {}
    void show(int) override {}
    // reset empties values while refresh and show draw nothing, so a test reads values straight
    // after the tags ran, or finds them cleared after a reset.
    void reset() override { values.reset(); }
};

class null_status_bar : public status_bar_panel {
  public:
    void add_ping_sample(int) override {}
    void refresh() override {}
    void update_sky_display(const char *) override {}
    void set_icons(const char *) override {}
    void show(int) override {}
    void show_sky(int) override {}
    void reset_and_hide() override {}
};

class null_hint_buttons : public hint_buttons_panel {
  public:
    void clear_buttons() override {}
    void setup_button(const char *, const char *) override {}
    void reset() override {}
    void set_button(int, const char *, const char *) override {}
};

class null_fkeys : public fkey_panel {
  public:
    void setup_button(const char *, const char *) override {}
    void set_active(int) override {}
};

class null_directions : public direction_buttons_panel {
  public:
    void enable_all() override {}
    void disable_all() override {}
    void set_exits(int) override {}
};

class null_input_line : public input_line_panel {
  public:
    void set_history_set(int) override {}
    void set_password_style() override {}
    void set_normal_style() override {}
};

class null_config : public character_config_panel {
  public:
    // Each call reads current_record_setting afresh, so a test that changes the current record
    // sees the change at once; follow_record does nothing, and get does not depend on it.
    int get(setting which) override { return current_record_setting(which); }
    // Returns 0 for every login name.
    int select_record_for_login(const char *) override { return 0; }
    void follow_record(int) override {}
    void config_cmd_process(const char *) override {}
};

class null_window : public main_window_panel {
  public:
    void set_title(const char *) override {}
    void show_automap() override {}
    void do_layout() override {}
    void refresh_all() override {}
    void ring_bell() override {}
    void hide_dialogs() override {}
};

struct null_panel_set {
    // Hands session_panels all thirteen panels, each one a member declared above panels.
    null_panel_set()
        : panels(main_output, popups, channel, automap, group, stats_bar, status_bar, hint_buttons,
                 fkeys, directions, input_line, config, window) {}
    // Copying is deleted, so no second set can be made from this one's members.
    null_panel_set(const null_panel_set &) = delete;
    null_panel_set &operator=(const null_panel_set &) = delete;

    null_text_display main_output;
    null_popups popups;
    null_channel channel;
    null_automap automap;
    null_group group;
    null_stats_bar stats_bar;
    null_status_bar status_bar;
    null_hint_buttons hint_buttons;
    null_fkeys fkeys;
    null_directions directions;
    null_input_line input_line;
    null_config config;
    null_window window;
    // Declared last on purpose: members are built in declaration order, so every panel exists
    // before panels is built from it, and panels is destroyed first, before any of them.
    session_panels panels;
};
