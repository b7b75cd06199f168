/*
 * Ties a packet socket to a remote-server entry: outgoing connections log in with the entry's
 * credentials, and incoming ones are matched to an entry by login. Every instance sits on a
 * file-wide list from construction to destruction. The entry and the socket point at each other;
 * for incoming connections the link is made in report_server_auth_success, and detach_from_entry
 * undoes it before the entry is told to disconnect. Status changes go to the entry's
 * connection_status_report, and each refusal ends in close_delayed.
 */
#include "net/remote_connection_socket.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>

#include "net/remote_server_entry.h"
#include "runtime/app_callbacks.h"
#include "runtime/fixed_string.h"
#include "runtime/log_sink.h"

namespace {

// Head of the list of live connections, newest first.
vond_server_socket_remote_connection *remote_list = nullptr;

void log_line(const vond_fixed_string &line, int bits) {
    library_log_message(line.text(), bits, vond_log_server_sockets);
}

} // namespace

// Pushed onto the head of the list; type_name holds the result of safe_strdup and is released with
// safe_free in the destructor.
vond_server_socket_remote_connection::vond_server_socket_remote_connection(const char *type)
    : vond_server_socket_packet_base(0), type_name(safe_strdup(type)) {
    next_remote = remote_list;
    remote_list = this;
}

vond_server_socket_remote_connection::~vond_server_socket_remote_connection() {
    // Walks the links by pointer to pointer, so head and middle nodes are unlinked in the same
    // way.
    for (vond_server_socket_remote_connection **link = &remote_list; *link;
         link = &(*link)->next_remote) {
        if (*link == this) {
            *link = next_remote;
            break;
        }
    }
    // Normally detached by its close already; never leave the entry pointing here.
    if (entry && entry->socket == this) entry->socket = nullptr;
    entry = nullptr;
    safe_free(&type_name);
}

vond_server_socket_remote_connection *
vond_server_socket_remote_connection::first_remote_connection() {
    return remote_list;
}

// Used in log lines, so a connection with no entry yet still logs something.
const char *vond_server_socket_remote_connection::get_instance_name() {
    return entry ? entry->name : "(no server)";
}

void vond_server_socket_remote_connection::connection_status_report(int state, const char *reason) {
    if (entry) entry->connection_status_report(state, reason);
}

// Appends to login and password, so both must come in empty; fails only when no entry is linked.
int vond_server_socket_remote_connection::get_client_auth_info(vond_fixed_string &login,
                                                               vond_fixed_string &password,
                                                               int *h1_flag) {
    if (!entry) {
        library_log_message(
            "Error in vond_server_socket_remote_connection::get_client_auth_info(), NULL server?",
            vond_log_misuse, vond_log_server_sockets);
        return 0;
    }
    login.append(entry->login);
    password.append(entry->password);
    *h1_flag = entry->h1_flag;
    return 1;
}

void vond_server_socket_remote_connection::start_connection_success() {
    vond_fixed_string line;
    line.append("Connection established to remote server '");
    line.append(get_instance_name());
    line.append("', starting authorization.");
    log_line(line, 256);
    if (entry) entry->tick_counter = 0;

    vond_fixed_string login, password;
    int h1 = 0;
    // start_client_auth is reached only when both login and password are non-empty.
    int have = get_client_auth_info(login, password, &h1) && login.text()[0] && password.text()[0];
    if (have) start_client_auth(login.text(), password.text(), h1);
    // The password copy is wiped before either path below returns.
    OPENSSL_cleanse(&password, sizeof(password));
    if (!have) {
        connection_status_report(vond_connection_failed, "No credentials available.");
        close_delayed("no credentials available");
        return;
    }
    // Authorizing is reported only when the client handshake did move into progress.
    if (manager.auth_state == vond_auth_in_progress)
        connection_status_report(vond_connection_authorizing, nullptr);
}

void vond_server_socket_remote_connection::start_connection_failed(const char *reason) {
    vond_fixed_string line;
    line.append("Outgoing connection to remote server '");
    line.append(get_instance_name());
    line.append("' failed, reason '");
    line.append(reason);
    line.append("'.");
    log_line(line, 64);
    connection_status_report(vond_connection_failed, reason);
    close_delayed(reason);
}

