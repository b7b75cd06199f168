/*
 * Wraps one IPv4 TCP descriptor, optionally carrying TLS, in a small state machine that runs from
 * unconnected through connecting and the TLS handshake to connected. start_nonblocking_connect
 * begins the connect. poll_connect, or blocking_connect under a deadline, moves it forward through
 * ssl_try_connect and ssl_retry_connect. The read and write calls return the bytes moved, 0 when
 * nothing can move yet, or -1 after closing the socket with the cause stored in last_read_error or
 * last_write_error. tls_wait_events records which readiness the TLS layer last asked for, so that
 * the waits poll for the right event.
 */
#include "net/tcp_socket.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cstdio>

#include "net/tls_context.h"
#include "runtime/log_sink.h"
#include "runtime/time_util.h"

namespace {

void log_socket_error(const char *text, int bits = vond_log_error) {
    library_log_message(text, bits, vond_log_sockets);
}

} // namespace

vond_tcp_socket::vond_tcp_socket()
    : ssl(nullptr), use_ssl(0), peer_address(), state(vond_tcp_unconnected), last_read_error(0),
      last_write_error(0), tls_wait_events(POLLIN) {
    socket.init();
    server_name[0] = 0;
}

// A descriptor still open here is logged and then closed.
vond_tcp_socket::~vond_tcp_socket() {
    if (socket.fd != -1) {
        log_socket_error("Error in ~vond_tcp_socket(), socket not closed.");
        socket.close();
    }
    SSL_free(ssl);
}

// Only sets the flag; the SSL object is created later, by ssl_try_connect. Calling it twice logs
// the repeat and still returns 1.
int vond_tcp_socket::enable_ssl() {
    if (state != vond_tcp_unconnected) {
        log_socket_error(
            "Error in vond_tcp_socket::enable_ssl(), socket not in unconnected state.");
        return 0;
    }
    if (use_ssl)
        log_socket_error("Error in vond_tcp_socket::enable_ssl(), socket already SSL enabled.");
    use_ssl = 1;
    return 1;
}

// Frees any SSL object left from an earlier connection and is refused once a connection has begun.
int vond_tcp_socket::disable_ssl() {
    if (state != vond_tcp_unconnected) {
        log_socket_error(
            "Error in vond_tcp_socket::disable_ssl(), socket not in unconnected state.");
        return 0;
    }
    SSL_free(ssl);
    ssl = nullptr;
    use_ssl = 0;
    return 1;
}

// This name is the peer name required during verification. A null name becomes empty, and
// ssl_try_connect refuses to go on if vond_ssl_require_peer_name rejects the name.
void vond_tcp_socket::set_server_name(const char *host_name) {
    snprintf(server_name, sizeof server_name, "%s", host_name ? host_name : "");
}

void vond_tcp_socket::close() {
    socket.close();
    state = vond_tcp_unconnected;
}

// error_field selects the read or the write error, and 0 there means an orderly close.
void vond_tcp_socket::fail_closed(int *error_field, int code) {
    *error_field = code;
    close();
}

// Returns 1 when ready, 0 on timeout, or a negative error. A negative deadline waits without
// limit. For example, a deadline 500 ms away polls for 500 ms, and if that poll returns early and
// empty, the loop polls again for the time left.
int vond_tcp_socket::wait_until(short events, int64_t deadline_ms) {
    for (;;) {
        int timeout = -1;
        if (deadline_ms >= 0) {
            int64_t left = deadline_ms - vond_monotonic_ms();
            timeout = left <= 0 ? 0 : left > 1000000000 ? 1000000000 : (int)left;
        }
        pollfd watched = {socket.fd, events, 0};
        int r = vond_network_poll(&watched, 1, timeout);
        // A signal (the watchdog's, every second) only shortens the wait.
        if (r == vond_net_interrupted) continue;
        if (r < 0) return r;
        if (r > 0) return 1;
        if (timeout == 0 || vond_monotonic_ms() >= deadline_ms) return 0;
    }
}

// SO_ERROR reports how a non-blocking connect ended, translated into the vond_net codes; 0 means
// it succeeded.
int vond_tcp_socket::pending_connect_error() {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return vond_network_socket::last_error();
    return error ? vond_network_socket::error_code_of(error) : 0;
}

