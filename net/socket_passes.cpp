// The four passes over the world list. Readiness comes from poll with a zero
// timeout, so a pass never blocks and descriptor numbers have no 1024 limit;
// the events are read the way select reports them (error and hang-up count
// as readable, error as writable, priority data as an exception).
#include <openssl/err.h>
#include <poll.h>

#include <string>
#include <vector>

#include "net/main_loop.h"
#include "net/server_socket.h"
#include "net/server_socket_writeable.h"
#include "runtime/log_sink.h"

namespace {

// Reused by every pass so that a pass allocates nothing once warmed up.
std::vector<pollfd> poll_table;

const short readable_events = POLLIN | POLLRDNORM | POLLRDBAND | POLLHUP | POLLERR;
const short writable_events = POLLOUT | POLLWRNORM | POLLWRBAND | POLLERR;
const short exception_events = POLLPRI | POLLNVAL;

// The ready count, 0 without a call for an empty table, -1 on failure.
int poll_table_now() {
    if (poll_table.empty()) return 0;
    for (;;) {
        int rc = vond_network_poll(poll_table.data(), (int)poll_table.size(), 0);
        if (rc >= 0) return rc;
        if (rc == vond_net_interrupted) continue;
        std::string line = "Error in select: ";
        line += vond_network_socket::error_text(rc);
        library_log_message(line.c_str(), vond_log_error, vond_log_server_sockets);
        return -1;
    }
}

int add_to_table(int fd, short events) {
    pollfd entry = {};
    entry.fd = fd;
    entry.events = events;
    poll_table.push_back(entry);
    return (int)poll_table.size() - 1;
}

vond_server_socket_writeable *as_connection(vond_server_socket *socket) {
    return static_cast<vond_server_socket_writeable *>(socket);
}

// Whether the socket's TLS object holds bytes a read can hand out now:
// decrypted ones, or a whole record read ahead. Part of a record is not: the
// rest can only come through the descriptor, which announces it.
int tls_holds_readable_bytes(vond_server_socket *socket) {
    SSL *ssl = socket->ssl.get();
    if (SSL_pending(ssl) > 0) return 1;
    if (!SSL_has_pending(ssl)) return 0;
    // After a read that came up empty it is part of a record. A peek would
    // take the rest from the descriptor, which then no longer announces it,
    // and the record would wait for the next beat instead of waking the tick.
    if (socket->read_drained) return 0;
    // Whole record or part of one: only a peek tells (it decrypts a whole
    // record and keeps it for the read). Peeking during a handshake would
    // drive it, so any other state counts as readable.
    if (!socket->is_connection_socket() ||
        as_connection(socket)->connection_state != vond_state_connected)
        return 1;
    unsigned char byte;
    ERR_clear_error();
    int n = SSL_peek(ssl, &byte, 1);
    if (n > 0) return 1;
    int e = SSL_get_error(ssl, n);
    if (e == SSL_ERROR_WANT_READ) {
        socket->read_drained = 1;
        return 0;
    }
    // A close or failure behind the data: the next read pass meets it.
    if (e != SSL_ERROR_WANT_WRITE) socket->read_owed = 1;
    return 1;
}

} // namespace

void vond_server_socket::read_sockets() {
    poll_table.clear();
    vond_server_socket **link = &world_head_link();
    while (*link) {
        vond_server_socket *socket = *link;
        socket->poll_slot = -1;
        if (socket->close_timer == 0) {
            if (socket->descriptor.fd != -1 && !socket->read_closed)
                socket->poll_slot = add_to_table(socket->descriptor.fd, POLLIN | POLLPRI);
            link = &socket->next;
        } else if (socket->close_timer <= vond_server_main_now) {
            debug_log(socket, "vond_server_socket::read_sockets() - closing timer 0.");
            *link = socket->next;
            socket->next = nullptr;
            world_count_adjust(-1);
            destroy_socket_already_removed(socket);
        } else {
            link = &socket->next;
        }
    }
    if (poll_table_now() < 0) {
        library_log_message("Error in read_sockets(), select call failed.", vond_log_error,
                            vond_log_server_sockets);
        return;
    }
    for (vond_server_socket *socket = world_head(); socket; socket = socket->next) {
        // A closing socket is not read again, whatever its TLS object holds,
        // nor one whose read met the end of the stream.
        if (socket->descriptor.fd == -1 || socket->close_timer != 0 || socket->read_closed)
            continue;
        // Bytes the TLS object already holds (decrypted, or read ahead and not
        // yet decrypted) never show up as readable on the descriptor.
        if (socket->read_owed || (socket->ssl && SSL_has_pending(socket->ssl.get()))) {
            socket->read_drained = 0;
            socket->read_fd();
            continue;
        }
        if (socket->poll_slot < 0) continue;
        short revents = poll_table[(size_t)socket->poll_slot].revents;
        if (revents & exception_events) continue;
        if (revents & readable_events) {
            // A read that is refused (a backlog, a full queue) proves nothing.
            socket->read_drained = 0;
            socket->read_fd();
        }
    }
}

