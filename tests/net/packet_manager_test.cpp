/*
 * Runs two vond_socket_packet_manager instances against each other in memory to check the login
 * handshake, the delivery of game packets and transactions. Each end_point points its manager's
 * owner at itself, and the callbacks cast that pointer back to log events and packets as strings.
 * Bytes move by reading one framer's output and writing it into the other side's unframer input,
 * then calling process_packets. Because of this, a test can also forge what a side receives. In
 * the handshake the client sends packet 2 (nonce, login), the server sends packet 3 (nonce, salt
 * line, proof) and the client sends packet 4 (its proof).
 */
#include "net/packet_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/password_hash.h"
#include "net/sha256.h"
#include "runtime/fixed_string.h"

namespace {

typedef std::vector<unsigned char> bytes;

// One end of a connection: a manager plus what its callbacks heard.
struct end_point {
    vond_socket_packet_manager manager;
    std::vector<std::string> events;
    std::vector<std::string> packets;
    // Server side: how to answer an incoming login.
    std::string answer_password;
    std::string answer_record;
    // The value the transaction callback returns; setting it to 0 makes the server answer with a
    // failure.
    int transaction_result = 1;
    // When non-zero, the callback marks the transaction reply_deferred and keeps it in deferred,
    // so the test can finish it later with complete_deferred_transaction.
    int defer = 0;
    vond_socket_packet_transaction *deferred = nullptr;

