/*
 * Carries game text over the packet connection and reports the connection's life to the link_owner
 * given at construction. Outgoing lines and raw bytes each become one game-text packet queued on
 * the entry. Incoming packets are sorted by type: game text is fed to the owner piece by piece,
 * and a web-login token is read as three lines and stored. Status reports and closes are passed to
 * the owner, and a rejected connection records whether the server refused the password. Every
 * owner call is skipped while manager is null.
 */
#include "client/packet_socket_linkage.h"

#include <openssl/crypto.h>

#include <cstring>
#include <memory>

#include "client/game_settings.h"
#include "client/link_owner.h"
#include "net/packet_transaction.h"
#include "net/remote_connection_socket.h"
#include "net/socket_packet_buffer.h"
#include "net/web_login_token.h"
#include "runtime/debug_log.h"
#include "runtime/fixed_string.h"

packet_socket_linkage::packet_socket_linkage(link_owner *manager) : manager(manager) {
    // The game server answers the handshake with an h1 header.
    h1_flag = 1;
    if (debug_log_level > 1) vond_client_debug_printf("packet_socket_linkage() constructor\n");
}

packet_socket_linkage::~packet_socket_linkage() {
    if (debug_log_level > 1) vond_client_debug_printf("packet_socket_linkage() destructor\n");
}

void packet_socket_linkage::process_received_packet(vond_socket_packet_buffer *packet) {
    // Only the two packet types of the header are handled; any other is dropped, and logged only
    // above debug level 1.
    int type = packet->get_type();
    if (type == packet_type_game_text) {
        handle_game_text(packet);
    } else if (type == packet_type_web_login_token) {
        handle_incoming_web_login_token(packet);
    } else if (debug_log_level > 1) {
        vond_client_debug_printf("Error in packet_socket_linkage::process_received_packet(), got "
                                 "unknown packet type %d, discarding.\n",
                                 type);
    }
}

int packet_socket_linkage::process_received_transaction(
    vond_socket_packet_transaction *transaction) {
    if (debug_log_level > 1)
        vond_client_debug_printf("Error in packet_socket_linkage::process_received_transaction(), "
                                 "got unknown transaction type %d, discarding.\n",
                                 int(transaction->transaction_type));
    // No transaction is handled here: each one is dropped and 0 returned.
    return 0;
}

void packet_socket_linkage::connection_status_report(int state, const char *reason) {
    if (debug_log_level > 1)
        vond_client_debug_printf("connection_status_report(), state %d, reason '%s'\n", state,
                                 reason ? reason : "(null)");
    // Only a proof that does not match says the password differs from the
    // server's; the handshake gives other reasons for everything else. A
    // connection lost while the handshake still runs is reported with the
    // same reason, but no proof was ever checked.
    if (state == vond_connection_rejected)
        password_refused = reason && strcmp(reason, "Invalid Login") == 0 && socket &&
                           !socket->manager.handshake_in_progress();
    // Passed on for every state, after password_refused is updated; any other state leaves that
    // flag as it was.
    if (manager) manager->report_connection_status(state);
}

// A new socket object on each call, named "RClient".
vond_server_socket_remote_connection *packet_socket_linkage::create_socket() {
    return new vond_server_socket_remote_connection("RClient");
}

void packet_socket_linkage::notify_connection_closed(const char *reason) {
    if (debug_log_level > 1)
        vond_client_debug_printf("notify_connection_closed(), reason '%s'\n",
                                 reason ? reason : "(null)");
    // The reason is only logged; the owner is told of the close with a null argument.
    if (manager) manager->socket_disconnect(nullptr);
}

int packet_socket_linkage::start_packet_connect(const char *address, int port,
                                                const char *server_name) {
    if (is_connected()) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Error in packet_socket_linkage::start_packet_connect(), "
                                     "already connected?\n");
        return 0;
    }
    // Address, port, the fixed login and the password from packet_link_password() are all set
    // before start_connection, which uses them.
    this->port = port;
    set_host(address);
    set_login("_rClient");
    set_password(packet_link_password());
    set_server_name(server_name);
    return start_connection();
}

void packet_socket_linkage::send_command(const char *line) {
    if (!line) return;
    // The line and its line feed fit the 6000-byte text: a longer line is cut
    // to 5998 characters before the line feed.
    vond_fixed_string text;
    text.append(line);
    // For example, "look" has length 4, so buf[4] becomes '\n' and 5 bytes go out. write_data is
    // given the length, so the text needs no terminator after the line feed.
    int length = text.length() < vond_fixed_string::capacity - 2 ? text.length()
                                                                 : vond_fixed_string::capacity - 2;
    text.buf[length++] = '\n';
    vond_packet_pointer packet(vond_socket_packet_buffer::create_typed(packet_type_game_text));
    // A failed packet allocation drops the line without a word.
    if (!packet) return;
    packet->write_data(text.text(), length);
    write_queue_packet(std::move(packet));
}

void packet_socket_linkage::write_raw_data(const char *data, int length) {
    // Sent exactly as given, with no line feed added and no cut; null data or a length of 0 or
    // less sends nothing.
    if (!data || length <= 0) return;
    vond_packet_pointer packet(vond_socket_packet_buffer::create_typed(packet_type_game_text));
    if (!packet) return;
    packet->write_data(data, length);
    write_queue_packet(std::move(packet));
}

void packet_socket_linkage::handle_game_text(vond_socket_packet_buffer *packet) {
    // One static buffer serves every call, so the owner must use each piece before the next read
    // overwrites it; a packet over 65536 bytes reaches the owner in several calls.
    static char piece[game_text_piece_bytes];
    int n;
    while ((n = packet->get_data(piece, sizeof piece)) > 0) {
        // Without an owner the rest of the packet is left unread.
        if (!manager) return;
        manager->process_received_text(piece, n);
    }
}

void packet_socket_linkage::handle_incoming_web_login_token(vond_socket_packet_buffer *packet) {
    char name[512], public_key[512], private_key[512];
    const char *missing = nullptr;
    // The three lines are read in order, and reading stops at the first one missing, whose field
    // name goes to the log.
    if (!packet->get_line(name, sizeof name))
        missing = "name";
    else if (!packet->get_line(public_key, sizeof public_key))
        missing = "public_key";
    else if (!packet->get_line(private_key, sizeof private_key))
        missing = "private_key";
    if (!missing) vond_web_login_token_set(name, public_key, private_key);
    // The key's only copy belongs to the token store.
    OPENSSL_cleanse(private_key, sizeof private_key);
    if (!missing) return;
    if (debug_log_level > 1)
        vond_client_debug_printf("Error in "
                                 "packet_socket_linkage::handle_incoming_web_login_token(), no %s "
                                 "field found.\n",
                                 missing);
    // A token with a missing field closes the whole connection.
    disconnect("handle_incoming_web_login_token() message format error");
}
