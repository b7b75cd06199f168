/*
 * Keeps a global singly linked list of remote server entries in the order they were created, and
 * drives each entry's connection lifecycle. Each entry holds fixed-size text fields filled through
 * copy_field, plus at most one socket pointer. start_connection creates a socket through
 * create_socket, links the two both ways and starts connecting. disconnect and the destructor
 * clear both pointers before asking the socket to close. tick_all_entries, which each constructor
 * registers with the main loop, ticks every entry to enforce the handshake time-out and to
 * reconnect entries that are outgoing and auto-connect.
 */
#include "net/remote_server_entry.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>

#include "net/main_loop.h"
#include "net/remote_connection_socket.h"
#include "runtime/command_words.h"
#include "runtime/fixed_string.h"
#include "runtime/log_sink.h"
#include "runtime/random.h"

namespace {

vond_remote_server_entry *entry_list = nullptr;

// Copies at most n-1 bytes and always writes the terminator, and NULL gives an empty field. For
// example, a 200-character name copied into name[128] keeps 127 characters.
template <size_t n> void copy_field(char (&field)[n], const char *text) {
    size_t length = 0;
    if (text)
        for (; length + 1 < n && text[length]; length++)
            field[length] = text[length];
    field[length] = 0;
}

} // namespace

vond_remote_server_entry::vond_remote_server_entry() {
    copy_field(name, "(no name)");
    // 32 base32 characters fill id[33] exactly, with room for the terminator.
    vond_fixed_string random_id;
    vond_random_base32_string(&random_id, 32);
    copy_field(id, random_id.text());
    login[0] = 0;
    password[0] = 0;
    host[0] = 0;
    server_name[0] = 0;
    // The entry is appended at the tail, which keeps creation order; find_by_name's numeric lookup
    // relies on that order.
    vond_remote_server_entry **link = &entry_list;
    while (*link)
        link = &(*link)->next;
    *link = this;
    vond_server_main_set_entry_tick(&vond_remote_server_entry::tick_all_entries);
}

