// link_owner: what a game connection (the packet link or the TLS text socket)
// calls back on the connection manager that made it. Kept apart so the
// connections need not know the manager.
#pragma once

#include <cstddef>

class link_owner {
  public:
    virtual ~link_owner() = default;
    // Received game text, in order.
    virtual void process_received_text(const char *data, int length) = 0;
    // 1 connect failed, 2 authorizing, 3 rejected, 4 connected.
    virtual void report_connection_status(int status) = 0;
    // The connection closed; the owner forgets it.
    virtual void socket_disconnect(const char *reason) = 0;
    // Received text not shown yet; a text socket stops reading above a limit.
    virtual size_t unshown_backlog_bytes() = 0;
};
