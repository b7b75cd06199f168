// Throughput of the telnet and tagged-text parser, alone and feeding the tag
// dispatcher, on a game stream of ANSI-coloured text with about 5% tags. The
// dispatcher run also reports heap allocations per tag (the goal is none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "client/tag_dispatcher.h"
#include "client/telnet_protocol_parser.h"
#include "sound/sound_switch.h"
#include "tests/support/null_panels.h"

namespace {

std::atomic<long> allocations{0};

// What the parser hands on is only counted.
class counting_sink : public telnet_parser_sink {
  public:
    void begin_socket_data() override {}
    void end_socket_data() override {}
    void display_socket_data(const char *, int length) override { text_bytes += length; }
    void process_tagged_data(const char *, const char *, int) override { tags++; }
    void input_echo_off() override {}
    void input_echo_on() override {}
    void ring_bell() override {}
    long text_bytes = 0;
    long tags = 0;
};

// About 1 MB as the server sends it: room descriptions, combat lines and
// prompts in ANSI colour (semicolons in the text doubled), with the tags a
// playing session receives.
const std::string &game_stream(long *tag_count) {
    static std::string stream;
    static long tags = 0;
    if (stream.empty()) {
        const char *lines[] = {
            "\x1b[1;;36mThe Old Mill\x1b[0m\r\n",
            "\x1b[0;;37mDust hangs in shafts of light falling through the broken roof. A great "
            "millstone, cracked down the middle, lies where it fell.\x1b[0m\r\n",
            "\x1b[1;;33mA rat\x1b[0;;37m is here, gnawing on a sack of grain.\r\n",
            "\x1b[1;;31mYou slash a rat with your sword!\x1b[0m\r\n",
            "\x1b[0;;32mObvious exits: north east down\x1b[0m\r\n",
            "Gossip: Anya says, 'anyone up for the crypt run tonight;; meet at the well'\r\n",
            "\x1b[0;;36m<120/140hp 45/60mn 88/100mv>\x1b[0m ",
        };
        const char *tag_texts[] = {
            ";shp;120 140 45 60 88 100;ehp;",
            ";sdirs;on BC;edirs;",
            ";senemyhp;73 a rat;eenemyhp;",
            ";sxpp;452 120 33;expp;",
            ";sareaname;The Old Mill;eareaname;",
            ";tbclear;",
            ";sevent;rcpong;eevent;",
            ";sgroup;Anya 100 120 50 60 70 80\nBorin 80 80 0 0 90 100\n;egroup;",
        };
        long tag_bytes = 0;
        for (int i = 0; stream.size() < 1000000; i++) {
            stream += lines[i % 7];
            if (tag_bytes * 20 < long(stream.size())) {
                const char *t = tag_texts[i % 8];
                stream += t;
                tag_bytes += long(std::string(t).size());
                tags++;
            }
        }
    }
    *tag_count = tags;
    return stream;
}

// The stream arrives in pieces the size of the packets that carry it.
template <typename F> void feed(const std::string &stream, F &&parse) {
    const int piece = 1400;
    for (size_t at = 0; at < stream.size(); at += piece) {
        int n = int(stream.size() - at < size_t(piece) ? stream.size() - at : size_t(piece));
        parse(stream.data() + at, n);
    }
}

void BM_TagParser(benchmark::State &state) {
    long tags = 0;
    const std::string &stream = game_stream(&tags);
    counting_sink sink;
    telnet_protocol_parser parser(&sink);
    for (auto _ : state)
        feed(stream, [&](const char *p, int n) { parser.process_tagged_rx_text(p, n); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    state.counters["tags_per_pass"] = double(sink.tags) / double(state.iterations());
}
BENCHMARK(BM_TagParser);

void BM_TagParserAndDispatcher(benchmark::State &state) {
    long tags = 0;
    const std::string &stream = game_stream(&tags);
    vond_sound_set_switched_on(0);
    null_panel_set set;
    int32_t session_state = 2, settings_dirty = 0, channel_divert = 0;
    time_t login_time = 0;
    int64_t ping_sent_time = 1;
    session_fields fields{session_state, login_time, ping_sent_time, settings_dirty,
                          channel_divert};
    tag_dispatcher dispatcher(set.panels, fields);
    telnet_protocol_parser parser(&dispatcher);
    long before = allocations.load();
    for (auto _ : state)
        feed(stream, [&](const char *p, int n) { parser.process_tagged_rx_text(p, n); });
    long allocated = allocations.load() - before;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    state.counters["allocations_per_tag"] =
        double(allocated) / (double(tags) * double(state.iterations()));
    vond_sound_set_switched_on(1);
}
BENCHMARK(BM_TagParserAndDispatcher);

} // namespace

// Counts every heap allocation of the benchmark program. Kept out of line so
// the compiler never pairs an inlined free with a new expression.
__attribute__((noinline)) void *operator new(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = malloc(size ? size : 1)) return p;
    abort();
}
__attribute__((noinline)) void operator delete(void *p) noexcept {
    free(p);
}
__attribute__((noinline)) void operator delete(void *p, size_t) noexcept {
    free(p);
}