// Returns 1 when connected, 0 while the connect or handshake is still pending, or a negative value
// on failure. The address's family and port are overwritten here.
int vond_tcp_socket::start_nonblocking_connect(const sockaddr_in &address, int port) {
    if (state == vond_tcp_connecting || state == vond_tcp_tls_handshake) {
        last_write_error = vond_net_in_progress;
        return -1;
    }
    if (state == vond_tcp_connected) {
        last_write_error = vond_net_already_connected;
        return -1;
    }
    if (socket.fd != -1) {
        log_socket_error(
            "Error in vond_tcp_socket::start_nonblocking_connect(), socket not closed.");
        socket.close();
    }
    if (!socket.create()) {
        log_socket_error("Error in vond_tcp_socket::start_nonblocking_connect(), unable to create "
                         "new socket?",
                         vond_log_critical);
        last_write_error = vond_net_out_of_descriptors;
        return -1;
    }
    state = vond_tcp_connecting;
    peer_address = address;
    peer_address.sin_family = AF_INET;
    peer_address.sin_port = htons((uint16_t)port);
    socket.set_nonblocking();
    int rc = socket.connect(peer_address);
    // An immediate connect goes straight on to TLS, or to connected when TLS is off.
    if (rc == 0 || rc == vond_net_already_connected) {
        last_write_error = 0;
        return ssl_try_connect();
    }
    // A connect still in progress leaves the state at connecting for poll_connect or
    // blocking_connect to finish.
    if (rc == vond_net_already_done || vond_network_socket::is_transient(rc)) return 0;
    fail_closed(&last_write_error, rc);
    return rc;
}

int vond_tcp_socket::blocking_connect(const sockaddr_in &address, int port, int time_limit_ms) {
    int64_t deadline = time_limit_ms < 0 ? -1 : vond_monotonic_ms() + time_limit_ms;
    int r = start_nonblocking_connect(address, port);
    if (r == 1) return 1;
    if (r < 0) return -1;
    // The TCP connect, then the TLS handshake, under the same deadline; the
    // descriptor stays non-blocking so no step can outlast it.
    while (state == vond_tcp_connecting || state == vond_tcp_tls_handshake) {
        // The TCP connect signals through writability; the handshake waits on whichever direction
        // SSL last requested.
        short events = state == vond_tcp_connecting ? (short)POLLOUT : tls_wait_events;
        int w = wait_until(events, deadline);
        if (w == 0) {
            fail_closed(&last_write_error, vond_net_timeout);
            return -1;
        }
        if (w < 0) {
            fail_closed(&last_write_error, w);
            return -1;
        }
        if (state == vond_tcp_connecting) {
            // Writable also means refused: the socket's error tells.
            int error = pending_connect_error();
            if (error) {
                fail_closed(&last_write_error, error);
                return -1;
            }
            r = ssl_try_connect();
        } else {
            r = ssl_retry_connect();
        }
        if (r == 1) return 1;
        if (r < 0) {
            close();
            return -1;
        }
    }
    return state == vond_tcp_connected ? 1 : -1;
}

// A single zero-timeout step of the connect. It returns 0 while nothing has changed, and a
// transient poll error also counts as not yet.
int vond_tcp_socket::poll_connect() {
    switch (state) {
    case vond_tcp_connected:
        last_write_error = vond_net_already_connected;
        return -1;
    case vond_tcp_unconnected:
        last_write_error = vond_net_not_connected;
        return -1;
    case vond_tcp_tls_handshake:
        return ssl_retry_connect();
    default:
        break;
    }
    pollfd watched = {socket.fd, POLLOUT, 0};
    int r = vond_network_poll(&watched, 1, 0);
    if (r == 0 || (r < 0 && vond_network_socket::is_transient(r))) return 0;
    if (r < 0) {
        fail_closed(&last_write_error, r);
        return -1;
    }
    int error = pending_connect_error();
    if (error) {
        fail_closed(&last_write_error, error);
        return -1;
    }
    return ssl_try_connect();
}

// Polling here lets a caller that only checks the state still move a pending connect forward.
int vond_tcp_socket::get_state() {
    if (state == vond_tcp_connecting) poll_connect();
    return state;
}

