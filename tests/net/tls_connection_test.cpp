// A writeable socket against the library's own TLS server side on loopback,
// with certificates made at test time and trusted through SSL_CERT_FILE.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "net/main_loop.h"
#include "tests/net/tls_test_peer.h"
#include "tests/support/poll_until.h"

namespace {

class tls_connection : public ::testing::Test {
  protected:
    void SetUp() override { test_clock::install(); }
    void TearDown() override {
        destroy_all_sockets();
        test_clock::remove();
    }
    // A verified connection to a listener of the test's own, both ends up.
    void connect_both_ends() {
        ASSERT_TRUE(tls_test_context());
        server = start_test_listener(1);
        ASSERT_NE(server, nullptr);
        socket = connect_test_client(server->listening_port(), "localhost", client);
        ASSERT_TRUE(pump_until([&] {
            return client->connected && !server->accepted.empty() && server->accepted[0]->connected;
        }));
    }

    test_listener *server = nullptr;
    std::shared_ptr<test_socket_record> client;
    test_stream_socket *socket = nullptr;
};

TEST_F(tls_connection, verified_connection_carries_data_both_ways) {
    ASSERT_NO_FATAL_FAILURE(connect_both_ends());
    EXPECT_EQ(socket->connection_state, vond_state_connected);
    EXPECT_EQ(client->connect_failed, 0);

    std::string big(40000, 'x');
    socket->send("hello server\n" + big);
    server->accepted[0]->socket->send("hello client\n");
    ASSERT_TRUE(pump_until([&] {
        return client->received == "hello client\n" &&
               server->accepted[0]->received.size() == big.size() + 13;
    }));
    EXPECT_EQ(server->accepted[0]->received.substr(0, 13), "hello server\n");

    // Read a little at a time: what the TLS object already holds is read in
    // later passes although the descriptor has nothing more to say.
    socket->read_limit = 1000;
    client->received.clear();
    server->accepted[0]->socket->send(big);
    ASSERT_TRUE(pump_until([&] { return client->received.size() == big.size(); }));
}

// Closed while the TLS object still holds unread records: the closing socket
// is never read again, so nothing is logged pass after pass.
TEST_F(tls_connection, a_socket_closed_with_tls_bytes_buffered_is_not_read_again) {
    ASSERT_NO_FATAL_FAILURE(connect_both_ends());
    socket->read_limit = 1000;
    server->accepted[0]->socket->send(std::string(40000, 'x'));
    ASSERT_TRUE(pump_until([&] { return !client->received.empty(); }));
    ASSERT_LT(client->received.size(), 40000u);

    test_log_capture log;
    socket->close_delayed("done");
    pump_passes(5);
    size_t seen = client->received.size();
    pump_passes(5);
    EXPECT_EQ(client->received.size(), seen);
    EXPECT_FALSE(log.contains("read on unconnected socket")) << log.text();
}

struct refused_case {
    const char *label;
    const test_pem_pair *server_certificate;
    const char *server_name;
    const char *reason; // as the verification reports it
};

TEST_F(tls_connection, bad_certificates_are_refused_and_reported) {
    test_pki &pki = test_pki::instance();
    const refused_case cases[] = {
        {"wrong host name", &pki.localhost, "other.example", "hostname mismatch"},
        {"certificate for another host", &pki.other_host, "localhost", "hostname mismatch"},
        {"untrusted CA", &pki.untrusted, "localhost", "unable to get local issuer certificate"},
        {"expired", &pki.expired, "localhost", "certificate has expired"},
    };
    for (const refused_case &c : cases) {
        SCOPED_TRACE(c.label);
        test_log_capture log; // default log level
        ASSERT_TRUE(tls_test_context(c.server_certificate));
        test_listener *server = start_test_listener(1);
        ASSERT_NE(server, nullptr);
        std::shared_ptr<test_socket_record> client;
        connect_test_client(server->listening_port(), c.server_name, client);
        ASSERT_TRUE(pump_until([&] { return client->connect_failed > 0; }));
        EXPECT_EQ(client->connected, 0);
        EXPECT_EQ(client->failure, "unexpected ssl close");
        EXPECT_TRUE(log.contains(std::string("certificate verification failed: ") + c.reason))
            << log.text();
        pump_passes(3);
        EXPECT_TRUE(client->destroyed);
        for (auto &peer : server->accepted)
            EXPECT_TRUE(peer->received.empty());
        destroy_all_sockets();
    }
}

TEST_F(tls_connection, missing_server_name_never_connects) {
    ASSERT_TRUE(tls_test_context());
    test_listener *server = start_test_listener(1);
    ASSERT_NE(server, nullptr);
    for (const char *name : {"", (const char *)nullptr}) {
        std::shared_ptr<test_socket_record> client;
        connect_test_client(server->listening_port(), name, client);
        ASSERT_TRUE(pump_until([&] { return client->connect_failed > 0; }));
        EXPECT_EQ(client->failure, "no ssl server name");
        EXPECT_EQ(client->connected, 0);
    }
}

// The connect's ten seconds are the loop's ticks: one pass a second.
TEST_F(tls_connection, silent_peer_fails_the_handshake_after_ten_seconds_of_passes) {
    ASSERT_TRUE(tls_test_context());
    test_log_capture log;
    test_listener *server = start_test_listener(0); // accepts TCP, never speaks TLS
    ASSERT_NE(server, nullptr);
    vond_server_main_loop_pass(); // the loop's tick second moves to the clock's
    std::shared_ptr<test_socket_record> client;
    test_stream_socket *socket = connect_test_client(server->listening_port(), "localhost", client);
    ASSERT_TRUE(
        pump_until([&] { return !server->accepted.empty() && server->accepted[0]->connected; }));
    pump_passes(20);
    EXPECT_EQ(socket->connection_state, vond_state_ssl_connecting);

    for (int second = 1; second <= 9; second++) {
        test_clock::advance_seconds(1);
        pump_passes(3);
    }
    EXPECT_EQ(client->connect_failed, 0);
    test_clock::advance_seconds(1);
    ASSERT_TRUE(pump_until([&] { return client->connect_failed > 0; }, 10));
    EXPECT_EQ(client->failure, "ssl handshake timed out");
    EXPECT_TRUE(log.contains("timed out")) << log.text();
}

// Time in which the loop did not run (a busy machine, a long start-up before
// the first pass) counts as one second at most: the server answers once the
// program runs again, and the connect goes through.
TEST_F(tls_connection, time_the_loop_stood_still_does_not_run_out_the_connect) {
    enum when { before_the_start, after_the_start, during_the_handshake };
    const struct {
        const char *label;
        when stall;
    } cases[] = {
        {"the loop's clock 30 s old when the connect starts", before_the_start},
        {"30 s before the first pass of the connect", after_the_start},
        {"30 s while the handshake waits for the server", during_the_handshake},
    };
    ASSERT_TRUE(tls_test_context());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        std::atomic<int> answer{0};
        raw_tls_server peer(
            test_pki::instance().localhost, [](SSL *) {},
            [&] {
                while (!answer)
                    usleep(1000);
            });
        // The client goes first, so the server's handshake ends and its
        // thread can be joined, whatever failed.
        struct at_exit {
            std::atomic<int> &answer;
            ~at_exit() {
                destroy_all_sockets();
                answer = 1;
            }
        } ends{answer};

        vond_server_main_loop_pass();
        if (c.stall == before_the_start) test_clock::advance_seconds_outside_the_loop(30);
        std::shared_ptr<test_socket_record> client;
        connect_test_client(peer.port, "localhost", client);
        if (c.stall == during_the_handshake) {
            ASSERT_TRUE(pump_until(
                [&] {
                    return client->socket &&
                           client->socket->connection_state == vond_state_ssl_connecting;
                },
                20));
            pump_passes(3); // the client hello is out
        }
        if (c.stall != before_the_start) test_clock::advance_seconds_outside_the_loop(30);
        pump_passes(3);
        EXPECT_EQ(client->connect_failed, 0) << client->failure;

        answer = 1;
        ASSERT_TRUE(pump_until([&] { return client->connected || client->connect_failed; }));
        EXPECT_EQ(client->connected, 1) << client->failure;
    }
}

