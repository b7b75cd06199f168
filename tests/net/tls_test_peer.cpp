/*
 * Helpers behind the TLS tests. test_stream_socket copies what happens to a library socket into a
 * shared test_socket_record, which the test keeps reading after the socket is destroyed.
 * test_clock writes a stepping clock's time into the loop's globals, and pump_until and
 * pump_passes drive the loop one vond_server_main_loop_pass at a time. raw_tls_server runs a plain
 * OpenSSL server on its own thread, and destroy_all_sockets and test_log_capture tidy up between
 * cases.
 */
#include "tests/net/tls_test_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "net/main_loop.h"
#include "net/socket_buffer.h"
#include "net/tls_context.h"
#include "runtime/debug_log.h"
#include "tests/support/poll_until.h"
#include "tests/support/stepping_clock.h"

// The record's socket pointer is set here and cleared by the destructor, so it is non-null only
// while this socket lives.
test_stream_socket::test_stream_socket(int use_tls, std::shared_ptr<test_socket_record> r)
    : vond_server_socket_writeable(0, use_tls), record(std::move(r)) {
    record->socket = this;
}

test_stream_socket::~test_stream_socket() {
    record->destroyed = 1;
    record->socket = nullptr;
}

void test_stream_socket::process_input() {}

// Counts and stores the reason ("(none)" for null) and runs the hook before the base class closes.
void test_stream_socket::do_delayed_close(const char *reason) {
    record->delayed_closes++;
    record->close_reason = reason ? reason : "(none)";
    if (on_close) on_close(*this);
    vond_server_socket_writeable::do_delayed_close(reason);
}

void test_stream_socket::do_transport_failed_close(const char *reason) {
    record->transport_failures++;
    record->close_reason = reason ? reason : "(none)";
    if (on_close) on_close(*this);
    vond_server_socket_writeable::do_transport_failed_close(reason);
}

// A failed connect is counted, then also passed to transport_failed with the same reason.
void test_stream_socket::start_connection_failed(const char *reason) {
    record->connect_failed++;
    record->failure = reason ? reason : "(none)";
    transport_failed(reason);
}

// nullptr tells the caller nothing is waiting; otherwise one buffer is filled from the output
// queue.
vond_socket_buffer *test_stream_socket::get_next_outgoing_buffer() {
    if (output.is_empty()) return nullptr;
    vond_socket_buffer *buffer = vond_socket_buffer::get();
    buffer->fill_from_queue(output);
    return buffer;
}

// A positive read_limit caps each read: with 1000, a pass takes at most 1000 bytes, and the rest
// waits for later passes. Zero or less reads through read_into_queue. Whatever arrived then moves
// into record->received in 4096-byte blocks.
void test_stream_socket::read_connected_data() {
    if (read_limit > 0) {
        char small[65536];
        int n = read_fd_raw(small, read_limit < (int)sizeof small ? read_limit : (int)sizeof small);
        if (n > 0) input.write_data(small, n);
    } else {
        read_into_queue(input);
    }
    char chunk[4096];
    int n;
    while ((n = input.read_block(chunk, sizeof chunk)) > 0)
        record->received.append(chunk, (size_t)n);
    if (on_read) on_read(*this);
}

// One new record per accept, so accepted[i] belongs to the i-th accepted connection; the socket
// takes the listener's tls flag.
vond_server_socket_writeable *test_listener::create_accepted_socket() {
    accepted.push_back(std::make_shared<test_socket_record>());
    return new test_stream_socket(tls, accepted.back());
}

namespace {
std::unique_ptr<stepping_clock> held_clock;

// Whole seconds are truncated: 2500000 us gives second 2.
void publish_fake_time() {
    vond_server_main_now_us = held_clock->peek_us();
    vond_server_main_now = (int32_t)(vond_server_main_now_us / 1000000);
}
} // namespace

// start_seconds 5 starts at 5000000 us; zero or less starts at 0.
void test_clock::install(int64_t start_seconds) {
    held_clock.reset(); // the old clock leaves before the new one comes
    held_clock =
        std::make_unique<stepping_clock>(0, start_seconds > 0 ? start_seconds * 1000000 : 0);
    publish_fake_time();
}

void test_clock::advance_us(int64_t microseconds) {
    held_clock->advance_us(microseconds);
    publish_fake_time();
}

// Only the stepping clock moves; vond_server_main_now and vond_server_main_now_us keep their old
// values.
void test_clock::advance_seconds_outside_the_loop(int seconds) {
    held_clock->advance_us((int64_t)seconds * 1000000);
}

