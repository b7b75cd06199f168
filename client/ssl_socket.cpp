/*
 * Write calls feed the filter chain, which ends in the accumulator's queue. The main loop checks
 * output_waiting, then calls get_next_outgoing_buffer, which flushes the head and moves the queued
 * bytes into a pooled buffer. Reads append to input at held_bytes, and process_input then hands
 * everything held to the manager in a single call. Close and connect outcomes reach the manager
 * only while it is attached.
 */
#include "client/ssl_socket.h"

#include "client/link_owner.h"
#include "net/socket_buffer.h"
#include "net/socket_filter.h"
#include "runtime/log_sink.h"

int32_t ssl_socket::tick_count = 0;

ssl_socket::ssl_socket(link_owner *manager) : vond_server_socket_writeable(0, 1), manager(manager) {
    accumulator = new vond_server_socket_filter_accumulator;
    filter_head = accumulator;
}

// Frees each filter from the head along next_filter. The accumulator was set as the head by the
// constructor and is freed by this walk, so its pointer is only cleared afterwards.
ssl_socket::~ssl_socket() {
    while (vond_server_socket_filter *filter = filter_head) {
        filter_head = filter->next_filter;
        delete filter;
    }
    accumulator = nullptr;
}

void ssl_socket::process_input() {
    if (connection_state != vond_state_connected || held_bytes <= 0) return;
    int count = held_bytes;
    // Cleared before the hand-over so that the next read pass fills the buffer from its start.
    held_bytes = 0;
    if (manager) manager->process_received_text(input.get(), count);
}

void ssl_socket::tick() {
    // The count is shared by all text sockets, so with several of them only the one whose tick
    // makes the 31st call since the last reset sends the keep-alive.
    if (++tick_count < ssl_socket_keepalive_seconds) return;
    tick_count = 0;
    // Telnet IAC DO 63: keeps idle connections open on the way.
    static const char keepalive[3] = {char(255), char(253), 63};
    write_data(keepalive, 3);
}

void ssl_socket::do_delayed_close(const char *reason) {
    debug_log(this, "ssl_socket::do_delayed_close() - do_delayed_close on writeable socket");
    vond_server_socket_writeable::do_delayed_close(reason);
    if (manager) manager->socket_disconnect(nullptr);
}

void ssl_socket::do_transport_failed_close(const char *reason) {
    debug_log(this,
              "ssl_socket::do_transport_failed_close() - do_failed_transport_close on writeable "
              "socket");
    vond_server_socket_writeable::do_transport_failed_close(reason);
    if (manager) manager->socket_disconnect(nullptr);
}

void ssl_socket::start_connection_success() {
    if (manager) manager->report_connection_status(4);
}

void ssl_socket::start_connection_failed(const char *) {
    if (manager) manager->report_connection_status(1);
    transport_failed(nullptr);
}

const char *ssl_socket::get_write_error() {
    if (!filter_head || !filter_head->has_overflowed()) return nullptr;
    library_log_message("Error in ssl_socket, disconnecting due to write overflow.", vond_log_error,
                        vond_log_server_sockets);
    return "write overflow";
}

int ssl_socket::output_waiting() {
    return accumulator && !accumulator->queue.is_empty();
}

vond_socket_buffer *ssl_socket::get_next_outgoing_buffer() {
    if (!filter_head) return nullptr;
    // The flush comes first so that anything still held in the chain reaches the accumulator's
    // queue before it is drained.
    filter_head->flush();
    vond_socket_buffer *buffer = vond_socket_buffer::get();
    if (!buffer) return nullptr;
    if (buffer->fill_from_queue(accumulator->queue) <= 0) {
        // When nothing was queued, the buffer goes back to the pool instead of being handed out
        // empty.
        vond_socket_buffer::put(buffer);
        return nullptr;
    }
    return buffer;
}

void ssl_socket::read_connected_data() {
    // While the manager's unshown text is above the limit, the pass reads nothing and the bytes
    // already held stay as they are.
    if (manager && manager->unshown_backlog_bytes() > ssl_socket_backlog_limit) return;
    if (!input) input.reset(new char[ssl_socket_pass_bytes]);
    // Read until the socket has nothing more, it closed, or the pass budget
    // is used up (the next pass comes back for the rest).
    while (held_bytes < ssl_socket_pass_bytes && connection_state == vond_state_connected) {
        int room = ssl_socket_pass_bytes - held_bytes;
        // Example: with 1,000,000 bytes held, room is 48,576, so this read asks for 48,576 bytes
        // instead of 65,536.
        int count = read_fd_raw(input.get() + held_bytes,
                                room < ssl_socket_read_bytes ? room : ssl_socket_read_bytes);
        // A count of zero or less ends the pass and keeps whatever was read before it.
        if (count <= 0) break;
        held_bytes += count;
    }
}

void ssl_socket::write_string(const char *text) {
    // A null text is written as the word (null).
    if (filter_head) filter_head->write_string(text ? text : "(null)");
}

void ssl_socket::write_data(const char *data, int length) {
    if (data && length != 0 && filter_head) filter_head->write_data(data, length);
}

void ssl_socket::put_char(unsigned char c) {
    if (filter_head) filter_head->put_char(c);
}
