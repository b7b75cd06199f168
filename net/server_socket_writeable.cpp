/*
 * A connection socket runs through a small state machine. An outgoing connection goes from not
 * connected to attempting, then to SSL connecting, then to connected; an accepted one goes to SSL
 * accepting, or is connected at once. read_fd dispatches on the state and either repeats the
 * connect, drives the handshake or reads data. write_fd also drives handshakes, then sends queued
 * buffers one per pass, keeping a part-sent buffer in a single requeue slot. A read or write
 * failure on a connected socket is held until the input pass has handled what was already read
 * (finish_held_close). Every close only sets close_timer, and close_guard keeps close handlers
 * from re-entering.
 */
#include "net/server_socket_writeable.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstring>

#include "net/dns_cache.h"
#include "net/main_loop.h"
#include "net/socket_buffer.h"
#include "net/socket_data_queue.h"
#include "net/tls_context.h"
#include "runtime/log_sink.h"

namespace {

// One read at a time on the main-loop thread.
unsigned char read_scratch[65536];

// The oldest queued TLS error as text, left in the queue.
void peek_ssl_error_text(char *out, size_t size) {
    // Peeking leaves the error queued, so a later report_ssl_error can still log and clear it.
    unsigned long code = ERR_peek_error();
    if (code)
        ERR_error_string_n(code, out, size);
    else
        snprintf(out, size, "%s", "no library error queued");
}

} // namespace

// make_ssl_capable refuses once the state has left not connected, so TLS is chosen here, before
// any connect or accept.
vond_server_socket_writeable::vond_server_socket_writeable(int port_number, int use_tls)
    : vond_server_socket(vond_socket_kind_connection) {
    port = port_number;
    server_name[0] = 0;
    if (use_tls) make_ssl_capable();
}

// A buffer still in the requeue slot goes back to the buffer pool rather than being lost with the
// socket.
vond_server_socket_writeable::~vond_server_socket_writeable() {
    if (requeued_buffer) vond_socket_buffer::put(requeued_buffer);
    requeued_buffer = nullptr;
}

// The name is truncated to the field's size; an empty name makes start_ssl_connect refuse the
// handshake.
void vond_server_socket_writeable::set_server_name(const char *host_name) {
    snprintf(server_name, sizeof server_name, "%s", host_name ? host_name : "");
}

const char *vond_server_socket_writeable::state_name_of(int state) {
    switch (state) {
    case vond_state_not_connected:
        return "(not connected)";
    case vond_state_attempting_connection:
        return "(attempting connection)";
    case vond_state_ssl_connecting:
        return "(ssl connecting)";
    case vond_state_ssl_accepting:
        return "(ssl accepting)";
    case vond_state_connected:
        return "(connected)";
    default:
        return "(unknown or bogus state)";
    }
}

const char *vond_server_socket_writeable::state_name() const {
    return state_name_of(connection_state);
}

// These default handlers only log an error; start_connection_success is called by
// connection_established for outgoing connections.
void vond_server_socket_writeable::start_connection_success() {
    library_log_message(
        "Error in vond_server_socket_writeable::start_connection_success(), no handler defined.",
        vond_log_error, vond_log_server_sockets);
}

void vond_server_socket_writeable::start_connection_failed(const char *) {
    library_log_message(
        "Error in vond_server_socket_writeable::start_connection_failed(), no handler defined.",
        vond_log_error, vond_log_server_sockets);
}

// connection_established calls this for connections that did not come through start_connection,
// i.e. accepted ones.
void vond_server_socket_writeable::report_connection_accepted() {
    debug_log(this, "vond_server_socket_writeable::report_connection_accepted()");
}

