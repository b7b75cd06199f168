// An ANSI display as the game session sees a text window: the adapter that
// plugs the main output or a popup's display into the session's panel set.
// GUI thread only.
#pragma once

#include "client/session_panels.h"

class vond_ansi_display;

class ansi_display_panel : public text_display_panel {
  public:
    // The display must outlive the panel; the toolkit owns the window.
    explicit ansi_display_panel(vond_ansi_display &display) : display(display) {}

    void display_socket_data(const char *text, int length) override;
    void add_text(const char *text) override;
    void set_text_color(int a, int b) override;
    void unlock_scrolling() override;
    void refresh_display() override;
    int text_added() override;
    void clear_text_added() override;
    void suspend_updates() override;
    void resume_updates() override;
    void clear() override;
    int get_scroll_position() override;
    void set_scroll_position(int position) override;
    void scroll_to_end() override;
    void parse_colorflash(const char *text) override;

  private:
    vond_ansi_display &display;
};
