// What a connection's TLS object holds between passes, and whether the next
// pass must come without the descriptor's word: part of a record waits for
// the descriptor, a whole record read ahead (or a close behind one) does not.
// The peer is a plain OpenSSL server that hands the test a record's bytes to
// cut and send as it likes.
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "net/main_loop.h"
#include "tests/net/tls_test_peer.h"
#include "tests/support/poll_until.h"

namespace {

// Steps of the server's script that wait for the test (the hang limit at most).
struct tls_pending_gate {
    std::mutex mutex;
    std::condition_variable signal;
    int opened = 0;
    void open() {
        std::lock_guard<std::mutex> lock(mutex);
        opened++;
        signal.notify_all();
    }
    void wait(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        signal.wait_for(lock, hang_limit, [&] { return opened >= count; });
    }
};

// From now on what ssl writes stays in memory: what the handshake left,
// sent at once, and then the raw bytes of each write for the script.
BIO *tls_pending_capture(SSL *ssl) {
    BIO *memory = BIO_new(BIO_s_mem());
    SSL_set0_wbio(ssl, memory);
    return memory;
}

std::string tls_pending_take(BIO *memory) {
    std::string bytes;
    char buffer[16384];
    int n;
    while ((n = BIO_read(memory, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, (size_t)n);
    return bytes;
}

// The bytes that went out.
size_t tls_pending_send(SSL *ssl, const std::string &bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = send(SSL_get_fd(ssl), bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += (size_t)n;
    }
    return at;
}

// Opens every gate when it goes, before the server (declared earlier) waits
// for its script.
struct tls_pending_release {
    tls_pending_gate &gate;
    ~tls_pending_release() {
        gate.open();
        gate.open();
    }
};

// Says when it has output, as the client's sockets do, so that only the TLS
// object decides whether a pass is wanted.
class tls_pending_socket : public test_stream_socket {
  public:
    using test_stream_socket::test_stream_socket;
    int output_waiting() override { return !output.is_empty(); }
};

class tls_pending : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tls_test_context());
        test_clock::install();
    }
    void TearDown() override {
        destroy_all_sockets();
        test_clock::remove();
    }
    void connect(int port) {
        client = std::make_shared<test_socket_record>();
        socket = new tls_pending_socket(1, client);
        socket->set_server_name("localhost");
        socket->start_connection("127.0.0.1", port);
        ASSERT_TRUE(pump_until([&] { return client->connected != 0; }));
    }
    bool tls_object_holds_bytes() const {
        return client->socket && SSL_has_pending(client->socket->ssl.get());
    }
    // The server's side: what the handshake left (the session tickets) is
    // sent now; the count of every byte on the wire so far goes to the test.
    void send_tickets(SSL *ssl, BIO *memory) {
        const size_t tickets = tls_pending_send(ssl, tls_pending_take(memory));
        // The handshake itself went out through the socket's own BIO.
        sent_with_tickets.store(BIO_number_written(SSL_get_rbio(ssl)) + tickets);
    }
    // The client has read every byte up to the tickets and left none of
    // them in its TLS object: the tickets are taken in.
    bool took_in_tickets() const {
        const uint64_t sent = sent_with_tickets.load();
        SSL *ssl = client->socket ? client->socket->ssl.get() : nullptr;
        return sent > 0 && ssl && BIO_number_read(SSL_get_rbio(ssl)) == sent &&
               !SSL_has_pending(ssl);
    }
    // One record: its first half at once, the rest when the gate opens.
    std::function<void(SSL *)> line_in_two_halves() {
        return [this](SSL *ssl) {
            BIO *memory = tls_pending_capture(ssl);
            tls_pending_send(ssl, tls_pending_take(memory));
            SSL_write(ssl, "the whole line\n", 15);
            const std::string record = tls_pending_take(memory);
            tls_pending_send(ssl, record.substr(0, record.size() / 2));
            gate.wait(1);
            tls_pending_send(ssl, record.substr(record.size() / 2));
            gate.wait(2);
        };
    }

    tls_pending_gate gate;
    std::atomic<uint64_t> sent_with_tickets{0};
    std::shared_ptr<test_socket_record> client;
    test_stream_socket *socket = nullptr;
};

