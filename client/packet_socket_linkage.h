// packet_socket_linkage: the packet-mode game connection, a remote server
// entry whose socket carries framed, authenticated packets. Game text travels
// in packets of type 0x1100 both ways; the server may send a web-login token
// in a packet of type 0x1101. Owned by the connection manager.
#pragma once

#include "net/remote_server_entry.h"

class link_owner;

enum {
    packet_type_game_text = 0x1100,
    packet_type_web_login_token = 0x1101,
    // Received game text is handed on in pieces of at most this size.
    game_text_piece_bytes = 65536,
};

class packet_socket_linkage : public vond_remote_server_entry {
  public:
    explicit packet_socket_linkage(link_owner *manager);
    ~packet_socket_linkage() override;

    void process_received_packet(vond_socket_packet_buffer *packet) override;
    int process_received_transaction(vond_socket_packet_transaction *transaction) override;
    void connection_status_report(int state, const char *reason) override;
    vond_server_socket_remote_connection *create_socket() override;
    void notify_connection_closed(const char *reason) override;

    // Refuses (0) while connected; else sets address, port and credentials
    // and starts the connect: the entry's start_connection result.
    int start_packet_connect(const char *address, int port, const char *server_name);
    // One line and a line feed as one game-text packet (cut to 5998
    // characters before the line feed).
    void send_command(const char *line);
    void write_raw_data(const char *data, int length);
    void handle_game_text(vond_socket_packet_buffer *packet);
    void handle_incoming_web_login_token(vond_socket_packet_buffer *packet);

    link_owner *manager;
    // The handshake failed because the server's proof did not match our
    // password (not a time-out, a broken packet or a bad hash header).
    int password_refused = 0;
};
