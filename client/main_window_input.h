// The main window's side of the input line: the host through which the line
// edit's keys reach the main window, which makes it with itself as its
// window. GUI thread.
#pragma once

#include "display/input_line_host.h"

// Only declared here: the host holds just a reference, so vond_mw's definition is not needed in
// this header.
class vond_mw;

// Gives the line edit a way to reach the main window; every override forwards to vond_mw, except
// the two setting calls, which go through the settings table.
class main_window_input_host : public vond_input_line_host {
  public:
    explicit main_window_input_host(vond_mw &window) : window(window) {}

    void process_command_line(const char *line, int echo, int origin) override;
    int is_playing() override;
    int get_setting(vond_input_setting which) override;
    void set_setting(vond_input_setting which, int value) override;

    int is_main_output_following() override;
    void lock_scrolling() override;
    void unlock_scrolling() override;
    void scroll_up_lines(int n) override;
    void scroll_down_lines(int n) override;
    void scroll_up_half_page() override;
    void scroll_down_half_page() override;
    int main_output_has_selection() override;
    void clear_main_output_selection() override;

    int is_channel_following() override;
    void set_channel_following(int flag) override;
    void clear_channel_selection() override;

    void toggle_popup_number(int n) override;
    void send_break() override;
    void send_abort() override;

    void bigger_font() override;
    void smaller_font() override;
    void bigger_channel_window() override;
    void smaller_channel_window() override;
    void toggle_automap() override;
    void bigger_map() override;
    void smaller_map() override;
    void bigger_input_window() override;
    void smaller_input_window() override;

    void begin_client_message() override;
    void print(const char *text) override;

  private:
    // A reference, not ownership, so the main window must outlive this host.
    vond_mw &window;
};
