/*
 * Checks how vond_socket_packet_framer turns packets given to send into frames read back through
 * read_output. Each frame is a little-endian two-byte body length, a byte that is 0 in every frame
 * here, a kind byte and the body, and the length counts the kind byte plus the body. Packets sent
 * in one pass before a read can share one batch frame, whose entries each carry a two-byte length.
 * The kinds seen are 0x00 for one raw packet, 0x01 for one deflated packet, 0x10 for a raw batch
 * and 0x11 for a deflated batch.
 */
#include "net/packet_framer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> bytes;

// Reads 5000 bytes at a time until read_output returns zero or less, so a frame longer than one
// chunk comes back whole and several frames come back joined.
bytes drain(vond_socket_packet_framer &framer) {
    bytes out;
    unsigned char chunk[5000];
    int n;
    while ((n = framer.read_output(chunk, sizeof(chunk))) > 0)
        out.insert(out.end(), chunk, chunk + n);
    return out;
}

// The two leading bytes are 0x00 then 0x11, and the text follows them.
bytes text_packet(const std::string &text) {
    bytes p(text.size() + 2);
    p[1] = 0x11;
    std::copy(text.begin(), text.end(), p.begin() + 2);
    return p;
}

// Joins the two little-endian header bytes, so {11, 0} gives 11, which is the frame size minus the
// three header bytes.
int body_length(const bytes &frame) {
    return frame[0] | (frame[1] << 8);
}

bytes inflate_all(const unsigned char *data, int n) {
    // 70000 bytes of room covers every body inflated here, the largest being 65000 bytes, and
    // uncompress shrinks size to the real output length.
    bytes out(70000);
    uLongf size = out.size();
    EXPECT_EQ(Z_OK, uncompress(out.data(), &size, data, n));
    out.resize(size);
    return out;
}

TEST(PacketFramer, SinglePacketLeavesUnbatchedAndUncompressed) {
    vond_socket_packet_framer framer;
    bytes packet = {0x00, 0x11, 'l', 'o', 'o', 'k', ' ', 'n', 'o', '\n'};
    ASSERT_EQ(1, framer.send(packet.data(), (int)packet.size()));
    EXPECT_EQ(1, framer.output_available());
    bytes frame = drain(framer);
    // Body length 11 is the kind byte plus the 10 packet bytes, and kind 0x00 shows a lone packet
    // is neither batched nor deflated.
    bytes expected = {11, 0, 0, 0x00};
    expected.insert(expected.end(), packet.begin(), packet.end());
    EXPECT_EQ(expected, frame);
    EXPECT_EQ(0, framer.output_available());
}

TEST(PacketFramer, PacketsOfOnePassShareOneBatchFrame) {
    // Two short packets that deflate cannot shrink: kind 0x10, raw entries.
    {
        vond_socket_packet_framer framer;
        bytes a = {1, 0, 'x'}, b = {2, 0, 'y', 'z'};
        framer.send(a.data(), 3);
        framer.send(b.data(), 4);
        bytes frame = drain(framer);
        // 12 is the kind byte plus (2 + 3) plus (2 + 4), since each entry is its two-byte length
        // followed by the packet.
        bytes expected = {12, 0, 0, 0x10, 3, 0, 1, 0, 'x', 4, 0, 2, 0, 'y', 'z'};
        EXPECT_EQ(expected, frame);
    }
    // Game text compresses: kind 0x11, and the inflated payload is the batch.
    {
        vond_socket_packet_framer framer;
        std::string line = "\x1b[1;32mThe forest path winds north between ancient oaks.\x1b[0m\r\n";
        bytes a = text_packet(line + line), b = text_packet(line);
        framer.send(a.data(), (int)a.size());
        framer.send(b.data(), (int)b.size());
        bytes frame = drain(framer);
        ASSERT_GT(frame.size(), 4u);
        EXPECT_EQ((int)frame.size() - 3, body_length(frame));
        EXPECT_EQ(0, frame[2]);
        EXPECT_EQ(0x11, frame[3]);
        // Both packets repeat the same line, so the deflated frame with its header must be shorter
        // than the two raw packets together.
        EXPECT_LT(frame.size(), a.size() + b.size());
        bytes batch = inflate_all(frame.data() + 4, (int)frame.size() - 4);
        // Entry lengths are written as a low byte and a zero high byte, which holds because each
        // packet here is under 256 bytes.
        bytes expected = {(unsigned char)a.size(), 0};
        expected.insert(expected.end(), a.begin(), a.end());
        expected.push_back((unsigned char)b.size());
        expected.push_back(0);
        expected.insert(expected.end(), b.begin(), b.end());
        EXPECT_EQ(expected, batch);
    }
}