vond_remote_server_entry::~vond_remote_server_entry() {
    // The entry is unlinked from the global list first, so that no later tick pass can reach it.
    for (vond_remote_server_entry **link = &entry_list; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
    // A socket still linked here would point at freed memory: cut it loose
    // and let it close on its own.
    if (vond_server_socket_remote_connection *s = socket) {
        socket = nullptr;
        s->entry = nullptr;
        s->close_delayed("server entry removed");
    }
    // OPENSSL_cleanse wipes the password in a way the compiler cannot optimise away, before the
    // memory is released.
    OPENSSL_cleanse(password, sizeof(password));
}

vond_remote_server_entry *vond_remote_server_entry::first_entry() {
    return entry_list;
}

vond_server_socket_remote_connection *vond_remote_server_entry::create_socket() {
    // The string becomes the socket's type_name, which is used in its log lines. Subclasses may
    // override this method to build a different socket.
    return new vond_server_socket_remote_connection("Radovur");
}

void vond_remote_server_entry::set_name(const char *text) {
    copy_field(name, text);
}
void vond_remote_server_entry::set_login(const char *text) {
    copy_field(login, text);
}
void vond_remote_server_entry::set_password(const char *text) {
    // The old password is wiped first, because a shorter new password would otherwise leave the
    // tail of the old one in the buffer.
    OPENSSL_cleanse(password, sizeof(password));
    copy_field(password, text);
}
void vond_remote_server_entry::set_host(const char *dotted_quad) {
    copy_field(host, dotted_quad);
}
void vond_remote_server_entry::set_server_name(const char *host_name) {
    copy_field(server_name, host_name);
}

int vond_remote_server_entry::start_connection() {
    // A socket that is still present is logged as misuse and asked to close before the new one
    // replaces it.
    if (socket) {
        library_log_message(
            "Error in vond_remote_server_entry::start_connection(), socket was not NULL.",
            vond_log_misuse, vond_log_server_sockets);
        socket->close_delayed("radovur forced reconnect");
    }
    vond_server_socket_remote_connection *s = create_socket();
    socket = s;
    s->entry = this;
    // The counter restarts so that the handshake time-out in tick counts from this connect.
    tick_counter = 0;
    s->set_server_name(server_name);
    int rc = s->start_connection(host, port);
    if (rc >= 0) return rc;
    connection_status_report(vond_connection_failed, "Initial Connect Failure");
    // Closing detaches the socket and tells this entry, whose owner may delete
    // it then: nothing here is touched afterwards.
    if (socket == s) s->close_delayed(nullptr);
    return rc;
}

void vond_remote_server_entry::disconnect(const char *reason) {
    // socket is cleared before the close, so any code re-entered during close_delayed sees this
    // entry as unconnected.
    vond_server_socket_remote_connection *s = socket;
    socket = nullptr;
    if (s) {
        s->entry = nullptr;
        s->close_delayed(reason);
    }
    // Outgoing-only entries restart their count here, so the next automatic attempt waits a full
    // reconnect_interval of ticks.
    if (flags & vond_entry_outgoing_only) tick_counter = 0;
    // Last: the owner may delete this entry in here.
    notify_connection_closed(reason);
}

int vond_remote_server_entry::is_connected() const {
    // Connected means both that login has finished and that the socket's state is connected.
    // Either one alone is not enough.
    return socket && socket->manager.is_authenticated() &&
           socket->connection_state == vond_state_connected;
}

void vond_remote_server_entry::write_queue_packet(vond_packet_pointer packet) {
    if (is_connected()) {
        socket->send_packet(std::move(packet));
        return;
    }
    // With no socket the packet is dropped without a log line; only a socket that exists but is
    // not ready is logged.
    if (socket)
        library_log_message(
            "Error in vond_remote_server_entry::write_queue_packet(), socket was not connected?",
            vond_log_misuse, vond_log_server_sockets);
}

void vond_remote_server_entry::queue_transaction(vond_socket_packet_transaction *transaction) {
    if (!socket) {
        library_log_message(
            "Error in vond_remote_server_entry::queue_transaction(), socket was NULL.",
            vond_log_misuse, vond_log_server_sockets);
        // The transaction was handed over to this method, so without a socket it is answered as
        // failed and then deleted.
        if (transaction) {
            transaction->process_callback(vond_transaction_failed);
            delete transaction;
        }
        return;
    }
    socket->manager.queue_transaction(transaction);
}

void vond_remote_server_entry::complete_deferred_transaction(
    vond_socket_packet_transaction *transaction, int ok) {
    if (!socket) {
        library_log_message(
            "Error in vond_remote_server_entry::complete_deferred_transaction(), socket was NULL.",
            vond_log_misuse, vond_log_server_sockets);
        // Here the transaction is deleted without its callback being run.
        delete transaction;
        return;
    }
    socket->complete_deferred_transaction(transaction, ok);
}

const char *vond_remote_server_entry::peer_address() const {
    return socket ? socket->peer_address : "";
}

const char *vond_remote_server_entry::status_text() const {
    // The order sets precedence: disabled beats the error state, and both beat any connection
    // state.
    if (flags & vond_entry_disabled) return "(~H~Rdisabled~O)";
    if (flags & vond_entry_error) return "~H~R(error state)~O";
    if (!socket) return "(unconnected)";
    if (!socket->manager.is_authenticated()) return "(authorizing)";
    return socket->state_name();
}

vond_remote_server_entry *vond_remote_server_entry::find_by_name(const char *text) {
    // A name match through word_equals comes first, so an entry named "2" hides the second entry
    // from the numeric lookup.
    if (!text || !text[0]) return nullptr;
    for (vond_remote_server_entry *e = entry_list; e; e = e->next)
        if (word_equals(e->name, text)) return e;
    int n = 0;
    if (!parse_integer_arg(text, &n) || n < 1) return nullptr;
    // The count runs down from n: for "3" the third entry is returned, and a number past the end
    // gives NULL.
    for (vond_remote_server_entry *e = entry_list; e; e = e->next)
        if (--n == 0) return e;
    return nullptr;
}

vond_remote_server_entry *vond_remote_server_entry::find_by_id(const char *text) {
    if (!text) return nullptr;
    for (vond_remote_server_entry *e = entry_list; e; e = e->next)
        if (strcmp(e->id, text) == 0) return e;
    return nullptr;
}

void vond_remote_server_entry::tick() {
    // This branch also returns early, so an entry still in its handshake never reaches the
    // reconnect logic below.
    if (socket && !socket->manager.is_authenticated()) {
        // Counted from the start of the connect (reset again once TLS is up):
        // a server that stalls anywhere before the login is done is left.
        if (++tick_counter > vond_entry_handshake_ticks) {
            tick_counter = 0;
            // Still connecting: nothing else reports this one.
            if (socket->connection_state != vond_state_connected)
                connection_status_report(vond_connection_failed, "authentication timeout");
            socket->close_delayed("authentication timeout");
        }
        return;
    }
    const int wanted = vond_entry_outgoing_only | vond_entry_auto_connect;
    // Only entries that carry both the outgoing-only and auto-connect flags, are not disabled and
    // are not connected get reconnected.
    if (is_connected() || (flags & vond_entry_disabled) || (flags & wanted) != wanted) return;
    // With the default interval of 300 and one tick per second, ticks 1 to 299 return here and
    // tick 300 starts a connect.
    if (++tick_counter < reconnect_interval) return;
    tick_counter = 0;
    if (start_connection() < 0) {
        vond_fixed_string line;
        line.append("Error in remote server entry '");
        line.append(name);
        line.append("', configuration error.  Unable to connect.");
        library_log_message(line.text(), vond_log_warning, vond_log_server_sockets);
        // Setting disabled and error stops any further automatic attempts until something clears
        // these flags.
        flags |= vond_entry_disabled | vond_entry_error;
    }
}

void vond_remote_server_entry::tick_all_entries() {
    for (vond_remote_server_entry *e = entry_list; e;) {
        // The next entry is read before tick runs, because tick can lead to the owner deleting e.
        vond_remote_server_entry *following = e->next;
        e->tick();
        e = following;
    }
}
