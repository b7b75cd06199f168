// vond_socket_packet_transaction: one request/response exchange of the packet
// protocol. The request (type 16) and its reply (17 acknowledged, 18 failed)
// start with the sequence number and the transaction type, two bytes each,
// little-endian. Senders derive from the class and hear the outcome through
// process_callback; the receiving side builds its reply in the outgoing packet.
#pragma once

#include <cstdint>

#include "net/packet_pointer.h"

enum {
    vond_packet_transaction_request = 16,
    vond_packet_transaction_ack = 17,
    vond_packet_transaction_failed = 18,
};

// process_callback statuses.
enum {
    vond_transaction_acknowledged = 0,
    vond_transaction_failed = 1,
    vond_transaction_timed_out = 2,
    vond_transaction_destroyed = 3,
};

class vond_socket_packet_transaction {
  public:
    // Sending side: a request of this transaction type; the sequence number is
    // filled in when the manager queues it.
    explicit vond_socket_packet_transaction(int type);
    // Receiving side: the request is read from; the reply (type 17) echoes
    // its sequence number and type.
    explicit vond_socket_packet_transaction(vond_packet_pointer request);
    virtual ~vond_socket_packet_transaction() = default;
    virtual void process_callback(int status);

    vond_socket_packet_transaction(const vond_socket_packet_transaction &) = delete;
    vond_socket_packet_transaction &operator=(const vond_socket_packet_transaction &) = delete;

    // Readers of the incoming packet's body (after sequence number and type).
    int is_empty();
    int get_byte();
    int get_line(char *destination, int size);
    int get_data(void *destination, int size);
    // Writers of the outgoing packet; 1 when all was stored.
    int write(const void *p, int size);
    int write(const char *p);
    int write(char ch);
    // At most 511 characters; NULL empties.
    void set_text_1(const char *text);
    void set_text_2(const char *text);

    int32_t ticks = 0;
    vond_packet_pointer incoming;
    vond_packet_pointer outgoing;
    vond_socket_packet_transaction *next = nullptr;
    uint16_t sequence_number = 0;
    uint16_t transaction_type = 0;
    // Set by a receiving owner that replies later.
    int32_t reply_deferred = 0;
    char text_1[512] = {};
    char text_2[512] = {};
};
