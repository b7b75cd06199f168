/*
 * Feeds hand-built frames into the input of vond_socket_packet_unframer and pulls packets back
 * through frame_ready and get_frame. frame_of writes the length, the crypto byte and the kind,
 * while deflated and batch_of build the zlib bodies and the length-prefixed entries that kinds
 * 0x01, 0x10 and 0x11 carry. The tests cover each kind, malformed frames and batch entries, frames
 * that arrive a byte at a time, a destination that is too small, and a random round trip through
 * vond_socket_packet_framer.
 */
#include "net/packet_unframer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "net/packet_framer.h"

namespace {

typedef std::vector<unsigned char> bytes;

bytes frame_of(int kind, const bytes &payload, int crypto = 0) {
    // The length counts the kind byte too, so a 4-byte payload gives the header {5, 0, crypto,
    // kind}.
    int length = (int)payload.size() + 1;
    bytes f = {(unsigned char)(length & 0xff), (unsigned char)(length >> 8), (unsigned char)crypto,
               (unsigned char)kind};
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

bytes deflated(const bytes &data) {
    bytes out(compressBound(data.size()));
    uLongf size = out.size();
    EXPECT_EQ(Z_OK, compress2(out.data(), &size, data.data(), data.size(), Z_DEFAULT_COMPRESSION));
    out.resize(size);
    return out;
}

// Each entry is a little-endian two-byte length followed by the packet bytes.
bytes batch_of(const std::vector<bytes> &packets) {
    bytes b;
    for (const auto &p : packets) {
        b.push_back((unsigned char)(p.size() & 0xff));
        b.push_back((unsigned char)(p.size() >> 8));
        b.insert(b.end(), p.begin(), p.end());
    }
    return b;
}

void feed(vond_socket_packet_unframer &u, const bytes &data) {
    ASSERT_EQ((int)data.size(), u.input.write_data(data.data(), (int)data.size()));
}

// Every packet the unframer hands out, as the packet manager pulls them.
std::vector<bytes> pull_all(vond_socket_packet_unframer &u) {
    std::vector<bytes> out;
    static unsigned char area[vond_frame_max_payload];
    while (u.frame_ready()) {
        // A result of 0 is skipped, and the loop keeps going while frame_ready reports more
        // queued.
        int n = u.get_frame(area, sizeof(area));
        if (n > 0) out.push_back(bytes(area, area + n));
    }
    return out;
}

const bytes good = {0x00, 0x11, 'o', 'k'};

TEST(PacketUnframer, SingleCompressedAndBatchedFrames) {
    vond_socket_packet_unframer u;
    bytes a = {1, 0, 'a'}, b = {2, 0, 'b', 'b'}, c(3000, 'c');
    feed(u, frame_of(0x00, good));
    feed(u, frame_of(0x10, batch_of({a, b})));
    feed(u, frame_of(0x01, deflated(c)));
    feed(u, frame_of(0x11, deflated(batch_of({c, a}))));
    // Order holds across frames and inside batches: the deflated batch yields c before a.
    std::vector<bytes> expected = {good, a, b, c, c, a};
    EXPECT_EQ(expected, pull_all(u));
    EXPECT_EQ(0, u.input.queued_length());
}

TEST(PacketUnframer, MalformedFramesAreDroppedWholeAndTheStreamGoesOn) {
    bytes huge(70000, 'z');
    bytes deflate_then_garbage = deflated(good);
    deflate_then_garbage.push_back('!');
    struct {
        const char *what;
        bytes frame;
    } cases[] = {
        {"zero length", {0, 0, 0}},
        {"length 65530",
         [] {
             // 0xfa 0xff is length 65530, and all 65530 bytes follow, so the oversized frame is
             // complete and has to be skipped whole.
             bytes f = {0xfa, 0xff, 0};
             f.resize(3 + 65530, 'x');
             return f;
         }()},
        {"crypto type 1", frame_of(0x00, good, 1)},
        {"kind 0x02", frame_of(0x02, good)},
        {"kind 0x80", frame_of(0x80, good)},
        {"not zlib", frame_of(0x01, good)},
        {"garbage after the zlib stream", frame_of(0x01, deflate_then_garbage)},
        {"inflates past 65530", frame_of(0x01, deflated(huge))},
        {"truncated zlib stream",
         [] {
             bytes d = deflated(bytes(5000, 'y'));
             // Halving the zlib stream cuts it off before its end.
             d.resize(d.size() / 2);
             return frame_of(0x01, d);
         }()},
    };
    for (const auto &c : cases) {
        vond_socket_packet_unframer u;
        // A good frame follows each bad one: it must come out alone and the input must end up
        // empty, which shows the bad frame was used up whole.
        feed(u, c.frame);
        feed(u, frame_of(0x00, good));
        std::vector<bytes> expected = {good};
        EXPECT_EQ(expected, pull_all(u)) << c.what;
        EXPECT_EQ(0, u.input.queued_length()) << c.what;
    }
}

TEST(PacketUnframer, BadBatchEntryDropsTheRestOfItsBatch) {
    vond_socket_packet_unframer u;
    bytes a = {1, 0, 'a'};
    bytes batch = batch_of({a});
    batch.insert(batch.end(), {50, 0, 'x', 'y'}); // claims 50 bytes, has 2
    feed(u, frame_of(0x10, batch));
    feed(u, frame_of(0x10, bytes{1})); // not even a whole entry length
    feed(u, frame_of(0x00, good));
    // The entry before the bad one is still delivered, and the frame holding only one byte yields
    // nothing.
    std::vector<bytes> expected = {a, good};
    EXPECT_EQ(expected, pull_all(u));
}

TEST(PacketUnframer, PartialFramesWaitForTheirBytes) {
    vond_socket_packet_unframer u;
    bytes stream = frame_of(0x00, good);
    bytes second = frame_of(0x10, batch_of({good, good}));
    stream.insert(stream.end(), second.begin(), second.end());
    std::vector<bytes> got;
    // Feeding one byte at a time and pulling after each shows that a frame is held back until its
    // last byte arrives, batches included.
    for (unsigned char byte : stream) {
        feed(u, bytes{byte});
        for (auto &p : pull_all(u))
            got.push_back(p);
    }
    std::vector<bytes> expected = {good, good, good};
    EXPECT_EQ(expected, got);

    // A truncated frame delivers nothing, and asking twice changes nothing.
    vond_socket_packet_unframer v;
    bytes f = frame_of(0x00, good);
    f.pop_back();
    feed(v, f);
    // Asking twice consumes nothing, and the missing byte then completes the 4-byte packet.
    EXPECT_EQ(0, v.frame_ready());
    EXPECT_EQ(0, v.frame_ready());
    unsigned char area[100];
    EXPECT_EQ(0, v.get_frame(area, sizeof(area)));
    feed(v, bytes{good.back()});
    EXPECT_EQ(4, v.get_frame(area, sizeof(area)));
}

TEST(PacketUnframer, SmallDestinationCutsThePacket) {
    vond_socket_packet_unframer u;
    bytes big(100, 'b');
    feed(u, frame_of(0x00, big));
    feed(u, frame_of(0x10, batch_of({big, good})));
    unsigned char area[10];
    // A 100-byte packet read into 10 bytes returns 10, and the rest is dropped.
    EXPECT_EQ(10, u.get_frame(area, sizeof(area)));
    EXPECT_EQ(10, u.get_frame(area, sizeof(area))); // the entry is skipped whole
    EXPECT_EQ(4, u.get_frame(area, sizeof(area)));
    EXPECT_EQ(bytes(area, area + 4), good);
    EXPECT_EQ(0, u.frame_ready());
}

TEST(PacketUnframer, RoundTripThroughTheFramer) {
    std::mt19937 rng(7);
    vond_socket_packet_framer framer;
    vond_socket_packet_unframer u;
    std::vector<bytes> sent, got;
    static unsigned char wire[20000];
    for (int pass = 0; pass < 40; pass++) {
        // Each pass sends up to five packets of 1 to 400 bytes, or up to 30000 bytes about one
        // time in four; half are four-letter text that deflates well and half are random bytes.
        int count = rng() % 6;
        for (int i = 0; i < count; i++) {
            int size = 1 + (int)(rng() % (rng() % 4 == 0 ? 30000 : 400));
            bytes p(size);
            bool text = rng() % 2;
            for (auto &b : p)
                b = text ? (unsigned char)('a' + rng() % 4) : (unsigned char)rng();
            ASSERT_EQ(1, framer.send(p.data(), size));
            sent.push_back(p);
        }
        int n;
        // Reads of 20000 bytes can stop in the middle of a frame, and a pass can hold up to 150000
        // bytes, so frames must be rejoined and the framer must split a pass.
        while ((n = framer.read_output(wire, sizeof(wire))) > 0)
            feed(u, bytes(wire, wire + n));
        for (auto &p : pull_all(u))
            got.push_back(p);
    }
    // Every packet comes back in order and unchanged.
    EXPECT_EQ(sent, got);
}

} // namespace
