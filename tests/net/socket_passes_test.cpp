// Plain-TCP connection sockets through the world-list passes: delayed
// destruction, orderly close with its 10 s limit, one output buffer per write
// pass, connect failures and the connect deadline, descriptors above 1023.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/main_loop.h"
#include "net/socket_buffer.h"
#include "tests/net/tls_test_peer.h"
#include "tests/support/poll_until.h"

namespace {

// SetUp installs the test clock, so vond_server_main_now moves only through
// test_clock::advance_seconds; TearDown destroys every socket before removing it.
class socket_passes : public ::testing::Test {
  protected:
    void SetUp() override { test_clock::install(); }
    void TearDown() override {
        destroy_all_sockets();
        test_clock::remove();
    }

    // A plain client connected to a plain test listener.
    test_stream_socket *connected_pair(test_listener *&server,
                                       std::shared_ptr<test_socket_record> &client) {
        // Port 0 lets the system choose; listening_port reports the result.
        server = start_test_listener(0);
        if (!server) return nullptr;
        test_stream_socket *socket =
            connect_test_client(server->listening_port(), "localhost", client, 0);
        // Returns nullptr if either side never got there, which the tests catch with ASSERT_NE.
        if (!pump_until([&] { return client->connected && !server->accepted.empty(); }))
            return nullptr;
        return socket;
    }
};

TEST_F(socket_passes, socket_closed_in_its_own_callback_lives_until_a_later_pass) {
    test_listener *server;
    std::shared_ptr<test_socket_record> client;
    test_stream_socket *socket = connected_pair(server, client);
    ASSERT_NE(socket, nullptr);
    // transport_failed inside the read callback starts a close while the pass is still using the
    // socket.
    socket->on_read = [](test_stream_socket &self) {
        self.transport_failed("closed inside read");
        self.reads += 0; // still a live object
    };
    // A close raised while another runs on the same socket is only traced.
    socket->on_close = [](test_stream_socket &self) { self.close_delayed("nested notification"); };
    // The server's "ping" makes the client's read callback run.
    server->accepted[0]->socket->send("ping");
    ASSERT_TRUE(pump_until([&] { return client->transport_failures > 0; }));
    // The pass that closed it has ended and the socket still exists.
    EXPECT_FALSE(client->destroyed);
    // The nested close_delayed from on_close counted no delayed close.
    EXPECT_EQ(client->delayed_closes, 0);
    EXPECT_EQ(client->close_reason, "closed inside read");
    EXPECT_EQ(vond_server_socket::world_count(), 3);
    // The following full pass is where the closed client is actually destroyed, dropping the world
    // count from 3 to 2.
    vond_server_main_loop_pass();
    EXPECT_TRUE(client->destroyed);
    EXPECT_EQ(vond_server_socket::world_count(), 2);
}

TEST_F(socket_passes, close_timer_of_now_destroys_at_the_next_read_pass) {
    test_listener *server;
    std::shared_ptr<test_socket_record> client;
    test_stream_socket *socket = connected_pair(server, client);
    ASSERT_NE(socket, nullptr);
    // A close timer that is already due is acted on by read_sockets itself.
    socket->close_timer = vond_server_main_now;
    int ticks = client->ticks;
    vond_server_socket::read_sockets();
    EXPECT_TRUE(client->destroyed);
    // The remaining passes must not tick the destroyed socket, so ticks stays as it was.
    vond_server_socket::input_pass();
    vond_server_socket::tick_pass();
    vond_server_socket::write_sockets();
    EXPECT_EQ(client->ticks, ticks);
}

TEST_F(socket_passes, close_delayed_never_moves_the_timer_further_out) {
    test_listener *server;
    std::shared_ptr<test_socket_record> client;
    test_stream_socket *socket = connected_pair(server, client);
    ASSERT_NE(socket, nullptr);
    int32_t start = vond_server_main_now;
    // The first close sets the timer ten seconds out and marks the socket not connected.
    socket->close_delayed("first");
    EXPECT_EQ(socket->close_timer, start + 10);
    EXPECT_EQ(socket->connection_state, vond_state_not_connected);
    test_clock::advance_seconds(4);
    // Four seconds later a fresh timer would be start + 14; the earlier start + 10 is kept.
    socket->close_delayed("second");
    EXPECT_EQ(socket->close_timer, start + 10);
}

TEST_F(socket_passes, output_goes_one_buffer_per_write_pass_and_drains_before_an_orderly_close) {
    test_listener *server;
    std::shared_ptr<test_socket_record> client;
    test_stream_socket *socket = connected_pair(server, client);
    ASSERT_NE(socket, nullptr);
    // Two full buffers plus 100 bytes need three buffers, so after pass n exactly n have been
    // written.
    std::string payload(2 * vond_socket_buffer_bytes + 100, 'b');
    socket->send(payload);
    for (int pass = 1; pass <= 3; pass++) {
        vond_server_socket::write_sockets();
        EXPECT_EQ(socket->buffers_written, pass);
    }
    EXPECT_EQ(socket->bytes_written, (int)payload.size());

    socket->send("tail");
    // The orderly close sends "tail" before destroying the client; the server then sees every
    // byte, followed by a failed read.
    socket->close_delayed("bye");
    ASSERT_TRUE(pump_until([&] { return client->destroyed; }, 20));
    ASSERT_TRUE(pump_until([&] { return server->accepted[0]->transport_failures > 0; }));
    EXPECT_EQ(server->accepted[0]->received, payload + "tail");
    EXPECT_EQ(server->accepted[0]->close_reason, "read fail");
}

TEST_F(socket_passes, output_that_cannot_drain_is_dropped_ten_seconds_after_an_orderly_close) {
    // A peer that never reads, with small buffers on both sides.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    // The 4096-byte receive buffer is set before listen, so the queued connection, which nothing
    // ever accepts or reads, keeps it small.
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, (sockaddr *)&address, sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    // getsockname reads back the port the system chose.
    getsockname(listener, (sockaddr *)&address, &length);

    std::shared_ptr<test_socket_record> client;
    test_stream_socket *socket =
        connect_test_client(ntohs(address.sin_port), "localhost", client, 0);
    // With small buffers on both ends, 4 MiB of output cannot drain.
    setsockopt(socket->descriptor.fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ASSERT_TRUE(pump_until([&] { return client->connected; }));
    socket->send(std::string(4 << 20, 'z'));
    int32_t closed_at = vond_server_main_now;
    socket->close_delayed("bye");
    // Three passes per simulated second for ten seconds leave the client alive; the close limit is
    // reached only at closed_at + 10.
    for (int second = 0; second < 10; second++) {
        pump_passes(3);
        EXPECT_FALSE(client->destroyed) << "second " << second;
        test_clock::advance_seconds(1);
    }
    EXPECT_EQ(vond_server_main_now, closed_at + 10);
    // This pass, at the deadline, drops the undrained output and destroys the client.
    vond_server_main_loop_pass();
    EXPECT_TRUE(client->destroyed);
    close(listener);
}

TEST_F(socket_passes, connect_errors_are_reported) {
    std::shared_ptr<test_socket_record> client;
    test_stream_socket *socket = connect_test_client(0, "localhost", client, 0);
    // Port 0 cannot be connected to, so start_connection returns -1 and leaves no descriptor open.
    EXPECT_EQ(socket->start_connection("127.0.0.1", 0), -1);
    EXPECT_EQ(socket->descriptor.fd, -1);

    // A port nobody listens on.
    test_listener *gone = start_test_listener(0);
    ASSERT_NE(gone, nullptr);
    int port = gone->listening_port();
    // Closing the listener leaves nothing on its port, so the next connect is refused.
    gone->descriptor.close();
    connect_test_client(port, "localhost", client, 0);
    ASSERT_TRUE(pump_until([&] { return client->connect_failed > 0; }));
    EXPECT_EQ(client->failure, "connection refused");
}

// A listener on 127.0.0.1 whose accept queue is full and never drained:
// Linux drops further SYNs unanswered, so a connect to it stays in progress
// as one to a host that is down, or behind a firewall that drops, does.
class unanswering_listener {
  public:
    unanswering_listener() {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener, (sockaddr *)&address, sizeof address);
        // A backlog of 1 holds two connections; a backlog of 0 would need
        // SYN cookies to take even one.
        listen(listener, 1);
        getsockname(listener, (sockaddr *)&address, &length);
        port = ntohs(address.sin_port);
        // Two non-blocking connects fill the backlog of 1 and are never accepted.
        for (int &fd : fillers) {
            fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            connect(fd, (sockaddr *)&address, sizeof address);
        }
    }
    ~unanswering_listener() {
        for (int fd : fillers)
            close(fd);
        close(listener);
    }
    // Whether the kernel counts the queue as full: for a listener, TCP_INFO
    // gives the queued connections and the backlog.
    bool full() const {
        tcp_info info = {};
        socklen_t size = sizeof info;
        if (getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return false;
        // With a backlog of 1, the queue counts as full once two connections wait.
        return info.tcpi_unacked > info.tcpi_sacked;
    }

    int port = 0;

  private:
    int listener = -1;
    int fillers[2] = {-1, -1};
};

// The connect's ten seconds are the loop's ticks, as for the TLS handshake.
TEST_F(socket_passes, unanswered_connect_times_out_after_ten_seconds_of_passes) {
    unanswering_listener silent;
    // The fillers' handshakes finish asynchronously, so the test waits until the kernel reports
    // the queue full before connecting.
    ASSERT_TRUE(poll_until([&] { return silent.full(); }));
    vond_server_main_loop_pass(); // the loop's tick second moves to the clock's
    std::shared_ptr<test_socket_record> client;
    test_stream_socket *socket = connect_test_client(silent.port, "localhost", client, 0);
    // Twenty passes within the same simulated second still leave the connect in progress.
    pump_passes(20);
    ASSERT_EQ(socket->connection_state, vond_state_attempting_connection);

    // Nine simulated seconds of passes must not fail the connect; the tenth second does, with
    // "connection start timed out".
    for (int second = 1; second <= 9; second++) {
        test_clock::advance_seconds(1);
        pump_passes(3);
    }
    EXPECT_EQ(client->connect_failed, 0) << client->failure;
    EXPECT_EQ(socket->connection_state, vond_state_attempting_connection);
    test_clock::advance_seconds(1);
    ASSERT_TRUE(pump_until([&] { return client->connect_failed > 0; }, 10));
    EXPECT_EQ(client->failure, "connection start timed out");
    EXPECT_EQ(client->connected, 0);
}

TEST_F(socket_passes, descriptors_above_1023_are_served) {
    rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    // Raises the soft descriptor limit to 2100, capped by the hard limit, so descriptor 2000 can
    // exist; a lower limit skips the test.
    if (limit.rlim_cur < 2100) {
        limit.rlim_cur = limit.rlim_max < 2100 ? limit.rlim_max : 2100;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur < 2100) GTEST_SKIP() << "descriptor limit too low";
    test_listener *server;
    std::shared_ptr<test_socket_record> client;
    test_stream_socket *socket = connected_pair(server, client);
    ASSERT_NE(socket, nullptr);
    // Moves the client's connection to descriptor 2000 and closes the old number, so only the high
    // descriptor carries it.
    ASSERT_EQ(dup2(socket->descriptor.fd, 2000), 2000);
    close(socket->descriptor.fd);
    socket->descriptor.fd = 2000;

    server->accepted[0]->socket->send("high");
    socket->send("up");
    // Data has to pass both ways through the moved descriptor.
    ASSERT_TRUE(pump_until(
        [&] { return client->received == "high" && server->accepted[0]->received == "up"; }));
}

TEST_F(socket_passes, deleting_a_socket_by_hand_is_logged_and_leaves_the_world_list_sound) {
    test_log_capture log;
    std::shared_ptr<test_socket_record> record = std::make_shared<test_socket_record>();
    int before = vond_server_socket::world_count();
    // Deleting directly, rather than closing through the passes, writes the critical log line yet
    // leaves the world count as it was.
    delete new test_stream_socket(0, record);
    EXPECT_EQ(vond_server_socket::world_count(), before);
    EXPECT_TRUE(log.contains("CRITICAL ERROR - SOCKET DESTRUCT OUT OF LOCK."));
    // A following pass must still run over the world list.
    vond_server_main_loop_pass();
}

} // namespace
