// Remote connections against the library's own accept side on loopback: real
// TLS with test certificates, the packet handshake, packets both ways, and the
// status each failure reports to the entry.
#include "net/remote_connection_socket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "net/main_loop.h"
#include "net/remote_server_entry.h"
#include "net/server_socket_listener.h"
#include "tests/net/tls_test_peer.h"

namespace {

// Records every status report, received packet and close reason in arrival order, so tests compare
// whole sequences rather than single flags.
struct recording_entry : vond_remote_server_entry {
    std::vector<std::string> statuses;
    std::vector<std::string> packets;
    std::vector<std::string> closed;
    size_t statuses_when_closed = 0;

    void process_received_packet(vond_socket_packet_buffer *p) override {
        // Skips the first two bytes of the store and takes length minus two; for a packet from
        // text_packet this is exactly the text written, as the equality checks below require.
        packets.push_back(std::string((const char *)p->store + 2, (size_t)p->length - 2));
    }
    // Answers transaction type 1 with its body reversed, fails any other.
    int process_received_transaction(vond_socket_packet_transaction *t) override {
        // The zeroed buffer with at most 99 bytes read keeps the body null-terminated; "stressed"
        // comes back as "desserts".
        char body[100] = {};
        t->get_data(body, sizeof(body) - 1);
        std::string reply(body);
        std::reverse(reply.begin(), reply.end());
        t->write(reply.c_str());
        // The reversed reply is written for every type and only the return value tells success
        // from failure, so type 2 still carries "desufer" back, with status 1 on the client.
        return t->transaction_type == 1;
    }
    void connection_status_report(int state, const char *reason) override {
        // A null reason gives the bare number: state 4 without a reason is "4", state 3 with
        // "Invalid Login" is "3 Invalid Login".
        statuses.push_back(std::to_string(state) + (reason ? std::string(" ") + reason : ""));
    }
    void notify_connection_closed(const char *reason) override {
        closed.push_back(reason ? reason : "(none)");
        // The count at close time lets a test prove that a status report came before the close
        // notice.
        statuses_when_closed = statuses.size();
    }
    bool has_status(const std::string &s) const {
        return std::find(statuses.begin(), statuses.end(), s) != statuses.end();
    }
};

// Accepts into remote connections, as a server built on the library would.
struct packet_listener : vond_server_socket_listener {
    // The accepted side uses the same remote connection class as the client entry's socket, so
    // both ends of each test run the library's own handshake.
    vond_server_socket_writeable *create_accepted_socket() override {
        return new vond_server_socket_remote_connection("RServer");
    }
};

struct probe_transaction : vond_socket_packet_transaction {
    std::vector<std::string> *outcomes;
    probe_transaction(int type, const char *body, std::vector<std::string> *o)
        : vond_socket_packet_transaction(type), outcomes(o) {
        // The body is written at construction, so queue_transaction sends it as it stands.
        write(body);
    }
    void process_callback(int status) override {
        char reply[100] = {};
        // Reply text is read only when an incoming reply exists; without one the outcome is the
        // status followed by a space.
        if (incoming) get_data(reply, sizeof(reply) - 1);
        outcomes->push_back(std::to_string(status) + " " + reply);
    }
};

vond_packet_pointer text_packet(const std::string &text) {
    vond_packet_pointer p(vond_socket_packet_buffer::create_typed(0x1100));
    // The text is written as the packet's data with no terminator, so its length is the text's
    // size.
    p->write_data(text.data(), (int)text.size());
    return p;
}

class RemoteConnection : public ::testing::Test {
  protected:
    std::unique_ptr<recording_entry> server_entry, client_entry;

    void SetUp() override {
        test_clock::install();
        ASSERT_TRUE(tls_test_context());
        server_entry.reset(new recording_entry);
        server_entry->set_name("game");
        server_entry->set_login("_rClient");
        server_entry->set_password("brambles");
        // Clears the default auto-connect flag, so the server entry never dials out during
        // run_seconds and is only linked to an accepted connection.
        server_entry->flags = 0;
        client_entry.reset(new recording_entry);
        client_entry->set_name("quellmoor");
        client_entry->set_login("_rClient");
        client_entry->set_password("brambles");
        client_entry->set_host("127.0.0.1");
        client_entry->set_server_name("localhost");
        // Outgoing only and no auto-connect: this entry connects only when a test calls
        // start_connection.
        client_entry->flags = vond_entry_outgoing_only;
    }
    void TearDown() override {
        // Sockets are destroyed while the entries they point to still exist; the clock goes last.
        destroy_all_sockets();
        client_entry.reset();
        server_entry.reset();
        test_clock::remove();
    }

