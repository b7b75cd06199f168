// vond_tcp_socket: a stand-alone client TCP connection for code outside the
// main loop that may block: connect to an IPv4 address, optionally run a TLS
// handshake that verifies the server's certificate and host name like the
// game connection does, then read and write with a time limit per call. One
// thread owns a socket; the owner closes it before destroying it.
#pragma once

#include <netinet/in.h>

#include "net/network_socket.h"

typedef struct ssl_st SSL;

enum {
    vond_tcp_unconnected = 1,
    vond_tcp_connecting = 2,
    vond_tcp_tls_handshake = 4,
    vond_tcp_connected = 8,
};

class vond_tcp_socket {
  public:
    vond_tcp_socket();
    ~vond_tcp_socket();
    vond_tcp_socket(const vond_tcp_socket &) = delete;
    vond_tcp_socket &operator=(const vond_tcp_socket &) = delete;

    // Only while unconnected: 1, else 0.
    int enable_ssl();
    int disable_ssl();
    // The name the TLS peer must prove (at most 255 characters kept).
    void set_server_name(const char *host_name);

    // 1 connected, 0 under way (state connecting or TLS handshake), negative
    // on failure (the error code).
    int start_nonblocking_connect(const sockaddr_in &address, int port);
    // Connect and any TLS handshake within one deadline of time_limit_ms
    // (negative: none): 1 connected, -1 failed (see get_last_write_error).
    int blocking_connect(const sockaddr_in &address, int port, int time_limit_ms);
    // One step of a connect under way: 1 done, 0 not yet, -1 failed.
    int poll_connect();
    int get_state();

    // Bytes read, 0 for nothing now (or the time limit passed), -1 closed
    // (last read error 0 after the peer's orderly close).
    int nonblocking_read(void *buffer, int size);
    int blocking_read(void *buffer, int size, int time_limit_ms);
    // Bytes written (possibly 0), -1 closed.
    int nonblocking_write(const void *data, int length);
    int blocking_write(const void *data, int length, int time_limit_ms);
    void close();

    int get_last_read_error() const { return last_read_error; }
    int get_last_write_error() const { return last_write_error; }

    SSL *ssl;
    int use_ssl;
    vond_network_socket socket;
    sockaddr_in peer_address;
    char server_name[256];
    int state;
    int last_read_error;
    int last_write_error;

  private:
    int ssl_try_connect();
    int ssl_retry_connect();
    void report_ssl_error(int code);
    // What a failed SSL_read or SSL_write (result r) means: 0 to wait for the
    // events it wants, or -1 with the connection closed and *error set. A close
    // without the peer's close_notify may cut data short, so it counts as a
    // reset, never as an orderly end. where names the call for the log.
    int tls_transfer_failed(int r, int *error, const char *where, bool writing);
    // Waits until the descriptor shows one of events (or an error or hang-up)
    // or the deadline passes. Signals restart the wait with the time left.
    // 1 ready, 0 timed out, or an error code.
    int wait_until(short events, int64_t deadline_ms);
    // Repeats step (one nonblocking read or write) until it moves data, fails
    // or the time limit passes, waiting for events between tries; a failed
    // wait is recorded in *error.
    template <typename Step>
    int blocking_transfer(Step step, short events, int *error, int time_limit_ms);
    // 0 when the connect in progress succeeded, else its error code.
    int pending_connect_error();
    void fail_closed(int *error_field, int code);
    // Events the TLS object waits for after a want-read/want-write.
    short tls_wait_events;
};
