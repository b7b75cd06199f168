// vond_remote_server_entry: one remote server spoken to over the packet
// protocol: its name, login and password, address and reconnect rules. It owns
// at most one link to a remote connection socket (which the main loop owns),
// creates it on demand, sends packets through it and is ticked once per
// second for the handshake time-out and automatic reconnects. The password is
// a secret: never logged or shown, wiped when replaced or when the entry goes.
#pragma once

#include <cstdint>

#include "net/packet_pointer.h"

class vond_server_socket_remote_connection;
class vond_socket_packet_transaction;

enum {
    vond_entry_outgoing_only = 1,
    vond_entry_disabled = 2,
    vond_entry_error = 4,
    vond_entry_auto_connect = 8,
    // Ticks from the start of a connect until the handshake must be done.
    vond_entry_handshake_ticks = 14,
};

class vond_remote_server_entry {
  public:
    vond_remote_server_entry();
    virtual ~vond_remote_server_entry();
    vond_remote_server_entry(const vond_remote_server_entry &) = delete;
    vond_remote_server_entry &operator=(const vond_remote_server_entry &) = delete;

    virtual void process_received_packet(vond_socket_packet_buffer *packet) = 0;
    // 0 answers the transaction with a failure.
    virtual int process_received_transaction(vond_socket_packet_transaction *transaction) = 0;
    // States 1 failed, 2 authorizing, 3 rejected, 4 connected.
    virtual void connection_status_report(int, const char *) {}
    virtual vond_server_socket_remote_connection *create_socket();
    virtual void notify_connection_closed(const char *) {}

    void set_name(const char *text);
    void set_login(const char *text);
    void set_password(const char *text);
    void set_host(const char *dotted_quad);
    void set_server_name(const char *host_name);

    // The socket's start_connection result; below 0 on failure.
    int start_connection();
    // Detaches and closes the socket.
    void disconnect(const char *reason);
    int is_connected() const;
    // Sent when connected and authenticated, else dropped (logged).
    void write_queue_packet(vond_packet_pointer packet);
    // Takes ownership.
    void queue_transaction(vond_socket_packet_transaction *transaction);
    void complete_deferred_transaction(vond_socket_packet_transaction *transaction, int ok);
    const char *peer_address() const;
    const char *status_text() const;

    // Once per new second, from the main loop.
    static void tick_all_entries();
    static vond_remote_server_entry *first_entry();
    // By name (letters without case), else the n-th entry for a number n.
    static vond_remote_server_entry *find_by_name(const char *name);
    static vond_remote_server_entry *find_by_id(const char *id);

    vond_remote_server_entry *next = nullptr;
    vond_server_socket_remote_connection *socket = nullptr;
    int32_t flags = vond_entry_auto_connect;
    char name[128];
    char id[33];
    char login[64];
    char password[128];
    int32_t h1_flag = 0;
    char host[64];
    char server_name[256];
    int32_t port = -1;
    int32_t reconnect_interval = 300;
    int32_t tick_counter = 0;

  private:
    void tick();
};
