// A connection socket whose read meets the peer's last data and its close in
// the same read pass: the data reaches the input pass before the close is
// reported, whether the peer ended with a TLS close_notify and FIN or with
// an RST. The peer is a plain OpenSSL server on its own thread; the client's
// kernel holds data and close before the one pass the test runs.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <string>
#include <vector>

#include "net/main_loop.h"
#include "tests/net/tls_test_peer.h"
#include "tests/support/poll_until.h"

namespace {

// Takes all the socket holds in the read pass, as the game connections do,
// and hands it on only in the input pass.
class held_input_socket : public test_stream_socket {
  public:
    held_input_socket(std::vector<std::string> *events)
        : test_stream_socket(1, std::make_shared<test_socket_record>()), events(events) {}
    void read_connected_data() override {
        while (read_into_queue(input) > 0) {
        }
    }
    void process_input() override {
        std::string got;
        char chunk[4096];
        int n;
        while ((n = input.read_block(chunk, sizeof chunk)) > 0)
            got.append(chunk, (size_t)n);
        if (!got.empty()) events->push_back("data:" + got);
    }
    void do_transport_failed_close(const char *reason) override {
        events->push_back("closed");
        test_stream_socket::do_transport_failed_close(reason);
    }
    std::vector<std::string> *events;
};

// The kernel's view of the client's connection.
int read_close_tcp_state(int fd) {
    tcp_info info = {};
    socklen_t size = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return -1;
    return info.tcpi_state;
}

class ReadCloseOrderFixture : public testing::Test {
  protected:
    void SetUp() override { test_clock::install(); }
    void TearDown() override {
        destroy_all_sockets();
        test_clock::remove();
    }
    // Connects a client to the peer, releases the peer's script and waits
    // until the kernel shows the peer's close (tcp_state): its data and
    // close then both wait in the client's kernel. Null on failure.
    held_input_socket *connect_and_release(raw_tls_server &peer, std::atomic<int> &release,
                                           int tcp_state) {
        held_input_socket *client = new held_input_socket(&events);
        client->set_server_name("localhost");
        if (client->start_connection("127.0.0.1", peer.port) != 1) return nullptr;
        if (!pump_until([&] { return client->record->connected != 0; })) return nullptr;
        const int fd = client->descriptor.fd;
        release = 1;
        if (!poll_until([&] { return read_close_tcp_state(fd) == tcp_state; },
                        std::chrono::milliseconds(1)))
            return nullptr;
        return client;
    }
    std::vector<std::string> events;
};

// The peer's side: once released, "last words" and then the close, a TLS
// close_notify with the FIN or, with reset, an RST. The descriptor closes
// when the script returns.
void last_words_then_close(SSL *ssl, const std::atomic<int> &release, bool reset) {
    const int fd = SSL_get_fd(ssl);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    while (!release)
        usleep(1000);
    SSL_write(ssl, "last words", 10);
    if (!reset) {
        SSL_shutdown(ssl);
        return;
    }
    // An RST throws away what this side has not sent yet: that much no
    // client can ever see.
    int unsent = 1;
    while (ioctl(fd, SIOCOUTQNSD, &unsent) == 0 && unsent > 0)
        usleep(1000);
    linger no_linger = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &no_linger, sizeof no_linger);
}

class ReadCloseOrder : public ReadCloseOrderFixture, public testing::WithParamInterface<bool> {};

TEST_P(ReadCloseOrder, DataReadWithTheCloseIsHandledFirst) {
    const bool reset = GetParam();
    ASSERT_TRUE(tls_test_context());
    std::atomic<int> release{0};
    raw_tls_server peer(test_pki::instance().localhost,
                        [&](SSL *ssl) { last_words_then_close(ssl, release, reset); });
    ASSERT_NE(connect_and_release(peer, release, reset ? TCP_CLOSE : TCP_CLOSE_WAIT), nullptr);
    vond_server_main_loop_pass();
    EXPECT_EQ(events, (std::vector<std::string>{"data:last words", "closed"}));
}

using ReadCloseOrderAfterWrite = ReadCloseOrderFixture;

INSTANTIATE_TEST_SUITE_P(FinAndReset, ReadCloseOrder, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("Reset")
                                               : std::string("TlsCloseAndFin");
                         });

// The RST lands between a read pass and the write pass, and the write pass
// meets it first: what came before the RST is still read and handled before
// the close.
TEST_F(ReadCloseOrderAfterWrite, ResetFoundByAWriteStillLeavesTheDataToBeRead) {
    ASSERT_TRUE(tls_test_context());
    std::atomic<int> release{0};
    raw_tls_server peer(test_pki::instance().localhost,
                        [&](SSL *ssl) { last_words_then_close(ssl, release, true); });
    held_input_socket *client = connect_and_release(peer, release, TCP_CLOSE);
    ASSERT_NE(client, nullptr);
    client->send("a command");
    vond_server_socket::write_sockets();
    vond_server_main_loop_pass();
    EXPECT_EQ(events, (std::vector<std::string>{"data:last words", "closed"}));
}

} // namespace