TEST(PacketFramer, PacketSizeLimits) {
    vond_socket_packet_framer framer;
    bytes big(65001, 'q');
    // 65001 bytes is more than send accepts, so it returns 0 and sets an out-of-space flag that
    // take_out_of_space reports once and then clears.
    EXPECT_EQ(0, framer.send(big.data(), 65001));
    EXPECT_EQ(1, framer.take_out_of_space());
    EXPECT_EQ(0, framer.take_out_of_space());
    // An empty packet is refused the same way and leaves no output behind.
    EXPECT_EQ(0, framer.send(big.data(), 0));
    EXPECT_EQ(1, framer.take_out_of_space());
    EXPECT_EQ(0, framer.output_available());

    // 65000 bytes onto a batch that holds 10: the batch leaves first, alone.
    bytes small(10, 's');
    ASSERT_EQ(1, framer.send(small.data(), 10));
    ASSERT_EQ(1, framer.send(big.data(), 65000));
    EXPECT_EQ(0, framer.take_out_of_space());
    bytes frames = drain(framer);
    // The first frame is the 3 header bytes, the kind byte and the 10 bytes, giving body length
    // 11, so the small packet leaves on its own before the big one.
    ASSERT_EQ(14u, body_length(frames) + 3u);
    EXPECT_EQ(bytes(frames.begin() + 4, frames.begin() + 14), small);
    bytes second(frames.begin() + 14, frames.end());
    EXPECT_EQ(second.size() - 3, (size_t)body_length(second));
    EXPECT_EQ(0x01, second[3]); // 65000 equal bytes deflate well
    EXPECT_EQ(bytes(big.begin(), big.begin() + 65000),
              inflate_all(second.data() + 4, (int)second.size() - 4));
}

TEST(PacketFramer, IncompressibleFullBatchStillFitsOneFrame) {
    vond_socket_packet_framer framer;
    framer.flags = vond_framer_flag_batch; // no deflate: the raw body is the largest case
    // The batch holds 12 bytes after the first entry; 64988 more still fit.
    bytes a(10, 'a'), b(64988, 'b');
    ASSERT_EQ(1, framer.send(a.data(), 10));
    ASSERT_EQ(1, framer.send(b.data(), 64988));
    bytes frame = drain(framer);
    // 65006 is 3 header bytes, the kind byte, (2 + 10) and (2 + 64988), so the full raw batch fits
    // in one frame.
    EXPECT_EQ(3u + 1 + 2 + 10 + 2 + 64988, frame.size());
    EXPECT_EQ(0x10, frame[3]);
}

TEST(PacketFramer, WithoutBatchingEachPacketIsFramedAtOnce) {
    vond_socket_packet_framer framer;
    // With flags 0 nothing waits in a batch, and each send queues a 7-byte frame (4 header bytes
    // plus 3 packet bytes) of kind 0x00 at once.
    framer.set_flags(0);
    bytes a = {1, 0, 'x'};
    framer.send(a.data(), 3);
    EXPECT_EQ(0, framer.batch_count);
    EXPECT_EQ(7, framer.output.queued_length());
    framer.send(a.data(), 3);
    bytes expected = {4, 0, 0, 0, 1, 0, 'x', 4, 0, 0, 0, 1, 0, 'x'};
    EXPECT_EQ(expected, drain(framer));
}

} // namespace