void vond_server_socket_remote_connection::report_connection_accepted() {
    // An incoming connection has no entry yet; one is linked only once the server-side login
    // succeeds.
    debug_log(this, "vond_server_socket_remote_connection::report_connection_accepted()");
    start_server_auth();
}

void vond_server_socket_remote_connection::process_received_packet_external(
    vond_socket_packet_buffer *packet) {
    // Packets need an entry to go to; without one the connection is closed instead.
    if (!entry) {
        library_log_message(
            "Error in vond_server_socket_remote_connection::process_received_packet_external(), "
            "NULL server?",
            vond_log_misuse, vond_log_server_sockets);
        close_delayed("internal code fault");
        return;
    }
    entry->process_received_packet(packet);
}

int vond_server_socket_remote_connection::process_received_transaction_external(
    vond_socket_packet_transaction *transaction) {
    if (!entry) {
        library_log_message(
            "Error in "
            "vond_server_socket_remote_connection::process_received_transaction_external(), "
            "NULL server?",
            vond_log_misuse, vond_log_server_sockets);
        close_delayed("internal code fault");
        return 0;
    }
    return entry->process_received_transaction(transaction);
}

void vond_server_socket_remote_connection::report_client_auth_failure(const char *reason) {
    vond_fixed_string line;
    line.append(type_text());
    line.append(" connection to '");
    line.append(get_instance_name());
    line.append("' failed authorization: ");
    line.append(reason);
    library_log_message(line.text(), vond_log_misuse, vond_log_server_sockets);
    connection_status_report(vond_connection_rejected, reason);
    close_delayed(nullptr);
}

// The reason text is not used.
void vond_server_socket_remote_connection::report_client_auth_success(const char *) {
    if (!entry) {
        library_log_message(
            "Error in vond_server_socket_remote_connection::report_connection_auth_status(), NULL "
            "server?",
            vond_log_misuse, vond_log_server_sockets);
        connection_status_report(vond_connection_rejected, "Internal Error");
        close_delayed(nullptr);
        return;
    }
    vond_fixed_string line;
    line.append(type_text());
    line.append(" connection for '");
    line.append(entry->name);
    line.append("' from [");
    line.append(peer_address);
    line.append("] confirmed.");
    log_line(line, 256);
    connection_status_report(vond_connection_authenticated, nullptr);
}

void vond_server_socket_remote_connection::detach_from_entry(const char *reason) {
    // entry is cleared before disconnect is called, so any nested call back into detach_from_entry
    // returns at once.
    vond_remote_server_entry *linked = entry;
    entry = nullptr;
    if (!linked) return;
    // The entry's socket is cleared only when it still points here, so a replacement connection's
    // link is kept.
    if (linked->socket == this) linked->socket = nullptr;
    linked->disconnect(reason);
}

void vond_server_socket_remote_connection::do_delayed_close(const char *reason) {
    vond_fixed_string line;
    line.append("Connection to remote server '");
    line.append(get_instance_name());
    if (reason) {
        line.append("' closed: ");
        line.append(reason);
        line.append(".");
    } else {
        line.append("' closed, no reason given.");
    }
    log_line(line, 64);
    // Closing while still in the login handshake tells the entry the login failed.
    if (connection_state == vond_state_connected && manager.handshake_in_progress())
        connection_status_report(vond_connection_failed, "Login Failed");
    detach_from_entry(reason);
    vond_server_socket_writeable::do_delayed_close(reason);
}

void vond_server_socket_remote_connection::do_transport_failed_close(const char *reason) {
    vond_fixed_string line;
    line.append("Connection to remote server '");
    line.append(get_instance_name());
    line.append("' failed: ");
    line.append(reason);
    line.append(".");
    log_line(line, 64);
    // Lost after TLS was up but before the login was confirmed: the server
    // took the connection and then turned the login away. A close held until
    // the input pass still finds the socket connected here.
    if (connection_state == vond_state_connected && manager.handshake_in_progress())
        connection_status_report(vond_connection_rejected, "Invalid Login");
    detach_from_entry(reason);
    vond_server_socket_writeable::do_transport_failed_close(reason);
}

