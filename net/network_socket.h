// vond_network_socket: one IPv4 TCP descriptor and the POSIX calls made on it.
// Failures come back as the library's small negative error codes (mapped from
// errno), each with a fixed text; -31, -30, -2 and -32 are transient.
#pragma once

#include <netinet/in.h>
#include <poll.h>

#include <cstdint>

enum {
    vond_net_no_error = -2,
    vond_net_uninitialized = -10,
    vond_net_bad_argument = -11,
    vond_net_fault = -12,
    vond_net_out_of_descriptors = -13,
    vond_net_out_of_memory = -14,
    vond_net_too_big = -15,
    vond_net_address_in_use = -16,
    vond_net_broken_pipe = -20,
    vond_net_connection_reset = -21,
    vond_net_host_down = -22,
    vond_net_host_unreachable = -23,
    vond_net_network_down = -24,
    vond_net_network_unreachable = -25,
    vond_net_network_reset = -26,
    vond_net_would_block = -30,
    vond_net_in_progress = -31,
    vond_net_interrupted = -32,
    vond_net_connection_refused = -40,
    vond_net_timeout = -41,
    vond_net_already_done = -42,
    vond_net_already_connected = -43,
    vond_net_not_connected = -44,
    vond_net_unknown_error = -1,
};

class vond_network_socket {
  public:
    int fd = -1;

    void init() { fd = -1; }
    static void network_init() {}

    static int error_code_of(int errno_value);
    // The code of the current errno.
    static int last_error();
    static const char *error_text(int code);
    static int is_transient(int code);
    // Descriptors opened by create/accept and not yet closed, process-wide.
    static int open_count();

    // 1 when a descriptor came back, 0 otherwise (fd stays -1).
    int create();
    // 0 or an error code.
    int connect(const sockaddr_in &address);
    // Bytes moved, or an error code.
    int read(void *buffer, int n);
    int write(const void *buffer, int n);
    void close();
    int set_tcp_nodelay();
    int set_nonblocking();
    int set_blocking();
    // 1 with the new descriptor in new_socket, or an error code.
    int accept(vond_network_socket &new_socket, sockaddr_in *address_out);

    // Server side.
    int shutdown_both();
    int set_reuseaddr();
    // 0 or an error code; port 0 picks an ephemeral port.
    int bind(uint32_t address_network_order, int port);
    int listen();
    // The bound port, or -1.
    int local_port() const;
};

// poll(2) with the error mapping: the ready count or an error code. Unlike
// select it has no limit on descriptor numbers.
int vond_network_poll(pollfd *fds, int count, int timeout_ms);
