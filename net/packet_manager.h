// vond_socket_packet_manager: the packet protocol on one connection. It turns
// received frames into packets and routes them, sends packets through its
// framer, runs transactions with sequence numbers and time-outs, and carries
// out the nonce and password-hash handshake in which no password is sent.
// It fails closed: only a handshake whose proof checked out authenticates it;
// until then (and for good after a failure) only handshake packets are read.
// It talks to its owner through seven callbacks.
#pragma once

#include <cstdint>

#include "net/packet_framer.h"
#include "net/packet_pointer.h"
#include "net/packet_transaction.h"
#include "net/packet_unframer.h"

// Handshake packet types.
enum {
    vond_packet_auth_nonce = 2,
    vond_packet_auth_response = 3,
    vond_packet_auth_proof = 4,
};

enum vond_auth_state {
    // No handshake has run yet: not authenticated.
    vond_auth_not_started = 0,
    vond_auth_in_progress = 1,
    vond_auth_succeeded = 2,
    // Reported to the owner, which closes the connection.
    vond_auth_failed = 3,
};

enum {
    vond_transaction_timeout_ticks = 8,
    // The handshake fails on the tick after this many.
    vond_handshake_timeout_ticks = 14,
    vond_nonce_length = 16,
};

typedef void (*vond_packet_callback)(void *owner, vond_socket_packet_buffer *packet);
// 0 answers the transaction with a failure.
typedef int (*vond_transaction_callback)(void *owner, vond_socket_packet_transaction *transaction);
typedef void (*vond_auth_callback)(void *owner, const char *text);

class vond_socket_packet_manager {
  public:
    vond_socket_packet_manager();
    ~vond_socket_packet_manager();
    vond_socket_packet_manager(const vond_socket_packet_manager &) = delete;
    vond_socket_packet_manager &operator=(const vond_socket_packet_manager &) = delete;

    // Hands the packet to the framer; 1 sent or batched, 0 failed.
    int send_packet(vond_packet_pointer packet);
    // Reads every whole frame received; the number of packets handled.
    int process_packets();
    // Once per second: transaction and handshake time-outs.
    void tick();
    // Client side: sends the nonce packet (type 2).
    void start_client_auth(const char *login, const char *password, int h1_flag);
    // Server side: waits for the client's nonce packet.
    void start_server_auth();
    // Server side, answering the incoming-login callback: with the plain
    // password, or with a stored full_hash record.
    void send_nonce_response(const char *password);
    void send_nonce_response_hpass(const char *full_hash);
    // Takes ownership; the request goes out at once.
    void queue_transaction(vond_socket_packet_transaction *transaction);
    // A deferred incoming transaction: ok 0 answers with a failure.
    void complete_deferred_transaction(vond_socket_packet_transaction *transaction, int ok);
    int is_authenticated() const { return auth_state == vond_auth_succeeded; }
    // Started, and neither succeeded nor reported its failure yet.
    int handshake_in_progress() const { return auth_state == vond_auth_in_progress; }

    // Managers destroyed in this process so far: lets tick notice that a
    // callback destroyed its manager.
    static int destroyed_count;

    int32_t transaction_timeout = vond_transaction_timeout_ticks;
    uint16_t next_sequence_number;
    uint16_t last_incoming_sequence_number = 0;
    // Newest first; owned.
    vond_socket_packet_transaction *pending = nullptr;
    vond_socket_packet_framer framer;
    vond_socket_packet_unframer unframer;

    void *owner = nullptr;
    vond_packet_callback packet_callback = nullptr;
    vond_transaction_callback transaction_callback = nullptr;
    vond_auth_callback client_failure_callback = nullptr;
    vond_auth_callback client_success_callback = nullptr;
    vond_auth_callback incoming_login_callback = nullptr;
    vond_auth_callback server_failure_callback = nullptr;
    vond_auth_callback server_success_callback = nullptr;

    int32_t auth_state = vond_auth_not_started;
    // 2, 3 or 4 while waiting for that packet; 0 otherwise.
    int32_t expected_handshake_packet = 0;
    int32_t handshake_ticks = 0;
    char client_nonce[vond_nonce_length + 1] = {};
    char server_nonce[vond_nonce_length + 1] = {};
    // Secrets: wiped as soon as the handshake ends either way.
    char final_hash[256] = {};
    char login[256] = {};
    char password[256] = {};
    int32_t h1_flag = 0;
    int32_t client_side = 0;

  private:
    vond_packet_pointer next_packet();
    void handle_incoming_packet(vond_packet_pointer packet);
    void handle_incoming_auth_nonce(vond_socket_packet_buffer *packet);
    void handle_incoming_auth_response(vond_socket_packet_buffer *packet);
    void try_finish_3way_handshake(vond_socket_packet_buffer *packet);
    void send_server_response(const char *salt_line);
    void client_auth_success();
    void server_auth_success();
    void report_auth_success(vond_auth_callback callback, const char *missing_callback_text);
    void auth_failure(const char *reason);
    void clear_handshake_secrets();
    void handle_incoming_transaction_packet_internal(vond_packet_pointer packet);
    void handle_transaction_ack(vond_packet_pointer packet, int status);
    void send_transaction_reply(vond_socket_packet_transaction *transaction);

    unsigned char receive_area[vond_frame_max_payload];
};