int vond_server_socket::wants_early_pass() {
    for (vond_server_socket *socket = world_head(); socket; socket = socket->next) {
        if (socket->close_timer || socket->read_owed || socket->read_closed) return 1;
        if (socket->descriptor.fd == -1) continue;
        if (socket->ssl && tls_holds_readable_bytes(socket)) return 1;
        if (!socket->is_connection_socket()) continue;
        vond_server_socket_writeable *connection = as_connection(socket);
        if (connection->has_held_close()) return 1;
        if (connection->connection_state != vond_state_connected &&
            connection->connection_state != vond_state_not_connected)
            return 1;
        if (connection->requeued_buffer || connection->output_waiting()) return 1;
    }
    return 0;
}

void vond_server_socket::read_descriptors(std::vector<int> &out) {
    out.clear();
    for (vond_server_socket *socket = world_head(); socket; socket = socket->next)
        if (socket->close_timer == 0 && socket->descriptor.fd != -1 && !socket->read_closed)
            out.push_back(socket->descriptor.fd);
}

int vond_server_socket::descriptor_left_signalling() {
    poll_table.clear();
    for (vond_server_socket *socket = world_head(); socket; socket = socket->next) {
        socket->poll_slot = -1;
        if (socket->close_timer == 0 && socket->descriptor.fd != -1 && !socket->read_closed)
            socket->poll_slot = add_to_table(socket->descriptor.fd, POLLIN | POLLPRI);
    }
    if (poll_table_now() <= 0) return 0;
    for (vond_server_socket *socket = world_head(); socket; socket = socket->next) {
        if (socket->poll_slot < 0) continue;
        short revents = poll_table[(size_t)socket->poll_slot].revents;
        if (revents & exception_events) return 1;
        if ((revents & readable_events) && !socket->read_drained) return 1;
    }
    return 0;
}

void vond_server_socket::input_pass() {
    vond_server_socket *socket = world_head();
    while (socket) {
        vond_server_socket *following = socket->next;
        if (socket->is_connection_socket()) {
            vond_server_socket_writeable *connection = as_connection(socket);
            if (connection->connection_state == vond_state_attempting_connection) {
                connection->check_connection();
            } else {
                connection->check_handshake_deadline();
                connection->process_input();
                // What the last reads took before the peer's close (or a
                // failed write) is handled; now the close.
                connection->finish_held_close();
            }
        }
        socket = following;
    }
}

void vond_server_socket::tick_pass() {
    vond_server_socket *socket = world_head();
    while (socket) {
        vond_server_socket *following = socket->next;
        if (socket->is_connection_socket()) {
            as_connection(socket)->count_connect_second();
            as_connection(socket)->tick();
        }
        socket = following;
    }
}

void vond_server_socket::write_sockets() {
    poll_table.clear();
    for (vond_server_socket *socket = world_head(); socket; socket = socket->next) {
        socket->poll_slot = -1;
        if (socket->is_connection_socket() && socket->descriptor.fd != -1)
            socket->poll_slot = add_to_table(socket->descriptor.fd, POLLOUT | POLLPRI);
    }
    if (poll_table_now() < 0) {
        library_log_message("Error in write_sockets(), select call failed.", vond_log_error,
                            vond_log_server_sockets);
        return;
    }
    vond_server_socket *socket = world_head();
    while (socket) {
        vond_server_socket *following = socket->next;
        if (socket->poll_slot >= 0 && socket->descriptor.fd != -1) {
            short revents = poll_table[(size_t)socket->poll_slot].revents;
            if (revents & exception_events)
                as_connection(socket)->transport_failed("write select exception");
            else if (revents & writable_events)
                as_connection(socket)->write_fd();
        }
        socket = following;
    }
    run_destruct_chain();
}
