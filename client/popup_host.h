// What the popups need of the window they live on: its command line, through
// which their lines go as the server's, and the &Popups menu that follows
// every popup made, opened, closed and removed. GUI thread only.
#pragma once

class vond_popup_button;

class vond_popup_host {
  public:
    virtual int process_command_line(const char *line, int echo, int origin) = 0;
    virtual void add_popup_menu_item(vond_popup_button *button) = 0;
    virtual void check_popup_menu_item(vond_popup_button *button, int flag) = 0;
    virtual void reset_popup_menu() = 0;

  protected:
    ~vond_popup_host() = default;
};
