// Main-loop and TLS socket costs. An idle pass runs every 20 ms on the GUI
// thread and must cost microseconds. TLS throughput of the writeable socket
// through full main-loop passes is measured against a plain blocking OpenSSL
// client (s_client style) talking to the same OpenSSL server thread (s_server
// style) on loopback in the same run; the counter "ratio" is main loop / raw.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "net/main_loop.h"
#include "net/server_socket_listener.h"
#include "net/server_socket_writeable.h"
#include "net/socket_buffer.h"
#include "net/socket_data_queue.h"
#include "net/tls_context.h"
#include "tests/net/test_pki.h"

namespace {

// 8 << 20 = 8 388 608 bytes moved per direction per iteration.
const int transfer_bytes = 8 << 20;

// A connection socket that counts what it reads and sends from a queue.
class bench_socket : public vond_server_socket_writeable {
  public:
    explicit bench_socket(int use_tls) : vond_server_socket_writeable(0, use_tls) {}
    const char *get_instance_name() override { return "bench"; }
    const char *get_type_name() override { return "bench"; }
    void process_input() override {}
    void tick() override {}
    // Both close paths set closed before handing on to the base class, so the wait loops stop on a
    // failed or closed connection as well as on success.
    void do_delayed_close(const char *reason) override {
        closed = 1;
        vond_server_socket_writeable::do_delayed_close(reason);
    }
    void do_transport_failed_close(const char *reason) override {
        closed = 1;
        vond_server_socket_writeable::do_transport_failed_close(reason);
    }
    void start_connection_success() override { connected = 1; }
    // A failed connect is reported and then treated as a transport failure, which reaches
    // do_transport_failed_close and sets closed.
    void start_connection_failed(const char *reason) override {
        fprintf(stderr, "bench connect failed: %s\n", reason);
        transport_failed(reason);
    }
    void report_connection_accepted() override { connected = 1; }
    const char *get_write_error() override { return nullptr; }
    // Hands the whole queued output to the framework in one pooled buffer; nullptr tells it there
    // is nothing to send.
    vond_socket_buffer *get_next_outgoing_buffer() override {
        if (output.is_empty()) return nullptr;
        vond_socket_buffer *buffer = vond_socket_buffer::get();
        buffer->fill_from_queue(output);
        return buffer;
    }
    // Incoming bytes are counted and thrown away; at most 64 KB per call.
    void read_connected_data() override {
        int n = read_fd_raw(scratch, sizeof scratch);
        if (n > 0) received += n;
    }

