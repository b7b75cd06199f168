// What the session's panels need of the main window beyond its widgets:
// where the automap goes, a layout now or on the next tick, the
// confirmation dialogs and the server's "config" commands. GUI thread only.
#pragma once

class vond_panel_host {
  public:
    virtual void place_automap() = 0;
    virtual void do_layout() = 0;
    virtual void request_layout() = 0;
    virtual void hide_confirmation_dialogs() = 0;
    virtual void config_cmd_process(const char *command) = 0;
    // A character is in play: what is kept per character follows it.
    virtual void character_logged_in(const char *) {}
    // Server text arrived; channel when it is a channel's.
    virtual void text_arrived(const char *, int, int) {}

  protected:
    ~vond_panel_host() = default;
};