void test_clock::remove() {
    held_clock.reset();
}

// A positive max_passes checks done before each pass and once after the last, so 10 gives at most
// 10 passes and 11 checks. Otherwise poll_until runs a pass every 100 us until done or hang_limit.
bool pump_until(const std::function<bool()> &done, int max_passes) {
    if (max_passes <= 0)
        return poll_until(done, std::chrono::microseconds(100), hang_limit,
                          vond_server_main_loop_pass);
    for (int i = 0; i < max_passes; i++) {
        if (done()) return true;
        vond_server_main_loop_pass();
        usleep(100);
    }
    return done();
}

void pump_passes(int passes) {
    for (int i = 0; i < passes; i++) {
        vond_server_main_loop_pass();
        usleep(100);
    }
}

// Trust goes into the environment before init_ssl; earlier credentials are cleared so only this
// pair (localhost by default) is loaded.
bool tls_test_context(const test_pem_pair *server) {
    test_pki &pki = test_pki::instance();
    pki.trust_in_environment();
    if (!server) server = &pki.localhost;
    vond_ssl_clear_server_credentials();
    vond_ssl_set_static_certificate(server->certificate.c_str());
    vond_ssl_set_static_private_key(server->private_key.c_str());
    return init_ssl() == 1;
}

// Port 0 lets the kernel choose; the chosen port is read back through listening_port().
test_listener *start_test_listener(int use_tls) {
    test_listener *listener = new test_listener(use_tls);
    if (!listener->start_listening("127.0.0.1", 0)) return nullptr;
    return listener;
}

// The caller's record is replaced by a fresh one that the new socket fills.
test_stream_socket *connect_test_client(int port, const char *server_name,
                                        std::shared_ptr<test_socket_record> &record, int use_tls) {
    record = std::make_shared<test_socket_record>();
    test_stream_socket *socket = new test_stream_socket(use_tls, record);
    socket->set_server_name(server_name);
    socket->start_connection("127.0.0.1", port);
    return socket;
}

// One connection only: before_handshake runs after accept and before SSL_accept, and the script
// runs only if the handshake succeeds. The thread captures the context and descriptor by value,
// not this.
raw_tls_server::raw_tls_server(const test_pem_pair &credentials, std::function<void(SSL *)> script,
                               std::function<void()> before_handshake) {
    context = test_server_context(credentials);

    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, (sockaddr *)&address, sizeof address);
    listen(listener, 1);
    getsockname(listener, (sockaddr *)&address, &length);
    port = ntohs(address.sin_port);

    SSL_CTX *ctx = context;
    int fd_listener = listener;
    thread = std::thread([ctx, fd_listener, script, before_handshake] {
        int fd = accept(fd_listener, nullptr, nullptr);
        if (fd < 0) return;
        if (before_handshake) before_handshake();
        SSL *ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) script(ssl);
        SSL_free(ssl);
        close(fd);
    });
}

// The thread is joined before the listener closes and the context is freed, so it never uses
// either after they are gone.
raw_tls_server::~raw_tls_server() {
    // Unblocks an accept that never got its connection.
    shutdown(listener, SHUT_RDWR);
    thread.join();
    close(listener);
    SSL_CTX_free(context);
}

// Every close_timer is set to a second already past (second 10 gives 9, and 1 or less gives -1)
// before read_sockets and run_destruct_chain run.
void destroy_all_sockets() {
    int32_t past = vond_server_main_now > 1 ? vond_server_main_now - 1 : -1;
    for (vond_server_socket *s = vond_server_socket::world_head(); s; s = s->next)
        s->close_timer = past;
    vond_server_socket::read_sockets();
    vond_server_socket::run_destruct_chain();
}

// mkstemp creates the file to claim a unique name, then the debug log is pointed at it; the
// destructor closes it, unlinks it and restores the level.
test_log_capture::test_log_capture(int level) : old_level(debug_log_level) {
    if (vond_client_debug_logfile_is_open()) vond_client_debug_logfile_close();
    char pattern[] = "/tmp/qm_log_XXXXXX";
    int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    path = pattern;
    vond_client_set_debug_logfile_name(path.c_str());
    debug_log_level = level;
}

test_log_capture::~test_log_capture() {
    if (vond_client_debug_logfile_is_open()) vond_client_debug_logfile_close();
    unlink(path.c_str());
    debug_log_level = old_level;
}

// Reads the whole file again on every call.
std::string test_log_capture::text() const {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}
