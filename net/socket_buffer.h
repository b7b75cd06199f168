// vond_socket_buffer: one pooled output buffer of at most 15996 bytes that the
// write pass hands to the descriptor (or TLS object) until it is all written.
// Main-loop thread only (the pool takes no lock).
#pragma once

#include <openssl/ssl.h>

#include <cstdint>

#include "net/network_socket.h"

class vond_socket_data_queue;

enum { vond_socket_buffer_bytes = 15996 };

class vond_socket_buffer {
  public:
    vond_socket_buffer *next;
    int16_t end;     // bytes filled
    int16_t written; // bytes already sent
    unsigned char data[vond_socket_buffer_bytes];

    // From the pool with a cleared header.
    static vond_socket_buffer *get();
    static void put(vond_socket_buffer *buffer);
    static void put_chain(vond_socket_buffer *head);

    // Appends up to the free space from queue; the count taken.
    int fill_from_queue(vond_socket_data_queue &queue);
    // 0 finished, 1 something remains, -1 failed (reason filled in).
    int try_write(SSL *ssl, vond_network_socket &descriptor, char *reason, int reason_size);
};