void vond_server_socket_writeable::make_ssl_capable() {
    if (connection_state != vond_state_not_connected) {
        library_log_message("Error in vond_server_socket_writeable::make_ssl_capable(), socket is "
                            "already connected.",
                            vond_log_error, vond_log_server_sockets);
        return;
    }
    if (ssl) {
        library_log_message("Error in vond_server_socket_writeable::make_ssl_capable(), socket "
                            "already SSL enabled.",
                            vond_log_error, vond_log_server_sockets);
        return;
    }
    // Set before the allocation, so even when SSL_new fails the socket never reads or connects in
    // plain text.
    tls_required = 1;
    SSL_CTX *context = vond_ssl_context();
    if (context) ssl.reset(SSL_new(context));
    if (ssl) {
        // Read several records per system call.
        SSL_set_default_read_buffer_len(ssl.get(), 65536);
        SSL_set_read_ahead(ssl.get(), 1);
    }
    if (!ssl)
        report_ssl_error(
            0, "Unable to allocate SSL struct in vond_server_socket_writeable::make_ssl_capable()!",
            vond_log_error);
}

void vond_server_socket_writeable::remove_ssl_capable() {
    if (connection_state != vond_state_not_connected) {
        library_log_message("Error in vond_server_socket_writeable::remove_ssl_capable(), socket "
                            "is already connected.",
                            vond_log_error, vond_log_server_sockets);
        return;
    }
    // Both the TLS object and the requirement go, so later reads and connects use the plain
    // descriptor.
    ssl.reset();
    tls_required = 0;
}

void vond_server_socket_writeable::report_ssl_error(int code, const char *text, int bits) {
    if (text) library_log_message(text, bits, vond_log_tls);
    char error_text[257];
    // ERR_get_error takes the oldest queued error off the queue; the clear below empties the rest
    // so that no later SSL_get_error call is misled.
    ERR_error_string_n(ERR_get_error(), error_text, sizeof error_text);
    char line[600];
    snprintf(line, sizeof line, "%s - from ip '%s', accept port %d, err code %d.", error_text,
             peer_address, port, code);
    library_log_message(line, bits, vond_log_tls);
    ERR_clear_error();
}

// Returns -1 for a bad port, a null host or no socket, 1 when connected or still in progress, and
// 0 when the connect failed at once.
int vond_server_socket_writeable::start_connection(const char *host, int port_number) {
    connection_state = vond_state_not_connected;
    if (port_number <= 0) {
        library_log_message("Invalid port number passed in to start_connection()", vond_log_error,
                            vond_log_server_sockets);
        return -1;
    }
    if (!host) {
        library_log_message("Invalid host passed in to start_connection()", vond_log_error,
                            vond_log_server_sockets);
        return -1;
    }
    // A second start must not leak the first descriptor, nor inherit the
    // end of the first stream.
    descriptor.close();
    read_closed = 0;
    read_owed = 0;
    close_held = 0;
    if (!descriptor.create()) {
        library_log_message("Error allocating socket in start_connection()", vond_log_critical,
                            vond_log_server_sockets);
        library_log_message("This is a critical error, please notify coder!", vond_log_critical,
                            vond_log_server_sockets);
        return -1;
    }
    // Interactive traffic: small lines go out at once.
    descriptor.set_tcp_nodelay();
    port = port_number;
    set_peer_address(host);
    if (!descriptor.set_nonblocking())
        library_log_message("Warning, unable to set non-blocking flag on new connecting socket.",
                            vond_log_error, vond_log_server_sockets);

    socket_address = sockaddr_in{};
    socket_address.sin_family = AF_INET;
    socket_address.sin_port = htons((uint16_t)port_number);
    // inet_addr only parses a dotted quad; no name lookup happens here.
    socket_address.sin_addr.s_addr = inet_addr(host);
    connection_state = vond_state_attempting_connection;

    // connect succeeding (or reporting the socket already connected) moves straight on to TLS or
    // to connected; an in-progress result is left for check_connection to repeat on later read
    // passes.
    int rc = descriptor.connect(socket_address);
    if (rc == 0 || rc == vond_net_already_connected) {
        // The tick pass counts this down through count_connect_second; the TLS handshake runs on
        // the same deadline.
        connect_seconds_left = vond_connect_deadline_seconds;
        if (ssl || tls_required)
            start_ssl_connect();
        else
            connection_established();
        debug_log(this, "vond_server_socket_writeable::start_connection() - success");
        return 1;
    }
    if (rc == vond_net_already_done || vond_network_socket::is_transient(rc)) {
        debug_log(this, "vond_server_socket_writeable::start_connection() - in progress");
        connect_seconds_left = vond_connect_deadline_seconds;
        return 1;
    }
    char line[200];
    snprintf(line, sizeof line, "vond_server_socket_writeable::start_connection() - %s",
             vond_network_socket::error_text(rc));
    debug_log(this, line);
    // No seconds left: the next connect check reports the failure.
    connect_seconds_left = 0;
    return 0;
}

