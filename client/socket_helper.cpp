#include "client/socket_helper.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

#include "client/packet_socket_linkage.h"
#include "client/ssl_socket.h"
#include "display/ansi_display.h"
#include "net/dns_cache.h"
#include "net/main_loop.h"
#include "net/remote_connection_socket.h"
#include "net/web_login_token.h"
#include "runtime/debug_log.h"
#include "runtime/fixed_string.h"
#include "runtime/timed_events.h"

namespace {

// Owns a link the manager has forgotten; the event runs in the timed-event
// step of a later main-loop pass, when no operation of the link is running.
class retired_link_event : public vond_event_base {
  public:
    explicit retired_link_event(packet_socket_linkage *link) : link(link) {}
    void call_callback() override { link.reset(); }

  private:
    std::unique_ptr<packet_socket_linkage> link;
};

} // namespace

socket_helper::socket_helper(connection_events *owner, telnet_parser_sink *sink)
    : parser(new telnet_protocol_parser(sink)), owner(owner) {}

socket_helper::~socket_helper() {
    if (link) {
        packet_socket_linkage *old = link;
        link = nullptr;
        old->manager = nullptr;
        if (old->socket) old->disconnect(nullptr);
        delete old;
    }
    if (ssl_socket *old = socket) {
        socket = nullptr;
        old->detach();
        old->close_delayed(nullptr);
    }
}

int socket_helper::socket_helper_do_dns_lookup(const char *host, vond_fixed_string &out) {
    sockaddr_in address = {};
    if (!host || !*host || vond_dns_cache::lookup(host, &address) != 0) {
        if (debug_log_level > 1)
            vond_client_debug_printf(
                "Error in socket_helper_do_dns_lookup(), dns lookup failed.\n");
        return 0;
    }
    const unsigned char *octets = reinterpret_cast<const unsigned char *>(&address.sin_addr);
    char text[20];
    snprintf(text, sizeof text, "%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
    out.append(text);
    return 1;
}

int socket_helper::start_packet_connect(const char *host, int port) {
    if (link || socket) {
        if (debug_log_level > 0)
            vond_client_debug_printf(
                "Error in start_packet_connect(), connection already in progress?\n");
        return 0;
    }
    vond_fixed_string address;
    if (!socket_helper_do_dns_lookup(host, address)) return 0;
    link = new packet_socket_linkage(this);
    link->set_name("quellmoor");
    link->port = 0;
    // Outgoing only and never reconnecting by itself.
    link->flags = vond_entry_outgoing_only;
    parser->reset();
    // A connect that fails at once closes the link inside this call; the
    // link then lives on until a later pass.
    return link->start_packet_connect(address.text(), port, host);
}

int socket_helper::start_text_connect(const char *host, int port) {
    // One connection at a time, as in packet mode.
    if (link || socket) {
        if (debug_log_level > 0)
            vond_client_debug_printf(
                "Error in start_text_connect(), connection already in progress?\n");
        return 0;
    }
    vond_fixed_string address;
    if (!socket_helper_do_dns_lookup(host, address)) return 0;
    parser->reset();
    socket = new ssl_socket(this);
    socket->set_server_name(host);
    ssl_socket *started = socket;
    int rc = started->start_connection(address.text(), port);
    // A refused start leaves no callback to come: report and close it here.
    if (rc < 0 && socket == started) started->start_connection_failed("Initial Connect Failure");
    return rc;
}

int socket_helper::is_connected() {
    if (link) return link->is_connected();
    if (socket) return socket->connection_state == vond_state_connected;
    return 0;
}

void socket_helper::send_command(const char *line) {
    if (link) {
        link->send_command(line);
    } else if (socket) {
        socket->write_string(line);
        socket->write_string("\n");
    } else if (debug_log_level > 0) {
        vond_client_debug_printf("Error in send_command(), no connection available?\n");
    }
}

void socket_helper::write_raw_data(const char *data, int length) {
    if (link) {
        link->write_raw_data(data, length);
    } else if (socket) {
        socket->write_data(data, length);
    } else if (debug_log_level > 0) {
        vond_client_debug_printf("Error in write_raw_data(), no connection available?\n");
    }
}

void socket_helper::process_received_text(const char *data, int length) {
    if (link)
        parser->process_tagged_rx_text(data, length);
    else
        parser->process_rx_text(data, length);
}

size_t socket_helper::unshown_text_bytes() {
    return vond_ansi_display::all_backlog_bytes();
}

void socket_helper::report_connection_status(int status) {
    if (owner) owner->socket_update_start_connection_status(this, status);
}

const char *socket_helper::certificate_failure() {
    SSL *ssl = nullptr;
    if (link && link->socket)
        ssl = link->socket->ssl.get();
    else if (socket)
        ssl = socket->ssl.get();
    if (!ssl) return nullptr;
    long result = SSL_get_verify_result(ssl);
    return result == X509_V_OK ? nullptr : X509_verify_cert_error_string(result);
}

int socket_helper::password_refused() {
    return link && link->password_refused;
}

int socket_helper::close_connection(const char *reason) {
    if (packet_socket_linkage *old = link) {
        // Closes the socket and ends in notify_connection_closed, which
        // forgets the link; should it not, the link is retired here.
        old->disconnect(reason);
        if (link == old) {
            link = nullptr;
            retire_link_object(old);
        }
    } else if (ssl_socket *old = socket) {
        // Ends in do_delayed_close, which forgets the socket and shows the
        // offline display.
        old->close_delayed("close_connection");
        if (socket == old) {
            socket = nullptr;
            old->detach();
        }
    }
    return 0;
}

void socket_helper::socket_disconnect(const char *reason) {
    int had_connection = link || socket;
    if (packet_socket_linkage *old = link) {
        link = nullptr;
        retire_link_object(old);
    } else if (ssl_socket *old = socket) {
        socket = nullptr;
        old->detach();
        old->close_delayed("socket_disconnect");
    }
    vond_web_login_token_clear();
    if (!had_connection && debug_log_level > 0)
        vond_client_debug_printf("Error in socket_disconnect(), no connection available?\n");
    // The connection is forgotten first, so the owner sees none and shows
    // the offline display.
    if (owner) owner->disconnect(reason ? reason : "Connection to server closed.\n");
}

void socket_helper::retire_link_object(packet_socket_linkage *old) {
    old->manager = nullptr;
    if (old->socket) old->disconnect(nullptr);
    vond_server_main_post_event(new retired_link_event(old));
}