vond_remote_server_entry *
vond_server_socket_remote_connection::find_entry_for_login(const char *login) {
    // Entries flagged outgoing-only never match, and the first matching entry wins; a null or
    // empty login finds nothing and is logged as a bad username.
    vond_remote_server_entry *found = nullptr;
    if (login && login[0])
        for (vond_remote_server_entry *e = vond_remote_server_entry::first_entry(); e; e = e->next)
            if (!(e->flags & vond_entry_outgoing_only) && strcmp(e->login, login) == 0) {
                found = e;
                break;
            }
    char line[600];
    // An entry without a password cannot check anyone.
    if (!found || !found->password[0]) {
        snprintf(line, sizeof(line),
                 "%s connection failed from bogus slave site [%s], bad username '%s'.", type_text(),
                 peer_address, login ? login : "(null)");
        library_log_message(line, vond_log_notice, vond_log_server_sockets);
        connection_status_report(vond_connection_rejected, "Invalid Login");
        close_delayed("Invalid Login");
        return nullptr;
    }
    // A disabled entry is found but turned away, with its own status text.
    if (found->flags & vond_entry_disabled) {
        snprintf(line, sizeof(line),
                 "%s connection for '%s' from [%s] ignored, server is disabled.", type_text(),
                 found->name, peer_address);
        library_log_message(line, vond_log_notice, vond_log_server_sockets);
        connection_status_report(vond_connection_rejected, "Server Down for Maintenance");
        close_delayed("Server Down for Maintenance");
        return nullptr;
    }
    return found;
}

void vond_server_socket_remote_connection::handle_incoming_username(const char *login) {
    // On a match the nonce response uses that entry's stored password.
    vond_remote_server_entry *found = find_entry_for_login(login);
    if (found) {
        send_nonce_response(found->password);
        return;
    }
    if (close_timer) return; // already turned away above
    library_log_message(
        "Error in vond_server_socket_remote_connection::handle_incoming_username(), NULL server?",
        vond_log_misuse, vond_log_server_sockets);
    connection_status_report(vond_connection_rejected, "Internal Error");
    close_delayed(nullptr);
}

void vond_server_socket_remote_connection::report_server_auth_failure(const char *reason) {
    vond_fixed_string line;
    line.append(type_text());
    line.append(" connection from [");
    line.append(peer_address);
    line.append("] rejected: ");
    line.append(reason);
    log_line(line, 128);
    connection_status_report(vond_connection_rejected, reason);
    close_delayed(reason);
}

void vond_server_socket_remote_connection::report_server_auth_success(const char *login) {
    vond_remote_server_entry *found = find_entry_for_login(login);
    if (!found) {
        library_log_message(
            "Error in vond_server_socket_remote_connection::report_server_auth_success(), NULL "
            "server?",
            vond_log_misuse, vond_log_server_sockets);
        connection_status_report(vond_connection_rejected, "Internal Error");
        close_delayed(nullptr);
        return;
    }
    char line[600];
    // An older connection for the same entry is unlinked both ways before its close, so its
    // detach_from_entry finds no entry and cannot disconnect the entry this one now holds.
    if (found->socket) {
        snprintf(line, sizeof(line),
                 "%s connection for '%s' from [%s] success, replacing existing connection.",
                 type_text(), found->name, peer_address);
        library_log_message(line, vond_log_progress, vond_log_server_sockets);
        vond_server_socket_remote_connection *old = found->socket;
        found->socket = nullptr;
        old->entry = nullptr;
        old->close_delayed("replaced by a new connection");
    }
    // The two-way link is made only after the old connection is cut loose.
    entry = found;
    found->socket = this;
    snprintf(line, sizeof(line), "%s connection for '%s' from [%s] confirmed.", type_text(),
             found->name, peer_address);
    library_log_message(line, vond_log_progress, vond_log_server_sockets);
    connection_status_report(vond_connection_authenticated, nullptr);
}
