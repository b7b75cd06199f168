// The game session's parts owned by the main window: the panel set the
// session drives, the tag dispatcher, the session controller and the
// connection manager. The window creates them in its constructor and
// destroys them before its children go. GUI thread only.
#pragma once

#include "client/session_controller.h"
#include "client/session_panels.h"
#include "client/socket_helper.h"
#include "client/tag_dispatcher.h"

class vond_mw;

// The main window itself as the session sees it.
class main_window_panel_of : public main_window_panel {
  public:
    explicit main_window_panel_of(vond_mw &window) : window(window) {}
    void set_title(const char *text) override;
    void refresh_all() override;
    void ring_bell() override;
    void show_automap() override;
    void do_layout() override;
    void hide_dialogs() override;

  private:
    vond_mw &window;
};

// The configuration records: a login selects the character's record.
class record_config_panel : public character_config_panel {
  public:
    void select_for_login(const char *name) override;
    void config_cmd_process(const char *command) override;
};

struct main_window_session {
    explicit main_window_session(vond_mw &window);
    main_window_session(const main_window_session &) = delete;
    main_window_session &operator=(const main_window_session &) = delete;

    session_panels panels;
    main_window_panel_of window_panel;
    record_config_panel config_panel;
    tag_dispatcher tags;
    session_controller controller;
    socket_helper manager;
};