    vond_socket_data_queue output;
    int64_t received = 0;
    int connected = 0;
    int closed = 0;
    unsigned char scratch[65536];
};

class bench_listener : public vond_server_socket_listener {
  public:
    vond_server_socket_writeable *create_accepted_socket() override { return new bench_socket(0); }
};

bool pki_ready() {
    // The lambda runs once per process, so the certificate setup and the first pass happen once
    // and a failed init_ssl stays failed for every later call.
    static bool ready = [] {
        test_pki &pki = test_pki::instance();
        pki.trust_in_environment();
        vond_ssl_set_static_certificate(pki.localhost.certificate.c_str());
        vond_ssl_set_static_private_key(pki.localhost.private_key.c_str());
        // Start the framework's clock before any socket takes a deadline.
        vond_server_main_loop_pass();
        return init_ssl() == 1;
    }();
    return ready;
}

// Runs passes back to back with no wait, so the condition must become true through the passes' own
// work.
void pass_until(bool (*done)(void *), void *argument) {
    while (!done(argument))
        vond_server_main_loop_pass();
}

// Passes for one client; when a pass moved no bytes, waits (at most 1 ms) for
// the descriptor as an event loop would between its ticks, instead of
// spinning and taking the processor from the peer.
void client_passes_until(bench_socket *client, bool (*done)(void *)) {
    while (!done(client)) {
        int64_t before = client->received + client->bytes_written;
        vond_server_main_loop_pass();
        // Progress is the sum of bytes read and written; any change, or no descriptor to wait on,
        // goes straight to the next pass.
        if (client->received + client->bytes_written != before || client->descriptor.fd < 0)
            continue;
        // POLLOUT is asked for only while output is queued; otherwise a writable socket would end
        // every wait at once.
        pollfd wait = {client->descriptor.fd,
                       (short)(client->output.is_empty() ? POLLIN : POLLIN | POLLOUT), 0};
        poll(&wait, 1, 1);
    }
}

void BM_idle_main_loop_pass(benchmark::State &state) {
    if (!pki_ready()) {
        state.SkipWithError("no TLS context");
        return;
    }
    // Idle plain connections in the world list: polled, nothing ready.
    bench_listener *listener = new bench_listener;
    listener->start_listening("127.0.0.1", 0);
    std::vector<bench_socket *> clients;
    for (int i = 0; i < state.range(0); i++) {
        bench_socket *client = new bench_socket(0);
        client->start_connection("127.0.0.1", listener->listening_port());
        clients.push_back(client);
    }
    // Untimed passes first, so the connections finish connecting and accepting before the idle
    // passes are measured.
    for (int i = 0; i < 50; i++)
        vond_server_main_loop_pass();
    for (auto _ : state)
        vond_server_main_loop_pass();
    for (bench_socket *client : clients)
        client->close_timer = vond_server_main_now;
    listener->close_listener();
    // The world list also holds the listener and the accepted sockets; each gets a close time of
    // now, and the final pass runs with those set.
    for (vond_server_socket *s = vond_server_socket::world_head(); s; s = s->next)
        s->close_timer = vond_server_main_now;
    vond_server_main_loop_pass();
}
BENCHMARK(BM_idle_main_loop_pass)->Arg(0)->Arg(8);

// The s_server side: one blocking connection per thread. Commands from the
// client: 'R' asks for transfer_bytes, 'W' announces transfer_bytes to read
// (answered with 'K').
struct raw_server {
    SSL_CTX *context = nullptr;
    int listener = -1;
    int port = 0;

    // Binds port 0 on loopback and reads back the port the kernel chose.
    raw_server() {
        context = test_server_context(test_pki::instance().localhost);
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, (sockaddr *)&address, sizeof address);
        listen(listener, 8);
        socklen_t length = sizeof address;
        getsockname(listener, (sockaddr *)&address, &length);
        port = ntohs(address.sin_port);
    }
    ~raw_server() {
        close(listener);
        SSL_CTX_free(context);
    }

    // Serves the next connection on a detached thread.
    void serve_one() {
        // Each call accepts exactly one connection, so one serve_one is needed per client. The
        // thread's loop ends when reading the next command fails, that is when the client goes
        // away.
        std::thread([this] {
            int fd = accept(listener, nullptr, nullptr);
            if (fd < 0) return;
            SSL *ssl = SSL_new(context);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) == 1) {
                std::vector<char> block(16384, 's');
                char command;
                while (SSL_read(ssl, &command, 1) == 1) {
                    if (command == 'R') {
                        // At most 16 KB per write: 8 388 608 bytes take 512 writes.
                        for (int sent = 0; sent < transfer_bytes;) {
                            int n = SSL_write(
                                ssl, block.data(),
                                (int)std::min<size_t>(block.size(), transfer_bytes - sent));
                            if (n <= 0) break;
                            sent += n;
                        }
                    } else if (command == 'W') {
                        for (int got = 0; got < transfer_bytes;) {
                            int n = SSL_read(ssl, block.data(), (int)block.size());
                            if (n <= 0) break;
                            got += n;
                        }
                        // 'K' is sent only after all transfer_bytes arrived, so the client's
                        // one-byte read marks the end of the upload.
                        SSL_write(ssl, "K", 1);
                    }
                }
            }
            SSL_free(ssl);
            close(fd);
        }).detach();
    }
};

// The s_client side: a blocking, verifying OpenSSL client.
struct raw_client {
    SSL_CTX *context = SSL_CTX_new(TLS_client_method());
    SSL *ssl = nullptr;
    int fd = -1;

