/*
 * Builds, fills, reads and recycles packets made of a two-byte little-endian type and a payload.
 * The create functions take a pooled object and construct it with its bytes in the inline store.
 * The write functions append through put_char, which calls grow to move the bytes to a larger heap
 * block when the store is full. The get functions read from read_position, which starts after the
 * type. release frees any heap block before the object goes back to the pool.
 */
#include "net/socket_packet_buffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/log_sink.h"
#include "runtime/pool.h"

namespace {

vond_typed_pool<vond_socket_packet_buffer> packet_pool("vond socket packet buffer", 0);

} // namespace

vond_socket_packet_buffer *vond_socket_packet_buffer::get() {
    return packet_pool.get();
}

void vond_socket_packet_buffer::put(vond_socket_packet_buffer *packet) {
    if (packet) packet_pool.put(packet);
}

void vond_socket_packet_buffer::release(vond_socket_packet_buffer *packet) {
    if (!packet) return;
    packet->release_heap_store();
    put(packet);
}

// Reads next before releasing, because release hands the node back to the pool.
void vond_socket_packet_buffer::release_chain(vond_socket_packet_buffer *head) {
    while (head) {
        vond_socket_packet_buffer *next = head->next;
        release(head);
        head = next;
    }
}

vond_socket_packet_buffer *vond_socket_packet_buffer::create_typed(int type) {
    vond_socket_packet_buffer *p = get();
    p->construct_typed(type);
    return p;
}

vond_socket_packet_buffer *vond_socket_packet_buffer::create_raw(const void *bytes, int n) {
    vond_socket_packet_buffer *p = get();
    p->construct_raw(bytes, n);
    return p;
}

vond_socket_packet_buffer *
vond_socket_packet_buffer::copy(const vond_socket_packet_buffer *packet) {
    vond_socket_packet_buffer *p = get();
    p->next = nullptr;
    p->capacity = packet->capacity;
    p->length = packet->length;
    p->read_position = packet->read_position;
    // Points an inline copy at its own inline array rather than at the source's array.
    if (packet->store == packet->inline_store) {
        p->store = p->inline_store;
    } else {
        p->store = (unsigned char *)malloc((size_t)packet->capacity);
        // The memcpy below still copies the first two bytes, so the fallback keeps the source's
        // type.
        if (!p->store) {
            // No memory for the copy: an empty packet of the same type.
            p->store = p->inline_store;
            p->capacity = vond_packet_inline_bytes;
            p->length = 2;
            p->read_position = 2;
        }
    }
    memcpy(p->store, packet->store, (size_t)p->length);
    return p;
}

void vond_socket_packet_buffer::construct_typed(int type) {
    next = nullptr;
    store = inline_store;
    capacity = vond_packet_inline_bytes;
    set_type(type);
    length = 2;
    read_position = 2;
}

// The raw bytes include the type. Because length starts at 0, the first two bytes written become
// the type. The memset keeps a short input defined: with n = 1, the second type byte is 0 and
// length is raised to 2.
void vond_socket_packet_buffer::construct_raw(const void *bytes, int n) {
    next = nullptr;
    store = inline_store;
    capacity = vond_packet_inline_bytes;
    length = 0;
    read_position = 2;
    memset(inline_store, 0, 4);
    if (bytes && n > 0) write_data(bytes, n);
    if (length < 2) {
        char line[128];
        snprintf(line, sizeof line,
                 "Error in vond_socket_packet_buffer raw constructor, data len of %d is too short.",
                 length);
        library_log_message(line, vond_log_warning, vond_log_sockets);
        length = 2;
    }
}

void vond_socket_packet_buffer::release_heap_store() {
    if (store && store != inline_store) free(store);
    store = inline_store;
    capacity = vond_packet_inline_bytes;
}

// Capacity goes from 1024 to 4096 to 16384 to 65536. At 65536 the first test refuses, so 65536 is
// the largest size.
int vond_socket_packet_buffer::grow() {
    if (capacity > 65535) return 0;
    int new_capacity = capacity * 4;
    if (new_capacity > vond_packet_max_bytes) new_capacity = vond_packet_max_bytes;
    unsigned char *bigger = (unsigned char *)malloc((size_t)new_capacity);
    if (!bigger) return 0;
    memcpy(bigger, store, (size_t)length);
    if (store != inline_store) free(store);
    store = bigger;
    capacity = new_capacity;
    return 1;
}

int vond_socket_packet_buffer::put_char(unsigned char c) {
    // Ignores grow's result and checks length again, which covers both a refused grow and a failed
    // malloc.
    if (length >= capacity) grow();
    if (length >= capacity) return 0;
    store[length++] = c;
    return 1;
}

int vond_socket_packet_buffer::write_data(const void *data, int n) {
    if (!data) return 0;
    const unsigned char *p = (const unsigned char *)data;
    for (int i = 0; i < n; i++)
        if (!put_char(p[i])) return 0;
    return 1;
}

int vond_socket_packet_buffer::write_string(const char *text) {
    if (!text) return 0;
    return write_data(text, (int)strlen(text));
}

void vond_socket_packet_buffer::set_type(int type) {
    store[0] = (unsigned char)(type & 0xff);
    store[1] = (unsigned char)((type >> 8) & 0xff);
}

int vond_socket_packet_buffer::get_type() const {
    // Bytes 0x34 and 0x12 give 0x1234.
    return store[0] | (store[1] << 8);
}

int vond_socket_packet_buffer::get_byte() {
    // A stored 0 byte and the end of the payload both return 0.
    if (read_position >= length) return 0;
    return store[read_position++];
}

int vond_socket_packet_buffer::get_data(void *buffer, int n) {
    if (n <= 0 || read_position >= length) return 0;
    int available = length - read_position;
    if (n > available) n = available;
    memcpy(buffer, store + read_position, (size_t)n);
    read_position += n;
    return n;
}

// An empty line returns 1, which keeps it apart from the end of the payload (0). A line longer
// than size - 1 characters is cut, and its rest stays for the next call.
int vond_socket_packet_buffer::get_line(char *buffer, int size) {
    if (read_position >= length || size <= 0) return 0;
    int copied = 0;
    while (copied < size - 1 && read_position < length && store[read_position] != '\n')
        buffer[copied++] = (char)store[read_position++];
    buffer[copied] = 0;
    if (read_position < length && store[read_position] == '\n') read_position++;
    return copied + 1;
}

int vond_socket_packet_buffer::write_at_location(unsigned char byte, int index) {
    // index counts from the start of the payload, so 2 is added to skip the type. The bound is
    // capacity, not length, and length is left unchanged.
    if (index + 2 < 0 || index + 2 >= capacity) {
        library_log_message(
            "Error in vond_socket_packet_buffer::write_at_location(), location out of range.",
            vond_log_warning, vond_log_sockets);
        return 0;
    }
    store[index + 2] = byte;
    return 1;
}
