// vond_server_socket: the base of every socket the main loop serves. Every live
// socket stands in one world list; each main-loop pass runs a read pass (which
// also destroys sockets whose close timer has passed), an input pass, a tick
// pass once per second and a write pass. Users never delete sockets: closing
// sets a close timer and a later read pass deletes the object, so no socket
// vanishes while a pass or a caller is working on it.
#pragma once

#include <netinet/in.h>
#include <openssl/ssl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "net/network_socket.h"

enum {
    vond_socket_kind_listening = 0x01,
    vond_socket_kind_connection = 0x10,
};

struct vond_ssl_deleter {
    void operator()(SSL *ssl) const { SSL_free(ssl); }
};
typedef std::unique_ptr<SSL, vond_ssl_deleter> vond_ssl_pointer;

class vond_server_socket {
  public:
    explicit vond_server_socket(int kind_flags);
    virtual const char *get_instance_name() = 0;
    virtual const char *get_type_name() = 0;
    virtual ~vond_server_socket();
    // The descriptor is readable (or the TLS object holds decrypted bytes).
    virtual void read_fd() = 0;

    vond_server_socket(const vond_server_socket &) = delete;
    vond_server_socket &operator=(const vond_server_socket &) = delete;

    vond_server_socket *next = nullptr;
    int32_t kind_flags;
    char peer_address[20];
    // vond_server_main_now second at or after which the read pass destroys the
    // socket; 0 = not closing.
    int32_t close_timer = 0;
    int32_t port = 0;
    vond_network_socket descriptor;
    sockaddr_in socket_address;
    // Holders that keep the object from being destroyed.
    int32_t reference_count = 0;
    // Seconds of the main loop's ticks a connect under way (TLS handshake
    // included) may still take; 0 = out of time.
    int32_t connect_seconds_left = 0;
    vond_ssl_pointer ssl;
    // 1 when the next read pass must call read_fd whatever the descriptor
    // says (a TLS close or error found behind data already handed out).
    int32_t read_owed = 0;
    // 1 once a read met the peer's close or a read error: nothing more is
    // read, and the input pass closes the socket after handling what was
    // read before (vond_server_socket_writeable::finish_held_close).
    int32_t read_closed = 0;
    // 1 when the last read came up empty: the descriptor had nothing more,
    // so what the TLS object holds is at most part of a record, and bytes
    // the descriptor shows from then on are new. Each read decides afresh.
    int32_t read_drained = 0;

    void set_peer_address(const char *text);
    int is_connection_socket() const { return (kind_flags & vond_socket_kind_connection) != 0; }
    void decrement_reference_count();
    // Unlinks from the world list, then destroys at once or queues.
    void destroy_socket();

    // The four passes of a main-loop pass.
    static void read_sockets();
    static void input_pass();
    static void tick_pass();
    static void write_sockets();
    // 1 when the next pass has work no descriptor will announce: a connect
    // or handshake under way, a close waiting out its timer, bytes the TLS
    // object can hand out (not part of a record, whose rest the descriptor
    // announces), output waiting to go out.
    static int wants_early_pass();
    // The descriptors the next read pass looks at.
    static void read_descriptors(std::vector<int> &out);
    // 1 when one of those descriptors still signals something the last read
    // left there (an exception, or input after a read that stopped short):
    // a watch on it would fire again at once. Input that came after a read
    // came up empty does not count.
    static int descriptor_left_signalling();

    static void destroy_socket_already_removed(vond_server_socket *socket);
    static void run_destruct_chain();
    static int is_on_destruct_chain(const vond_server_socket *socket);

    // Socket trace (bits 512), written only while a debug flag is set. The
    // short form does not call the virtual names (usable in constructors).
    static void debug_log(vond_server_socket *socket, const char *text);
    static void debug_log_short(vond_server_socket *socket, const char *text);
    // The same line as an error (bits 2), whatever the flags.
    static void error_log(vond_server_socket *socket, const char *text);
    static int debug_flag;
    static int debug_flag_2;

    static vond_server_socket *world_head();
    static int world_count();
    static vond_server_socket *first_connection_socket();
    static vond_server_socket *next_connection_socket(vond_server_socket *after);
    static vond_server_socket *first_listening_socket();
    static vond_server_socket *next_listening_socket(vond_server_socket *after);
    static vond_server_socket *connection_socket_with_descriptor(int fd);
    // For a freshly forked child: closes every world descriptor and forgets
    // the sockets without destroying them.
    static void close_all_for_fork();

  private:
    // Slot of this socket in the pass's poll table, -1 when not polled.
    int32_t poll_slot = -1;
    void add_to_world();
    static vond_server_socket *&world_head_link();
    static void world_count_adjust(int change);
};
