/*
 * Performs one blocking HTTP GET. transfer connects the socket, builds a processor wired to the
 * static callbacks with the downloader as user data, sends the request through send_request, then
 * feeds each block it reads to the processor until the processor takes no more input or the socket
 * stops. The callbacks carry the response back. callback_message_received records the expected
 * length and, for status 200, opens the file. callback_content_data_received writes or forwards
 * each block and reports progress. callback_message_complete closes the file and marks the
 * response complete. After the loop, transfer decides the result from response_complete, the byte
 * count against expected_length, and whether the server closed in an orderly way.
 */
#include "net/http_downloader.h"

#include <cstring>

#include "net/dns_cache.h"
#include "net/http_data_processor.h"
#include "runtime/clock.h"
#include "runtime/log_sink.h"

namespace {

// Size of both stack buffers, so the data callback or fwrite gets at most this many body bytes per
// call.
enum { transfer_buffer_bytes = 8192 };

// Milliseconds from the monotonic microsecond clock; every idle-limit comparison uses differences
// of these values.
int64_t now_ms() {
    return vond_clock_monotonic_us() / 1000;
}

void log_download(const char *text, int bits) {
    library_log_message(text, bits, vond_log_downloader);
}

// Builds prefix, name and suffix into one line so the file name appears inside the message; always
// logged at error level.
void log_with_name(const char *prefix, const char *name, const char *suffix) {
    vond_fixed_string line;
    line.assign(prefix);
    line.append(name);
    line.append(suffix);
    log_download(line.text(), vond_log_error);
}

} // namespace

// Value-initialization zeroes the address until set_connection resolves one.
vond_http_downloader::vond_http_downloader() : server_address() {}

// Closes the file before the socket; the fd check skips a socket that is already closed.
vond_http_downloader::~vond_http_downloader() {
    close_destination();
    if (socket.socket.fd != -1) socket.close();
}

// has_address is stored so that transfer refuses to connect after a failed resolve. A resolve
// result other than 1 gives 0.
int vond_http_downloader::set_connection(const char *host, int port_number, int tls) {
    if (!host) {
        log_download("Error in vond_http_downloader::set_connection(), NULL host name.",
                     vond_log_misuse);
        return 0;
    }
    use_tls = tls ? 1 : 0;
    port = port_number;
    has_address = vond_dns_cache::resolve(host, &server_address) == 1;
    return has_address;
}

// Rejects a call when a data callback is already set, since file mode and callback mode exclude
// each other.
int vond_http_downloader::download(const char *host, const char *path, const char *file_name) {
    if (!host) {
        log_download("Error in vond_http_downloader::download(), NULL host.", vond_log_misuse);
        return 0;
    }
    if (!path) {
        log_download("Error in vond_http_downloader::download(), NULL path.", vond_log_misuse);
        return 0;
    }
    if (!file_name) {
        log_download("Error in vond_http_downloader::download(), NULL destination file name.",
                     vond_log_misuse);
        return 0;
    }
    if (data_callback) {
        log_download("Error in vond_http_downloader::download(), attempt to do file based download "
                     "after setting data callback.",
                     vond_log_misuse);
        return 0;
    }
    destination_file_name.assign(file_name);
    // A cut name would be another file.
    if (destination_file_name.length() >= vond_fixed_string::capacity || !*file_name) {
        // The name is cleared so a rejected name cannot leave file mode active for a later
        // two-argument download.
        destination_file_name.clear();
        log_download("Error in vond_http_downloader::download(), destination file name unusable.",
                     vond_log_misuse);
        return 0;
    }
    return download(host, path);
}

int vond_http_downloader::download(const char *host, const char *path) {
    // Needs a stored file name or a data callback. A name stored by an earlier file-mode call
    // stays, so this overload writes to that same file again.
    if (!destination_file_name.length() && !data_callback) {
        log_download("Error in vond_http_downloader::download(), NULL destination file name and "
                     "NULL download data callback.",
                     vond_log_misuse);
        return 0;
    }
    if (!host || !path) {
        log_download("Error in vond_http_downloader::download(), NULL host or path.",
                     vond_log_misuse);
        return 0;
    }
    int result = transfer(host, path);
    // Nothing written may reach the file after download returns.
    if (!close_destination()) result = 0;
    if (socket.socket.fd != -1) socket.close();
    return result;
}

// Logs, closes the socket and always returns 0, so callers can return its result directly.
int vond_http_downloader::fail(const char *text, int bits) {
    log_download(text, bits);
    socket.close();
    return 0;
}

// The pointer is cleared even when fclose fails, so a second call returns 1 and never closes the
// stream twice.
int vond_http_downloader::close_destination() {
    if (!destination) return 1;
    int ok = fclose(destination) == 0;
    destination = nullptr;
    if (!ok)
        log_with_name("Warning in vond_http_downloader::close_destination(), unable to finish "
                      "writing '",
                      destination_file_name.text(), "'.");
    return ok;
}

