/*
 * Tracks every server socket in a global list and delays deleting a socket while its reference
 * count is above zero. The constructor pushes each socket at the list head. destroy_socket unlinks
 * a socket and either deletes it at once or pushes it onto destruct_chain, which
 * run_destruct_chain sweeps, deleting the sockets whose count has reached zero. Every deletion on
 * these paths goes through delete_under_lock, which raises destruct_in_progress so the destructor
 * can tell these deletions from a delete done by hand; a hand delete is logged and the socket
 * unlinked from both lists. Static helpers walk the list to find connection or listening sockets
 * and write trace lines.
 */
#include "net/server_socket.h"

#include <cstdio>
#include <cstring>

#include "runtime/fixed_string.h"
#include "runtime/log_sink.h"

int vond_server_socket::debug_flag = 0;
int vond_server_socket::debug_flag_2 = 0;

namespace {

vond_server_socket *world_list = nullptr;
int world_list_count = 0;
vond_server_socket *destruct_chain = nullptr;
int destruct_in_progress = 0;

// Unlinks socket from the list at *head; 1 when it was there.
int unlink_from(vond_server_socket *&head, vond_server_socket *socket) {
    // Walking pointer-to-link unlinks the head and inner nodes the same way. Clearing next lets
    // the socket be pushed onto another list afterwards.
    for (vond_server_socket **link = &head; *link; link = &(*link)->next) {
        if (*link != socket) continue;
        *link = socket->next;
        socket->next = nullptr;
        return 1;
    }
    return 0;
}

void delete_under_lock(vond_server_socket *socket) {
    // The flag is raised only for the duration of the delete, and the destructor reads it to
    // decide whether to log and unlink.
    destruct_in_progress = 1;
    delete socket;
    destruct_in_progress = 0;
}

void write_trace(vond_server_socket *socket, const char *prefix, const char *text, int with_names,
                 int bits) {
    // snprintf truncates long names and addresses to the 400-byte buffer instead of overflowing
    // it.
    char head[400];
    if (with_names)
        snprintf(head, sizeof head, "(%p) '%s/%s' [%s:%d] ", (void *)socket,
                 socket->get_instance_name(), socket->get_type_name(), socket->peer_address,
                 socket->port);
    else
        snprintf(head, sizeof head, "(%p) [%s:%d] ", (void *)socket, socket->peer_address,
                 socket->port);
    vond_fixed_string line;
    line.clear();
    line.append(prefix);
    line.append(head);
    line.append(text);
    library_log_message(line.text(), bits, vond_log_server_sockets);
}

} // namespace

vond_server_socket::vond_server_socket(int kind) : kind_flags(kind) {
    peer_address[0] = 0;
    socket_address = sockaddr_in{};
    add_to_world();
}

vond_server_socket::~vond_server_socket() {
    ssl.reset();
    if (!destruct_in_progress) {
        library_log_message("CRITICAL ERROR - SOCKET DESTRUCT OUT OF LOCK.", vond_log_error,
                            vond_log_server_sockets);
        // Deleted by hand: take it out of whichever list still holds it, so
        // the next pass does not walk into freed memory.
        if (unlink_from(world_list, this)) world_list_count--;
        unlink_from(destruct_chain, this);
    }
    // next is cleared on both paths, so no stale link survives in the freed object.
    next = nullptr;
    descriptor.close();
}

void vond_server_socket::add_to_world() {
    next = world_list;
    world_list = this;
    world_list_count++;
    debug_log_short(this, "vond_server_socket::add_to_world()");
}

void vond_server_socket::set_peer_address(const char *text) {
    // NULL is stored as an empty address, and longer text is truncated to fit peer_address.
    snprintf(peer_address, sizeof peer_address, "%s", text ? text : "");
}

void vond_server_socket::decrement_reference_count() {
    reference_count--;
    // A negative count is logged but left as it is; run_destruct_chain treats it the same as zero.
    if (reference_count < 0) {
        char line[128];
        snprintf(line, sizeof line,
                 "Error in vond_server_socket::decrement_reference_count(), got ref count of %d.",
                 reference_count);
        library_log_message(line, vond_log_error, vond_log_server_sockets);
    }
}

void vond_server_socket::destroy_socket() {
    debug_log(this, "vond_server_socket::destroy_socket()");
    // A socket that is missing from the list is logged but still goes on to destruction.
    if (unlink_from(world_list, this))
        world_list_count--;
    else
        library_log_message("Error in vond_server_socket::destroy_socket(), temp==NULL?",
                            vond_log_error, vond_log_server_sockets);
    destroy_socket_already_removed(this);
}

