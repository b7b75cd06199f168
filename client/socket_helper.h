// socket_helper: the connection manager. It keeps at most one game connection,
// the packet link (packet mode) or the TLS text socket (text mode), and the
// connection's telnet parser. It never touches the network itself: the main
// loop's pass drives the sockets, which call back here. A link that closes is
// forgotten at once and destroyed in a later step of the pass, never inside
// one of its own operations. GUI thread only.
#pragma once

#include <cstddef>
#include <memory>

#include "client/link_owner.h"
#include "client/telnet_protocol_parser.h"

class packet_socket_linkage;
class ssl_socket;
class socket_helper;
class vond_fixed_string;

// What the manager tells its owner, the main window.
class connection_events {
  public:
    virtual ~connection_events() = default;
    // 1 connect failed, 2 authorizing, 3 rejected, 4 connected.
    virtual void socket_update_start_connection_status(socket_helper *manager, int status) = 0;
    // The connection is gone; the manager has already forgotten it.
    virtual void disconnect(const char *reason) = 0;
};

class socket_helper : public link_owner {
  public:
    // Received text goes through the parser into sink.
    socket_helper(connection_events *owner, telnet_parser_sink *sink);
    ~socket_helper() override;
    socket_helper(const socket_helper &) = delete;
    socket_helper &operator=(const socket_helper &) = delete;

    // Both resolve host, refuse while a connection exists (0) and reset the
    // parser. 0 also for a name that does not resolve; otherwise the
    // connect's result (below 0 when it could not even start).
    int start_packet_connect(const char *host, int port);
    int start_text_connect(const char *host, int port);
    // Appends host's IPv4 address as a dotted quad; 1 done, 0 failed (logged).
    static int socket_helper_do_dns_lookup(const char *host, vond_fixed_string &out);

    int is_connected();
    int is_packet_mode() { return link != nullptr; }
    // A link or a text socket exists (connected or still connecting).
    int has_connection() { return link || socket; }
    void send_command(const char *line);
    void write_raw_data(const char *data, int length);
    void process_received_text(const char *data, int length) override;
    // Received text the text windows have not shown yet (their backlogs).
    static size_t unshown_text_bytes();
    size_t unshown_backlog_bytes() override { return unshown_text_bytes(); }
    void report_connection_status(int status) override;
    // Why the server's certificate was refused during the last handshake of
    // the current connection, or NULL when it was not.
    const char *certificate_failure();
    // The current packet link's login was refused because the server does
    // not know our password; a handshake that timed out or broke down is not.
    int password_refused();
    // Tears the connection down, whatever state it is in; gives 0.
    int close_connection(const char *reason);
    // The connection closed (from the link or the socket): forget it, forget
    // the web-login token and tell the owner.
    void socket_disconnect(const char *reason) override;

    // Not owned by the manager alone: the main loop destroys a socket once it
    // has closed, and a forgotten link is deleted by the loop's event queue.
    packet_socket_linkage *link = nullptr;
    ssl_socket *socket = nullptr;
    std::unique_ptr<telnet_protocol_parser> parser;

  private:
    // Hands the link to the main loop's event queue, which deletes it once
    // every operation on it has returned.
    void retire_link_object(packet_socket_linkage *old);

    connection_events *owner;
};