    int listen_for_packets() {
        // The listener is not deleted here; destroy_all_sockets closes it, which the
        // refused-connect test relies on. Port 0 lets the kernel pick a free port, read back by
        // listening_port.
        packet_listener *listener = new packet_listener;
        EXPECT_TRUE(listener->start_listening("127.0.0.1", 0));
        return listener->listening_port();
    }

    // One pass per second for the given number of seconds.
    void run_seconds(int seconds) {
        // Each second advances the test clock and then runs three passes, so second-based timers
        // fire and queued I/O keeps moving; 400 seconds is 1200 passes.
        for (int i = 0; i < seconds; i++) {
            test_clock::advance_seconds(1);
            pump_passes(3);
        }
    }
};

TEST_F(RemoteConnection, AuthenticatesAndCarriesPacketsBothWays) {
    test_log_capture log(3);
    // Debug output is on only during the handshake, so the log holds the authorization trace
    // checked below but not the bulk traffic.
    vond_server_socket::debug_flag = 1;
    client_entry->port = listen_for_packets();
    ASSERT_EQ(1, client_entry->start_connection());
    ASSERT_TRUE(
        pump_until([&] { return client_entry->is_connected() && server_entry->is_connected(); }));
    vond_server_socket::debug_flag = 0;
    // The client reports "2" and then "4"; the server entry, linked only once login succeeds,
    // reports "4" alone.
    EXPECT_EQ((std::vector<std::string>{"2", "4"}), client_entry->statuses);
    EXPECT_EQ((std::vector<std::string>{"4"}), server_entry->statuses);

    // Several packets in one pass, and one big enough to span output buffers.
    std::string line = "\x1b[1;33mA lantern swings above the inn door.\x1b[0m\r\n";
    std::string big;
    // A line with terminal escape bytes and CRLF is repeated to at least 60000 bytes, which
    // exercises the control bytes and the span over output buffers together.
    while (big.size() < 60000)
        big += line;
    client_entry->write_queue_packet(text_packet("look\n"));
    client_entry->write_queue_packet(text_packet("inventory\n"));
    server_entry->write_queue_packet(text_packet(big));
    ASSERT_TRUE(pump_until(
        [&] { return server_entry->packets.size() == 2 && client_entry->packets.size() == 1; }));
    EXPECT_EQ((std::vector<std::string>{"look\n", "inventory\n"}), server_entry->packets);
    EXPECT_EQ(big, client_entry->packets[0]);

    std::vector<std::string> outcomes;
    // Outcomes come back in queue order: type 1 succeeds with status 0, type 2 fails with status
    // 1, and each carries its reversed body.
    client_entry->queue_transaction(new probe_transaction(1, "stressed", &outcomes));
    client_entry->queue_transaction(new probe_transaction(2, "refused", &outcomes));
    ASSERT_TRUE(pump_until([&] { return outcomes.size() == 2; }));
    EXPECT_EQ((std::vector<std::string>{"0 desserts", "1 desufer"}), outcomes);

    std::string text = log.text();
    EXPECT_NE(std::string::npos, text.find("starting authorization")) << text;
    EXPECT_EQ(std::string::npos, text.find("brambles")) << "the password reached the log";

    // An orderly disconnect tells the entry once and never reconnects.
    client_entry->disconnect("Disconnecting.");
    // disconnect notifies the entry at once; closed and is_connected are checked with no pump in
    // between.
    EXPECT_EQ((std::vector<std::string>{"Disconnecting."}), client_entry->closed);
    EXPECT_FALSE(client_entry->is_connected());
    ASSERT_TRUE(pump_until([&] { return !server_entry->is_connected(); }));
    // 400 seconds is longer than the default reconnect interval of 300, yet the socket stays null
    // and the tick counter stays 0, because this entry lacks auto-connect.
    run_seconds(400);
    EXPECT_EQ(nullptr, client_entry->socket);
    EXPECT_EQ(0, client_entry->tick_counter);
}

TEST_F(RemoteConnection, AutoConnectEntryConnectsAndReconnectsOnItsOwn) {
    // With an interval of 3, nothing happens in the first two seconds and the third second's tick
    // starts the connection.
    client_entry->flags = vond_entry_outgoing_only | vond_entry_auto_connect;
    client_entry->reconnect_interval = 3;
    client_entry->port = listen_for_packets();
    run_seconds(2);
    EXPECT_EQ(nullptr, client_entry->socket);
    run_seconds(1);
    ASSERT_TRUE(
        pump_until([&] { return client_entry->is_connected() && server_entry->is_connected(); }));

    // The server ends the link; three seconds after the client hears of it, the client reconnects,
    // so its statuses run "2","4" twice.
    server_entry->disconnect("maintenance");
    ASSERT_TRUE(pump_until([&] { return client_entry->closed.size() == 1; }));
    EXPECT_FALSE(client_entry->is_connected());
    run_seconds(3);
    ASSERT_TRUE(
        pump_until([&] { return client_entry->is_connected() && server_entry->is_connected(); }));
    EXPECT_EQ((std::vector<std::string>{"2", "4", "2", "4"}), client_entry->statuses);
}

TEST_F(RemoteConnection, WrongPasswordIsRejected) {
    // A wrong password still gets past TLS ("2") but ends in "3 Invalid Login", and the server
    // entry is never linked and gets no packets.
    client_entry->set_password("thistles");
    client_entry->port = listen_for_packets();
    client_entry->start_connection();
    ASSERT_TRUE(pump_until([&] { return !client_entry->closed.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"2", "3 Invalid Login"}), client_entry->statuses);
    EXPECT_FALSE(server_entry->is_connected());
    EXPECT_TRUE(server_entry->packets.empty());
}

TEST_F(RemoteConnection, NoCredentialsNoHandshake) {
    // An empty password stops before any handshake, with a status-1 report and a lower-case close
    // reason.
    client_entry->set_password("");
    client_entry->port = listen_for_packets();
    client_entry->start_connection();
    ASSERT_TRUE(pump_until([&] { return !client_entry->closed.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"1 No credentials available."}), client_entry->statuses);
    EXPECT_EQ("no credentials available", client_entry->closed[0]);
}

TEST_F(RemoteConnection, UnknownLoginIsTurnedAwayByTheServer) {
    client_entry->set_login("stranger");
    client_entry->port = listen_for_packets();
    client_entry->start_connection();
    ASSERT_TRUE(pump_until([&] { return !client_entry->closed.empty(); }));
    // The server entry gets no status at all, not even a failure, and the client never reaches
    // "4".
    EXPECT_FALSE(client_entry->has_status("4"));
    EXPECT_TRUE(server_entry->statuses.empty()); // never linked to the server's entry
}

// Dropped after TLS, before the login was confirmed: the peer's orderly close
// (close_notify and FIN) and its abort alike report "Invalid Login", before
// the entry hears of the disconnect.
TEST_F(RemoteConnection, DropAfterTlsBeforeTheLoginReportsInvalidLogin) {
    struct {
        const char *name;
        bool orderly;
    } cases[] = {{"close_notify and FIN", true}, {"abort", false}};
    // Each case clears the records and ends with destroy_all_sockets, so the second case starts
    // with no sockets left over from the first.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        client_entry->statuses.clear();
        client_entry->closed.clear();
        test_listener *peer = start_test_listener(1);
        ASSERT_NE(nullptr, peer);
        client_entry->port = peer->listening_port();
        client_entry->start_connection();
        ASSERT_TRUE(pump_until([&] { return !peer->accepted.empty(); }));
        ASSERT_TRUE(
            pump_until([&] { return peer->accepted[0]->received.size() > 0; })); // packet 2 arrived
        if (c.orderly)
            peer->accepted[0]->socket->close_delayed("test close");
        else
            peer->accepted[0]->socket->transport_failed("test abort");
        ASSERT_TRUE(pump_until([&] { return !client_entry->closed.empty(); }));
        EXPECT_EQ((std::vector<std::string>{"2", "3 Invalid Login"}), client_entry->statuses);
        // Two statuses already recorded when notify_connection_closed ran means "3 Invalid Login"
        // came before the close notice.
        EXPECT_EQ(2u, client_entry->statuses_when_closed);
        destroy_all_sockets();
    }
}

