// Packet frames on realistic game text: a main-loop pass's worth of ANSI-
// coloured lines in packets of a few hundred bytes, batched into one frame.
// Each of our paths runs beside raw zlib on the same bytes in the same run;
// the goal is at least 0.8 of zlib's throughput (the "vs_zlib" counters).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/packet_framer.h"
#include "net/packet_unframer.h"

namespace {

// Shorthand for the byte vectors used for packets, batch and buffers.
typedef std::vector<unsigned char> bytes;

// Twenty game-text packets of 200-500 bytes (type 0x1100 and the text).
std::vector<bytes> game_packets() {
    static const char *const colours[] = {"\x1b[0;37m", "\x1b[1;33m", "\x1b[0;32m", "\x1b[1;31m",
                                          "\x1b[0;36m"};
    static const char *const lines[] = {
        "The cobbled road bends east past the smithy, where sparks drift over a low stone wall.",
        "A hooded traveller leans against the well, watching the square with tired eyes.",
        "You hit the cave bear with a solid blow! The cave bear staggers.",
        "Obvious exits: north, east, down.",
        "Mirelle tells you, 'Meet me at the ferry before the bell rings twice.'",
        "[Health: 412/530  Mana: 97/210  Moves: 188/200]",
        "A rusty iron key lies half-buried in the mud here.",
        "The wind picks up, carrying the smell of rain from the moors.",
    };
    std::vector<bytes> packets;
    // A fixed seed stepped by a linear congruential rule, so every run builds the same packets.
    unsigned seed = 12345;
    for (int p = 0; p < 20; p++) {
        std::string text;
        // Target text length 200 to 499; whole lines are appended until it is reached, so a packet
        // can run one line past it.
        size_t want = 200 + (seed = seed * 1103515245 + 12345) % 300;
        while (text.size() < want) {
            seed = seed * 1103515245 + 12345;
            // Different bits of the same state choose the colour (one of 5) and the line (one of
            // 8).
            text += colours[(seed >> 8) % 5];
            text += lines[(seed >> 16) % 8];
            text += "\x1b[0m\r\n";
        }
        // The first two bytes hold type 0x1100 with the low byte first, followed by the text.
        bytes packet = {0x00, 0x11};
        packet.insert(packet.end(), text.begin(), text.end());
        packets.push_back(packet);
    }
    return packets;
}

// The batch payload the framer builds from the packets: what raw zlib gets.
bytes batch_of(const std::vector<bytes> &packets) {
    bytes batch;
    for (const bytes &p : packets) {
        // A two-byte little-endian length before each packet; packets here stay far below 65 536
        // bytes.
        batch.push_back((unsigned char)(p.size() & 0xff));
        batch.push_back((unsigned char)(p.size() >> 8));
        batch.insert(batch.end(), p.begin(), p.end());
    }
    return batch;
}

int64_t total_bytes(const std::vector<bytes> &packets) {
    int64_t n = 0;
    for (const bytes &p : packets)
        n += (int64_t)p.size();
    return n;
}

struct frame_paths {
    std::vector<bytes> packets = game_packets();
    bytes batch = batch_of(packets);
    // compressBound gives the largest size compress2 can produce for the batch, so one compression
    // always fits.
    bytes compressed = bytes(compressBound(batch.size()));
    bytes plain = bytes(batch.size());
    bytes wire = bytes(70000);
    unsigned char area[vond_frame_max_payload];
    vond_socket_packet_framer *framer = new vond_socket_packet_framer;
    vond_socket_packet_unframer *unframer = new vond_socket_packet_unframer;
    uLongf compressed_size = 0;
    int wire_size = 0;