    end_point() {
        manager.owner = this;
        // Logs the type in decimal, a colon, and the bytes after the two-byte type, so type 0x1100
        // shows as 4352.
        manager.packet_callback = [](void *o, vond_socket_packet_buffer *p) {
            std::string text((const char *)p->store + 2, (size_t)p->length - 2);
            ((end_point *)o)->packets.push_back(std::to_string(p->get_type()) + ":" + text);
        };
        // Echoes the request body back behind "reply to " and returns transaction_result; the
        // zeroed buffer and the limit of 99 bytes keep body null-terminated.
        manager.transaction_callback = [](void *o, vond_socket_packet_transaction *t) {
            end_point *e = (end_point *)o;
            char body[100] = {};
            t->get_data(body, sizeof(body) - 1);
            e->events.push_back("transaction " + std::to_string(t->transaction_type) + " " + body);
            t->write("reply to ");
            t->write(body);
            if (e->defer) {
                t->reply_deferred = 1;
                e->deferred = t;
            }
            return e->transaction_result;
        };
        manager.client_failure_callback = [](void *o, const char *r) {
            record(o, "client failed: ", r);
        };
        manager.client_success_callback = [](void *o, const char *r) {
            record(o, "client ok: ", r);
        };
        manager.server_failure_callback = [](void *o, const char *r) {
            record(o, "server failed: ", r);
        };
        manager.server_success_callback = [](void *o, const char *r) {
            record(o, "server ok: ", r);
        };
        // Answers inside the callback itself: send_nonce_response_hpass is used when a stored
        // record is set, and the plain password otherwise.
        manager.incoming_login_callback = [](void *o, const char *login) {
            end_point *e = (end_point *)o;
            record(o, "login: ", login);
            if (!e->answer_record.empty())
                e->manager.send_nonce_response_hpass(e->answer_record.c_str());
            else
                e->manager.send_nonce_response(e->answer_password.c_str());
        };
    }
    static void record(void *o, const char *what, const char *text) {
        ((end_point *)o)->events.push_back(std::string(what) + text);
    }
};

// Empties the framer's output 4096 bytes at a time.
bytes take_output(vond_socket_packet_manager &m) {
    bytes out;
    unsigned char chunk[4096];
    int n;
    while ((n = m.framer.read_output(chunk, sizeof(chunk))) > 0)
        out.insert(out.end(), chunk, chunk + n);
    return out;
}

// process_packets then dispatches every whole frame now in the input to the callbacks.
void deliver(vond_socket_packet_manager &to, const bytes &wire) {
    to.unframer.input.write_data(wire.data(), (int)wire.size());
    to.process_packets();
}

// Moves bytes both ways until neither side has anything to say; returns
// everything that crossed the wire.
bytes pump(end_point &a, end_point &b) {
    bytes all;
    // Both outputs are taken before either is delivered, so each round moves one batch each way,
    // and ten rounds bound the loop.
    for (int round = 0; round < 10; round++) {
        bytes ab = take_output(a.manager), ba = take_output(b.manager);
        if (ab.empty() && ba.empty()) break;
        deliver(b.manager, ab);
        deliver(a.manager, ba);
        all.insert(all.end(), ab.begin(), ab.end());
        all.insert(all.end(), ba.begin(), ba.end());
    }
    return all;
}

void send_text(vond_socket_packet_manager &m, int type, const std::string &text) {
    // create_typed starts the buffer with the type, and write_data appends the text after it.
    vond_packet_pointer p(vond_socket_packet_buffer::create_typed(type));
    p->write_data(text.data(), (int)text.size());
    m.send_packet(std::move(p));
}

// A hand-made packet 3 for a client waiting for one.
void send_response(end_point &server_side, const std::string &nonce, const std::string &salt,
                   const std::string &proof) {
    // The fields are joined by newlines in the order nonce, salt line, proof.
    send_text(server_side.manager, 3, nonce + "\n" + salt + "\n" + proof);
}

std::string sha_hex(const std::string &text) {
    vond_fixed_string out;
    vond_sha256_hex_append(out, text.c_str(), 64);
    return out.text();
}

bool contains(const bytes &haystack, const std::string &needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

class PacketManager : public ::testing::Test {
  protected:
    end_point client, server;

    void SetUp() override {
        // Plain frames, so that the wire can be searched.
        client.manager.framer.flags = vond_framer_flag_batch;
        server.manager.framer.flags = vond_framer_flag_batch;
    }

    // The caller sets answer_password or answer_record first. With h1 = 1 the client reads the
    // salt line as a header of the form 00:length:salt, as in ClientProofIsTheOneTheServerExpects.
    void authenticate(int h1) {
        server.manager.start_server_auth();
        client.manager.start_client_auth("_rClient", "brambles", h1);
        pump(client, server);
        ASSERT_TRUE(client.manager.is_authenticated());
        ASSERT_TRUE(server.manager.is_authenticated());
        client.events.clear();
        server.events.clear();
    }
};

TEST_F(PacketManager, HandshakeWithPlainSaltNeverSendsThePassword) {
    server.answer_password = "brambles";
    server.manager.start_server_auth();
    client.manager.start_client_auth("_rClient", "brambles", 0);
    EXPECT_FALSE(client.manager.is_authenticated());
    EXPECT_FALSE(server.manager.is_authenticated());
    // wire holds every byte either side sent, in frames that are neither deflated nor merged, so
    // contains can search it.
    bytes wire = pump(client, server);
    EXPECT_EQ((std::vector<std::string>{"client ok: _rClient"}), client.events);
    EXPECT_EQ((std::vector<std::string>{"login: _rClient", "server ok: _rClient"}), server.events);
    // Only hashes carry the password, while the login travels as plain text.
    EXPECT_FALSE(contains(wire, "brambles"));
    EXPECT_TRUE(contains(wire, "_rClient"));
    // Nothing secret stays behind.
    EXPECT_STREQ("", client.manager.password);
    EXPECT_STREQ("", client.manager.login);
    EXPECT_STREQ("", server.manager.final_hash);

    // After the handshake, ordinary packets reach packet_callback on both sides.
    send_text(client.manager, 0x1100, "look\n");
    send_text(server.manager, 0x1100, "You see a bramble.\n");
    pump(client, server);
    EXPECT_EQ((std::vector<std::string>{"4352:look\n"}), server.packets);
    EXPECT_EQ((std::vector<std::string>{"4352:You see a bramble.\n"}), client.packets);
}

TEST_F(PacketManager, HandshakeWithStoredH1Record) {
    vond_fixed_string record;
    // The server answers with its stored record, and the client, started with h1 = 1, must reach
    // the same hash from the password alone.
    vond_password_make_full_hash(record, "s4lt", "brambles");
    server.answer_record = record.text();
    authenticate(1);
}

TEST_F(PacketManager, WrongPasswordFailsBothWays) {
    server.answer_password = "thistles";
    server.manager.start_server_auth();
    client.manager.start_client_auth("_rClient", "brambles", 0);
    pump(client, server);
    // The client checks the server's proof in packet 3 and refuses it; neither side ends up
    // authenticated.
    EXPECT_EQ((std::vector<std::string>{"client failed: Invalid Login"}), client.events);
    EXPECT_FALSE(client.manager.is_authenticated());
    EXPECT_FALSE(server.manager.is_authenticated());
}

TEST_F(PacketManager, ServerAnswersThatNeverAuthenticateTheClient) {
    const std::string salt = "abc";
    struct {
        const char *what;
        int h1;
        std::string salt_line;
        std::string proof; // empty: the correct one for salt_line
        const char *reason;
    } cases[] = {
        {"one character of the proof changed", 0, salt, "!", "client failed: Invalid Login"},
        {"empty proof", 0, salt, "-", "client failed: Invalid Login"},
        {"h1 version 01", 1, "01:20:abc", "", "client failed: Bad Password Hash"},
        {"h1 with an empty hash", 1, "00:00:abc", "", "client failed: Bad Password Hash"},
    };
    // Each case plays a fake server against a fresh client: it takes the client's packet 2 and
    // answers with a hand-built packet 3.
    for (const auto &c : cases) {
        end_point client_end, fake_server;
        client_end.manager.start_client_auth("_rClient", "brambles", c.h1);
        bytes hello = take_output(client_end.manager);
        std::string nonce = client_end.manager.client_nonce;
        // The proof is built over f, the sha256 hex of the salt line followed by the password; in
        // the h1 cases the expected failure concerns the salt line itself.
        std::string f = sha_hex(c.salt_line + "brambles");
        std::string proof = sha_hex("srv:" + nonce + ":_rClient:" + f);
        // Position 10 becomes 'b' if it was 'a' and 'a' otherwise, so it always differs from the
        // correct proof.
        if (c.proof == "!") proof[10] = proof[10] == 'a' ? 'b' : 'a';
        if (c.proof == "-") proof = "";
        // The server nonce can be anything, because the proof the client checks is built from the
        // client nonce and not from this one.
        send_response(fake_server, "0123456789abcdef", c.salt_line, proof);
        // A game packet right behind the bad answer, in the same frame.
        send_text(fake_server.manager, 0x1100, "sneaked in\n");
        deliver(client_end.manager, take_output(fake_server.manager));
        EXPECT_EQ((std::vector<std::string>{c.reason}), client_end.events) << c.what;
        EXPECT_FALSE(client_end.manager.is_authenticated()) << c.what;
        // The game packet that follows the bad answer in the same frame is never handed on.
        EXPECT_TRUE(client_end.packets.empty()) << c.what;
        EXPECT_TRUE(take_output(client_end.manager).empty()) << c.what; // no packet 4
        // The password is wiped after a failure too.
        EXPECT_STREQ("", client_end.manager.password);
    }
}

TEST_F(PacketManager, ClientProofIsTheOneTheServerExpects) {
    // A server answer built by hand from the published rule is accepted.
    client.manager.start_client_auth("_rClient", "brambles", 1);
    take_output(client.manager);
    std::string nonce = client.manager.client_nonce;
    // The header 00:20:xyz keeps the first 0x20 = 32 hex digits of sha256 of "20:xyz:brambles";
    // the server proof is the sha256 hex of "srv:", the client nonce, the login and f, joined by
    // colons.
    std::string f = sha_hex("20:xyz:brambles").substr(0, 32);
    send_response(server, "SERVERNONCE12345", "00:20:xyz",
                  sha_hex("srv:" + nonce + ":_rClient:" + f));
    deliver(client.manager, take_output(server.manager));
    EXPECT_EQ((std::vector<std::string>{"client ok: _rClient"}), client.events);
    bytes reply = take_output(client.manager);
    // The client's own proof uses "clnt:" and the server nonce in their place.
    std::string expected = sha_hex("clnt:SERVERNONCE12345:_rClient:" + f);
    // 70 bytes are 3 header bytes, the kind byte, two type bytes whose low byte is 4, and the 64
    // hex characters of the proof.
    ASSERT_EQ(3u + 1 + 2 + 64, reply.size());
    EXPECT_EQ(4, reply[4]);
    EXPECT_EQ(expected, std::string(reply.begin() + 6, reply.end()));
}

TEST_F(PacketManager, WrongPacketsDuringTheHandshake) {
    client.manager.start_client_auth("_rClient", "brambles", 0);
    // A game packet that arrives before packet 3 aborts the client's handshake and is not passed
    // on.
    send_text(server.manager, 0x1100, "too early\n");
    deliver(client.manager, take_output(server.manager));
    EXPECT_EQ((std::vector<std::string>{"client failed: bad auth packet"}), client.events);
    EXPECT_TRUE(client.packets.empty());

    // The server side waits for packet 4 and gets another packet 2.
    server.answer_password = "brambles";
    server.manager.start_server_auth();
    end_point c2;
    c2.manager.start_client_auth("_rClient", "brambles", 0);
    deliver(server.manager, take_output(c2.manager));
    // The server gets a second packet 2 where it expects packet 4.
    send_text(c2.manager, 2, "again\n_rClient");
    deliver(server.manager, take_output(c2.manager));
    EXPECT_EQ("server failed: bad auth packet", server.events.back());
    EXPECT_FALSE(server.manager.is_authenticated());
}

TEST_F(PacketManager, BadClientProofIsRefusedByTheServer) {
    server.answer_password = "brambles";
    server.manager.start_server_auth();
    // This forged packet 2 leaves the server waiting for packet 4, and 64 'a' characters are not
    // the proof it expects from the password.
    send_text(client.manager, 2, "0123456789abcdef\n_rClient");
    deliver(server.manager, take_output(client.manager));
    send_text(client.manager, 4, std::string(64, 'a'));
    deliver(server.manager, take_output(client.manager));
    EXPECT_EQ("server failed: 3way hash fail", server.events.back());
    EXPECT_FALSE(server.manager.is_authenticated());
}

TEST_F(PacketManager, NeverAuthenticatedWithoutAHandshake) {
    EXPECT_FALSE(client.manager.is_authenticated());
    send_text(server.manager, 0x1100, "hello\n");
    deliver(client.manager, take_output(server.manager));
    EXPECT_TRUE(client.packets.empty());
}

TEST_F(PacketManager, HandshakeTimesOutOnTheFifteenthTick) {
    client.manager.start_client_auth("_rClient", "brambles", 0);
    // Fourteen ticks pass quietly, the fifteenth fails the handshake, and the thirty ticks after
    // it add no further event.
    for (int i = 0; i < 14; i++)
        client.manager.tick();
    EXPECT_TRUE(client.events.empty());
    client.manager.tick();
    EXPECT_EQ((std::vector<std::string>{"client failed: authentication timeout"}), client.events);
    for (int i = 0; i < 30; i++)
        client.manager.tick();
    EXPECT_EQ(1u, client.events.size());
    EXPECT_FALSE(client.manager.is_authenticated());
}

TEST_F(PacketManager, NoncesComeFromTheWholeAlphabet) {
    std::string seen;
    for (int i = 0; i < 50; i++) {
        end_point e;
        e.manager.start_client_auth("a", "b", 0);
        std::string nonce = e.manager.client_nonce;
        ASSERT_EQ(16u, nonce.size());
        // Every nonce is 16 characters drawn from the 32 digits and letters a to v.
        ASSERT_EQ(std::string::npos, nonce.find_first_not_of("0123456789abcdefghijklmnopqrstuv"));
        // If draws are uniform, a given symbol is missing from 800 of them with chance
        // (31/32)^800, about 1e-11.
        seen += nonce;
    }
    // 800 draws from 32 symbols: every symbol shows up.
    for (char c : std::string("0123456789abcdefghijklmnopqrstuv"))
        EXPECT_NE(std::string::npos, seen.find(c));
}

// A sending-side transaction that records how it ended.
struct probe_transaction : vond_socket_packet_transaction {
    std::vector<std::string> *log;
    probe_transaction(int type, std::vector<std::string> *l)
        : vond_socket_packet_transaction(type), log(l) {}
    // Logs the status and, when a reply came back, its type and body, for example "status 0 17
    // reply to ping".
    void process_callback(int status) override {
        std::string reply;
        if (incoming) {
            char body[100] = {};
            get_data(body, sizeof(body) - 1);
            reply = std::string(" ") + std::to_string(incoming->get_type()) + " " + body;
        }
        log->push_back("status " + std::to_string(status) + reply);
    }
};

TEST_F(PacketManager, TransactionsAreAnsweredFailedOrTimedOut) {
    server.answer_password = "brambles";
    authenticate(0);
    std::vector<std::string> log;

    auto *t = new probe_transaction(7, &log);
    t->write("ping");
    client.manager.queue_transaction(t);
    pump(client, server);
    EXPECT_EQ((std::vector<std::string>{"transaction 7 ping"}), server.events);
    // A callback result of 1 gives status 0 with reply type 17; the result 0 below gives status 1
    // with type 18.
    EXPECT_EQ((std::vector<std::string>{"status 0 17 reply to ping"}), log);

    server.transaction_result = 0;
    client.manager.queue_transaction(new probe_transaction(8, &log));
    pump(client, server);
    EXPECT_EQ("status 1 18 reply to ", log.back());

    server.transaction_result = 1;
    server.defer = 1;
    client.manager.queue_transaction(new probe_transaction(9, &log));
    // A deferred transaction sends no reply, so the log stays at two entries until
    // complete_deferred_transaction answers with type 17.
    pump(client, server);
    EXPECT_EQ(2u, log.size());
    ASSERT_NE(nullptr, server.deferred);
    server.manager.complete_deferred_transaction(server.deferred, 1);
    pump(client, server);
    EXPECT_EQ("status 0 17 reply to ", log.back());

    // Unanswered: status 2 on the ninth tick.
    client.manager.queue_transaction(new probe_transaction(10, &log));
    // The request is read off and thrown away, so no reply can come: eight ticks leave it pending,
    // and the ninth ends it with status 2 and clears pending.
    take_output(client.manager);
    for (int i = 0; i < 8; i++)
        client.manager.tick();
    EXPECT_EQ(3u, log.size());
    client.manager.tick();
    EXPECT_EQ("status 2", log.back());
    EXPECT_EQ(nullptr, client.manager.pending);
}

TEST_F(PacketManager, SequenceNumbersSkipZeroAndPendingOnesEndWithTheManager) {
    std::vector<std::string> log;
    {
        vond_socket_packet_manager m;
        // 65535 is handed out and the counter wraps to 1, skipping 0.
        m.next_sequence_number = 65535;
        auto *a = new probe_transaction(1, &log);
        m.queue_transaction(a);
        EXPECT_EQ(65535, a->sequence_number);
        EXPECT_EQ(1, m.next_sequence_number);
        bytes wire = take_output(m);
        // Frame header, kind, type 16, sequence number 65535, type 1.
        bytes expected = {7, 0, 0, 0, 16, 0, 0xff, 0xff, 1, 0};
        EXPECT_EQ(expected, wire);
        // This transaction stays queued, and leaving the block destroys m, which ends both
        // transactions with status 3.
        m.queue_transaction(new probe_transaction(1, &log));
    }
    EXPECT_EQ((std::vector<std::string>{"status 3", "status 3"}), log);
}

TEST_F(PacketManager, UndecodableFrameIsSkipped) {
    server.answer_password = "brambles";
    authenticate(0);
    // Body length 3 with kind 0x02, followed by a kind 0x01 frame whose body is not zlib; both are
    // dropped and the connection stays authenticated.
    bytes bad = {3, 0, 0, 0x02, 'x', 'y'};
    bad.insert(bad.end(), {4, 0, 0, 0x01, 'x', 'y', 'z'}); // not a zlib stream
    deliver(client.manager, bad);
    send_text(server.manager, 0x1100, "still here\n");
    pump(client, server);
    EXPECT_EQ((std::vector<std::string>{"4352:still here\n"}), client.packets);
    EXPECT_TRUE(client.manager.is_authenticated());
}

} // namespace