TEST_F(RemoteConnection, SilentServerTimesOutTheHandshake) {
    test_listener *peer = start_test_listener(1); // TLS, but never answers packet 2
    ASSERT_NE(nullptr, peer);
    client_entry->port = peer->listening_port();
    client_entry->start_connection();
    ASSERT_TRUE(pump_until([&] { return client_entry->has_status("2"); }));
    // The handshake limit lies between 14 and 16 seconds: after 14 the client still shows only
    // "2", and after two more it has timed out and its socket is gone.
    run_seconds(14);
    EXPECT_EQ((std::vector<std::string>{"2"}), client_entry->statuses);
    run_seconds(2);
    EXPECT_EQ((std::vector<std::string>{"2", "3 authentication timeout"}), client_entry->statuses);
    ASSERT_EQ(1u, client_entry->closed.size());
    EXPECT_EQ(nullptr, client_entry->socket);
}

TEST_F(RemoteConnection, StalledTlsNeverLeavesTheEntryConnecting) {
    test_listener *peer = start_test_listener(0); // accepts TCP, never speaks TLS
    ASSERT_NE(nullptr, peer);
    client_entry->port = peer->listening_port();
    client_entry->start_connection();
    ASSERT_TRUE(pump_until([&] { return !peer->accepted.empty(); }));
    // With TLS never answered, 16 seconds gives one failure whose status starts with 1, one close
    // and no socket, so the entry cannot stay in the connecting state.
    run_seconds(16);
    ASSERT_FALSE(client_entry->statuses.empty());
    EXPECT_EQ('1', client_entry->statuses[0][0]) << client_entry->statuses[0];
    EXPECT_EQ(1u, client_entry->closed.size());
    EXPECT_EQ(nullptr, client_entry->socket);
}