// Called from read_fd while the connect is still being attempted; repeating the connect reveals
// whether it has finished, and a deadline of 0 fails it first.
void vond_server_socket_writeable::check_connection() {
    if (connect_seconds_left <= 0) {
        debug_log(this, "vond_server_socket_writeable::check_connection() - timed out");
        start_connection_failed("connection start timed out");
        return;
    }
    int rc = descriptor.connect(socket_address);
    if (rc == 0 || rc == vond_net_already_connected) {
        if (ssl || tls_required)
            start_ssl_connect();
        else
            connection_established();
        return;
    }
    // An already-under-way or transient result means still waiting; the next readable or polled
    // pass tries again.
    if (rc == vond_net_already_done || vond_network_socket::is_transient(rc)) return;
    debug_log(this, "vond_server_socket_writeable::check_connection() - failed");
    start_connection_failed(vond_network_socket::error_text(rc));
}

// Starting from 3 seconds, three ticks in the attempting or SSL connecting state leave 0; the next
// check_connection or check_handshake_deadline then fails the connection.
void vond_server_socket_writeable::count_connect_second() {
    if (connect_seconds_left <= 0) return;
    if (connection_state == vond_state_attempting_connection ||
        connection_state == vond_state_ssl_connecting)
        connect_seconds_left--;
}

// The earlier state decides the callback: coming from an outgoing connect gives
// start_connection_success, anything else is an accepted connection.
void vond_server_socket_writeable::connection_established() {
    int old_state = connection_state;
    connection_state = vond_state_connected;
    if (old_state == vond_state_attempting_connection || old_state == vond_state_ssl_connecting)
        start_connection_success();
    else
        report_connection_accepted();
}

void vond_server_socket_writeable::start_ssl_connect() {
    // The state changes first, so any failure below is reported while the socket is in the
    // handshake state.
    connection_state = vond_state_ssl_connecting;
    if (!ssl) {
        library_log_message(
            "Error in vond_server_socket_writeable::start_ssl_connect(), no ssl context?",
            vond_log_error, vond_log_server_sockets);
        start_connection_failed("no ssl context?");
        return;
    }
    // Never an unverified connection: without a name to check there is
    // nothing to verify the certificate against.
    if (!server_name[0]) {
        library_log_message(
            "Error in vond_server_socket_writeable::start_ssl_connect(), no server name to verify.",
            vond_log_error, vond_log_server_sockets);
        start_connection_failed("no ssl server name");
        return;
    }
    // SSL_clear resets the object, so a second start_connection can reuse it for a new handshake.
    SSL_clear(ssl.get());
    if (!SSL_set_cipher_list(ssl.get(), vond_ssl_cipher_list())) {
        library_log_message("Error in start_ssl_connect, unable to set cipher list?",
                            vond_log_error, vond_log_server_sockets);
        start_connection_failed("ssl cipher list failure");
        return;
    }
    if (!vond_ssl_require_peer_name(ssl.get(), server_name)) {
        library_log_message(
            "Error in vond_server_socket_writeable::start_ssl_connect(), server name refused.",
            vond_log_error, vond_log_server_sockets);
        start_connection_failed("ssl server name refused");
        return;
    }
    // On failure the TLS object is dropped; tls_required stays, so the socket cannot fall back to
    // plain text.
    if (!SSL_set_fd(ssl.get(), descriptor.fd)) {
        library_log_message(
            "Error in vond_server_socket_writeable::start_ssl_connect(), set_fd failed?",
            vond_log_error, vond_log_server_sockets);
        ssl.reset();
        start_connection_failed("ssl set fd failed");
        return;
    }
    // Only prepares the client side; the handshake itself runs in ssl_try_connect on later read
    // and write passes.
    SSL_set_connect_state(ssl.get());
}

