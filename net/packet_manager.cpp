/*
 * Runs one connection's packet traffic. next_packet turns each whole frame from the unframer into
 * a packet. process_packets sends every packet to the handshake until authentication, then routes
 * transaction requests, acks and failures to the transaction code and everything else to the
 * owner's packet callback; send_packet hands packets to the framer. Outgoing transactions wait on
 * the pending list, newest first, until a reply with their sequence number arrives, tick times
 * them out, or the destructor ends them. Because callbacks may destroy the manager, loops compare
 * the static destroyed_count before touching members again.
 */
#include "net/packet_manager.h"

#include <openssl/crypto.h>

#include <cstdio>

#include "runtime/log_sink.h"
#include "runtime/random.h"

int vond_socket_packet_manager::destroyed_count = 0;

// The sequence numbers of outgoing transactions start from a random value.
vond_socket_packet_manager::vond_socket_packet_manager()
    : next_sequence_number((uint16_t)vond_random_number(65535)) {}

vond_socket_packet_manager::~vond_socket_packet_manager() {
    destroyed_count++;
    // Each pending transaction hears vond_transaction_destroyed before it is deleted, so no sender
    // is left waiting.
    while (pending) {
        vond_socket_packet_transaction *t = pending;
        pending = t->next;
        t->next = nullptr;
        char line[200];
        snprintf(
            line, sizeof(line),
            "Note - vond_socket_packet_manager::~vond_socket_packet_manager() destructing pending "
            "transaction, seqno %d, type %d.",
            t->sequence_number, t->transaction_type);
        library_log_message(line, vond_log_notice, vond_log_sockets);
        t->process_callback(vond_transaction_destroyed);
        delete t;
    }
    clear_handshake_secrets();
    framer.output.release_all();
    unframer.input.release_all();
}

int vond_socket_packet_manager::send_packet(vond_packet_pointer packet) {
    if (!packet) return 0;
    // The packet is consumed whatever the result.
    return framer.send(packet->store, packet->length);
}

vond_packet_pointer vond_socket_packet_manager::next_packet() {
    // Frames that yield no bytes are skipped; receive_area is reused for every frame.
    while (unframer.frame_ready()) {
        int n = unframer.get_frame(receive_area, sizeof(receive_area));
        if (n > 0)
            return vond_packet_pointer(vond_socket_packet_buffer::create_raw(receive_area, n));
    }
    return nullptr;
}

int vond_socket_packet_manager::process_packets() {
    int count = 0;
    // A snapshot taken before any callback runs, compared after each packet.
    const int destroyed = destroyed_count;
    while (vond_packet_pointer packet = next_packet()) {
        count++;
        // Until the handshake succeeds, every packet goes to the handshake, transaction packets
        // included, and any unexpected type fails it.
        if (!is_authenticated()) {
            handle_incoming_packet(std::move(packet));
        } else {
            switch (packet->get_type()) {
            case vond_packet_transaction_request:
                handle_incoming_transaction_packet_internal(std::move(packet));
                break;
            case vond_packet_transaction_ack:
                handle_transaction_ack(std::move(packet), vond_transaction_acknowledged);
                break;
            case vond_packet_transaction_failed:
                handle_transaction_ack(std::move(packet), vond_transaction_failed);
                break;
            default:
                if (packet_callback)
                    packet_callback(owner, packet.get());
                else
                    library_log_message(
                        "Error in vond_socket_packet_manager::handle_incoming_packet(), packet "
                        "callback was NULL.",
                        vond_log_misuse, vond_log_sockets);
                break;
            }
        }
        // A callback may have destroyed this manager: touch nothing more.
        if (destroyed_count != destroyed) break;
    }
    return count;
}

void vond_socket_packet_manager::tick() {
    const int destroyed = destroyed_count;
    // link points at the pointer that holds the current transaction, so a removal needs no
    // separate previous node.
    vond_socket_packet_transaction **link = &pending;
    while (*link) {
        vond_socket_packet_transaction *t = *link;
        t->ticks++;
        // With the default timeout of 8, a transaction expires on its ninth tick.
        if (t->ticks <= transaction_timeout) {
            link = &t->next;
            continue;
        }
        *link = t->next;
        t->next = nullptr;
        t->process_callback(vond_transaction_timed_out);
        delete t;
        // The time-out callback may have destroyed this manager.
        if (destroyed_count != destroyed) return;
    }
    // handshake_ticks counts only while the handshake is in progress; with the limit of 14, the
    // failure comes on the fifteenth tick after the start.
    if (auth_state == vond_auth_in_progress && ++handshake_ticks > vond_handshake_timeout_ticks)
        auth_failure("authentication timeout");
}

