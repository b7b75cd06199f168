// vond_server_socket_listener: a listening TCP socket in the world list (the
// accept side, used by servers and test peers). Each readable pass accepts
// one connection into a connection socket made by the subclass, which then
// runs its TLS server handshake or is connected at once.
#pragma once

#include "net/server_socket.h"

class vond_server_socket_writeable;

// Accepting refuses new connections above this many open descriptors.
enum { vond_socket_limit = 400 };

class vond_server_socket_listener : public vond_server_socket {
  public:
    vond_server_socket_listener();

    // 1 listening, 0 failed (logged). address is a dotted quad; port 0 picks
    // an ephemeral port (see listening_port).
    int start_listening(const char *address, int port_number);
    int listening_port() const { return descriptor.local_port(); }
    // Stops accepting; the read pass destroys the socket.
    void close_listener();

    void read_fd() override;
    const char *get_instance_name() override { return peer_address; }
    const char *get_type_name() override { return "listener"; }

    // A new connection socket (already in the world list) for an accepted
    // connection; NULL turns the connection away.
    virtual vond_server_socket_writeable *create_accepted_socket() = 0;

    // Accepts one connection into fresh, non-blocking, and checks the socket
    // limit; 1 ok, 0 nothing accepted (logged).
    int accept_fd(vond_network_socket &fresh, sockaddr_in &address, char *peer_text,
                  int peer_text_size);
};
