/*
 * Tests vond_tcp_socket's blocking connect, read and write against loopback peers, both plain and
 * TLS. Connect failures land in get_last_write_error and read failures in get_last_read_error.
 * Each failure or close shown leaves the socket unconnected with fd -1, while a read that only
 * times out returns 0 and keeps the connection. Peers are scripted threads or a raw TLS server,
 * and a signal storm checks that interrupted waits resume or end at their deadline.
 */
#include "net/tcp_socket.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "net/tls_context.h"
#include "tests/net/scripted_peer.h"
#include "tests/net/tls_test_peer.h"
#include "tests/support/poll_until.h"

namespace {

// The port is left 0: callers either set it or bind to it and read back the chosen port.
sockaddr_in loopback() {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Reads until n bytes came or the socket failed.
std::string read_exactly(vond_tcp_socket &s, size_t n) {
    std::string got;
    char buffer[256];
    while (got.size() < n) {
        // A short read loops for the rest; a read that times out with 0 adds nothing and tries
        // again.
        int r =
            s.blocking_read(buffer, (int)std::min(sizeof buffer, n - got.size()), hang_limit_ms);
        if (r < 0) break;
        got.append(buffer, (size_t)r);
    }
    return got;
}

TEST(TcpSocket, PlainExchangeThenOrderlyCloseOrReset) {
    // Runs once with an orderly close and once with a reset from the peer.
    for (bool reset : {false, true}) {
        scripted_peer peer([reset](int fd) {
            char request[4];
            // MSG_WAITALL waits for all four request bytes.
            if (recv(fd, request, 4, MSG_WAITALL) != 4) return;
            scripted_peer::send_all(fd, std::string(request, 4) + "-ok");
            if (reset) {
                // Wait until the client read the answer, then reset.
                char more;
                // Blocks until the client's "!" arrives, so the reset comes only after "ping-ok"
                // was read.
                recv(fd, &more, 1, 0);
                scripted_peer::reset(fd);
            }
        });
        vond_tcp_socket s;
        ASSERT_EQ(s.blocking_connect(peer.address(), peer.port, hang_limit_ms), 1);
        EXPECT_EQ(s.get_state(), vond_tcp_connected);
        ASSERT_EQ(s.blocking_write("ping", 4, hang_limit_ms), 4);
        EXPECT_EQ(read_exactly(s, 7), "ping-ok");
        if (reset) {
            ASSERT_EQ(s.blocking_write("!", 1, hang_limit_ms), 1);
        }
        char byte;
        // Either way the next read fails; only the reset case records vond_net_connection_reset.
        EXPECT_EQ(s.blocking_read(&byte, 1, hang_limit_ms), -1);
        EXPECT_EQ(s.get_last_read_error(), reset ? vond_net_connection_reset : 0) << reset;
        EXPECT_EQ(s.get_state(), vond_tcp_unconnected);
        EXPECT_EQ(s.socket.fd, -1);
    }
}

TEST(TcpSocket, RefusedConnectFailsWithItsCode) {
    vond_tcp_socket s;
    // A port with no listener refuses the connect, and the code goes to the write error.
    EXPECT_EQ(s.blocking_connect(loopback(), unused_loopback_port(), hang_limit_ms), -1);
    EXPECT_EQ(s.get_last_write_error(), vond_net_connection_refused);
    EXPECT_EQ(s.get_state(), vond_tcp_unconnected);
    EXPECT_EQ(s.socket.fd, -1);
}

TEST(TcpSocket, SilentPeerTimesOutStillConnectedAndMisuseIsRefused) {
    scripted_peer peer([&](int) { peer.wait_released(); });
    vond_tcp_socket s;
    ASSERT_EQ(s.blocking_connect(peer.address(), peer.port, hang_limit_ms), 1);
    char byte;
    // A 20 ms read with no data returns 0 and leaves the socket connected.
    EXPECT_EQ(s.blocking_read(&byte, 1, 20), 0);
    EXPECT_EQ(s.get_state(), vond_tcp_connected);
    // A second connect or a TLS switch leaves the connection as it was.
    EXPECT_EQ(s.start_nonblocking_connect(peer.address(), peer.port), -1);
    EXPECT_EQ(s.get_last_write_error(), vond_net_already_connected);
    // Switching TLS on or off on a live connection returns 0 and changes nothing.
    EXPECT_EQ(s.enable_ssl(), 0);
    EXPECT_EQ(s.disable_ssl(), 0);
    EXPECT_EQ(s.get_state(), vond_tcp_connected);
    peer.release();
    s.close();
    // After close, a read is refused with vond_net_not_connected.
    EXPECT_EQ(s.blocking_read(&byte, 1, 20), -1);
    EXPECT_EQ(s.get_last_read_error(), vond_net_not_connected);
}

// Counts SIGUSR1 deliveries so the peer knows when the reader has been signalled.
std::atomic<int> signals_seen{0};
void count_signal(int) {
    signals_seen++;
}

// Sends SIGUSR1 (installed without SA_RESTART, like the watchdog's alarm) to
// a thread until stopped.
struct signal_storm {
    explicit signal_storm(pthread_t target) {
        // sa_flags stays 0, so interrupted blocking calls return EINTR instead of restarting; the
        // previous action is saved for the destructor.
        struct sigaction action = {};
        action.sa_handler = count_signal;
        sigaction(SIGUSR1, &action, &old_action);
        // Signals every 2 ms until the destructor sets stop, joins the thread and restores the old
        // action.
        sender = std::thread([this, target] {
            while (!stop) {
                pthread_kill(target, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~signal_storm() {
        stop = true;
        sender.join();
        sigaction(SIGUSR1, &old_action, nullptr);
    }
    std::atomic<bool> stop{false};
    std::thread sender;
    struct sigaction old_action;
};

TEST(TcpSocket, SignalsDuringWaitsOnlyShortenThem) {
    // Reading: the wait resumes after each signal until the data comes.
    {
        scripted_peer peer([&](int fd) {
            // Answer only after the reader has been interrupted a few times.
            int start = signals_seen;
            // Waits for five more signals before answering.
            while (signals_seen < start + 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            scripted_peer::send_all(fd, "late");
        });
        vond_tcp_socket s;
        ASSERT_EQ(s.blocking_connect(peer.address(), peer.port, hang_limit_ms), 1);
        signal_storm storm(pthread_self());
        char buffer[8];
        // The read still returns all four bytes of "late" within hang_limit_ms.
        EXPECT_EQ(s.blocking_read(buffer, sizeof buffer, hang_limit_ms), 4);
        s.close();
    }
    // Connecting: a connect held in a full backlog must not count as made
    // when a signal cuts the wait short; it times out.
    {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in bound = loopback();
        socklen_t length = sizeof bound;
        bind(listener, (sockaddr *)&bound, sizeof bound);
        // Backlog 0, plus the two fillers below, leaves the next handshake unanswered.
        listen(listener, 0);
        getsockname(listener, (sockaddr *)&bound, &length);
        int port = ntohs(bound.sin_port);
        // Fill the backlog (one accepted-but-unclaimed connection, one more
        // attempt) so the next handshake gets no answer.
        vond_tcp_socket fillers[2];
        ASSERT_EQ(fillers[0].blocking_connect(loopback(), port, hang_limit_ms), 1);
        fillers[1].start_nonblocking_connect(loopback(), port);
        vond_tcp_socket s;
        {
            signal_storm storm(pthread_self());
            // Interrupted over and over, the 300 ms connect still ends at its deadline with
            // vond_net_timeout, not as connected.
            EXPECT_EQ(s.blocking_connect(loopback(), port, 300), -1);
        }
        EXPECT_EQ(s.get_last_write_error(), vond_net_timeout);
        EXPECT_EQ(s.get_state(), vond_tcp_unconnected);
        for (auto &f : fillers)
            f.close();
        close(listener);
    }
}

struct TlsSocket : ::testing::Test {
    // Fails the whole suite up front if the test TLS context cannot be made.
    static void SetUpTestSuite() { ASSERT_TRUE(tls_test_context()); }
};

TEST_F(TlsSocket, VerifiedExchange) {
    raw_tls_server server(test_pki::instance().localhost, [](SSL *ssl) {
        char request[4];
        if (SSL_read(ssl, request, 4) != 4) return;
        SSL_write(ssl, "pong", 4);
        SSL_shutdown(ssl);
    });
    vond_tcp_socket s;
    // TLS is enabled before connecting, and the server name is what the certificate is checked
    // against.
    ASSERT_EQ(s.enable_ssl(), 1);
    s.set_server_name("localhost");
    ASSERT_EQ(s.blocking_connect(loopback(), server.port, hang_limit_ms), 1);
    ASSERT_EQ(s.blocking_write("ping", 4, hang_limit_ms), 4);
    EXPECT_EQ(read_exactly(s, 4), "pong");
    char byte;
    // After the server's SSL_shutdown, the read fails with error 0, an orderly close rather than a
    // reset.
    EXPECT_EQ(s.blocking_read(&byte, 1, hang_limit_ms), -1);
    EXPECT_EQ(s.get_last_read_error(), 0);
}

TEST_F(TlsSocket, CertificateAndNameChecksRefuse) {
    test_pki &pki = test_pki::instance();
    // Each case pairs server credentials with the name the client expects: wrong name, wrong host,
    // untrusted issuer, expired, or no name at all.
    const struct {
        const test_pem_pair *credentials;
        const char *name;
    } cases[] = {
        {&pki.localhost, "other.example"},
        {&pki.other_host, "localhost"},
        {&pki.untrusted, "localhost"},
        {&pki.expired, "localhost"},
        {&pki.localhost, ""}, // no name: nothing to verify against
    };
    for (const auto &c : cases) {
        raw_tls_server server(*c.credentials, [](SSL *) {});
        vond_tcp_socket s;
        s.enable_ssl();
        s.set_server_name(c.name);
        // Each verification failure ends the connect with -1 and is reported as
        // vond_net_connection_reset.
        EXPECT_EQ(s.blocking_connect(loopback(), server.port, hang_limit_ms), -1) << c.name;
        EXPECT_EQ(s.get_last_write_error(), vond_net_connection_reset);
        EXPECT_EQ(s.get_state(), vond_tcp_unconnected);
        EXPECT_EQ(s.socket.fd, -1);
    }
}

TEST_F(TlsSocket, HandshakeRunsUnderTheConnectDeadline) {
    // Accepts, then never speaks TLS.
    scripted_peer peer([&](int) { peer.wait_released(); });
    vond_tcp_socket s;
    s.enable_ssl();
    s.set_server_name("localhost");
    // The 50 ms deadline covers the TLS handshake as well as the TCP connect, so it ends in
    // vond_net_timeout.
    EXPECT_EQ(s.blocking_connect(peer.address(), peer.port, 50), -1);
    EXPECT_EQ(s.get_last_write_error(), vond_net_timeout);
    EXPECT_EQ(s.get_state(), vond_tcp_unconnected);
    peer.release();
}

} // namespace
