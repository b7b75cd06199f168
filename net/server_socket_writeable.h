// vond_server_socket_writeable: the main loop's connection socket. It connects
// without blocking to an IPv4 address, runs a TLS client handshake that
// verifies the server's certificate and host name against the system trust
// store, reads what arrives, writes one output buffer per pass and closes in
// an orderly way (output drained, at most 10 s) or at once. Subclasses decide
// what is read and where output comes from.
#pragma once

#include <cstdint>

#include "net/server_socket.h"

class vond_socket_buffer;
class vond_socket_data_queue;

enum {
    vond_state_not_connected = 0,
    vond_state_attempting_connection = 1,
    vond_state_ssl_connecting = 3,
    vond_state_ssl_accepting = 4,
    vond_state_connected = 9,
};

// Seconds a connect, TLS handshake included, may take; also the longest an
// orderly close waits for its output to drain.
enum { vond_connect_deadline_seconds = 10, vond_close_drain_seconds = 10 };

class vond_server_socket_writeable : public vond_server_socket {
  public:
    vond_server_socket_writeable(int port, int use_tls);
    ~vond_server_socket_writeable() override;

    void read_fd() override;
    virtual void process_input() = 0;
    // Once per second.
    virtual void tick() = 0;
    // Subclasses end their versions with these defaults.
    virtual void do_delayed_close(const char *reason) = 0;
    virtual void do_transport_failed_close(const char *reason) = 0;
    virtual void start_connection_success();
    virtual void start_connection_failed(const char *reason);
    virtual void report_connection_accepted();
    // A text when the output side has failed, else NULL.
    virtual const char *get_write_error() = 0;
    // The next filled pooled output buffer, or NULL; ownership passes here.
    virtual vond_socket_buffer *get_next_outgoing_buffer() = 0;
    // 1 while output waits to be written, so the next pass should not wait
    // for the descriptor; a socket that cannot tell says 1.
    virtual int output_waiting() { return 1; }
    virtual void read_connected_data() = 0;
    virtual void write_fd();

    int32_t reads = 0;
    int32_t bytes_read = 0;
    int32_t buffers_written = 0;
    int32_t bytes_written = 0;
    int32_t connection_state = vond_state_not_connected;
    // 1 while close_delayed or transport_failed runs on this socket.
    int32_t close_guard = 0;
    // A partly written buffer, continued first; owned.
    vond_socket_buffer *requeued_buffer = nullptr;
    // The host name the TLS peer must prove (at most 255 characters).
    char server_name[256];

    void set_server_name(const char *host_name);
    // -1 refused, 0 failed at once (reported on the next pass), 1 connected
    // or under way. host is a dotted quad.
    int start_connection(const char *host, int port);
    void check_connection();
    void start_ssl_connect();
    void ssl_try_connect();
    void ssl_try_accept();
    // After a listening socket accepted into this socket's descriptor.
    void accept_fd_completed();
    // Bytes read, 0 for nothing (and after any failure, which closes).
    int read_fd_raw(void *buffer, int size);
    // Appends what can be read (at most the queue's free space) to queue.
    int read_into_queue(vond_socket_data_queue &queue);
    void close_delayed(const char *reason);
    void transport_failed(const char *reason);
    void make_ssl_capable();
    void remove_ssl_capable();
    void mark_outqueue_empty();
    void requeue_outgoing_buffer(vond_socket_buffer *buffer);
    const char *state_name() const;
    static const char *state_name_of(int state);

    // The input pass's check of a handshake under way: out of connect
    // seconds the connect fails.
    void check_handshake_deadline();
    // The tick pass, once per second: a connect or handshake under way has a
    // second less. The seconds are counted in ticks, not read off the clock,
    // so time in which the program could not run (a busy machine, a long
    // start-up before the first pass) counts as one second at most.
    void count_connect_second();
    // The input pass, after process_input: a close that a read or a write
    // met is carried out now that everything read before it has been
    // handled.
    void finish_held_close();
    // 1 while such a close waits.
    int has_held_close() const { return close_held; }

  protected:
    // Logs a TLS failure: the text, then the oldest queued library error
    // with the peer.
    void report_ssl_error(int code, const char *text, int bits);

  private:
    // Set when the socket was made for TLS: it never falls back to plain TCP.
    int32_t tls_required = 0;
    // A transport failure of a connected socket waits for the input pass
    // (finish_held_close), so that what the peer sent before it went is
    // read and handled first; its reason is kept here.
    int32_t close_held = 0;
    char held_close_reason[300] = {};
    int32_t held_close_has_reason = 0;
    // 1 when the failure waits; 0 when the socket was not connected (or was
    // closing already) and failed at once.
    int hold_close(const char *reason);
    // A read met the end of the stream or an error: nothing more is read.
    void read_failed(const char *reason);
    // A write failed: the next read pass still takes what the kernel holds
    // (data that came before an RST stays readable behind it).
    void write_failed(const char *reason);
    void connection_established();
};
