// Any byte stream as the answer to a GET, arriving in chunks of varying size:
// the processor accepts it, reports it or fails, and never delivers more body
// bytes than a given Content-Length, never completes a message twice without
// a new one, and never calls back after it failed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/http_data_processor.h"
#include "runtime/log_sink.h"

namespace {

struct watch {
    int64_t body = 0;
    int received = 0;
    int completed = 0;
};

int received(vond_http_data_processor_oline *p, void *w) {
    if (p->failed) abort();
    if (p->status_code <= 0 || p->status_code / 100 == 1) abort();
    static_cast<watch *>(w)->received++;
    static_cast<watch *>(w)->body = 0;
    return 1;
}
int complete(vond_http_data_processor_oline *p, void *w) {
    auto *seen = static_cast<watch *>(w);
    if (p->failed || seen->completed >= seen->received) abort();
    seen->completed++;
    return 1;
}
int data(vond_http_data_processor_oline *p, void *w, const char *bytes, int n) {
    auto *seen = static_cast<watch *>(w);
    if (p->failed || n <= 0 || !bytes || seen->received == 0) abort();
    seen->body += n;
    if (p->content_length >= 0 && !p->receiving_chunked && seen->body > p->content_length) abort();
    return 1;
}
void on_close(vond_http_data_processor_oline *, void *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    static int quiet = (library_log_disable(), 1);
    (void)quiet;
    if (size < 1) return 0;
    watch seen;
    vond_http_data_processor_oline processor;
    processor.keep_alive_off = bytes[0] & 1;
    processor.user_data = &seen;
    processor.callback_message_received = received;
    processor.callback_message_complete = complete;
    processor.callback_content_data_received = data;
    processor.callback_close = on_close;
    if (!processor.start_http_GET("fuzz.example", (bytes[0] & 2) ? "/" : "/a b")) abort();
    char sink[256];
    while (processor.get_outgoing_data(sink, sizeof sink) > 0) {
    }
    // The first byte picks the chunk size, as reads of a socket would split it.
    size_t chunk = 1 + (bytes[0] >> 2) * 13;
    for (size_t at = 1; at < size; at += chunk) {
        size_t n = size - at < chunk ? size - at : chunk;
        int r = processor.process_incoming_data(reinterpret_cast<const char *>(bytes + at), (int)n);
        if (r < 0) {
            if (!processor.failed) abort();
            break;
        }
    }
    return 0;
}