// Builds a fresh SSL object for each attempt, freeing the previous one, and binds it to the
// descriptor and the server name before the handshake. An empty failure text means the cause has
// already been logged.
int vond_tcp_socket::ssl_try_connect() {
    if (!use_ssl) {
        state = vond_tcp_connected;
        return 1;
    }
    const char *failure = nullptr;
    SSL_CTX *context = vond_ssl_context();
    if (state != vond_tcp_connecting) {
        failure = "Error in vond_tcp_socket::ssl_try_connect(), socket not in connecting state.";
    } else {
        SSL_free(ssl);
        ssl = context ? SSL_new(context) : nullptr;
        if (!ssl) {
            log_socket_error("Unable to allocate SSL struct in vond_tcp_socket::ssl_try_connect(), "
                             "did you run vond_ssl_startup()?");
            report_ssl_error(0);
            failure = "";
        } else if (!SSL_set_cipher_list(ssl, vond_ssl_cipher_list())) {
            failure = "Error in vond_tcp_socket::ssl_try_connect(), unable to set cipher list?";
        } else if (!SSL_set_fd(ssl, socket.fd)) {
            failure = "Error in vond_tcp_socket::ssl_try_connect(), set_fd failed?";
        } else if (!vond_ssl_require_peer_name(ssl, server_name)) {
            // Never an unverified connection.
            failure = "Error in vond_tcp_socket::ssl_try_connect(), no usable server name to "
                      "verify.";
        }
    }
    if (failure) {
        if (*failure) log_socket_error(failure);
        ERR_clear_error();
        fail_closed(&last_write_error, vond_net_connection_reset);
        return -1;
    }
    // With partial writes on, SSL_write can return a short count. The moving-buffer mode lets a
    // retry pass a different pointer holding the same bytes.
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_set_connect_state(ssl);
    state = vond_tcp_tls_handshake;
    tls_wait_events = POLLIN;
    return ssl_retry_connect();
}

// Returns 1 when the handshake is done, 0 when it must wait (tls_wait_events says for what), or -1
// on failure.
int vond_tcp_socket::ssl_retry_connect() {
    if (!ssl) {
        log_socket_error("Error in vond_tcp_socket::ssl_retry_connect(), NULL ssl context?");
        last_write_error = vond_net_connection_reset;
        return -1;
    }
    ERR_clear_error();
    int r = SSL_connect(ssl);
    if (r == 1) {
        state = vond_tcp_connected;
        return 1;
    }
    int e = SSL_get_error(ssl, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
        tls_wait_events = e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
        return 0;
    }
    // A refused certificate is logged before the general failure message, so the cause shows in
    // the log.
    long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
        char line[400];
        snprintf(line, sizeof line,
                 "Error in vond_tcp_socket::ssl_retry_connect(), certificate of '%s' refused: %s.",
                 server_name, X509_verify_cert_error_string(verify));
        log_socket_error(line, vond_log_notice);
    }
    if (e == SSL_ERROR_ZERO_RETURN) {
        log_socket_error("Controlled ssl close in vond_tcp_socket::ssl_retry_connect(), bailing.",
                         vond_log_notice);
    } else if (r == 0) {
        log_socket_error("Warning in vond_tcp_socket::ssl_retry_connect(), SSL connect failed due "
                         "to protocol issue.",
                         vond_log_notice);
        report_ssl_error(e);
    } else {
        log_socket_error("SSL connect failed in vond_tcp_socket::ssl_retry_connect().",
                         vond_log_notice);
        report_ssl_error(e);
    }
    last_write_error = vond_net_connection_reset;
    return -1;
}

// ERR_get_error takes the oldest queued error, and the queue is then cleared so the next call
// starts empty.
void vond_tcp_socket::report_ssl_error(int code) {
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    char line[320];
    snprintf(line, sizeof line, "%s - err code %d.", text, code);
    library_log_message(line, vond_log_progress, vond_log_sockets);
    ERR_clear_error();
}

