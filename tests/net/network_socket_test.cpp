/*
 * Tests the socket wrapper's fixed mapping from errno values to negative codes and their texts,
 * and which of those codes count as transient. It also checks the process-wide count of open
 * descriptors and the code a write gets once the peer's accepted end is closed. Any errno without
 * a row, and any code without a text, falls back to -1 and "unknown error".
 */
#include "net/network_socket.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(network_socket, errno_values_map_to_codes_with_fixed_texts) {
    struct row {
        int errno_value;
        int code;
        const char *text;
    };
    const row rows[] = {
        {0, -2, "no error"},
        {EBADF, -11, "bad function argument"},
        {EMFILE, -13, "out of file descriptors"},
        {EPIPE, -20, "broken network pipe"},
        {ECONNRESET, -21, "connection aborted/reset"},
        {EAGAIN, -30, "would block"},
        {EINPROGRESS, -31, "in progress"},
        {EINTR, -32, "interrupted"},
        {ECONNREFUSED, -40, "connection refused"},
        {EALREADY, -42, "already done"},
        {EISCONN, -43, "already is connected"},
        {ENOTCONN, -44, "is not connected"},
        {ENOENT, -1, "unknown error"},
        {200, -1, "unknown error"},
    };
    for (const row &r : rows) {
        EXPECT_EQ(vond_network_socket::error_code_of(r.errno_value), r.code) << r.errno_value;
        EXPECT_STREQ(vond_network_socket::error_text(r.code), r.text);
    }
    for (int code : {-3, -17, -33, -45, 0, 5})
        EXPECT_STREQ(vond_network_socket::error_text(code), "unknown error");
    // Scans -50 to 4. Only -31, -30, -2 and -32 (in progress, would block, no error, interrupted)
    // may be transient.
    for (int code = -50; code < 5; code++)
        EXPECT_EQ(vond_network_socket::is_transient(code),
                  code == -31 || code == -30 || code == -2 || code == -32);
}

TEST(network_socket, descriptors_are_counted_and_a_dead_peer_gives_broken_pipe) {
    int before = vond_network_socket::open_count();
    vond_network_socket server, client, accepted;
    ASSERT_EQ(server.create(), 1);
    // Port 0 lets the system choose a port. local_port reads it back for the connect.
    ASSERT_EQ(server.bind(htonl(INADDR_LOOPBACK), 0), 0);
    ASSERT_EQ(server.listen(), 0);
    ASSERT_EQ(client.create(), 1);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons((uint16_t)server.local_port());
    ASSERT_EQ(client.connect(address), 0);
    ASSERT_EQ(server.accept(accepted, nullptr), 1);
    // Three more descriptors are open: server, client and accepted.
    EXPECT_EQ(vond_network_socket::open_count(), before + 3);

    accepted.close();
    EXPECT_EQ(accepted.fd, -1);
    int rc = 0;
    // Early writes after the peer closes can still succeed. The loop stops at the first negative
    // code, which may be either broken pipe or reset depending on timing.
    for (int i = 0; i < 10 && rc >= 0; i++)
        rc = client.write("x", 1);
    EXPECT_TRUE(rc == -20 || rc == -21) << rc;
    client.close();
    server.close();
    EXPECT_EQ(vond_network_socket::open_count(), before);
}

} // namespace
