// vond_socket_packet_unframer: reads frames out of the received byte stream,
// inflates them and hands out their packets one by one. Any byte stream is
// safe input: a malformed frame is consumed whole and dropped with a log line,
// and no frame can claim more than 65535 bytes or inflate past 65530.
#pragma once

#include <cstdint>

#include "net/packet_frame_format.h"
#include "net/socket_data_queue.h"

class vond_socket_packet_unframer {
  public:
    vond_socket_packet_unframer() = default;
    vond_socket_packet_unframer(const vond_socket_packet_unframer &) = delete;
    vond_socket_packet_unframer &operator=(const vond_socket_packet_unframer &) = delete;

    // 1 when a packet is being handed out or a whole frame is queued.
    int frame_ready();
    // The next packet into destination (cut to size, logged); 0 when none came
    // out of the frame at hand.
    int get_frame(void *destination, int size);

    vond_socket_data_queue input;
    unsigned char frame_store[vond_frame_store_bytes];
    int32_t single_frame = 0;
    int32_t batch = 0;
    // Next byte to hand out: in frame_store, or in the inflate area.
    unsigned char *position = nullptr;
    // Body length once a header is read; then the bytes left to hand out.
    int32_t remaining = 0;
    int32_t crypto_type = 0;
    // A header has been taken and its body not yet.
    int32_t header_read = 0;

  private:
    // 1 when a frame is ready to hand out, 0 when it was dropped.
    int try_pull_frame();
    int zlib_decompress(int n);
    void reset();
    void discard_input(int n);

    unsigned char inflated[vond_frame_max_payload];
};