void vond_server_socket_writeable::ssl_try_connect() {
    if (!ssl) {
        start_connection_failed("no ssl context?");
        return;
    }
    // Clearing the queue first makes the error checks below see only this call's errors.
    ERR_clear_error();
    int r = SSL_connect(ssl.get());
    if (r > 0) {
        connection_established();
        return;
    }
    int e = SSL_get_error(ssl.get(), r);
    // A want-read or want-write result counts as still waiting only for a negative return; a 0
    // return goes on to the failure path.
    if (r != 0 && (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)) return;
    if (e == SSL_ERROR_ZERO_RETURN) {
        start_connection_failed("controlled close on connect");
        return;
    }
    char why[300];
    // A certificate verification result is checked first, so a refused certificate is named rather
    // than a generic library error.
    long verify = SSL_get_verify_result(ssl.get());
    if (verify != X509_V_OK)
        snprintf(why, sizeof why, "certificate verification failed: %s",
                 X509_verify_cert_error_string(verify));
    else if (e == SSL_ERROR_SYSCALL && !ERR_peek_error())
        snprintf(why, sizeof why, "%s",
                 r == 0 ? "peer closed the connection"
                        : vond_network_socket::error_text(vond_network_socket::last_error()));
    else
        peek_ssl_error_text(why, sizeof why);
    char line[900];
    snprintf(line, sizeof line,
             "Error in vond_server_socket_writeable::ssl_try_connect(), TLS handshake with '%s' "
             "[%s:%d] failed: %s.",
             server_name, peer_address, port, why);
    library_log_message(line, vond_log_notice, vond_log_server_sockets);
    report_ssl_error(
        e, "Unexpected ssl close in vond_server_socket_writeable::ssl_try_connect(), bailing.",
        vond_log_progress);
    start_connection_failed("unexpected ssl close");
}

// Fails the connection only while the handshake is still running and its seconds have run out; any
// other state is left to other checks.
void vond_server_socket_writeable::check_handshake_deadline() {
    if (connection_state != vond_state_ssl_connecting || connect_seconds_left > 0) return;
    char line[600];
    snprintf(line, sizeof line,
             "Error in vond_server_socket_writeable::check_handshake_deadline(), TLS handshake "
             "with '%s' [%s:%d] timed "
             "out.",
             server_name, peer_address, port);
    library_log_message(line, vond_log_notice, vond_log_server_sockets);
    start_connection_failed("ssl handshake timed out");
}

// Called by the listener once the descriptor is in place. Failures here use transport_failed,
// because an accepted socket has no start_connection handlers to report to.
void vond_server_socket_writeable::accept_fd_completed() {
    if (!ssl && !tls_required) {
        connection_established();
        return;
    }
    if (!ssl) {
        library_log_message(
            "Error in vond_server_socket_writeable::accept_fd_completed(), no ssl context?",
            vond_log_error, vond_log_server_sockets);
        transport_failed(nullptr);
        return;
    }
    SSL_clear(ssl.get());
    if (!SSL_set_cipher_list(ssl.get(), vond_ssl_cipher_list())) {
        library_log_message("Error in accept_fd_completed, unable to set cipher list?",
                            vond_log_error, vond_log_server_sockets);
        transport_failed(nullptr);
        return;
    }
    if (!SSL_set_fd(ssl.get(), descriptor.fd)) {
        library_log_message(
            "Error in vond_server_socket_writeable::accept_fd_completed(), no ssl context?",
            vond_log_error, vond_log_server_sockets);
        ssl.reset();
        transport_failed(nullptr);
        return;
    }
    // The handshake continues in ssl_try_accept, called from read_fd and write_fd while the state
    // stays SSL accepting.
    SSL_set_accept_state(ssl.get());
    connection_state = vond_state_ssl_accepting;
}

