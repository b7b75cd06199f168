// Any byte stream from the game server into the telnet and tagged-text parser,
// in packet mode and text mode, cut into reads at places the input chooses.
// Whatever arrives, every text chunk and tag handed on must stay within its
// limits and be terminated where promised; nothing may crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/telnet_protocol_parser.h"
#include "runtime/debug_log.h"
#include "runtime/log_sink.h"

namespace {

class checking_sink : public telnet_parser_sink {
  public:
    void begin_socket_data() override {
        if (open) abort();
        open = 1;
    }
    void end_socket_data() override {
        if (!open) abort();
        open = 0;
    }
    void display_socket_data(const char *text, int length) override {
        if (!open || length < 1 || length > telnet_protocol_parser::text_chunk_size) abort();
        volatile char last = text[length - 1];
        (void)last;
    }
    void process_tagged_data(const char *tag, const char *data, int length) override {
        if (!open || length < 0 || length > telnet_protocol_parser::max_data_length) abort();
        if (strlen(tag) > telnet_protocol_parser::max_name_length) abort();
        if (data[length] != 0) abort();
    }
    void input_echo_off() override {}
    void input_echo_on() override {}
    void ring_bell() override {}
    int open = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int quiet = (debug_log_level = 0, library_log_disable(), 1);
    (void)quiet;
    if (size < 2) return 0;
    // First byte: mode and the length of the reads the stream is cut into.
    int text_mode = data[0] & 1;
    size_t piece = (data[0] >> 1) ? size_t(data[0] >> 1) * 97 : size;
    data++;
    size--;
    checking_sink sink;
    telnet_protocol_parser parser(&sink);
    for (size_t at = 0; at < size; at += piece) {
        size_t n = size - at < piece ? size - at : piece;
        const char *bytes = reinterpret_cast<const char *>(data + at);
        if (text_mode)
            parser.process_rx_text(bytes, int(n));
        else
            parser.process_tagged_rx_text(bytes, int(n));
        if (sink.open) abort();
    }
    return 0;
}
