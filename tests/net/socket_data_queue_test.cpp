/*
 * Checks how vond_socket_data_queue splits data into 4072-byte buffers, releases them once read,
 * honours buffer and byte limits, and pulls out lines. Each test drains through read_block and
 * compares the result with what was written.
 */
#include "net/socket_data_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/fixed_string.h"

namespace {

// Reads chunk bytes at a time until read_block returns 0 or less, so a chunk smaller than a buffer
// makes reads cross buffer boundaries.
std::string read_all(vond_socket_data_queue &queue, int chunk) {
    std::string out;
    std::vector<char> buffer((size_t)chunk);
    int n;
    while ((n = queue.read_block(buffer.data(), chunk)) > 0)
        out.append(buffer.data(), (size_t)n);
    return out;
}

// Cycling a to z makes a dropped or reordered byte show up in the comparison.
std::string pattern(int n) {
    std::string s;
    for (int i = 0; i < n; i++)
        s.push_back((char)('a' + i % 26));
    return s;
}

TEST(socket_data_queue, buffers_fill_at_4072_bytes_and_are_released_once_read) {
    vond_socket_data_queue queue;
    std::string data = pattern(4073);
    // 4072 bytes fill exactly one buffer; the 4073rd byte opens a second.
    EXPECT_EQ(queue.write_data(data.data(), 4072), 4072);
    EXPECT_EQ(queue.buffer_count_now(), 1);
    EXPECT_EQ(queue.put_char((unsigned char)data[4072]), 1);
    EXPECT_EQ(queue.buffer_count_now(), 2);
    EXPECT_EQ(queue.queued_length(), 4073);

    EXPECT_EQ(read_all(queue, 4073), data);
    EXPECT_EQ(queue.buffer_count_now(), 1); // the partly filled one stays as head and write buffer
    EXPECT_TRUE(queue.is_empty());
    queue.write_string("more");
    EXPECT_EQ(read_all(queue, 100), "more");
    EXPECT_EQ(queue.buffer_count_now(), 1);
}

TEST(socket_data_queue, bytes_behind_a_buffer_drained_before_it_filled_are_not_lost) {
    vond_socket_data_queue queue;
    std::string first = pattern(4000), rest = pattern(100);
    queue.write_data(first.data(), 4000);
    EXPECT_EQ(read_all(queue, 4000), first);
    queue.write_data(rest.data(), 100); // fills the drained buffer, then starts another
    // Of the 100 bytes, 72 complete the buffer that was drained at 4000 (4072 - 4000) and 28 start
    // the next; queued_length counts only unread bytes.
    EXPECT_EQ(queue.queued_length(), 100);
    // A 7-byte chunk makes reads straddle the boundary between those two buffers.
    EXPECT_EQ(read_all(queue, 7), rest);
}

TEST(socket_data_queue, a_limit_refuses_bytes_and_sets_the_full_flag_until_a_buffer_is_read) {
    vond_socket_data_queue queue;
    queue.set_buffer_limit(2);
    // A two-buffer limit leaves 2 × 4072 = 8144 bytes of room, so the 8145th byte is refused.
    EXPECT_EQ(queue.get_remaining_space(), 8144);
    std::string data = pattern(8145);
    EXPECT_EQ(queue.write_data(data.data(), 8145), 8144);
    EXPECT_TRUE(queue.is_full());
    EXPECT_EQ(queue.get_remaining_space(), 0);
    char buffer[4072];
    // Reading one full buffer frees its place under the limit, which clears is_full.
    EXPECT_EQ(queue.read_block(buffer, 4072), 4072);
    EXPECT_FALSE(queue.is_full());
    EXPECT_EQ(queue.put_char('x'), 1);

    vond_socket_data_queue unlimited;
    EXPECT_EQ(unlimited.get_remaining_space(), -1);
    // A 10-byte limit still reports two whole buffers of room.
    unlimited.set_byte_limit(10);
    EXPECT_EQ(unlimited.get_remaining_space(), 2 * 4072);
}

TEST(socket_data_queue, lines_and_text_copies) {
    vond_socket_data_queue queue;
    queue.write_string("first line\nsecond");
    vond_fixed_string copy;
    // The copy leaves the queued text in place for get_line below.
    queue.copy_text_without_remove(copy);
    EXPECT_STREQ(copy.text(), "first line\nsecond");

    vond_fixed_string line;
    EXPECT_EQ(queue.get_line(line), 1);
    EXPECT_STREQ(line.text(), "first line");
    line.clear();
    EXPECT_EQ(queue.get_line(line), 0); // no line feed yet: nothing taken
    queue.write_string("\n");
    EXPECT_EQ(queue.get_line(line), 1);
    EXPECT_STREQ(line.text(), "second");
    EXPECT_TRUE(queue.is_empty());
}

} // namespace
