// session_controller: the main window's side of the game connection. It
// starts packet-mode and text-mode connects, turns the connection's status
// reports into messages and the identification line, and shows the offline
// display when the connection ends. Panels are reached through
// session_panels. GUI thread only.
#pragma once

#include <cstdint>

#include "client/socket_helper.h"

struct session_panels;
class tag_dispatcher;

class session_controller : public connection_events {
  public:
    session_controller(session_panels &panels, tag_dispatcher &dispatcher, int32_t &session_state);

    // The manager whose connections this controller starts.
    socket_helper *manager = nullptr;

    // A port of 0 or less means the configured game server port. 0 when no
    // connect started (name not resolved, or a connection exists already).
    int connect(int port);
    int connect_text_mode(int port);
    // Tears the connection down, also while it is still connecting or
    // authenticating; without one only the offline display is shown.
    void disconnect(const char *reason) override;
    void socket_update_start_connection_status(socket_helper *manager, int status) override;
    void show_disconnected(const char *reason);

    // Client messages in the main output.
    void begin_client_message();
    void print(const char *text);

  private:
    int start(int port, int text_mode);
    // Which setting is missing and where to set it, into the main output.
    void print_missing_setting(const char *what, const char *element, const char *variable);

    session_panels &panels;
    tag_dispatcher &dispatcher;
    int32_t &session_state;
};
