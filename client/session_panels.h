// The panels the game session drives, one small interface per panel. The tag
// dispatcher and the connection messages reach every panel only through these,
// so each panel plugs in at exactly one place: it implements its interface
// (or an adapter does) and the main window points session_panels at it. Every
// operation has a do-nothing default, which is what a panel that does not
// exist yet does. GUI thread only.
#pragma once

#include <cstdint>

#include "runtime/fixed_string.h"

// An ANSI text window: the main output or the display of a popup window.
class text_display_panel {
  public:
    virtual ~text_display_panel() = default;
    // Received text with ANSI escape sequences; at most 10000 bytes.
    virtual void display_socket_data(const char *, int) {}
    // Already-parsed text in the colour in force (client messages).
    virtual void add_text(const char *) {}
    // Two ANSI codes, e.g. (1, '3') bold yellow, (0, '7') white.
    virtual void set_text_color(int, int) {}
    // Scroll lock off: the view follows new text again.
    virtual void unlock_scrolling() {}
    virtual void refresh_display() {}
    // Whether text arrived since the last clear.
    virtual int text_added() { return 0; }
    virtual void clear_text_added() {}
    virtual void suspend_updates() {}
    virtual void resume_updates() {}
    virtual void clear() {}
    virtual int get_scroll_position() { return 0; }
    virtual void set_scroll_position(int) {}
    virtual void scroll_to_end() {}
    virtual void parse_colorflash(const char *) {}
};

// The popup manager and its windows.
class popup_panel {
  public:
    virtual ~popup_panel() = default;
    // The display of the popup with that name, or NULL.
    virtual text_display_panel *lookup_display(const char *) { return nullptr; }
    virtual void create_window(const char *) {}
    // Saves positions and destroys every popup window.
    virtual void destroy_all() {}
};

// The tabbed channel window.
class channel_panel {
  public:
    virtual ~channel_panel() = default;
    virtual void start_text_batch() {}
    virtual void end_text_batch() {}
    virtual void display_socket_data(const char *, int) {}
    virtual void set_divert_channel(const char *) {}
    virtual void clear_divert_channel() {}
};

// The automap window and its renderer.
class automap_panel {
  public:
    virtual ~automap_panel() = default;
    virtual void process_socket_data(const char *, int) {}
    virtual void walk_failed(const char *, int) {}
    virtual void set_area_name(const char *) {}
    virtual void set_combat(const char *) {}
    virtual void clear_combat(const char *) {}
    // The current exits, ten bits (the "dirs" tag).
    virtual void set_exits(int) {}
    virtual void reset() {}
};

class group_panel {
  public:
    virtual ~group_panel() = default;
    virtual void parse_update(const char *) {}
    virtual void reset_and_hide() {}
};

// The values of the stats bar that the "hp", "xpp" and "enemyhp" tags write.
struct stats_bar_values {
    stats_bar_values() { reset(); }
    void reset() {
        hp = mana = move = -1;
        hp_max = mana_max = move_max = 1;
        enemy_percent = -1;
        enemy_name.assign("(no enemy)");
        for (int32_t &value : exp)
            value = 0;
    }
    // Largest first.
    void sort_exp_values();

    int32_t hp, hp_max, mana, mana_max, move, move_max;
    int32_t show_points = 0, show_exp = 0, show_enemy = 0;
    int32_t exp[8];
    vond_fixed_string enemy_name;
    int32_t enemy_percent;
};

class stats_bar_panel {
  public:
    virtual ~stats_bar_panel() = default;
    virtual void refresh() {}
    virtual void show(int) {}
    // Values back to their start and the bar hidden.
    virtual void reset() {
        values.reset();
        show(0);
    }
    stats_bar_values values;
};

class status_bar_panel {
  public:
    virtual ~status_bar_panel() = default;
    virtual void add_ping_sample(int) {}
    virtual void refresh() {}
    virtual void update_sky_display(const char *) {}
    virtual void set_icons(const char *) {}
    virtual void show(int) {}
    virtual void show_sky(int) {}
    virtual void reset_and_hide() {}
};

class hint_buttons_panel {
  public:
    virtual ~hint_buttons_panel() = default;
    virtual void clear_buttons() {}
    virtual void setup_button(const char *, const char *) {}
    // All twelve empty and disabled.
    virtual void reset() {}
    virtual void set_button(int, const char *, const char *) {}
};

class fkey_panel {
  public:
    virtual ~fkey_panel() = default;
    virtual void setup_button(const char *, const char *) {}
    virtual void set_active(int) {}
};

class direction_buttons_panel {
  public:
    virtual ~direction_buttons_panel() = default;
    virtual void enable_all() {}
    virtual void disable_all() {}
    virtual void set_exits(int) {}
};

class input_line_panel {
  public:
    virtual ~input_line_panel() = default;
    // 0 offline, 1 connected, 2 playing.
    virtual void set_history_set(int) {}
    virtual void set_password_style() {}
    virtual void set_normal_style() {}
};

// The per-character configuration record and the server's "config" commands.
class character_config_panel {
  public:
    enum setting {
        status_bar,
        sky_bar,
        hpbar_enable,
        exp_display,
        enemy_hpbar_enable,
        colorflash_enable,
        channel_window_enable,
        channel_window_dupe,
        group_status_display,
        group_status_inverted_bars,
        current_layout,
        automap_display,
    };
    virtual ~character_config_panel() = default;
    // The current record's value.
    virtual int get(setting which);
    // Finds, loads or creates the character's record and makes it current.
    virtual void select_for_login(const char *) {}
    virtual void config_cmd_process(const char *) {}
};

// The main window itself.
class main_window_panel {
  public:
    virtual ~main_window_panel() = default;
    virtual void set_title(const char *) {}
    virtual void show_automap() {}
    virtual void do_layout() {}
    virtual void refresh_all() {}
    virtual void ring_bell() {}
    // Dialogs that ask about leaving the game go with the connection.
    virtual void hide_dialogs() {}
};

// The panel set of one main window. Every pointer is always valid: a panel
// that does not exist is the interface's do-nothing default.
struct session_panels {
    session_panels();
    session_panels(const session_panels &) = delete;
    session_panels &operator=(const session_panels &) = delete;

    text_display_panel *main_output;
    popup_panel *popups;
    channel_panel *channel;
    automap_panel *automap;
    group_panel *group;
    stats_bar_panel *stats_bar;
    status_bar_panel *status_bar;
    hint_buttons_panel *hint_buttons;
    fkey_panel *fkeys;
    direction_buttons_panel *directions;
    input_line_panel *input_line;
    character_config_panel *config;
    main_window_panel *window;

  private:
    // The defaults; the stats bar keeps its values even without a window.
    text_display_panel no_main_output;
    popup_panel no_popups;
    channel_panel no_channel;
    automap_panel no_automap;
    group_panel no_group;
    stats_bar_panel no_stats_bar;
    status_bar_panel no_status_bar;
    hint_buttons_panel no_hint_buttons;
    fkey_panel no_fkeys;
    direction_buttons_panel no_directions;
    input_line_panel no_input_line;
    character_config_panel no_config;
    main_window_panel no_window;
};