    // Runs both compressions once at construction, so the inflate paths have input before their
    // first timed call.
    frame_paths() {
        zlib_compress();
        frame();
    }
    ~frame_paths() {
        delete framer;
        delete unframer;
    }
    void zlib_compress() {
        // compress2 reads this as the output capacity and writes the compressed size back, so it
        // is reset to the full capacity on every call.
        compressed_size = compressed.size();
        compress2(compressed.data(), &compressed_size, batch.data(), batch.size(),
                  Z_DEFAULT_COMPRESSION);
    }
    void zlib_uncompress() {
        uLongf size = plain.size();
        uncompress(plain.data(), &size, compressed.data(), compressed_size);
    }
    void frame() {
        for (const bytes &p : packets)
            framer->send(p.data(), (int)p.size());
        // flush closes the batch so that the twenty packets leave as one frame; read_output copies
        // it into wire and wire_size keeps its length.
        framer->flush();
        wire_size = framer->read_output(wire.data(), (int)wire.size());
    }
    int unframe() {
        // Feeds the same frame bytes on every call, so each call unframes and inflates the same
        // frame again.
        unframer->input.write_data(wire.data(), wire_size);
        int count = 0;
        while (unframer->frame_ready())
            if (unframer->get_frame(area, sizeof(area)) > 0) count++;
        return count;
    }
};

void BM_frame_and_deflate(benchmark::State &state) {
    frame_paths paths;
    for (auto _ : state) {
        paths.frame();
        benchmark::DoNotOptimize(paths.wire_size);
    }
    // Every path reports the packets' own bytes, without the length prefixes, so the four
    // throughputs share one base.
    state.SetBytesProcessed(state.iterations() * total_bytes(paths.packets));
}
BENCHMARK(BM_frame_and_deflate);

void BM_zlib_compress2(benchmark::State &state) {
    frame_paths paths;
    for (auto _ : state) {
        paths.zlib_compress();
        benchmark::DoNotOptimize(paths.compressed_size);
    }
    state.SetBytesProcessed(state.iterations() * total_bytes(paths.packets));
}
BENCHMARK(BM_zlib_compress2);

void BM_unframe_and_inflate(benchmark::State &state) {
    frame_paths paths;
    for (auto _ : state)
        benchmark::DoNotOptimize(paths.unframe());
    state.SetBytesProcessed(state.iterations() * total_bytes(paths.packets));
}
BENCHMARK(BM_unframe_and_inflate);

void BM_zlib_uncompress(benchmark::State &state) {
    frame_paths paths;
    for (auto _ : state) {
        paths.zlib_uncompress();
        benchmark::DoNotOptimize(paths.plain.data());
    }
    state.SetBytesProcessed(state.iterations() * total_bytes(paths.packets));
}
BENCHMARK(BM_zlib_uncompress);

// Both of our paths against zlib in one run. Each step runs once untimed
// first, so that every timed step starts from the same warm caches.
void BM_frame_paths_vs_zlib(benchmark::State &state) {
    typedef std::chrono::steady_clock clock;
    frame_paths paths;
    clock::duration ours_out{}, zlib_out{}, ours_in{}, zlib_in{};
    // Each step runs once untimed, then once timed, and only the second run adds to total.
    auto timed = [](clock::duration &total, auto step) {
        step();
        clock::time_point start = clock::now();
        step();
        total += clock::now() - start;
    };
    for (auto _ : state) {
        timed(ours_out, [&] { paths.frame(); });
        timed(zlib_out, [&] { paths.zlib_compress(); });
        timed(ours_in, [&] { benchmark::DoNotOptimize(paths.unframe()); });
        timed(zlib_in, [&] { paths.zlib_uncompress(); });
    }
    // zlib's time over ours: above 1 means ours is faster; zlib at 80 µs against ours at 100 µs
    // gives 0.8, the goal.
    state.counters["deflate_vs_zlib"] = (double)zlib_out.count() / (double)ours_out.count();
    state.counters["inflate_vs_zlib"] = (double)zlib_in.count() / (double)ours_in.count();
    // Size of the compressed frame on the wire, for comparison with zlib's output.
    state.counters["frame_bytes"] = paths.wire_size;
    state.SetBytesProcessed(state.iterations() * total_bytes(paths.packets));
}
BENCHMARK(BM_frame_paths_vs_zlib);

} // namespace