// Pulls request bytes until get_outgoing_data returns 0, writing each piece fully across partial
// writes. A write that moves nothing counts against idle_limit_ms from the last progress. If the
// socket leaves the connected state, the result is 1 and transfer's read loop decides the outcome.
int vond_http_downloader::send_request(vond_http_data_processor_oline &processor) {
    char buffer[transfer_buffer_bytes];
    int64_t last_progress = now_ms();
    while (socket.state == vond_tcp_connected) {
        int n = processor.get_outgoing_data(buffer, sizeof buffer);
        if (n == 0) return 1;
        if (n < 0)
            return fail("Error in vond_http_downloader::download(), unable to start HTTP GET?", 2);
        int done = 0;
        while (done < n) {
            int w = socket.blocking_write(buffer + done, n - done, call_limit_ms);
            if (w < 0)
                return fail("Error in vond_http_downloader::download(), blocking write failed.", 2);
            if (w > 0) {
                done += w;
                last_progress = now_ms();
            } else if (now_ms() - last_progress >= idle_limit_ms) {
                return fail("Error in vond_http_downloader::download(), server stopped taking the "
                            "request.",
                            2);
            }
        }
    }
    return 1;
}

int vond_http_downloader::transfer(const char *host, const char *path) {
    // Per-download state is reset so a reused downloader carries no completion flags from an
    // earlier run; -1 means no length is known yet.
    response_started = response_complete = first_bytes_reported = 0;
    expected_length = -1;
    bytes_received = 0;

    // TLS is configured before connecting, with host passed as the server name.
    if (use_tls) {
        socket.enable_ssl();
        socket.set_server_name(host);
    } else {
        socket.disable_ssl();
    }
    // has_address is tested first so an unresolved server_address is never used.
    if (!has_address || socket.blocking_connect(server_address, port, connect_limit_ms) != 1) {
        log_download("Error in vond_http_downloader::download(), connect failed.", vond_log_notice);
        socket.close();
        return 0;
    }

    // The processor lives in this frame, so its callbacks only run while transfer runs; user_data
    // = this lets the static callbacks reach the downloader.
    vond_http_data_processor_oline processor;
    processor.keep_alive_off = 1;
    processor.user_data = this;
    processor.callback_close = callback_close;
    processor.callback_message_received = callback_message_received;
    processor.callback_message_complete = callback_message_complete;
    processor.callback_content_data_received = callback_content_data_received;
    processor.callback_content_body_get_tx_data = callback_content_body_get_tx_data;
    if (!processor.start_http_GET(host, path))
        return fail("Error in vond_http_downloader::download(), unable to start HTTP GET?", 2);
    // On failure, send_request has already logged and closed the socket.
    if (!send_request(processor)) return 0;

    // The body goes from this buffer straight to the file or the callback.
    char buffer[transfer_buffer_bytes];
    // The idle clock starts after the request is sent.
    int64_t last_byte = now_ms();
    int closed_by_server = 0;
    // For r > 0 the block goes to the processor, and p == 0 means it takes no more input. For r ==
    // 0 only the idle time matters. For r < 0, a last error of 0 is taken as the server's orderly
    // close.
    while (socket.state != vond_tcp_unconnected) {
        int r = socket.blocking_read(buffer, sizeof buffer, call_limit_ms);
        if (r > 0) {
            last_byte = now_ms();
            int p = processor.process_incoming_data(buffer, r);
            if (p < 0)
                return fail("Error in vond_http_downloader::download(), http data fetch failed.",
                            2);
            if (p == 0) break;
            continue;
        }
        if (r == 0) {
            if (now_ms() - last_byte >= idle_limit_ms)
                return fail("Error in vond_http_downloader::download(), no data from the server "
                            "for too long.",
                            2);
            continue;
        }
        if (socket.get_last_read_error() == 0) {
            closed_by_server = 1;
            break;
        }
        // all_there needs a given length that matched exactly, e.g. 1000 of 1000. Without a
        // progress callback, an incomplete file is closed and removed, but only when
        // response_started shows this download opened and truncated it.
        int all_there = expected_length >= 0 && bytes_received == expected_length;
        if (progress_callback) {
            log_download(all_there ? "Error in vond_http_downloader::download(), blocking read "
                                     "failed but all data received."
                                   : "Error in vond_http_downloader::download(), blocking read "
                                     "failed, not all bytes read.",
                         vond_log_error);
        } else if (all_there) {
            log_download("Error in vond_http_downloader::download(), blocking read failed but file "
                         "seems ok.  Keeping file.",
                         vond_log_error);
        } else {
            log_download("Error in vond_http_downloader::download(), blocking read failed, unknown "
                         "file state.  Deleting file.",
                         vond_log_error);
            close_destination();
            if (response_started && destination_file_name.length())
                remove(destination_file_name.text());
        }
        socket.close();
        // A reset after the whole message still leaves a complete download.
        return response_complete;
    }
    // The loop ends by p == 0, by the server's close, or when the socket leaves the connected
    // state.
    socket.close();
    if (response_complete) {
        // A missing length (-1) passes; otherwise, e.g., Content-Length 500 with 499 bytes
        // delivered fails.
        if (expected_length < 0 || bytes_received == expected_length) return 1;
        log_download("Error in vond_http_downloader::download(), body length does not match "
                     "Content-Length.",
                     vond_log_error);
        return 0;
    }
    // Without a length or chunks the body runs until the server closes.
    if (closed_by_server && response_started && expected_length < 0 && !processor.receiving_chunked)
        return 1;
    if (!response_started)
        log_download("Error in vond_http_downloader::download(), connection closed before a "
                     "response arrived.",
                     vond_log_error);
    else
        log_download("Error in vond_http_downloader::download(), connection closed before the "
                     "body was complete.",
                     vond_log_error);
    return 0;
}