TEST_F(tls_connection, peer_closing_mid_stream_fails_the_transport_after_its_data) {
    ASSERT_NO_FATAL_FAILURE(connect_both_ends());

    server->accepted[0]->socket->send("partial ");
    ASSERT_TRUE(pump_until([&] { return client->received == "partial "; }));
    // Gone without a TLS close: the descriptor closes when the socket is destroyed.
    server->accepted[0]->socket->transport_failed("test abort");
    ASSERT_TRUE(pump_until([&] { return client->transport_failures > 0; }));
    EXPECT_EQ(client->received, "partial ");
    EXPECT_FALSE(client->close_reason.empty());
    EXPECT_NE(client->close_reason, "(none)");
}

TEST_F(tls_connection, a_tls_close_right_behind_data_is_seen_though_the_peer_keeps_tcp_open) {
    ASSERT_TRUE(tls_test_context());
    std::atomic<int> sent{0}, release{0};
    raw_tls_server peer(test_pki::instance().localhost, [&](SSL *ssl) {
        int one = 1;
        setsockopt(SSL_get_fd(ssl), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        SSL_write(ssl, "last words", 10);
        SSL_shutdown(ssl); // close_notify, TCP stays open
        // Sent is not yet received: wait until the client's side has
        // acknowledged every byte, so both records wait in its socket.
        int unacknowledged = 1;
        while (ioctl(SSL_get_fd(ssl), SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0)
            usleep(1000);
        sent = 1;
        while (!release)
            usleep(1000);
    });
    std::shared_ptr<test_socket_record> client;
    connect_test_client(peer.port, "localhost", client);
    ASSERT_TRUE(pump_until([&] { return client->connected != 0; }));
    ASSERT_TRUE(poll_until([&] { return sent != 0; }, std::chrono::milliseconds(1)));
    // Both records are read in passes from here on: the data, then the close
    // right behind it, with nothing more ever arriving on the descriptor.
    bool closed = pump_until([&] { return client->transport_failures > 0; }, 200);
    release = 1;
    ASSERT_TRUE(closed);
    EXPECT_EQ(client->received, "last words");
    EXPECT_EQ(client->close_reason, "ssl close on read");
}

TEST_F(tls_connection, orderly_close_sends_all_output_then_a_tls_close) {
    ASSERT_NO_FATAL_FAILURE(connect_both_ends());

    std::string payload(100000, 'q');
    socket->send(payload);
    socket->close_delayed("done");
    ASSERT_TRUE(pump_until(
        [&] { return client->destroyed && server->accepted[0]->transport_failures > 0; }));
    EXPECT_EQ(server->accepted[0]->received.size(), payload.size());
    EXPECT_EQ(server->accepted[0]->close_reason, "ssl close on read");
}

TEST_F(tls_connection, fatal_write_error_closes_with_its_reason) {
    ASSERT_NO_FATAL_FAILURE(connect_both_ends());

    shutdown(socket->descriptor.fd, SHUT_WR);
    socket->send("never arrives");
    ASSERT_TRUE(pump_until([&] { return client->transport_failures > 0; }, 50));
    EXPECT_EQ(client->close_reason.rfind("write failed", 0), 0u) << client->close_reason;
}

} // namespace