// Shared by reads and writes. WANT_READ or WANT_WRITE returns 0 and records the direction to wait
// for. Any other result closes the socket and returns -1.
int vond_tcp_socket::tls_transfer_failed(int r, int *error, const char *where, bool writing) {
    int e = SSL_get_error(ssl, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
        tls_wait_events = e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
        return 0;
    }
    char line[128];
    if (e == SSL_ERROR_ZERO_RETURN) {
        // Only a write reports the peer's orderly close; a read's end of data
        // is the normal end of a response.
        if (writing) {
            snprintf(line, sizeof line, "Clean SSL shutdown in vond_tcp_socket::%s().", where);
            log_socket_error(line, vond_log_progress);
        }
        // An orderly TLS close stores 0 as the error, the same value a plain end of stream stores.
        fail_closed(error, 0);
        return -1;
    }
    snprintf(line, sizeof line, "Unexpected ssl close in vond_tcp_socket::%s().", where);
    log_socket_error(line, vond_log_progress);
    report_ssl_error(e);
    fail_closed(error, vond_net_connection_reset);
    return -1;
}

// Returns the bytes read, 0 when nothing is available yet, or -1 once the socket is closed.
// last_read_error is 0 after the peer's orderly close.
int vond_tcp_socket::nonblocking_read(void *buffer, int size) {
    if (state != vond_tcp_connected) {
        last_read_error = vond_net_not_connected;
        return -1;
    }
    if (!buffer || size <= 0) return 0;
    if (use_ssl) {
        ERR_clear_error();
        int r = SSL_read(ssl, buffer, size);
        if (r > 0) return r;
        return tls_transfer_failed(r, &last_read_error, "nonblocking_read", false);
    }
    int r = socket.read(buffer, size);
    if (r > 0) return r;
    // A plain read of 0 is the peer's end of stream, not a pause.
    if (r == 0) {
        fail_closed(&last_read_error, 0);
        return -1;
    }
    if (vond_network_socket::is_transient(r)) return 0;
    fail_closed(&last_read_error, r);
    return -1;
}

// Tries the step first, because data may already sit in the TLS object or the kernel, and waits
// only when the step moved nothing. The result is the step's result, 0 on timeout, or -1 on
// failure.
template <typename Step>
int vond_tcp_socket::blocking_transfer(Step step, short events, int *error, int time_limit_ms) {
    int64_t deadline = time_limit_ms < 0 ? -1 : vond_monotonic_ms() + time_limit_ms;
    // Seeds the wait direction for a step that returns 0 without going through SSL.
    tls_wait_events = events;
    for (;;) {
        // Data may already wait (decrypted in the TLS object, or in the kernel).
        int r = step();
        if (r != 0) return r;
        // A TLS read can need writability, and a TLS write readability, during renegotiation, so
        // TLS uses the direction SSL reported.
        int w = wait_until(use_ssl ? tls_wait_events : events, deadline);
        if (w == 0) return 0;
        if (w < 0) {
            // A transient poll error ends the wait as though it had timed out.
            if (vond_network_socket::is_transient(w)) return 0;
            fail_closed(error, w);
            return -1;
        }
    }
}

int vond_tcp_socket::blocking_read(void *buffer, int size, int time_limit_ms) {
    if (state != vond_tcp_connected) {
        last_read_error = vond_net_not_connected;
        return -1;
    }
    if (!buffer || size <= 0) return 0;
    return blocking_transfer([&] { return nonblocking_read(buffer, size); }, POLLIN,
                             &last_read_error, time_limit_ms);
}

// Returns the bytes accepted, which may be fewer than length, 0 when the socket cannot take more
// now, or -1 once it is closed. A plain write can itself return 0.
int vond_tcp_socket::nonblocking_write(const void *data, int length) {
    if (state != vond_tcp_connected) {
        last_write_error = vond_net_not_connected;
        return -1;
    }
    if (!data || length <= 0) return 0;
    if (use_ssl) {
        ERR_clear_error();
        int r = SSL_write(ssl, data, length);
        if (r > 0) return r;
        return tls_transfer_failed(r, &last_write_error, "nonblocking_write", true);
    }
    int r = socket.write(data, length);
    if (r >= 0) return r;
    if (vond_network_socket::is_transient(r)) return 0;
    fail_closed(&last_write_error, r);
    return -1;
}

// Stops after the first write that moves any bytes, so the caller must resend the rest.
int vond_tcp_socket::blocking_write(const void *data, int length, int time_limit_ms) {
    if (state != vond_tcp_connected) {
        last_write_error = vond_net_not_connected;
        return -1;
    }
    if (!data || length <= 0) return 0;
    return blocking_transfer([&] { return nonblocking_write(data, length); }, POLLOUT,
                             &last_write_error, time_limit_ms);
}