TEST_F(RemoteConnection, PacketsBeforeTheHandshakeAreDroppedNotQueued) {
    test_log_capture log;
    client_entry->port = listen_for_packets();
    client_entry->start_connection();
    // Before the handshake the packet is refused and logged; the later check shows it was not held
    // back and sent afterwards.
    client_entry->write_queue_packet(text_packet("too soon\n"));
    EXPECT_TRUE(log.contains(
        "Error in vond_remote_server_entry::write_queue_packet(), socket was not connected?"));
    ASSERT_TRUE(pump_until([&] { return server_entry->is_connected(); }));
    // A packet sent after the handshake arrives; had the early one been
    // queued, it would have come first.
    ASSERT_TRUE(pump_until([&] { return client_entry->is_connected(); }));
    client_entry->write_queue_packet(text_packet("in time\n"));
    ASSERT_TRUE(pump_until([&] { return !server_entry->packets.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"in time\n"}), server_entry->packets);
}

TEST_F(RemoteConnection, RefusedConnectReportsAFailure) {
    packet_listener *listener = new packet_listener;
    ASSERT_TRUE(listener->start_listening("127.0.0.1", 0));
    client_entry->port = listener->listening_port();
    // The port was just allocated and its listener closed again, so the connect is refused and
    // reports a single status starting with 1.
    destroy_all_sockets(); // the port is closed again
    client_entry->start_connection();
    ASSERT_TRUE(pump_until([&] { return !client_entry->closed.empty(); }));
    ASSERT_EQ(1u, client_entry->statuses.size());
    EXPECT_EQ('1', client_entry->statuses[0][0]);

    // A port that cannot even start a connect.
    client_entry->statuses.clear();
    client_entry->port = 0;
    // Port 0 fails before any connect starts: start_connection returns a negative value, reports
    // once and leaves no socket.
    EXPECT_LT(client_entry->start_connection(), 0);
    EXPECT_EQ((std::vector<std::string>{"1 Initial Connect Failure"}), client_entry->statuses);
    EXPECT_EQ(nullptr, client_entry->socket);
}

} // namespace
