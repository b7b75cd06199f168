// Loopback peers for the socket tests: a connection socket that records what
// happens to it (test_stream_socket), a listener that accepts into such
// sockets (test_listener), a fake framework clock, a pump that runs full
// main-loop passes until a condition holds, and a capture of the debug log.
// The peers are the library's own server side; TLS certificates come from
// test_pki.h. Reusable by the packet-protocol and session tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/server_socket_listener.h"
#include "net/server_socket_writeable.h"
#include "net/socket_data_queue.h"
#include "tests/net/test_pki.h"

// What happened to one socket; outlives the socket, which the framework
// destroys on its own schedule.
struct test_socket_record {
    int connected = 0;      // start_connection_success or accepted
    int connect_failed = 0; // start_connection_failed calls
    std::string failure;    // its reason
    int delayed_closes = 0; // do_delayed_close calls
    int transport_failures = 0;
    std::string close_reason; // reason of the last close of either kind
    int ticks = 0;
    int destroyed = 0;
    std::string received;                       // every byte read, in order
    class test_stream_socket *socket = nullptr; // NULL once destroyed
};

class test_stream_socket : public vond_server_socket_writeable {
  public:
    test_stream_socket(int use_tls, std::shared_ptr<test_socket_record> record);
    ~test_stream_socket() override;

    const char *get_instance_name() override { return "test"; }
    const char *get_type_name() override { return "test stream"; }
    void process_input() override;
    void tick() override { record->ticks++; }
    void do_delayed_close(const char *reason) override;
    void do_transport_failed_close(const char *reason) override;
    void start_connection_success() override { record->connected = 1; }
    void start_connection_failed(const char *reason) override;
    void report_connection_accepted() override { record->connected = 1; }
    const char *get_write_error() override { return nullptr; }
    vond_socket_buffer *get_next_outgoing_buffer() override;
    void read_connected_data() override;

    void send(const std::string &bytes) { output.write_data(bytes.data(), (int)bytes.size()); }

    std::shared_ptr<test_socket_record> record;
    vond_socket_data_queue output;
    vond_socket_data_queue input;
    // Called from read_connected_data after the read (may close the socket).
    std::function<void(test_stream_socket &)> on_read;
    // Bytes taken per read (0: whatever the queue takes, up to 65536).
    int read_limit = 0;
    // Called inside either close notification, before the default body.
    std::function<void(test_stream_socket &)> on_close;
};

class test_listener : public vond_server_socket_listener {
  public:
    explicit test_listener(int use_tls) : tls(use_tls) {}
    vond_server_socket_writeable *create_accepted_socket() override;

    int tls;
    std::vector<std::shared_ptr<test_socket_record>> accepted;
};

// The program's clock (a stepping_clock standing still) moved by hand, with
// the framework's seconds following it at once. It starts at the next whole
// second of the wall clock (so timed events posted now are due), or at
// start_seconds.
struct test_clock {
    static void install(int64_t start_seconds = 0);
    static void advance_us(int64_t microseconds);
    static void advance_seconds(int seconds) { advance_us((int64_t)seconds * 1000000); }
    // Moves the clock while the framework's seconds stay until its next
    // pass: time spent outside the loop (a busy machine, a long start-up).
    static void advance_seconds_outside_the_loop(int seconds);
    static void remove();
};

// Runs main-loop passes until done() holds (with a short sleep between
// passes); true when done() held. A max_passes of 0 waits for as many passes
// as the hang limit allows (for peers on other threads and the kernel); a
// count is for outcomes the passes alone decide.
bool pump_until(const std::function<bool()> &done, int max_passes = 0);
void pump_passes(int passes);

// The TLS context for tests: the test CA trusted through the environment and
// the given server credentials (the "localhost" leaf by default).
bool tls_test_context(const test_pem_pair *server = nullptr);

// A listener on 127.0.0.1 with an ephemeral port.
test_listener *start_test_listener(int use_tls);
// A client socket connecting to 127.0.0.1:port with server_name.
test_stream_socket *connect_test_client(int port, const char *server_name,
                                        std::shared_ptr<test_socket_record> &record,
                                        int use_tls = 1);

// A plain blocking OpenSSL server on its own thread (outside the main loop),
// for peers that misbehave in ways the library's server side never would:
// it accepts one connection, runs the TLS handshake with the given
// credentials and hands the connection to script. The destructor waits for
// the thread. before_handshake, when given, runs on the thread once the
// connection is accepted: a server that answers late.
class raw_tls_server {
  public:
    raw_tls_server(const test_pem_pair &credentials, std::function<void(SSL *)> script,
                   std::function<void()> before_handshake = nullptr);
    ~raw_tls_server();
    int port = 0;

  private:
    SSL_CTX *context = nullptr;
    int listener = -1;
    std::thread thread;
};

// Destroys every socket of the world list (for the end of a test).
void destroy_all_sockets();

// Sends the debug log to a fresh temporary file and reads it back.
struct test_log_capture {
    test_log_capture(int level = 1);
    ~test_log_capture();
    std::string text() const;
    bool contains(const std::string &needle) const {
        return text().find(needle) != std::string::npos;
    }

    std::string path;
    int old_level;
};