void vond_socket_packet_manager::queue_transaction(vond_socket_packet_transaction *transaction) {
    if (!transaction) return;
    // Ownership is taken either way: a transaction without an outgoing packet hears
    // vond_transaction_failed and is deleted at once.
    if (!transaction->outgoing) {
        library_log_message(
            "Error in vond_socket_packet_manager::queue_transaction(), null outgoing packet?",
            vond_log_misuse, vond_log_sockets);
        transaction->process_callback(vond_transaction_failed);
        delete transaction;
        return;
    }
    uint16_t number = next_sequence_number;
    // The counter wraps from 65535 to 1, skipping 0, which the receiving side treats as meaning no
    // request has been seen yet.
    next_sequence_number = number == 65535 ? 1 : (uint16_t)(number + 1);
    // Little-endian, over the two zero bytes the transaction constructor left: number 0x1234 is
    // written as 0x34, 0x12.
    transaction->outgoing->write_at_location((unsigned char)(number & 0xff), 0);
    transaction->outgoing->write_at_location((unsigned char)(number >> 8), 1);
    transaction->sequence_number = number;
    transaction->ticks = 0;
    // The transaction stays on pending until an ack, a failure, a time-out or destruction removes
    // it.
    transaction->next = pending;
    pending = transaction;
    send_packet(std::move(transaction->outgoing));
}

void vond_socket_packet_manager::send_transaction_reply(
    vond_socket_packet_transaction *transaction) {
    send_packet(std::move(transaction->outgoing));
    delete transaction;
}

void vond_socket_packet_manager::complete_deferred_transaction(
    vond_socket_packet_transaction *transaction, int ok) {
    if (!transaction) return;
    // The reply is built as an ack (type 17); failing turns it into type 18.
    if (!ok && transaction->outgoing)
        transaction->outgoing->set_type(vond_packet_transaction_failed);
    send_transaction_reply(transaction);
}

void vond_socket_packet_manager::handle_incoming_transaction_packet_internal(
    vond_packet_pointer packet) {
    vond_socket_packet_transaction *t = new vond_socket_packet_transaction(std::move(packet));
    // A gap in the sequence is only logged, and the request is handled anyway.
    if (last_incoming_sequence_number != 0) {
        int expected =
            last_incoming_sequence_number == 65535 ? 1 : last_incoming_sequence_number + 1;
        if (t->sequence_number != expected) {
            char line[240];
            snprintf(
                line, sizeof(line),
                "Warning in "
                "vond_socket_packet_manager::handle_incoming_transaction_packet_internal(), '%s' "
                "expected transaction sequence number %d, got %d instead.",
                "FIXME_UNIMPLEMENTED", expected, t->sequence_number);
            library_log_message(line, vond_log_notice, vond_log_sockets);
        }
    }
    last_incoming_sequence_number = t->sequence_number;
    int result = 0;
    if (transaction_callback)
        result = transaction_callback(owner, t);
    else
        library_log_message(
            "Error in vond_socket_packet_manager::handle_incoming_transaction_packet_internal(), "
            "transaction callback was NULL.",
            vond_log_misuse, vond_log_sockets);
    // result is also 0 when no callback is set, so the sender then gets a failure reply.
    if (!result) {
        t->outgoing->set_type(vond_packet_transaction_failed);
        send_transaction_reply(t);
    } else if (!t->reply_deferred) {
        send_transaction_reply(t);
    }
}

void vond_socket_packet_manager::handle_transaction_ack(vond_packet_pointer packet, int status) {
    // A reply starts with the echoed sequence number and type; the type bytes are skipped and the
    // match is made by sequence number only.
    int low = packet->get_byte();
    int high = packet->get_byte();
    packet->get_byte();
    packet->get_byte();
    int number = low | (high << 8);
    for (vond_socket_packet_transaction **link = &pending; *link; link = &(*link)->next) {
        vond_socket_packet_transaction *t = *link;
        if (t->sequence_number != number) continue;
        *link = t->next;
        t->next = nullptr;
        // The reply moves into the transaction so process_callback can read its body through the
        // transaction's readers.
        t->incoming = std::move(packet);
        t->process_callback(status);
        delete t;
        return;
    }
    // No pending transaction matched, for example one already removed by a time-out; the reply is
    // logged and dropped.
    char line[200];
    snprintf(line, sizeof(line),
             "Warning in vond_socket_packet_manager::handle_transaction_ack(), '%s' got "
             "transaction ack for seqno "
             "%d, but did not find in list.",
             "FIXME_MISSING_CODE", number);
    library_log_message(line, vond_log_notice, vond_log_sockets);
}
