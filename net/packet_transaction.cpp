/*
 * Builds and reads the two packets of one transaction. A sending transaction starts its request
 * with a four-byte header whose sequence number stays zero until queue_transaction fills it. A
 * receiving transaction reads that header from the request and copies it into its ack reply. The
 * readers and writers forward to the incoming or outgoing packet; when that packet is absent, as
 * incoming is on a sender until its reply arrives, they log misuse and return 0.
 */
#include "net/packet_transaction.h"

#include <cstring>

#include "runtime/log_sink.h"

namespace {

void copy_text(char (&slot)[512], const char *text) {
    // Text is truncated to 511 characters, and a null text leaves the slot empty.
    size_t n = text ? strnlen(text, sizeof(slot) - 1) : 0;
    if (n) memcpy(slot, text, n);
    slot[n] = 0;
}

} // namespace

vond_socket_packet_transaction::vond_socket_packet_transaction(int type)
    : outgoing(vond_socket_packet_buffer::create_typed(vond_packet_transaction_request)),
      transaction_type((uint16_t)type) {
    // The type is stored little-endian after two zero placeholder bytes; for example, type 0x0123
    // gives 0x23, 0x01.
    unsigned char head[4] = {0, 0, (unsigned char)(type & 0xff),
                             (unsigned char)((type >> 8) & 0xff)};
    outgoing->write_data(head, 4);
}

vond_socket_packet_transaction::vond_socket_packet_transaction(vond_packet_pointer request)
    : incoming(std::move(request)),
      outgoing(vond_socket_packet_buffer::create_typed(vond_packet_transaction_ack)) {
    unsigned char head[4];
    for (unsigned char &b : head)
        b = (unsigned char)incoming->get_byte();
    sequence_number = (uint16_t)(head[0] | (head[1] << 8));
    transaction_type = (uint16_t)(head[2] | (head[3] << 8));
    // Echoing the header lets the sender's handle_transaction_ack find the transaction by its
    // sequence number.
    outgoing->write_data(head, 4);
}

// This base version only logs misuse; senders override it to hear the status.
void vond_socket_packet_transaction::process_callback(int) {
    library_log_message("Error in vond_socket_packet_transaction::process_callback(), this should "
                        "never be invoked.",
                        vond_log_misuse, vond_log_server_sockets);
}

int vond_socket_packet_transaction::is_empty() {
    if (!incoming) {
        library_log_message(
            "Error in vond_socket_packet_transaction::is_empty(), null incoming packet?",
            vond_log_misuse, vond_log_server_sockets);
        return 0;
    }
    // The packet counts as empty once its read position has reached its length.
    return incoming->read_position >= incoming->length;
}

int vond_socket_packet_transaction::get_byte() {
    if (!incoming) {
        library_log_message(
            "Error in vond_socket_packet_transaction::get_byte(), null incoming packet?",
            vond_log_misuse, vond_log_server_sockets);
        return 0;
    }
    return incoming->get_byte();
}

int vond_socket_packet_transaction::get_line(char *destination, int size) {
    if (!incoming) {
        library_log_message(
            "Error in vond_socket_packet_transaction::get_line(dest, len), null incoming packet?",
            vond_log_misuse, vond_log_server_sockets);
        return 0;
    }
    return incoming->get_line(destination, size);
}

int vond_socket_packet_transaction::get_data(void *destination, int size) {
    if (!incoming) {
        library_log_message(
            "Error in vond_socket_packet_transaction::get_data(dest, len), null incoming packet?",
            vond_log_misuse, vond_log_server_sockets);
        return 0;
    }
    return incoming->get_data(destination, size);
}

int vond_socket_packet_transaction::write(const void *p, int size) {
    if (!outgoing) {
        library_log_message(
            "Error in vond_socket_packet_transaction::write(p, size), null outgoing packet?",
            vond_log_misuse, vond_log_server_sockets);
        return 0;
    }
    return outgoing->write_data(p, size);
}

int vond_socket_packet_transaction::write(const char *p) {
    if (!outgoing) {
        library_log_message(
            "Error in vond_socket_packet_transaction::write(p), null outgoing packet?",
            vond_log_misuse, vond_log_server_sockets);
        return 0;
    }
    return outgoing->write_string(p);
}

int vond_socket_packet_transaction::write(char ch) {
    if (!outgoing) {
        library_log_message(
            "Error in vond_socket_packet_transaction::write(ch), null outgoing packet?",
            vond_log_misuse, vond_log_server_sockets);
        return 0;
    }
    return outgoing->put_char((unsigned char)ch);
}

void vond_socket_packet_transaction::set_text_1(const char *text) {
    copy_text(text_1, text);
}
void vond_socket_packet_transaction::set_text_2(const char *text) {
    copy_text(text_2, text);
}