// Closes the downloader's socket when the processor reports the connection's close.
void vond_http_downloader::callback_close(vond_http_data_processor_oline *, void *self) {
    static_cast<vond_http_downloader *>(self)->socket.close();
}

// The file is opened only for 200. "wb" truncates only at this point, so an error status leaves an
// existing file untouched.
int vond_http_downloader::open_download_file(int status) {
    if (status != 200) {
        log_with_name("Warning in vond_http_downloader::callback_message_received(), download "
                      "failed for file '",
                      destination_file_name.text(), "'.  Aborting download.");
        return 0;
    }
    destination = fopen(destination_file_name.text(), "wb");
    if (!destination) {
        log_with_name("Warning in vond_http_downloader::callback_message_received(), unable to "
                      "open output file '",
                      destination_file_name.text(), "'.  Aborting download.");
        return 0;
    }
    // Unbuffered: each received block goes to the file in one write, without
    // a second copy through the stream's buffer.
    setvbuf(destination, nullptr, _IONBF, 0);
    return 1;
}

// Runs when the headers are in. It stores content_length (-1 when none) and resets the count.
// Returning 0 fails the message. response_started is set only on success; transfer uses it to tell
// "no response" from "incomplete body" and to decide whether to delete the file.
int vond_http_downloader::callback_message_received(vond_http_data_processor_oline *processor,
                                                    void *self) {
    auto *d = static_cast<vond_http_downloader *>(self);
    if (!d->destination_file_name.length() && !d->data_callback) {
        log_download("Error in vond_http_downloader::callback_message_received(), NULL destination "
                     "file name and NULL download data callback.",
                     vond_log_misuse);
        return 0;
    }
    d->bytes_received = 0;
    d->expected_length = processor->content_length;
    if (d->destination_file_name.length()) {
        if (!d->open_download_file(processor->status_code)) return 0;
    } else if (processor->status_code != 200) {
        log_download("Warning in vond_http_downloader::callback_message_received(), download "
                     "failed in callback mode.",
                     vond_log_error);
        return 0;
    }
    d->response_started = 1;
    return 1;
}

// A length of 0 or less returns 0 and fails the message. The first block triggers a progress
// report of 0 before any data is handled. The byte count grows even when the write or the data
// callback fails, and progress is reported after every block.
int vond_http_downloader::callback_content_data_received(vond_http_data_processor_oline *,
                                                         void *self, const char *bytes,
                                                         int length) {
    auto *d = static_cast<vond_http_downloader *>(self);
    if (length <= 0) return 0;
    if (!d->first_bytes_reported) {
        d->first_bytes_reported = 1;
        if (d->progress_callback) d->progress_callback(d->user_data, 0, d->expected_length);
    }
    int result = 1;
    if (d->data_callback) {
        result = d->data_callback(d->user_data, bytes, length);
    } else if (!d->destination) {
        log_download("Warning in vond_http_downloader::callback_content_data_received(), attempt "
                     "to download data via callback, only no callback set.",
                     vond_log_error);
        result = 0;
    } else if (fwrite(bytes, 1, (size_t)length, d->destination) != (size_t)length) {
        log_download("Warning in vond_http_downloader::callback_content_data_received(), unable to "
                     "write all data to disk.  Bailing.",
                     vond_log_error);
        result = 0;
    }
    d->bytes_received += length;
    if (d->progress_callback)
        d->progress_callback(d->user_data, d->bytes_received, d->expected_length);
    return result;
}

// The file is closed first, so a failed flush fails the message instead of marking it complete.
int vond_http_downloader::callback_message_complete(vond_http_data_processor_oline *, void *self) {
    auto *d = static_cast<vond_http_downloader *>(self);
    if (!d->close_destination()) return 0;
    d->response_complete = 1;
    return 1;
}

// Only a GET is sent, so no request body is asked for; -1 is the end-of-body value in the
// processor's tx convention.
int vond_http_downloader::callback_content_body_get_tx_data(vond_http_data_processor_oline *,
                                                            void *, char *, int) {
    log_download("Error in vond_http_downloader::callback_content_body_get_tx_data(), this "
                 "callback should never be invoked.",
                 vond_log_misuse);
    return -1;
}
