// vond_socket_packet_buffer: one packet of the packet protocol, a 16-bit
// little-endian type and a payload, with a read position. Pooled; the bytes
// live in a 1024-byte inline store and move to a heap block (4096, 16384,
// 65536 bytes) when the packet grows. Main-loop thread only.
#pragma once

#include <cstdint>

enum { vond_packet_inline_bytes = 1024, vond_packet_max_bytes = 65536 };

class vond_socket_packet_buffer {
  public:
    vond_socket_packet_buffer *next;
    unsigned char inline_store[vond_packet_inline_bytes];
    unsigned char *store;
    int32_t capacity;
    int32_t read_position; // starts at 2, after the type
    int32_t length;        // bytes stored, type included

    // Raw pool operations: get gives an unconstructed object; put does not
    // free a heap store (release does both).
    static vond_socket_packet_buffer *get();
    static void put(vond_socket_packet_buffer *packet);
    // Frees the heap store, then returns the packet to the pool.
    static void release(vond_socket_packet_buffer *packet);
    static void release_chain(vond_socket_packet_buffer *head);
    // get + construct.
    static vond_socket_packet_buffer *create_typed(int type);
    static vond_socket_packet_buffer *create_raw(const void *bytes, int n);
    // A pooled deep copy.
    static vond_socket_packet_buffer *copy(const vond_socket_packet_buffer *packet);

    void construct_typed(int type);
    void construct_raw(const void *bytes, int n);
    void release_heap_store();

    // 1 when the capacity grew.
    int grow();
    // 1 stored, 0 full (65536 bytes).
    int put_char(unsigned char c);
    // 1 when all stored, 0 at the first refusal (earlier bytes stay) or NULL.
    int write_string(const char *text);
    int write_data(const void *data, int n);
    void set_type(int type);
    int get_type() const;
    // The next payload byte, 0 at the end.
    int get_byte();
    // Up to n payload bytes; the count.
    int get_data(void *buffer, int n);
    // One line (without its line feed) into buffer of size bytes; the
    // characters copied + 1, or 0 at the end of the payload.
    int get_line(char *buffer, int size);
    // Writes payload byte index; 1 ok, 0 out of range.
    int write_at_location(unsigned char byte, int index);
    int payload_length() const { return length - 2; }
};
