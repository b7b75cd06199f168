/*
 * Implements a byte FIFO as a singly linked list of fixed-size buffers. Writers fill the buffer
 * that write_buffer points at and open a new tail when it is full, while readers consume from head
 * and return full buffers they have read out to a process-wide free list. The free list is the
 * only state shared between queues, and it is touched only under its mutex. Limits are counted in
 * buffers; full_flag records that the last attempt to grow was refused, and it clears whenever a
 * buffer is added or released.
 */
#include "net/socket_data_queue.h"

#include <cstring>
#include <new>

#include "runtime/fixed_string.h"
#include "runtime/log_sink.h"
#include "runtime/mutex.h"

namespace {

// Shared by the main-loop thread's sockets and the updater thread's transfers.
vond_mutex free_list_mutex;
// Buffers put here are reused by any queue on any thread; nothing in this code deletes them.
private_socket_queue_buffer *free_list = nullptr;

void reset(private_socket_queue_buffer *b) {
    b->length = 0;
    b->read_position = 0;
    b->next = nullptr;
    // Only the first data byte is cleared; the rest still holds old bytes, which a length of 0
    // keeps out of reach.
    b->data[0] = 0;
}

} // namespace

private_socket_queue_buffer *private_socket_queue_buffer::get_buffer() {
    private_socket_queue_buffer *b = nullptr;
    {
        // The lock covers only the list pop; when the list is empty, the heap allocation below
        // runs outside it.
        vond_mutex_lock hold(free_list_mutex);
        if (free_list) {
            b = free_list;
            free_list = b->next;
        }
    }
    if (!b) b = new (std::nothrow) private_socket_queue_buffer;
    if (b) reset(b);
    return b;
}

void private_socket_queue_buffer::put_buffer(private_socket_queue_buffer *b) {
    if (!b) return;
    vond_mutex_lock hold(free_list_mutex);
    b->next = free_list;
    free_list = b;
}

void private_socket_queue_buffer::put_chain(private_socket_queue_buffer *head) {
    while (head) {
        private_socket_queue_buffer *next = head->next;
        put_buffer(head);
        head = next;
    }
}

int vond_socket_data_queue::try_create_new_buffer() {
    // A limit of zero or below means unlimited. Reaching the limit sets full_flag, which stays set
    // until a buffer is released or added.
    if (buffer_limit > 0 && buffer_count >= buffer_limit) {
        full_flag = 1;
        return 0;
    }
    private_socket_queue_buffer *b = private_socket_queue_buffer::get_buffer();
    if (!b) {
        library_log_message(
            "Error in vond_socket_data_queue::try_create_new_buffer(), memory allocation fail in "
            "private_socket_queue_buffer::get_buffer().",
            vond_log_critical, vond_log_sockets);
        return 0;
    }
    // The new buffer becomes both tail and write target. put_char and write_data ask for one only
    // when write_buffer is NULL, so no partly filled buffer is left behind.
    if (!head)
        head = b;
    else
        tail->next = b;
    tail = b;
    write_buffer = b;
    buffer_count++;
    full_flag = 0;
    return 1;
}

int vond_socket_data_queue::put_char(unsigned char c) {
    if (!write_buffer && !try_create_new_buffer()) return 0;
    write_buffer->data[write_buffer->length++] = c;
    // A full buffer is never written again: dropping write_buffer makes the next byte open a new
    // buffer and lets read_block release this one once it is read out.
    if (write_buffer->length >= vond_queue_buffer_bytes) write_buffer = nullptr;
    return 1;
}

int vond_socket_data_queue::write_data(const void *data, int n) {
    if (!data) return 0;
    const unsigned char *p = (const unsigned char *)data;
    int stored = 0;
    while (stored < n) {
        if (!write_buffer && !try_create_new_buffer()) break;
        // Whole runs at once: the same bytes as put_char one by one.
        int room = vond_queue_buffer_bytes - write_buffer->length;
        // For example, 5000 bytes written into a fresh buffer: 4072 fill it, write_buffer is
        // dropped, and the loop opens a second buffer for the last 928; if a limit refuses that
        // buffer, the call returns 4072.
        int run = n - stored < room ? n - stored : room;
        memcpy(write_buffer->data + write_buffer->length, p + stored, (size_t)run);
        write_buffer->length += run;
        stored += run;
        if (write_buffer->length >= vond_queue_buffer_bytes) write_buffer = nullptr;
    }
    return stored;
}

int vond_socket_data_queue::write_string(const char *text) {
    if (!text) return 0;
    return write_data(text, (int)strlen(text));
}

void vond_socket_data_queue::release_head() {
    private_socket_queue_buffer *old = head;
    head = old->next;
    // Keeps write_buffer and tail from pointing at a buffer that is back on the free list and may
    // be handed to another queue.
    if (write_buffer == old) write_buffer = nullptr;
    if (tail == old) tail = nullptr;
    buffer_count--;
    full_flag = 0;
    private_socket_queue_buffer::put_buffer(old);
}

