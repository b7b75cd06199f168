// What the display host passes on to the main window: a paste into the
// input line, a status bar redraw, a line for the command line and the main
// output's scroll lock. GUI thread only.
#pragma once

class vond_display_host_target {
  public:
    virtual void paste_into_input_line() = 0;
    virtual void refresh_status_bar() = 0;
    // origin is a vond_command_origin.
    virtual int process_command_line(const char *line, int echo, int origin) = 0;
    virtual void unlock_main_output() = 0;
    virtual int is_main_output_following() = 0;

  protected:
    ~vond_display_host_target() = default;
};
