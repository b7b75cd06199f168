/*
 * Keeps output buffers in a typed pool and writes one buffer's unsent bytes either through an SSL
 * object or straight to the descriptor. Across partial writes it advances written, so the next
 * pass resumes where this one stopped. try_write folds every outcome into three results: finished,
 * try again later, or failed with a reason text for the caller.
 */
#include "net/socket_buffer.h"

#include <openssl/err.h>

#include <cstdio>

#include "net/socket_data_queue.h"
#include "runtime/log_sink.h"
#include "runtime/pool.h"

namespace {

vond_typed_pool<vond_socket_buffer> buffer_pool("vond_socket_buffer", 65536);

} // namespace

vond_socket_buffer *vond_socket_buffer::get() {
    // Only the header is reset; data keeps old bytes, but only the bytes from written up to end
    // are ever sent.
    vond_socket_buffer *b = buffer_pool.get();
    b->next = nullptr;
    b->end = 0;
    b->written = 0;
    return b;
}

void vond_socket_buffer::put(vond_socket_buffer *buffer) {
    if (buffer) buffer_pool.put(buffer);
}

void vond_socket_buffer::put_chain(vond_socket_buffer *head) {
    while (head) {
        vond_socket_buffer *next = head->next;
        put(head);
        head = next;
    }
}

// Appends at end, so a partly sent buffer can still be topped up; for example, end 15000 leaves
// room for 996 more bytes.
int vond_socket_buffer::fill_from_queue(vond_socket_data_queue &queue) {
    int room = vond_socket_buffer_bytes - end;
    if (room <= 0) return 0;
    int got = queue.read_block(data + end, room);
    end = (int16_t)(end + got);
    return got;
}

int vond_socket_buffer::try_write(SSL *ssl, vond_network_socket &descriptor, char *reason,
                                  int reason_size) {
    // An empty buffer is logged and reported as finished, so the caller moves past it instead of
    // offering it again.
    if (end == written) {
        char line[128];
        snprintf(line, sizeof line,
                 "Error in vond_socket_buffer::try_write(), data size was zero?  xlen was %d.",
                 end - written);
        library_log_message(line, vond_log_error, vond_log_server_sockets);
        return 0;
    }
    int length = end - written;
    if (ssl) {
        // Clears old entries from this thread's OpenSSL error queue so that SSL_get_error and
        // ERR_peek_error below describe this write only.
        ERR_clear_error();
        int n = SSL_write(ssl, data + written, length);
        if (n > 0) {
            if (n == length) return 0;
            written = (int16_t)(written + n);
            return 1;
        }
        int e = SSL_get_error(ssl, n);
        // The TLS layer needs the socket to become readable or writable first; written is
        // unchanged, so the same bytes are offered again on the next pass.
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return 1;
        // Anything else is fatal for the connection: retrying the same record
        // would fail the same way on every pass.
        if (e == SSL_ERROR_SYSCALL && !ERR_peek_error()) {
            // A syscall failure with an empty library error queue leaves its cause in the
            // operating system's error code; an interrupted call is tried again on the next pass.
            int code = vond_network_socket::last_error();
            if (code == vond_net_interrupted) return 1;
            snprintf(reason, (size_t)reason_size, "write failed: %s",
                     vond_network_socket::error_text(code));
        } else {
            char text[257];
            ERR_error_string_n(ERR_peek_error(), text, sizeof text);
            snprintf(reason, (size_t)reason_size, "write failed: %s", text);
        }
        ERR_clear_error();
        return -1;
    }
    // Interrupted writes are retried at once; if all five attempts are interrupted, the loop ends
    // and the write is reported as failed.
    for (int attempt = 0; attempt < 5; attempt++) {
        int n = descriptor.write(data + written, length);
        if (n == length) return 0;
        // A short write keeps its place: sending 4000 of 6000 remaining bytes moves written on by
        // 4000 and leaves 2000 for the next pass.
        if (n >= 0) {
            written = (int16_t)(written + n);
            return 1;
        }
        switch (n) {
        case vond_net_would_block:
            return 1;
        case vond_net_interrupted:
            continue;
        // These three codes skip the notice line; every other error code is logged before the
        // write fails.
        case vond_net_timeout:
        case vond_net_connection_reset:
        case vond_net_broken_pipe:
            break;
        default: {
            char line[160];
            snprintf(line, sizeof line,
                     "Error in vond_socket_buffer::try_write(), write failed with "
                     "vond_network_socket error code %d.",
                     n);
            library_log_message(line, vond_log_notice, vond_log_server_sockets);
        }
        }
        snprintf(reason, (size_t)reason_size, "write failed: %s",
                 vond_network_socket::error_text(n));
        return -1;
    }
    snprintf(reason, (size_t)reason_size, "write failed: %s",
             vond_network_socket::error_text(vond_net_interrupted));
    return -1;
}
