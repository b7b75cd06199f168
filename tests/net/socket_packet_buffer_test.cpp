/*
 * Checks vond_socket_packet_buffer. The first two store bytes hold the type, low byte first. The
 * store grows from 1024 to 4096 and on up to 65536 bytes. Reads start after the type. Packets come
 * from create_typed, create_raw or copy and go back through release.
 */
#include "net/socket_packet_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Lets unique_ptr hand packets back through release instead of delete.
struct packet_deleter {
    void operator()(vond_socket_packet_buffer *p) const { vond_socket_packet_buffer::release(p); }
};
typedef std::unique_ptr<vond_socket_packet_buffer, packet_deleter> packet_pointer;

TEST(socket_packet_buffer, type_is_little_endian_and_the_store_grows_to_65536) {
    packet_pointer p(vond_socket_packet_buffer::create_typed(0x1100));
    EXPECT_EQ(p->store[0], 0x00);
    EXPECT_EQ(p->store[1], 0x11);
    EXPECT_EQ(p->get_type(), 0x1100);
    // Bytes 2 to 1023 fill the first 1024-byte store; the 1025th grows it to 4096, and put_char
    // then returns 0 once 65536 bytes, type included, are stored.
    for (int i = 2; i < 1024; i++)
        ASSERT_EQ(p->put_char('a'), 1);
    EXPECT_EQ(p->capacity, 1024);
    EXPECT_EQ(p->put_char('b'), 1); // the 1025th byte
    EXPECT_EQ(p->capacity, 4096);
    int stored = 1025;
    while (p->put_char('c'))
        stored++;
    EXPECT_EQ(stored, 65536);
    EXPECT_EQ(p->capacity, 65536);
    EXPECT_EQ(p->write_string("x"), 0);
}

TEST(socket_packet_buffer, lines_are_read_up_to_the_buffer_size) {
    packet_pointer p(vond_socket_packet_buffer::create_typed(1));
    p->write_string("abc\n");
    char line[64];
    EXPECT_EQ(p->get_line(line, sizeof line), 4);
    EXPECT_STREQ(line, "abc");
    EXPECT_EQ(p->get_line(line, sizeof line), 0);

    packet_pointer q(vond_socket_packet_buffer::create_typed(1));
    q->write_string("abcd\n\n");
    char small[3];
    // A line longer than the buffer comes out in pieces of size - 1 bytes plus a terminator, with
    // the rest on the next call.
    EXPECT_EQ(q->get_line(small, 3), 3);
    EXPECT_STREQ(small, "ab");
    EXPECT_EQ(q->get_line(small, 3), 3);
    EXPECT_STREQ(small, "cd");
    EXPECT_EQ(q->get_line(small, 3), 1); // the empty line
    EXPECT_EQ(q->get_line(small, 3), 0);
}

TEST(socket_packet_buffer, raw_packets_reads_and_bounded_writes) {
    const unsigned char bytes[] = {0x34, 0x12, 'h', 'i'};
    packet_pointer p(vond_socket_packet_buffer::create_raw(bytes, 4));
    EXPECT_EQ(p->get_type(), 0x1234);
    // Reading starts after the two type bytes, at 'h'.
    EXPECT_EQ(p->get_byte(), 'h');
    char rest[8];
    // Asking for 8 bytes yields the single byte left, and get_byte then returns 0 at the end.
    EXPECT_EQ(p->get_data(rest, 8), 1);
    EXPECT_EQ(p->get_byte(), 0);

    // Even one raw byte gives a length of 2, keeping room for the type.
    packet_pointer short_one(vond_socket_packet_buffer::create_raw(bytes, 1));
    EXPECT_EQ(short_one->length, 2);

    // Positions are bounded: 1021 is the highest accepted here, while 1022 and negative positions
    // return 0.
    EXPECT_EQ(p->write_at_location('X', 1021), 1);
    EXPECT_EQ(p->write_at_location('X', 1022), 0);
    EXPECT_EQ(p->write_at_location('X', -3), 0);

    packet_pointer copy(vond_socket_packet_buffer::copy(p.get()));
    EXPECT_EQ(copy->length, p->length);
    EXPECT_EQ(copy->get_type(), 0x1234);
}

} // namespace
