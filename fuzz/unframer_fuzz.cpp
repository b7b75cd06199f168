// Any byte stream into the unframer, arriving in chunks of varying size: every
// frame is handed out or dropped, memory stays bounded, nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "net/packet_unframer.h"
#include "runtime/log_sink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static unsigned char area[vond_frame_max_payload];
    static int quiet = (library_log_disable(), 1);
    (void)quiet;
    if (size < 1) return 0;
    std::unique_ptr<vond_socket_packet_unframer> unframer(new vond_socket_packet_unframer);
    // The first byte picks the chunk size, as reads of a socket would split it.
    size_t chunk = 1 + data[0] * 37;
    // Some pulls with a small destination, as a careless caller would make.
    int small = data[0] & 1;
    for (size_t at = 1; at < size; at += chunk) {
        size_t n = size - at < chunk ? size - at : chunk;
        unframer->input.write_data(data + at, (int)n);
        while (unframer->frame_ready()) {
            int got = unframer->get_frame(area, small ? 100 : (int)sizeof(area));
            if (got < 0 || got > (small ? 100 : vond_frame_max_payload)) abort();
        }
        // Whatever waits must be less than one whole frame plus its header.
        if (unframer->input.queued_length() > vond_frame_store_bytes + 3) abort();
    }
    return 0;
}
