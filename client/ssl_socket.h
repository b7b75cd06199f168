// ssl_socket: the text-mode game connection, a TLS socket of the main loop
// that carries telnet text. Output goes through an accumulating filter; input
// collects in a buffer and goes to the connection manager in the input pass.
// A read pass takes whatever the socket has, up to a budget, so a flood comes
// in at the pace of the display instead of one small buffer per pass; while
// the text windows still hold much unshown text it reads nothing and leaves
// the rest to TCP's flow control. Every 31st second it sends the telnet
// keep-alive IAC DO 63.
#pragma once

#include <cstdint>

#include "net/server_socket_writeable.h"

class link_owner;
class vond_server_socket_filter;
class vond_server_socket_filter_accumulator;

#include <memory>

enum {
    // One read call at most.
    ssl_socket_read_bytes = 65536,
    // What one read pass takes at most.
    ssl_socket_pass_bytes = 1 << 20,
    // Unshown text in the windows above which the socket is not read.
    ssl_socket_backlog_limit = 4 << 20,
    ssl_socket_keepalive_seconds = 31
};

class ssl_socket : public vond_server_socket_writeable {
  public:
    explicit ssl_socket(link_owner *manager);
    ~ssl_socket() override;

    const char *get_instance_name() override { return peer_address; }
    const char *get_type_name() override { return "ssl"; }
    void process_input() override;
    void tick() override;
    void do_delayed_close(const char *reason) override;
    void do_transport_failed_close(const char *reason) override;
    void start_connection_success() override;
    void start_connection_failed(const char *reason) override;
    const char *get_write_error() override;
    vond_socket_buffer *get_next_outgoing_buffer() override;
    int output_waiting() override;
    void read_connected_data() override;

    virtual void write_string(const char *text);
    virtual void write_data(const char *data, int length);
    virtual void put_char(unsigned char c);

    // The connection manager forgets the socket; its callbacks then do nothing.
    void detach() { manager = nullptr; }

    vond_server_socket_filter *filter_head = nullptr;
    vond_server_socket_filter_accumulator *accumulator = nullptr;
    link_owner *manager;
    int32_t held_bytes = 0;
    // ssl_socket_pass_bytes, made on the first read.
    std::unique_ptr<char[]> input;

    // Calls of tick, counted across all text sockets of the process.
    static int32_t tick_count;
};