void vond_server_socket_writeable::ssl_try_accept() {
    if (!ssl) {
        transport_failed(nullptr);
        return;
    }
    ERR_clear_error();
    int r = SSL_accept(ssl.get());
    if (r > 0) {
        connection_established();
        return;
    }
    int e = SSL_get_error(ssl.get(), r);
    // The handshake needs more bytes or more room; the next pass calls ssl_try_accept again.
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return;
    if (e == SSL_ERROR_SYSCALL) {
        int code = vond_network_socket::last_error();
        char reason[128];
        snprintf(reason, sizeof reason, "ssl accept, %s",
                 code == vond_net_no_error ? "no data read"
                                           : vond_network_socket::error_text(code));
        ERR_clear_error();
        transport_failed(reason);
        return;
    }
    if (e == SSL_ERROR_SSL) {
        // The reason of the oldest queued error picks the log level: version mismatches get a
        // short progress line and plain HTTP gets none.
        int reason = ERR_GET_REASON(ERR_peek_error());
        if (reason == SSL_R_WRONG_VERSION_NUMBER || reason == SSL_R_UNSUPPORTED_PROTOCOL ||
            reason == SSL_R_VERSION_TOO_LOW) {
            library_log_message("Error in vond_server_socket_writeable::ssl_try_accept(), got "
                                "suspected protocol version failure.",
                                vond_log_progress, vond_log_server_sockets);
        } else if (reason == SSL_R_HTTP_REQUEST || reason == SSL_R_HTTPS_PROXY_REQUEST) {
            // Plain HTTP on the TLS port: nothing worth a log line.
        } else {
            report_ssl_error(e,
                             "Unknown ssl error in vond_server_socket_writeable::ssl_try_accept(), "
                             "bailing.  Failure "
                             "string was:",
                             vond_log_progress);
        }
        ERR_clear_error();
        transport_failed(nullptr);
        return;
    }
    report_ssl_error(
        e, "Unexpected ssl close in vond_server_socket_writeable::ssl_try_accept(), bailing.",
        vond_log_progress);
    transport_failed(nullptr);
}

// A connected socket whose stream has ended is not read again; the input pass closes it through
// finish_held_close.
void vond_server_socket_writeable::read_fd() {
    switch (connection_state) {
    case vond_state_connected:
        if (!read_closed) read_connected_data();
        break;
    case vond_state_attempting_connection:
        check_connection();
        break;
    case vond_state_ssl_connecting:
        ssl_try_connect();
        break;
    case vond_state_ssl_accepting:
        ssl_try_accept();
        break;
    default: {
        char line[128];
        snprintf(line, sizeof line,
                 "Error in read_fd(), read on unconnected socket?  Socket state %d.",
                 connection_state);
        library_log_message(line, vond_log_error, vond_log_server_sockets);
    }
    }
}

