// The panels the game session drives, one small interface per panel. The tag
// dispatcher and the connection messages reach every panel only through these,
// so each panel plugs in at exactly one place: the main window hands the
// session its real widgets once (client/window_panels.h). Every operation is
// the panel's own; tests and fuzzers bring their own stand-ins. GUI thread only.
#pragma once

#include <cstdint>

#include "runtime/fixed_string.h"

// An ANSI text window: the main output or the display of a popup window.
class text_display_panel {
  public:
    virtual ~text_display_panel() = default;
    // Received text with ANSI escape sequences; at most 10000 bytes.
    virtual void display_socket_data(const char *, int) = 0;
    // Already-parsed text in the colour in force (client messages).
    virtual void add_text(const char *) = 0;
    // Two ANSI codes, e.g. (1, '3') bold yellow, (0, '7') white.
    virtual void set_text_color(int, int) = 0;
    // Scroll lock off: the view follows new text again.
    virtual void unlock_scrolling() = 0;
    virtual void refresh_display() = 0;
    // Whether text arrived since the last clear.
    virtual int text_added() = 0;
    virtual void clear_text_added() = 0;
    virtual void suspend_updates() = 0;
    virtual void resume_updates() = 0;
    virtual void clear() = 0;
    virtual int get_scroll_position() = 0;
    virtual void set_scroll_position(int) = 0;
    virtual void scroll_to_end() = 0;
    virtual void parse_colorflash(const char *) = 0;
};

// The popup manager and its windows.
class popup_panel {
  public:
    virtual ~popup_panel() = default;
    // The display of the popup with that name, about to take the server's
    // text (divert, append), or NULL.
    virtual text_display_panel *lookup_display(const char *) = 0;
    virtual void create_window(const char *) = 0;
    // Saves positions and destroys every popup window.
    virtual void destroy_all() = 0;
};

// The tabbed channel window.
class channel_panel {
  public:
    virtual ~channel_panel() = default;
    virtual void start_text_batch() = 0;
    virtual void end_text_batch() = 0;
    virtual void display_socket_data(const char *, int) = 0;
    virtual void set_divert_channel(const char *) = 0;
    virtual void clear_divert_channel() = 0;
};

// The automap window and its renderer.
class automap_panel {
  public:
    virtual ~automap_panel() = default;
    virtual void process_socket_data(const char *, int) = 0;
    virtual void walk_failed(const char *, int) = 0;
    virtual void set_area_name(const char *) = 0;
    virtual void set_combat(const char *) = 0;
    virtual void clear_combat(const char *) = 0;
    // The current exits, ten bits (the "dirs" tag).
    virtual void set_exits(int) = 0;
    virtual void reset() = 0;
};

class group_panel {
  public:
    virtual ~group_panel() = default;
    virtual void parse_update(const char *) = 0;
    virtual void reset_and_hide() = 0;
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
    virtual void refresh() = 0;
    virtual void show(int) = 0;
    // Values back to their start and the bar hidden.
    virtual void reset() = 0;
    // What the tags wrote; refresh and show copy them into the bar.
    stats_bar_values values;
};

class status_bar_panel {
  public:
    virtual ~status_bar_panel() = default;
    virtual void add_ping_sample(int) = 0;
    virtual void refresh() = 0;
    virtual void update_sky_display(const char *) = 0;
    virtual void set_icons(const char *) = 0;
    virtual void show(int) = 0;
    virtual void show_sky(int) = 0;
    virtual void reset_and_hide() = 0;
};

class hint_buttons_panel {
  public:
    virtual ~hint_buttons_panel() = default;
    virtual void clear_buttons() = 0;
    virtual void setup_button(const char *, const char *) = 0;
    // All twelve empty and disabled.
    virtual void reset() = 0;
    virtual void set_button(int, const char *, const char *) = 0;
};

class fkey_panel {
  public:
    virtual ~fkey_panel() = default;
    virtual void setup_button(const char *, const char *) = 0;
    virtual void set_active(int) = 0;
};

class direction_buttons_panel {
  public:
    virtual ~direction_buttons_panel() = default;
    virtual void enable_all() = 0;
    virtual void disable_all() = 0;
    virtual void set_exits(int) = 0;
};

class input_line_panel {
  public:
    virtual ~input_line_panel() = default;
    // 0 offline, 1 connected, 2 playing.
    virtual void set_history_set(int) = 0;
    virtual void set_password_style() = 0;
    virtual void set_normal_style() = 0;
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
    virtual int get(setting which) = 0;
    // Finds, loads or creates the character's record and makes it current,
    // with its fonts and palette; what the fonts changed (font_change_*
    // bits). The windows follow only at follow_record.
    virtual int select_record_for_login(const char *) = 0;
    // Every menu item, panel and window brought in step with the current
    // record; font_changes: the bits of the selections since the last.
    virtual void follow_record(int font_changes) = 0;
    virtual void config_cmd_process(const char *) = 0;
};

// The main window itself.
class main_window_panel {
  public:
    virtual ~main_window_panel() = default;
    virtual void set_title(const char *) = 0;
    virtual void show_automap() = 0;
    virtual void do_layout() = 0;
    virtual void refresh_all() = 0;
    virtual void ring_bell() = 0;
    // Dialogs that ask about leaving the game go with the connection.
    virtual void hide_dialogs() = 0;
    // The named character is in play, its history set current.
    virtual void character_logged_in(const char *) {}
    // Server text arrived; channel when it is a channel's.
    virtual void text_arrived(const char *, int, int) {}
};

// The current configuration record's value of a setting.
int current_record_setting(character_config_panel::setting which);

// The panel set of one session. Every pointer is always valid: the set is
// made from all thirteen panels, which outlive it. A test may point a slot at
// a panel of its own.
struct session_panels {
    session_panels(text_display_panel &main_output, popup_panel &popups, channel_panel &channel,
                   automap_panel &automap, group_panel &group, stats_bar_panel &stats_bar,
                   status_bar_panel &status_bar, hint_buttons_panel &hint_buttons,
                   fkey_panel &fkeys, direction_buttons_panel &directions,
                   input_line_panel &input_line, character_config_panel &config,
                   main_window_panel &window);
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
};
