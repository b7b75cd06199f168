// Any byte stream as what a client sends to the server side, arriving in
// chunks of varying size and answered as it is read. Nothing is called back
// after a failure or once a bad request was answered; a body never exceeds
// its Content-Length; and whatever the requests held (paths, queries, hosts,
// cookies echoed back), every reply line is one of the processor's own,
// ended by CR LF.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/http_data_processor.h"
#include "runtime/log_sink.h"

namespace {

struct watch {
    int received = 0;
    int completed = 0;
    int64_t body = 0;
};

void check_fields(const vond_http_data_processor_oline *p) {
    if (strnlen(p->received_method, sizeof p->received_method) >= sizeof p->received_method ||
        strnlen(p->request_host, sizeof p->request_host) >= sizeof p->request_host ||
        strnlen(p->request_path, sizeof p->request_path) >= sizeof p->request_path ||
        strnlen(p->request_query, sizeof p->request_query) >= sizeof p->request_query)
        abort();
}

int received(vond_http_data_processor_oline *p, void *w) {
    auto *seen = static_cast<watch *>(w);
    if (p->failed || p->discard || seen->received != seen->completed) abort();
    check_fields(p);
    seen->received++;
    seen->body = 0;
    return 1;
}

int data(vond_http_data_processor_oline *p, void *w, const char *bytes, int n) {
    auto *seen = static_cast<watch *>(w);
    if (p->failed || p->discard || n <= 0 || !bytes || seen->received != seen->completed + 1)
        abort();
    seen->body += n;
    if (!p->receiving_chunked && p->content_length >= 0 && seen->body > p->content_length) abort();
    return 1;
}

// Answers with what the request brought, as a careless server would.
int complete(vond_http_data_processor_oline *p, void *w) {
    auto *seen = static_cast<watch *>(w);
    if (p->failed || p->discard || seen->received != seen->completed + 1) abort();
    seen->completed++;
    check_fields(p);
    for (vond_http_cookie *c = p->incoming_cookies; c; c = c->next)
        p->set_outgoing_cookie(c->key, c->value, p->request_host, 60, 1);
    switch ((unsigned char)p->request_path[0] % 4) {
    case 0:
        p->send_response_301(p->request_path);
        break;
    case 1:
        p->send_response(200, (unsigned char)p->request_query[0] % 16, 0, p->request_query);
        break;
    case 2:
        p->send_response_501();
        break;
    default:
        p->send_response(404, vond_http_type_text_plain, 0, "Not Found");
    }
    return 1;
}

void on_close(vond_http_data_processor_oline *, void *) {}

const char *const reply_lines[] = {
    "HTTP/1.1 ",         "HTTP/1.0 ",  "Content-Type: ", "Content-Length: 0",
    "Connection: close", "Location: ", "Set-Cookie: ",
};

void check_replies(const std::string &out) {
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find("\r\n", at);
        if (end == std::string::npos) abort();
        std::string line = out.substr(at, end - at);
        if (line.find_first_of("\r\n") != std::string::npos) abort();
        bool known = line.empty();
        for (const char *start : reply_lines)
            known = known || line.compare(0, strlen(start), start) == 0;
        if (!known) abort();
        at = end + 2;
    }
}

void drain(vond_http_data_processor_oline &p, std::string &out) {
    char buffer[512];
    int n;
    while ((n = p.get_outgoing_data(buffer, sizeof buffer)) > 0)
        out.append(buffer, (size_t)n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    static int quiet = (library_log_disable(), 1);
    (void)quiet;
    if (size < 1) return 0;
    watch seen;
    vond_http_data_processor_oline processor;
    processor.use_http_1_0 = bytes[0] & 1;
    if (bytes[0] & 2) processor.set_cookie_prefix("qm_");
    processor.user_data = &seen;
    processor.callback_message_received = received;
    processor.callback_message_complete = complete;
    processor.callback_content_data_received = data;
    processor.callback_close = on_close;
    std::string out;
    // The first byte picks the chunk size, as reads of a socket would split it.
    size_t chunk = 1 + (bytes[0] >> 2) * 13;
    for (size_t at = 1; at < size; at += chunk) {
        size_t n = size - at < chunk ? size - at : chunk;
        int r = processor.process_incoming_data(reinterpret_cast<const char *>(bytes + at), (int)n);
        drain(processor, out);
        if (r < 0 && !processor.failed) abort();
        if (r <= 0) break;
    }
    check_replies(out);
    return 0;
}