// Returns the number of bytes read, or 0 when nothing was read for any reason. The three read
// flags are reset on every call so that each read decides them afresh.
int vond_server_socket_writeable::read_fd_raw(void *buffer, int size) {
    int code;
    read_owed = 0;
    read_drained = 0;
    // After the end of the stream there is nothing more to read.
    if (read_closed) return 0;
    if (ssl) {
        ERR_clear_error();
        int n = SSL_read(ssl.get(), buffer, size);
        if (n > 0) {
            // One SSL_read gives one record; take the further records that
            // are already buffered, up to size, without another system call.
            unsigned char *out = (unsigned char *)buffer;
            // Read-ahead can leave several records buffered; they are taken here up to size, e.g.
            // a 16 KB record plus two more buffered ones fill one 65536-byte read without a new
            // system call.
            while (n < size && SSL_has_pending(ssl.get())) {
                int more = SSL_read(ssl.get(), out + n, size - n);
                if (more <= 0) {
                    // A close or failure behind the data: the data goes up
                    // first, and the next read pass meets the close again.
                    int e = SSL_get_error(ssl.get(), more);
                    if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) read_owed = 1;
                    ERR_clear_error();
                    break;
                }
                n += more;
            }
            reads++;
            bytes_read += n;
            return n;
        }
        int e = SSL_get_error(ssl.get(), n);
        // A 0 return is the end of the stream, however the library names it; read_failed holds the
        // close until the data already read has been handled.
        if (n == 0) {
            const char *reason;
            if (e == SSL_ERROR_ZERO_RETURN) {
                reason = "ssl close on read";
            } else if (e == SSL_ERROR_SYSCALL) {
                reason = "ssl close on read syscall";
            } else {
                char line[200];
                snprintf(line, sizeof line,
                         "Warning - vond_server_socket_writeable::read_fd_raw() zero read, ssl err "
                         "%d, vond err %d.",
                         e, vond_network_socket::last_error());
                report_ssl_error(e, line, vond_log_error);
                reason = "ssl zero read fail";
            }
            read_failed(reason);
            return 0;
        }
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            // Wanting to read means the descriptor had no byte more.
            read_drained = e == SSL_ERROR_WANT_READ;
            return 0;
        }
        if (e == SSL_ERROR_SYSCALL) {
            code = vond_network_socket::last_error();
            if (code == vond_net_interrupted) return 0;
            // During a handshake a failure goes to the connect handler; otherwise it goes to
            // read_failed.
            if (connection_state == vond_state_ssl_connecting)
                start_connection_failed("unknown read failure, ssl syscall");
            else
                read_failed(vond_network_socket::error_text(code));
            return 0;
        }
        // NONE or ZERO_RETURN with a negative return and a system error set falls through to the
        // plain error handling at the end.
        if (e == SSL_ERROR_NONE || e == SSL_ERROR_ZERO_RETURN) {
            code = vond_network_socket::last_error();
            if (code == vond_net_no_error) {
                char line[200];
                snprintf(line, sizeof line,
                         "Warning - vond_server_socket_writeable::read_fd_raw() fallthrough, ssl "
                         "err %d, vond err %d.",
                         e, code);
                report_ssl_error(e, line, vond_log_error);
                read_failed("ssl2 read fail");
                return 0;
            }
        } else {
            // Keep the library's reason for the close before the report
            // empties the error queue.
            char reason[300];
            peek_ssl_error_text(reason, sizeof reason);
            report_ssl_error(e,
                             "Unexpected ssl close fail in "
                             "vond_server_socket_writeable::read_fd_raw(), bailing.",
                             vond_log_progress);
            if (connection_state == vond_state_ssl_connecting)
                start_connection_failed("unknown read failure, ssl other");
            else
                read_failed(reason);
            return 0;
        }
    } else {
        if (tls_required) {
            // The TLS object is gone; never fall back to reading plain text.
            read_failed("ssl object missing");
            return 0;
        }
        // A positive result is data, 0 is the peer's close, and a negative result is the error
        // code itself.
        int n = descriptor.read(buffer, size);
        if (n > 0) {
            reads++;
            bytes_read += n;
            return n;
        }
        if (n == 0) {
            read_failed("read fail");
            return 0;
        }
        code = n;
    }
    // A plain read error. A spurious wake-up (would block) is not one.
    if (code == vond_net_would_block) {
        read_drained = 1;
        return 0;
    }
    // An interrupted read is retried on a later pass and does not close the socket.
    if (code == vond_net_interrupted) return 0;
    char reason[128];
    snprintf(reason, sizeof reason, "%s (ret %d)", vond_network_socket::error_text(code), code);
    read_failed(reason);
    return 0;
}

