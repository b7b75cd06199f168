// vond_socket_packet_framer: turns outgoing packets into frames. Packets sent
// during one main-loop pass are batched into one frame, deflated when that
// makes it smaller; finished frames wait in the output queue for the socket.
#pragma once

#include <cstdint>

#include "net/packet_frame_format.h"
#include "net/socket_data_queue.h"

class vond_socket_buffer;

class vond_socket_packet_framer {
  public:
    vond_socket_packet_framer() = default;
    vond_socket_packet_framer(const vond_socket_packet_framer &) = delete;
    vond_socket_packet_framer &operator=(const vond_socket_packet_framer &) = delete;

    // 1 sent or batched, 0 failed (logged; the out-of-space flag is set).
    int send(const void *packet, int n);
    // 1 when a batch is waiting or framed bytes are queued.
    int output_available() const;
    // Frames the batch now.
    void flush();
    // Moves up to the buffer's free space of framed bytes into it, framing a
    // waiting batch first when the queue alone would not fill it. Bytes moved.
    int fill_socket_buffer(vond_socket_buffer *buffer);
    // The same into a plain buffer of n bytes.
    int read_output(void *destination, int n);
    // Flushes under the old flags, then takes the new ones.
    void set_flags(int new_flags);
    // Reads and clears the out-of-space flag.
    int take_out_of_space();

    vond_socket_data_queue output;
    int32_t flags = vond_framer_flag_compress | vond_framer_flag_batch;
    unsigned char batch[vond_frame_store_bytes];
    int32_t batch_length = 0;
    int32_t batch_count = 0;
    int32_t out_of_space = 0;

  private:
    int store_frame_internal(const unsigned char *packet, int n);
    int pack_outgoing_frame(const unsigned char *payload, int n, int kind);
    // The body's length in work, or -1.
    int try_compress_frame(const unsigned char *payload, int n, int kind);

    unsigned char work[vond_frame_max_payload];
};