    bool connect_to(int port) {
        // Verifies the peer against the default trust paths, and the host checks below require a
        // certificate for "localhost".
        SSL_CTX_set_default_verify_paths(context);
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons((uint16_t)port);
        if (connect(fd, (sockaddr *)&address, sizeof address) != 0) return false;
        ssl = SSL_new(context);
        SSL_set_tlsext_host_name(ssl, "localhost");
        SSL_set1_host(ssl, "localhost");
        SSL_set_fd(ssl, fd);
        return SSL_connect(ssl) == 1;
    }
    ~raw_client() {
        // SSL_free accepts a null pointer, so this also holds when connect_to failed before
        // SSL_new.
        SSL_free(ssl);
        if (fd >= 0) close(fd);
        SSL_CTX_free(context);
    }
};

bench_socket *library_client(int port) {
    // The framework client with TLS on; it returns once it is connected or closed, and the caller
    // checks connected.
    bench_socket *client = new bench_socket(1);
    client->set_server_name("localhost");
    client->start_connection("127.0.0.1", port);
    pass_until(
        [](void *c) { return ((bench_socket *)c)->connected || ((bench_socket *)c)->closed; },
        client);
    return client;
}

void BM_tls_throughput(benchmark::State &state) {
    bool reading = state.range(0) == 0;
    if (!pki_ready()) {
        state.SkipWithError("no TLS context");
        return;
    }
    // The raw client's connection is accepted by the first serve_one, the framework client's by
    // the second.
    raw_server server;
    server.serve_one();
    raw_client raw;
    if (!raw.connect_to(server.port)) {
        state.SkipWithError("raw client could not connect");
        return;
    }
    server.serve_one();
    bench_socket *client = library_client(server.port);
    if (!client->connected) {
        state.SkipWithError("main-loop client could not connect");
        return;
    }
    std::string block(transfer_bytes, 'c');
    std::vector<char> buffer(65536);
    double raw_seconds = 0, loop_seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (reading) {
            SSL_write(raw.ssl, "R", 1);
            for (int got = 0; got < transfer_bytes;) {
                int n = SSL_read(raw.ssl, buffer.data(), (int)buffer.size());
                if (n <= 0) break;
                got += n;
            }
        } else {
            SSL_write(raw.ssl, "W", 1);
            for (int sent = 0; sent < transfer_bytes;) {
                int n =
                    SSL_write(raw.ssl, block.data() + sent, std::min(16384, transfer_bytes - sent));
                if (n <= 0) break;
                sent += n;
            }
            // Waits for the server's 'K', so the raw write time covers the server's receipt of
            // every byte.
            SSL_read(raw.ssl, buffer.data(), 1);
        }
        auto t1 = std::chrono::steady_clock::now();
        // received is reset before each framework round; in write mode the 'K' reply is the only
        // thing read, hence the wait for at least one byte.
        client->received = 0;
        if (reading) {
            client->output.write_string("R");
            client_passes_until(client, [](void *c) {
                return ((bench_socket *)c)->received >= transfer_bytes ||
                       ((bench_socket *)c)->closed;
            });
        } else {
            client->output.write_string("W");
            client->output.write_data(block.data(), transfer_bytes);
            client_passes_until(client, [](void *c) {
                return ((bench_socket *)c)->received >= 1 || ((bench_socket *)c)->closed;
            });
        }
        auto t2 = std::chrono::steady_clock::now();
        raw_seconds += std::chrono::duration<double>(t1 - t0).count();
        loop_seconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // With 20 iterations of 8 388 608 bytes this is about 167.8 MB per direction.
    double megabytes = (double)transfer_bytes * (double)state.iterations() / 1e6;
    state.counters["raw_MBps"] = megabytes / raw_seconds;
    state.counters["main_loop_MBps"] = megabytes / loop_seconds;
    // raw time over loop time equals loop throughput over raw throughput: raw 0.020 s against loop
    // 0.025 s gives 0.8.
    state.counters["ratio"] = raw_seconds / loop_seconds;
    client->close_timer = vond_server_main_now;
    vond_server_main_loop_pass();
}
BENCHMARK(BM_tls_throughput)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"write"})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

} // namespace
