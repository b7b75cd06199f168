// vond_input_line_host: everything the input line asks of the main window
// (the command-line dispatcher, scroll lock and scrolling of the main output,
// the channel pane, settings, popups, panel sizes). The display folder knows
// nothing of the client; the main window implements this interface and hands
// it to the line edit. Every operation has a do-nothing default. GUI thread.
#pragma once

// The settings the key bindings read or toggle.
enum vond_input_setting {
    input_keypad_walking,
    input_cmd_pushthrough,
    input_locking_scrollback,
    input_group_status_display,
    input_hpbar_enable,
    input_enemy_hpbar_enable,
    input_exp_display,
    input_fkey_button_display,
    input_popup_display,
    input_mw_scrollbar_enable,
};

class vond_input_line_host {
  public:
    virtual ~vond_input_line_host() = default;

    // The command-line dispatcher; origin is a vond_command_origin.
    virtual void process_command_line(const char *, int /*echo*/, int /*origin*/) {}
    // 1 while a character is playing.
    virtual int is_playing() { return 0; }
    virtual int get_setting(vond_input_setting) { return 0; }
    virtual void set_setting(vond_input_setting, int) {}

    // Scroll lock and scrolling of the main output; the scroll calls lock
    // first themselves.
    virtual int is_main_output_following() { return 1; }
    virtual void lock_scrolling() {}
    virtual void unlock_scrolling() {}
    virtual void scroll_up_lines(int) {}
    virtual void scroll_down_lines(int) {}
    virtual void scroll_up_half_page() {}
    virtual void scroll_down_half_page() {}
    virtual int main_output_has_selection() { return 0; }
    virtual void clear_main_output_selection() {}

    // The channel window's current pane.
    virtual int is_channel_following() { return 1; }
    virtual void set_channel_following(int) {}
    virtual void clear_channel_selection() {}

    // The one-byte lines 0x03 and 0x1A.
    virtual void send_break() {}
    virtual void send_abort() {}

    virtual void toggle_popup_number(int) {}
    virtual void bigger_font() {}
    virtual void smaller_font() {}
    virtual void bigger_channel_window() {}
    virtual void smaller_channel_window() {}
    virtual void toggle_automap() {}
    virtual void bigger_map() {}
    virtual void smaller_map() {}
    virtual void bigger_input_window() {}
    virtual void smaller_input_window() {}

    // Client messages into the main output.
    virtual void begin_client_message() {}
    virtual void print(const char *) {}
};
