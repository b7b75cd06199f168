/*
 * Checks a remote server entry on its own, with no peer to talk to. The tests cover the defaults
 * set by construction and the list that each new entry joins. They also cover length limits on the
 * text fields, lookup by name, list number and id, and the tick-driven reconnect of auto-connect
 * entries. Finally they check what becomes of a live socket when its entry is destroyed.
 * quiet_entry ignores traffic and only counts status reports; the fixture installs the test clock
 * and destroys all sockets after each test.
 */
#include "net/remote_server_entry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/remote_connection_socket.h"
#include "tests/net/tls_test_peer.h"

namespace {

// Answers nothing and keeps only a count of status reports, so a test can see exactly which tick
// made a connection attempt report.
struct quiet_entry : vond_remote_server_entry {
    int reports = 0;
    void process_received_packet(vond_socket_packet_buffer *) override {}
    int process_received_transaction(vond_socket_packet_transaction *) override { return 0; }
    void connection_status_report(int, const char *) override { reports++; }
};

class RemoteServerEntry : public ::testing::Test {
  protected:
    void SetUp() override { test_clock::install(); }
    void TearDown() override {
        destroy_all_sockets();
        test_clock::remove();
    }
};

TEST_F(RemoteServerEntry, ConstructionDefaults) {
    quiet_entry a, b;
    EXPECT_STREQ("(no name)", a.name);
    // The id is 32 characters drawn only from digits and a to v, and two entries built one after
    // the other get different ids.
    EXPECT_EQ(32u, strlen(a.id));
    EXPECT_EQ(strspn(a.id, "0123456789abcdefghijklmnopqrstuv"), 32u);
    EXPECT_STRNE(a.id, b.id);
    EXPECT_EQ(vond_entry_auto_connect, a.flags);
    EXPECT_EQ(-1, a.port);
    EXPECT_EQ(300, a.reconnect_interval);
    EXPECT_STREQ("(unconnected)", a.status_text());
    // Oldest first in the list.
    vond_remote_server_entry *first = vond_remote_server_entry::first_entry();
    // Walks from the head of the list to a; b, built right after a, is a's next, so new entries
    // join at the end.
    while (first && first != &a)
        first = first->next;
    ASSERT_EQ(&a, first);
    EXPECT_EQ(&b, a.next);
}

TEST_F(RemoteServerEntry, FieldsAreCutToSize) {
    quiet_entry e;
    std::string long_text(400, 'x');
    e.set_name(long_text.c_str());
    e.set_login(long_text.c_str());
    e.set_password(long_text.c_str());
    e.set_server_name(long_text.c_str());
    // Each field keeps one byte for its terminator, so 400 x's become 127, 63, 127 and 255
    // characters; a null password becomes the empty string.
    EXPECT_EQ(127u, strlen(e.name));
    EXPECT_EQ(63u, strlen(e.login));
    EXPECT_EQ(127u, strlen(e.password));
    EXPECT_EQ(255u, strlen(e.server_name));
    e.set_password(nullptr);
    EXPECT_STREQ("", e.password);
}

TEST_F(RemoteServerEntry, FindByNameOrNumberAndId) {
    quiet_entry a, b;
    a.set_name("Alpha");
    b.set_name("Bravo");
    // Name lookup ignores case.
    EXPECT_EQ(&b, vond_remote_server_entry::find_by_name("bRAVO"));
    EXPECT_EQ(&a, vond_remote_server_entry::find_by_id(a.id));
    EXPECT_EQ(nullptr, vond_remote_server_entry::find_by_name("charlie"));
    // index ends as b's 1-based position in the whole list, which may hold entries other than a
    // and b; the decimal string of that number finds b as a name does.
    int index = 1;
    for (vond_remote_server_entry *e = vond_remote_server_entry::first_entry(); e != &b;
         e = e->next)
        index++;
    EXPECT_EQ(&b, vond_remote_server_entry::find_by_name(std::to_string(index).c_str()));
}

TEST_F(RemoteServerEntry, OnlyOutgoingAutoConnectEntriesReconnect) {
    // The client's kind: outgoing only, no auto-connect. Never starts itself.
    quiet_entry manual;
    manual.flags = vond_entry_outgoing_only;
    manual.port = 3020;
    // Retries every 300 ticks; port -1 cannot even start, so it disables itself.
    quiet_entry automatic;
    automatic.flags = vond_entry_outgoing_only | vond_entry_auto_connect;
    // 299 ticks only count up; the 300th reaches reconnect_interval, tries port -1, fails at once,
    // reports once and sets the disabled and error flags.
    for (int i = 0; i < 299; i++)
        vond_remote_server_entry::tick_all_entries();
    EXPECT_EQ(299, automatic.tick_counter);
    EXPECT_EQ(0, automatic.reports);
    vond_remote_server_entry::tick_all_entries();
    EXPECT_EQ(1, automatic.reports);
    EXPECT_EQ(vond_entry_outgoing_only | vond_entry_auto_connect | vond_entry_disabled |
                  vond_entry_error,
              automatic.flags);
    EXPECT_STREQ("(~H~Rdisabled~O)", automatic.status_text());
    // Two more full intervals bring no further report once the entry is disabled.
    for (int i = 0; i < 600; i++)
        vond_remote_server_entry::tick_all_entries();
    EXPECT_EQ(1, automatic.reports);
    // Without auto-connect the entry never starts a connection and its tick counter never moves.
    EXPECT_EQ(nullptr, manual.socket);
    EXPECT_EQ(0, manual.tick_counter);
    EXPECT_EQ(0, manual.reports);
}

TEST_F(RemoteServerEntry, DeletingAnEntryCutsItsSocketLoose) {
    vond_server_socket_remote_connection *socket;
    {
        quiet_entry e;
        e.set_host("127.0.0.1");
        e.port = 9; // the connect is under way or refused; either way a socket exists
        e.set_server_name("localhost");
        ASSERT_GE(e.start_connection(), 0);
        socket = e.socket;
        ASSERT_NE(nullptr, socket);
    }
    // The socket outlives its entry: its entry pointer is nulled, a close timer is set and its
    // instance name falls back to "(no server)".
    EXPECT_EQ(nullptr, socket->entry);
    EXPECT_NE(0, socket->close_timer);
    EXPECT_STREQ("(no server)", socket->get_instance_name());
}

} // namespace
