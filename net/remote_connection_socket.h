// vond_server_socket_remote_connection: a packet socket linked to a remote
// server entry. Connecting out, it authenticates with the entry's credentials
// once TLS is up; accepted, it makes the peer authenticate against the entry
// its login names. It hands packets and transactions to the entry, reports
// status changes to it, and detaches from it before any close.
#pragma once

#include "net/packet_base_socket.h"

class vond_fixed_string;
class vond_remote_server_entry;

// States given to connection_status_report.
enum {
    vond_connection_failed = 1,
    vond_connection_authorizing = 2,
    vond_connection_rejected = 3,
    vond_connection_authenticated = 4,
};

class vond_server_socket_remote_connection : public vond_server_socket_packet_base {
  public:
    // type_name names the link in log lines (copied; NULL for none).
    explicit vond_server_socket_remote_connection(const char *type_name);
    ~vond_server_socket_remote_connection() override;

    const char *get_instance_name() override;
    const char *get_type_name() override { return "remote server"; }
    void do_delayed_close(const char *reason) override;
    void do_transport_failed_close(const char *reason) override;
    void start_connection_success() override;
    void start_connection_failed(const char *reason) override;
    // Accepted and TLS up: the peer must authenticate first.
    void report_connection_accepted() override;
    void process_received_packet_external(vond_socket_packet_buffer *packet) override;
    int process_received_transaction_external(vond_socket_packet_transaction *transaction) override;
    void report_client_auth_failure(const char *reason) override;
    void report_client_auth_success(const char *login) override;
    void handle_incoming_username(const char *login) override;
    void report_server_auth_failure(const char *reason) override;
    void report_server_auth_success(const char *login) override;
    virtual void connection_status_report(int state, const char *reason);
    // Appends the entry's login and password; 1, or 0 without an entry.
    virtual int get_client_auth_info(vond_fixed_string &login, vond_fixed_string &password,
                                     int *h1_flag);

    // Not owned: the entry owns its link to this socket, and both sides clear
    // their pointers before either goes.
    vond_remote_server_entry *entry = nullptr;
    char *type_name = nullptr; // owned (safe_strdup / safe_free)
    vond_server_socket_remote_connection *next_remote = nullptr;

    static vond_server_socket_remote_connection *first_remote_connection();

  private:
    const char *type_text() const { return type_name ? type_name : "(null)"; }
    void detach_from_entry(const char *reason);
    // The entry whose login the peer named, or NULL after a report and close.
    vond_remote_server_entry *find_entry_for_login(const char *login);
};