void vond_server_socket::destroy_socket_already_removed(vond_server_socket *socket) {
    // A count of zero or below means nothing else holds the socket, so it is deleted now.
    // Otherwise next is reused for destruct_chain, which is possible because the socket has
    // already left the world list.
    if (socket->reference_count <= 0) {
        debug_log(socket,
                  "vond_server_socket::destroy_socket_already_removed() - immediate destruct.");
        delete_under_lock(socket);
        return;
    }
    debug_log(socket, "vond_server_socket::destroy_socket_already_removed() - queueing destruct.");
    socket->next = destruct_chain;
    destruct_chain = socket;
}

void vond_server_socket::run_destruct_chain() {
    vond_server_socket **link = &destruct_chain;
    // Sockets that still hold references stay on the chain for a later pass, and the link only
    // advances past them. A deleted socket's successor moves into *link, so that successor is
    // checked next.
    while (*link) {
        vond_server_socket *socket = *link;
        if (socket->reference_count > 0) {
            debug_log(socket, "vond_server_socket::run_destruct_chain(), doing nothing.");
            link = &socket->next;
            continue;
        }
        debug_log(socket, "vond_server_socket::run_destruct_chain(), final destruct.");
        if (socket->reference_count < 0) {
            char line[128];
            snprintf(line, sizeof line,
                     "Error in vond_server_socket::run_destruct_chain(), got ref count of %d.",
                     socket->reference_count);
            library_log_message(line, vond_log_error, vond_log_server_sockets);
        }
        *link = socket->next;
        socket->next = nullptr;
        delete_under_lock(socket);
    }
}

int vond_server_socket::is_on_destruct_chain(const vond_server_socket *socket) {
    for (vond_server_socket *s = destruct_chain; s; s = s->next)
        if (s == socket) return 1;
    return 0;
}

void vond_server_socket::debug_log(vond_server_socket *socket, const char *text) {
    // Debug traces cost nothing unless one of the two flags is set, while error_log always writes.
    if (!debug_flag && !debug_flag_2) return;
    write_trace(socket, "SOCKET_DEBUG - ", text ? text : "(null)", 1, 512);
}

void vond_server_socket::debug_log_short(vond_server_socket *socket, const char *text) {
    if (!debug_flag && !debug_flag_2) return;
    write_trace(socket, "SOCKET_DEBUG - ", text ? text : "(null)", 0, 512);
}

void vond_server_socket::error_log(vond_server_socket *socket, const char *text) {
    write_trace(socket, "SOCKET_ERROR - ", text ? text : "(null)", 1, 2);
}

vond_server_socket *vond_server_socket::world_head() {
    return world_list;
}
// Returns the head by reference so that callers can relink it directly. They must keep
// world_list_count in step through world_count_adjust.
vond_server_socket *&vond_server_socket::world_head_link() {
    return world_list;
}
void vond_server_socket::world_count_adjust(int change) {
    world_list_count += change;
}
int vond_server_socket::world_count() {
    return world_list_count;
}

vond_server_socket *vond_server_socket::first_connection_socket() {
    for (vond_server_socket *s = world_list; s; s = s->next)
        if (s->is_connection_socket()) return s;
    return nullptr;
}

vond_server_socket *vond_server_socket::next_connection_socket(vond_server_socket *after) {
    // A NULL after gives NULL; otherwise the search resumes after that socket, so the loops that
    // use this pair visit each connection socket once.
    for (vond_server_socket *s = after ? after->next : nullptr; s; s = s->next)
        if (s->is_connection_socket()) return s;
    return nullptr;
}

vond_server_socket *vond_server_socket::first_listening_socket() {
    for (vond_server_socket *s = world_list; s; s = s->next)
        if (s->kind_flags & vond_socket_kind_listening) return s;
    return nullptr;
}

vond_server_socket *vond_server_socket::next_listening_socket(vond_server_socket *after) {
    for (vond_server_socket *s = after ? after->next : nullptr; s; s = s->next)
        if (s->kind_flags & vond_socket_kind_listening) return s;
    return nullptr;
}

vond_server_socket *vond_server_socket::connection_socket_with_descriptor(int fd) {
    for (vond_server_socket *s = world_list; s; s = s->next)
        if (s->is_connection_socket() && s->descriptor.fd == fd) return s;
    return nullptr;
}

void vond_server_socket::close_all_for_fork() {
    // Every descriptor is closed and the list is then forgotten. The socket objects themselves are
    // not deleted, and their reference counts are not touched.
    for (vond_server_socket *s = world_list; s; s = s->next)
        s->descriptor.close();
    world_list = nullptr;
    world_list_count = 0;
}