// Returns 1 when the close is deferred and 0 when the socket was closed at once (not connected, or
// already closing). Only the first reason is kept: a later call while a close is held returns 1
// and changes nothing.
int vond_server_socket_writeable::hold_close(const char *reason) {
    if (connection_state != vond_state_connected || close_timer) {
        transport_failed(reason);
        return 0;
    }
    if (close_held) return 1;
    close_held = 1;
    // The flag keeps a null reason apart from an empty text, so finish_held_close passes null
    // through unchanged.
    held_close_has_reason = reason != nullptr;
    snprintf(held_close_reason, sizeof held_close_reason, "%s", reason ? reason : "");
    debug_log(this, "vond_server_socket_writeable::hold_close() - close held until the input "
                    "pass has handled what was read");
    return 1;
}

void vond_server_socket_writeable::read_failed(const char *reason) {
    // read_closed is set only for a held close; a close done at once needs no read stop, as the
    // socket is already going.
    if (hold_close(reason)) read_closed = 1;
}

void vond_server_socket_writeable::write_failed(const char *reason) {
    hold_close(reason);
}

// Called by the input pass after handling what was read. It does nothing unless a close is held
// and the socket is still connected and not already closing.
void vond_server_socket_writeable::finish_held_close() {
    if (!close_held || close_timer || connection_state != vond_state_connected) return;
    close_held = 0;
    // read_closed stays: the socket is never read again.
    transport_failed(held_close_has_reason ? held_close_reason : nullptr);
}

int vond_server_socket_writeable::read_into_queue(vond_socket_data_queue &queue) {
    int space = queue.get_remaining_space();
    if (space == 0) return 0;
    // A negative space counts as unlimited, and any read is capped at the 65536-byte scratch size;
    // e.g. 1000 bytes free reads at most 1000, and 100000 free reads 65536.
    int n = (space < 0 || space > 65535) ? 65536 : space;
    int got = read_fd_raw(read_scratch, n);
    if (got > 0) queue.write_data(read_scratch, got);
    return got;
}

// The slot holds one buffer; a second one is logged and returned to the pool, and its bytes are
// not sent.
void vond_server_socket_writeable::requeue_outgoing_buffer(vond_socket_buffer *buffer) {
    if (requeued_buffer) {
        library_log_message("Error in vond_server_socket_writeable::requeue_outgoing_frame(), "
                            "requeued_packet was not "
                            "null?",
                            vond_log_error, vond_log_server_sockets);
        vond_socket_buffer::put(buffer);
        return;
    }
    requeued_buffer = buffer;
}

void vond_server_socket_writeable::write_fd() {
    // The connection has failed; nothing more goes out.
    if (close_held) return;
    if (const char *error = get_write_error()) {
        transport_failed(error);
        return;
    }
    if (connection_state == vond_state_ssl_connecting) {
        ssl_try_connect();
        return;
    }
    if (connection_state == vond_state_ssl_accepting) {
        ssl_try_accept();
        return;
    }
    // Nothing may go out before the connect check has seen the connection.
    if (connection_state == vond_state_attempting_connection) return;

    // The part-sent buffer goes first, so bytes leave in the order they were queued.
    vond_socket_buffer *buffer = requeued_buffer;
    requeued_buffer = nullptr;
    if (!buffer) buffer = get_next_outgoing_buffer();
    if (!buffer) {
        mark_outqueue_empty();
        return;
    }
    char reason[200];
    // A positive result means the buffer is not done and goes back into the slot for the next
    // write pass. 0 or a negative result ends it: a failure holds the close, and the buffer is
    // counted and returned to the pool either way.
    int r = buffer->try_write(ssl.get(), descriptor, reason, sizeof reason);
    if (r > 0) {
        requeue_outgoing_buffer(buffer);
        return;
    }
    if (r < 0) write_failed(reason);
    buffers_written++;
    bytes_written += buffer->end;
    vond_socket_buffer::put(buffer);
}