int vond_socket_data_queue::read_block(void *destination, int n) {
    unsigned char *out = (unsigned char *)destination;
    // A full buffer that has been read to its end holds nothing more: let it
    // go, or the bytes queued behind it could never be read.
    while (head && head->length >= vond_queue_buffer_bytes && head->read_position >= head->length)
        release_head();
    if (!head) return 0;
    // A head that is not full but has been read to its end is kept, since it may still be the
    // write target.
    if (head->read_position >= head->length) {
        if (head->next)
            library_log_message(
                "Warning in vond_socket_data_queue::read_block(), top buffer empty in list of "
                "other buffers.",
                vond_log_misuse, vond_log_sockets);
        return 0;
    }
    int copied = 0;
    while (copied < n) {
        if (head->read_position >= head->length) {
            // The copy moves past a buffer only when that buffer is full; a partly filled buffer
            // that has been read out ends the copy, even when more buffers follow it.
            if (head->length >= vond_queue_buffer_bytes) {
                release_head();
                if (!head) break;
                continue;
            }
            if (head->next)
                library_log_message(
                    "Warning in vond_socket_data_queue::read_block(), more buffers in list than "
                    "expected.",
                    vond_log_misuse, vond_log_sockets);
            break;
        }
        int available = head->length - head->read_position;
        int run = n - copied < available ? n - copied : available;
        memcpy(out + copied, head->data + head->read_position, (size_t)run);
        head->read_position += run;
        copied += run;
    }
    // A full buffer emptied by this read is released at once, so it no longer counts toward the
    // buffer limit.
    if (head && head->length >= vond_queue_buffer_bytes && head->read_position >= head->length)
        release_head();
    return copied;
}

int vond_socket_data_queue::queued_length() const {
    int total = 0;
    for (const private_socket_queue_buffer *b = head; b; b = b->next)
        total += b->length - b->read_position;
    return total;
}

int vond_socket_data_queue::get_remaining_space() const {
    // Each buffer's whole length counts as used, read or not: with a limit of 3 and one full
    // buffer half read, 12216 - 4072 = 8144 bytes remain.
    if (buffer_limit < 0) return -1;
    int used = 0;
    for (const private_socket_queue_buffer *b = head; b; b = b->next)
        used += b->length;
    int space = buffer_limit * vond_queue_buffer_bytes - used;
    if (space < 0) {
        library_log_message(
            "Warning in vond_socket_data_queue::get_remaining_space(), negative available space?",
            vond_log_misuse, vond_log_sockets);
        return 0;
    }
    return space;
}

int vond_socket_data_queue::is_empty() const {
    // Only buffers read to their end can precede one with bytes left.
    for (const private_socket_queue_buffer *b = head; b; b = b->next)
        if (b->read_position < b->length) return 0;
    return 1;
}

void vond_socket_data_queue::clear() {
    release_all();
    full_flag = 0;
}

void vond_socket_data_queue::release_all() {
    private_socket_queue_buffer::put_chain(head);
    head = nullptr;
    write_buffer = nullptr;
    tail = nullptr;
    buffer_count = 0;
}

void vond_socket_data_queue::set_byte_limit(int bytes) {
    // Gives one more buffer than the bytes need: 5000 bytes gives (5000 + 4071) / 4072 = 2, plus
    // 1, so 3 buffers.
    buffer_limit =
        bytes <= 0 ? -1 : (bytes + vond_queue_buffer_bytes - 1) / vond_queue_buffer_bytes + 1;
}

int vond_socket_data_queue::get_line(vond_fixed_string &dest) {
    // Only a complete line is taken.
    int found = 0;
    // Searches the unread bytes of every buffer for a line feed first, so a partial line stays
    // queued until its end arrives.
    for (const private_socket_queue_buffer *b = head; b && !found; b = b->next)
        found = memchr(b->data + b->read_position, '\n', (size_t)(b->length - b->read_position)) !=
                nullptr;
    if (!found) return 0;
    int warned = 0;
    unsigned char c = 0;
    // Takes the bytes one at a time through read_block, which releases emptied buffers as it goes;
    // the line feed is consumed but not stored.
    while (read_block(&c, 1) == 1 && c != '\n') {
        // Whatever dest already holds counts toward the 5999-character cap; characters past it are
        // read and dropped, with one log line, so the whole line still leaves the queue.
        if (dest.length() >= 5999) {
            if (!warned)
                library_log_message(
                    "Warning in vond_socket_data_queue::get_line(), dest buffer full.",
                    vond_log_misuse, vond_log_sockets);
            warned = 1;
            continue;
        }
        dest.append_char((char)c);
    }
    return 1;
}

void vond_socket_data_queue::copy_text_without_remove(vond_fixed_string &dest) const {
    for (const private_socket_queue_buffer *b = head; b; b = b->next) {
        for (int i = b->read_position; i < b->length; i++) {
            // A NUL byte ends the copy because dest holds C text; nothing is removed from the
            // queue in any case.
            if (b->data[i] == 0) {
                library_log_message(
                    "Warning in vond_socket_data_queue::copy_text_without_remove(), bailing on "
                    "data "
                    "zero.",
                    vond_log_misuse, vond_log_sockets);
                return;
            }
            if (dest.length() >= 5999) {
                library_log_message(
                    "Warning in vond_socket_data_queue::copy_text_without_remove(), dest buffer "
                    "full.",
                    vond_log_misuse, vond_log_sockets);
                return;
            }
            dest.append_char((char)b->data[i]);
        }
    }
}
