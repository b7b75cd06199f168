// vond_server_socket_packet_base: a TLS connection socket that carries the
// packet protocol. It reads into its packet manager's unframer, writes what the
// manager's framer holds, runs the manager in every input pass and once per
// second, and turns the manager's seven callbacks into virtual operations.
#pragma once

#include "net/packet_manager.h"
#include "net/server_socket_writeable.h"

enum { vond_packet_socket_pass_bytes = 1 << 20 };

class vond_server_socket_packet_base : public vond_server_socket_writeable {
  public:
    explicit vond_server_socket_packet_base(int port);
    ~vond_server_socket_packet_base() override = default;

    void process_input() override;
    // Nothing while closing; else the manager's tick.
    void tick() override;
    const char *get_write_error() override;
    vond_socket_buffer *get_next_outgoing_buffer() override;
    int output_waiting() override;
    // What the socket holds, up to vond_packet_socket_pass_bytes a pass, not
    // one buffer of it: a flood comes in at the pace of its reader.
    void read_connected_data() override;

    // An authenticated packet that is not a transaction; borrowed.
    virtual void process_received_packet_external(vond_socket_packet_buffer *packet) = 0;
    // An incoming transaction request; 0 answers with a failure.
    virtual int
    process_received_transaction_external(vond_socket_packet_transaction *transaction) = 0;
    virtual void report_client_auth_failure(const char *reason);
    virtual void report_client_auth_success(const char *login);
    virtual void handle_incoming_username(const char *login);
    virtual void report_server_auth_failure(const char *reason);
    virtual void report_server_auth_success(const char *login);

    int send_packet(vond_packet_pointer packet) { return manager.send_packet(std::move(packet)); }
    void start_client_auth(const char *login, const char *password, int h1_flag) {
        manager.start_client_auth(login, password, h1_flag);
    }
    void start_server_auth() { manager.start_server_auth(); }
    void send_nonce_response(const char *password) { manager.send_nonce_response(password); }
    void send_nonce_response_hpass(const char *full_hash) {
        manager.send_nonce_response_hpass(full_hash);
    }
    void complete_deferred_transaction(vond_socket_packet_transaction *transaction, int ok) {
        manager.complete_deferred_transaction(transaction, ok);
    }

    vond_socket_packet_manager manager;
};