void vond_server_socket_writeable::mark_outqueue_empty() {
    // Acts only while a delayed close is waiting out a timer still in the future; the empty queue
    // then ends the wait early.
    if (!close_timer || close_timer <= vond_server_main_now) return;
    debug_log(this, "vond_server_socket_writeable::mark_outqueue_empty()");
    if (ssl) {
        ERR_clear_error();
        int r = SSL_shutdown(ssl.get());
        if (r < 0) {
            int e = SSL_get_error(ssl.get(), r);
            // The close alert could not go out yet; close_timer is left unchanged, so the next
            // write pass with an empty queue tries again.
            if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return;
            if (e == SSL_ERROR_SYSCALL) {
                int code = vond_network_socket::last_error();
                if (code != vond_net_broken_pipe) {
                    char line[300];
                    snprintf(line, sizeof line,
                             "Ssl syscall error in "
                             "vond_server_socket_writeable::mark_outqueue_empty(), error string "
                             "'%s'.",
                             vond_network_socket::error_text(code));
                    report_ssl_error(e, line, vond_log_error);
                }
            } else if (e != SSL_ERROR_NONE && e != SSL_ERROR_SSL && e != SSL_ERROR_ZERO_RETURN) {
                report_ssl_error(e,
                                 "Unknown ssl error in "
                                 "vond_server_socket_writeable::mark_outqueue_empty(), bailing.",
                                 vond_log_error);
            }
        }
        ERR_clear_error();
        SSL_clear(ssl.get());
    }
    // With close_delayed at second 100 and a timer set for 105, emptying the queue at 102 moves
    // the timer to 102, and the next read pass destroys the socket.
    close_timer = vond_server_main_now;
}

void vond_server_socket_writeable::close_delayed(const char *reason) {
    debug_log(this, "vond_server_socket_writeable::close_delayed()");
    // close_guard is set for the length of the handler, so a close that the handler itself sets
    // off is ignored instead of running twice.
    if (close_guard) {
        debug_log(this, "vond_server_socket_writeable::close_delayed() - ignoring recursive close "
                        "notification");
        return;
    }
    close_guard = 1;
    do_delayed_close(reason);
    close_guard = 0;
}

void vond_server_socket_writeable::transport_failed(const char *reason) {
    char line[400];
    snprintf(line, sizeof line, "vond_server_socket_writeable::transport_failed() - reason '%s'.",
             reason ? reason : "(null)");
    debug_log(this, line);
    if (close_guard) {
        debug_log(this, "vond_server_socket_writeable::transport_failed() - ignoring recursive "
                        "close notification");
        return;
    }
    close_guard = 1;
    do_transport_failed_close(reason);
    close_guard = 0;
}

void vond_server_socket_writeable::do_delayed_close(const char *) {
    debug_log(this, "vond_server_socket_writeable::do_delayed_close()");
    // An earlier timer is kept: with now 100 and a drain of 5 seconds the limit is 105, so a timer
    // at 102 stays, while 0 or 110 becomes 105.
    int32_t limit = vond_server_main_now + vond_close_drain_seconds;
    if (!close_timer || close_timer > limit) close_timer = limit;
    connection_state = vond_state_not_connected;
}

// The timer is set to the current second, so the next read pass destroys the socket without
// waiting for output to drain.
void vond_server_socket_writeable::do_transport_failed_close(const char *) {
    debug_log(this, "vond_server_socket_writeable::do_transport_failed_close()");
    connection_state = vond_state_not_connected;
    close_timer = vond_server_main_now;
}
