// vond_socket_data_queue: a byte FIFO made of 4072-byte buffers taken from one
// process-wide free list (shared by every thread, guarded by a mutex; buffers
// are recycled, never freed). A queue may be limited to a number of buffers.
#pragma once

#include <cstdint>

class vond_fixed_string;

enum { vond_queue_buffer_bytes = 4072 };

struct private_socket_queue_buffer {
    int32_t length;
    int32_t read_position;
    private_socket_queue_buffer *next;
    unsigned char data[vond_queue_buffer_bytes];

    // From the free list (or the heap when it is empty), reset; NULL when
    // memory ran out.
    static private_socket_queue_buffer *get_buffer();
    static void put_buffer(private_socket_queue_buffer *buffer);
    // Returns a whole chain to the free list.
    static void put_chain(private_socket_queue_buffer *head);
};

class vond_socket_data_queue {
  public:
    vond_socket_data_queue() = default;
    ~vond_socket_data_queue() { release_all(); }
    vond_socket_data_queue(const vond_socket_data_queue &) = delete;
    vond_socket_data_queue &operator=(const vond_socket_data_queue &) = delete;

    int try_create_new_buffer();
    // 1 stored, 0 refused (limit reached or no memory).
    int put_char(unsigned char c);
    // Bytes stored, stopping at the first refused one.
    int write_data(const void *data, int n);
    int write_string(const char *text);
    // Up to n bytes out of the queue; the count taken.
    int read_block(void *destination, int n);
    int queued_length() const;
    // -1 when unlimited.
    int get_remaining_space() const;
    int is_empty() const;
    void clear();
    void release_all();

    // -1 (unlimited) for 0 bytes or fewer.
    void set_byte_limit(int bytes);
    void set_buffer_limit(int buffers) { buffer_limit = buffers; }
    int buffer_count_now() const { return buffer_count; }
    int is_full() const { return full_flag; }

    // Up to a line feed (consumed) into dest; 1 when a whole line came.
    int get_line(vond_fixed_string &dest);
    // Copies the queued text (to a NUL byte or 5999 characters) without
    // taking it out.
    void copy_text_without_remove(vond_fixed_string &dest) const;

  private:
    private_socket_queue_buffer *head = nullptr;
    private_socket_queue_buffer *write_buffer = nullptr;
    // Last buffer of the list, so appending does not walk it.
    private_socket_queue_buffer *tail = nullptr;
    int32_t buffer_limit = -1;
    int32_t buffer_count = 0;
    int32_t full_flag = 0;

    void release_head();
};
