// The game session's parts owned by the main window: the panels the
// session drives, the tag dispatcher, the session controller and the
// connection manager. The window creates them in its constructor and
// destroys them before its children go. GUI thread only.
#pragma once

#include "client/session_controller.h"
#include "client/session_panels.h"
#include "client/socket_helper.h"
#include "client/tag_dispatcher.h"
#include "client/window_panels.h"

class vond_mw;

struct main_window_session {
    explicit main_window_session(vond_mw &window);
    main_window_session(const main_window_session &) = delete;
    main_window_session &operator=(const main_window_session &) = delete;

    // The window's widgets, handed to the session once.
    window_panel_set window_panels;
    session_panels panels;
    tag_dispatcher tags;
    session_controller controller;
    socket_helper manager;
};
