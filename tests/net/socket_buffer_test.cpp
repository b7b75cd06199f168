/*
 * Exercises vond_socket_buffer over a non-blocking socketpair, and the pooled accumulator filter.
 * A buffer taken with get() is loaded by fill_from_queue, emptied by repeated try_write calls and
 * handed back with put(). try_write returns 1 while bytes remain, 0 once all went out, and -1 with
 * a reason when the peer is gone.
 */
#include "net/socket_buffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/socket_data_queue.h"
#include "net/socket_filter.h"

namespace {

TEST(socket_buffer, fills_from_a_queue_and_keeps_what_would_block) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // A 4096-byte send buffer and O_NONBLOCK make try_write stop partway instead of waiting, so
    // the loop below has to run more than once.
    int small = 4096;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    fcntl(pair[0], F_SETFL, O_NONBLOCK);
    vond_network_socket descriptor;
    descriptor.fd = pair[0];

    vond_socket_data_queue queue;
    std::string data(20000, 'w');
    queue.write_data(data.data(), (int)data.size());
    vond_socket_buffer *buffer = vond_socket_buffer::get();
    // One fill takes exactly vond_socket_buffer_bytes of the 20000 queued and leaves the rest in
    // the queue.
    EXPECT_EQ(buffer->fill_from_queue(queue), vond_socket_buffer_bytes);
    EXPECT_EQ(queue.queued_length(), 20000 - vond_socket_buffer_bytes);

    char reason[128] = "";
    int r = 0;
    int rounds = 0;
    // Each round the peer frees room by reading; the 100-round cap keeps a stuck buffer from
    // hanging the test.
    while ((r = buffer->try_write(nullptr, descriptor, reason, sizeof reason)) == 1 &&
           rounds < 100) {
        // The peer reads a little at a time; the buffer keeps the rest.
        char sink[8192];
        ASSERT_GT(read(pair[1], sink, sizeof sink), 0);
        rounds++;
    }
    EXPECT_EQ(r, 0);
    EXPECT_GT(rounds, 0);
    vond_socket_buffer::put(buffer);

    // A vanished peer fails the write with its reason.
    close(pair[1]);
    buffer = vond_socket_buffer::get();
    buffer->fill_from_queue(queue);
    EXPECT_EQ(buffer->try_write(nullptr, descriptor, reason, sizeof reason), -1);
    EXPECT_STREQ(reason, "write failed: broken network pipe");
    vond_socket_buffer::put(buffer);
    close(pair[0]);
}

TEST(socket_filter, accumulators_come_from_their_pool_and_report_overflow_down_the_chain) {
    vond_server_socket_filter_accumulator *first = new vond_server_socket_filter_accumulator;
    delete first;
    vond_server_socket_filter_accumulator *again = new vond_server_socket_filter_accumulator;
    EXPECT_EQ(again, first); // recycled, last in first out

    vond_server_socket_filter_accumulator *tail = new vond_server_socket_filter_accumulator;
    again->next_filter = tail;
    // Three write paths add 3 + 2 + 1 bytes, giving the 6 queued.
    again->write_string("abc");
    again->write_data("de", 2);
    again->put_char('f');
    EXPECT_EQ(again->queue.queued_length(), 6);
    EXPECT_EQ(again->has_overflowed(), 0);
    // has_overflowed follows next_filter and copies a flag it finds set into the head filter's own
    // overflow_flag.
    tail->overflow_flag = 1;
    EXPECT_EQ(again->has_overflowed(), 1);
    EXPECT_EQ(again->overflow_flag, 1);
    delete tail;
    delete again;
}

} // namespace
