/*
 * Listening sockets bind, listen and accept TCP connections for the main loop. A read pass calls
 * read_fd on a readable listener, and read_fd calls accept_fd. accept_fd takes one connection,
 * makes it non-blocking with no send delay, writes the peer's dotted quad and checks the
 * open-descriptor limit. The subclass's create_accepted_socket then supplies the connection
 * socket, which gets the descriptor, address and port. accept_fd_completed then starts that
 * socket's TLS handshake or connects it at once. close_listener only sets the close timer, so the
 * object outlives the current pass.
 */
#include "net/server_socket_listener.h"

#include <arpa/inet.h>

#include <cstdio>

#include "net/main_loop.h"
#include "net/server_socket_writeable.h"
#include "runtime/log_sink.h"

vond_server_socket_listener::vond_server_socket_listener()
    : vond_server_socket(vond_socket_kind_listening) {}

// A descriptor left from an earlier call is closed first, so start_listening can be called again
// without leaking one.
int vond_server_socket_listener::start_listening(const char *address, int port_number) {
    descriptor.close();
    if (!descriptor.create()) {
        library_log_message(
            "Error in vond_server_socket_listener::start_listening(), unable to create socket.",
            vond_log_critical, vond_log_server_sockets);
        return 0;
    }
    descriptor.set_reuseaddr();
    // A null address binds to every interface; a text address must be a dotted quad, as inet_addr
    // parses no names.
    uint32_t bind_address = address ? inet_addr(address) : htonl(INADDR_ANY);
    int rc = descriptor.bind(bind_address, port_number);
    if (rc == 0) rc = descriptor.listen();
    // A bind, listen or non-blocking failure closes the descriptor again, so a failed call leaves
    // nothing open.
    if (rc != 0 || !descriptor.set_nonblocking()) {
        char line[200];
        snprintf(line, sizeof line,
                 "Error in vond_server_socket_listener::start_listening(), port %d: %s.",
                 port_number, vond_network_socket::error_text(rc));
        library_log_message(line, vond_log_error, vond_log_server_sockets);
        descriptor.close();
        return 0;
    }
    // Read back from the descriptor, so a call with port 0 records the port the system chose.
    port = listening_port();
    set_peer_address(address ? address : "0.0.0.0");
    return 1;
}

void vond_server_socket_listener::close_listener() {
    // The socket is not deleted here; the read pass destroys it once the main loop's clock reaches
    // this second.
    close_timer = vond_server_main_now;
}

int vond_server_socket_listener::accept_fd(vond_network_socket &fresh, sockaddr_in &address,
                                           char *peer_text, int peer_text_size) {
    char line[200];
    int rc = descriptor.accept(fresh, &address);
    if (rc != 1) {
        // A transient result (no connection waiting after all) returns 0 without a log line; any
        // other failure is logged against the listener's address.
        if (vond_network_socket::is_transient(rc)) return 0;
        snprintf(line, sizeof line, "Socket accept failure on socket %s: %s.", peer_address,
                 vond_network_socket::error_text(rc));
        library_log_message(line, vond_log_error, vond_log_server_sockets);
        return 0;
    }
    if (!fresh.set_nonblocking())
        library_log_message("Warning, unable to set non-blocking on accepted socket.",
                            vond_log_error, vond_log_server_sockets);
    fresh.set_tcp_nodelay();
    // The address bytes are in network order, so printing them in memory order gives the usual
    // dotted quad.
    const unsigned char *a = (const unsigned char *)&address.sin_addr.s_addr;
    snprintf(peer_text, (size_t)peer_text_size, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    int open = vond_network_socket::open_count();
    // With the limit at 400, the 401st open descriptor is closed at once and the connection is
    // refused.
    if (open > vond_socket_limit) {
        snprintf(line, sizeof line, "Socket limit of %d exceeded! Address: [%s]", vond_socket_limit,
                 peer_text);
        library_log_message(line, vond_log_warning, vond_log_server_sockets);
        fresh.close();
        return 0;
    }
    // Above 300 open (three quarters of 400) a notice is logged; otherwise only a descriptor
    // number above 450 is reported.
    if (open > vond_socket_limit * 3 / 4) {
        snprintf(line, sizeof line, "Warning - opened socket %d, max limit %d.", open,
                 vond_socket_limit);
        library_log_message(line, vond_log_notice, vond_log_server_sockets);
    } else if (fresh.fd > vond_socket_limit + 50) {
        snprintf(line, sizeof line, "Warning - opened file descriptor %d, max limit %d.", fresh.fd,
                 vond_socket_limit);
        library_log_message(line, vond_log_notice, vond_log_server_sockets);
    }
    return 1;
}

void vond_server_socket_listener::read_fd() {
    vond_network_socket fresh;
    sockaddr_in address = {};
    char peer_text[20];
    // Nothing accepted (transient, failed or over the limit) leaves this pass with no connection
    // socket made.
    if (!accept_fd(fresh, address, peer_text, sizeof peer_text)) return;
    vond_server_socket_writeable *connection = create_accepted_socket();
    if (!connection) {
        fresh.close();
        return;
    }
    // Only the integer descriptor moves to the connection socket, which from here on owns the
    // accepted connection.
    connection->descriptor.fd = fresh.fd;
    connection->socket_address = address;
    connection->set_peer_address(peer_text);
    connection->port = port;
    // Called last, once the descriptor, address and peer text are set, because the TLS setup binds
    // the descriptor and the callbacks may log the peer.
    connection->accept_fd_completed();
}