TEST_F(tls_pending, part_of_a_record_waits_for_the_descriptor) {
    raw_tls_server server(test_pki::instance().localhost, line_in_two_halves());
    tls_pending_release release{gate};
    ASSERT_NO_FATAL_FAILURE(connect(server.port));
    ASSERT_TRUE(pump_until([&] { return tls_object_holds_bytes(); }));
    pump_passes(3);
    EXPECT_EQ(client->received, "");
    EXPECT_EQ(vond_server_socket::wants_early_pass(), 0);

    gate.open();
    ASSERT_TRUE(pump_until([&] { return client->received == "the whole line\n"; }));
    EXPECT_EQ(vond_server_socket::wants_early_pass(), 0);
}

// The rest of a record that lands after the pass's read found the socket
// empty stays with the descriptor, which announces it: asking whether a pass
// is wanted must not take it in, or nothing would tell of it until the next
// beat.
TEST_F(tls_pending, the_rest_after_an_empty_read_is_left_to_the_descriptor) {
    raw_tls_server server(test_pki::instance().localhost, line_in_two_halves());
    tls_pending_release release{gate};
    ASSERT_NO_FATAL_FAILURE(connect(server.port));
    ASSERT_TRUE(pump_until([&] { return tls_object_holds_bytes(); }));
    pump_passes(1);
    const int fd = socket->descriptor.fd;
    auto readable = [fd] {
        pollfd p = {fd, POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    };
    ASSERT_FALSE(readable());

    gate.open();
    ASSERT_TRUE(poll_until(readable));
    EXPECT_EQ(vond_server_socket::wants_early_pass(), 0);
    EXPECT_TRUE(readable());
    EXPECT_EQ(client->received, "");
    pump_passes(1);
    EXPECT_EQ(client->received, "the whole line\n");
}

// Two records in one segment, the reader taking only the first: the second
// sits undecrypted in the TLS object, and the descriptor has nothing more to
// say about it.
TEST_F(tls_pending, a_whole_record_read_ahead_asks_for_a_pass) {
    raw_tls_server server(test_pki::instance().localhost, [&](SSL *ssl) {
        BIO *memory = tls_pending_capture(ssl);
        send_tickets(ssl, memory);
        gate.wait(1);
        SSL_write(ssl, "first\n", 6);
        SSL_write(ssl, "second\n", 7);
        tls_pending_send(ssl, tls_pending_take(memory));
        gate.wait(2);
    });
    tls_pending_release release{gate};
    ASSERT_NO_FATAL_FAILURE(connect(server.port));
    ASSERT_TRUE(pump_until([&] { return took_in_tickets(); }));
    socket->read_limit = 6;
    gate.open();
    ASSERT_TRUE(pump_until([&] { return client->received == "first\n"; }));
    ASSERT_EQ(SSL_pending(socket->ssl.get()), 0);
    ASSERT_TRUE(tls_object_holds_bytes());
    EXPECT_EQ(vond_server_socket::wants_early_pass(), 1);
    socket->read_limit = 0;
    pump_passes(1);
    EXPECT_EQ(client->received, "first\nsecond\n");
}

// A close_notify read ahead behind the last record, the peer keeping the TCP
// connection open: nothing more comes through the descriptor, yet the
// socket closes.
TEST_F(tls_pending, a_close_read_ahead_behind_a_record_closes_the_socket) {
    raw_tls_server server(test_pki::instance().localhost, [&](SSL *ssl) {
        BIO *memory = tls_pending_capture(ssl);
        send_tickets(ssl, memory);
        gate.wait(1);
        SSL_write(ssl, "last\n", 5);
        SSL_shutdown(ssl);
        tls_pending_send(ssl, tls_pending_take(memory));
        gate.wait(2);
    });
    tls_pending_release release{gate};
    ASSERT_NO_FATAL_FAILURE(connect(server.port));
    ASSERT_TRUE(pump_until([&] { return took_in_tickets(); }));
    socket->read_limit = 5;
    gate.open();
    ASSERT_TRUE(pump_until([&] { return client->received == "last\n"; }));
    ASSERT_TRUE(tls_object_holds_bytes());
    EXPECT_EQ(vond_server_socket::wants_early_pass(), 1);
    EXPECT_TRUE(pump_until([&] { return client->transport_failures > 0; }, 5));
    EXPECT_EQ(client->close_reason, "ssl close on read");
}

} // namespace
