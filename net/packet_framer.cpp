/*
 * Builds outgoing frames. send checks the packet's size and passes it to store_frame_internal.
 * Without batching, that frames the packet at once; with batching, it appends a 2-byte
 * little-endian length and the bytes to batch. flush frames the batch, sending a single entry as a
 * plain packet and several as one batch-kind frame. pack_outgoing_frame has try_compress_frame
 * write the kind byte and payload into work, deflated when that is no larger. It then appends the
 * 3-byte header and the body to output, which fill_socket_buffer and read_output drain.
 */
#include "net/packet_framer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "net/socket_buffer.h"
#include "runtime/log_sink.h"

int vond_socket_packet_framer::send(const void *packet, int n) {
    // Accepts packets of 1 to 65000 bytes; anything else is logged and counted as out of space.
    if (!packet || n < 1 || n > vond_frame_max_packet) {
        char line[160];
        snprintf(
            line, sizeof(line),
            "Error in vond_socket_packet_framer::store_frame_unchecked(), cannot build frame with "
            "input data size of %d.",
            n);
        library_log_message(line, vond_log_error, vond_log_sockets);
        out_of_space = 1;
        return 0;
    }
    if (!store_frame_internal((const unsigned char *)packet, n)) {
        out_of_space = 1;
        return 0;
    }
    return 1;
}

int vond_socket_packet_framer::store_frame_internal(const unsigned char *packet, int n) {
    // With batching off, each packet becomes its own frame at once with kind 0.
    if (!(flags & vond_framer_flag_batch)) return pack_outgoing_frame(packet, n, 0);
    // The entry lengths ride on top: a full batch holds at most 65002 bytes,
    // well inside one frame even when it does not compress.
    if (vond_frame_max_packet - batch_length < n) flush();
    if (batch_length + n > vond_frame_max_packet) {
        char line[160];
        snprintf(line, sizeof(line),
                 "Error in vond_socket_packet_framer::store_frame_internal(), bad data lengths %d "
                 "and %d.",
                 n, batch_length);
        library_log_message(line, vond_log_error, vond_log_sockets);
        return 0;
    }
    // The entry length is little-endian; n is at most 65000, so it fits in 16 bits.
    batch[batch_length] = (unsigned char)(n & 0xff);
    batch[batch_length + 1] = (unsigned char)(n >> 8);
    memcpy(batch + batch_length + 2, packet, (size_t)n);
    batch_length += n + 2;
    batch_count++;
    return 1;
}

void vond_socket_packet_framer::flush() {
    // A lone entry skips its 2-byte length and goes out as a plain packet, so the receiver sees no
    // batch overhead.
    if (batch_count == 1)
        pack_outgoing_frame(batch + 2, batch_length - 2, 0);
    else if (batch_count > 1)
        pack_outgoing_frame(batch, batch_length, vond_frame_kind_batch);
    batch_length = 0;
    batch_count = 0;
}

int vond_socket_packet_framer::try_compress_frame(const unsigned char *payload, int n, int kind) {
    if ((flags & vond_framer_flag_compress) && n >= vond_frame_min_compress) {
        z_stream z;
        memset(&z, 0, sizeof(z));
        if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) {
            library_log_message(
                "Error in vond_socket_packet_framer::try_compress_frame(), zlib init failed?",
                vond_log_error, vond_log_sockets);
            return -1;
        }
        z.next_in = (Bytef *)payload;
        z.avail_in = (uInt)n;
        // work[0] is kept for the kind byte. With avail_out at 65529, deflate cannot write past
        // the end of the 65530-byte work area.
        z.next_out = work + 1;
        z.avail_out = vond_frame_max_body;
        int rc = deflate(&z, Z_FINISH);
        int produced = (int)z.total_out;
        int left = (int)z.avail_in;
        deflateEnd(&z);
        if (rc != Z_STREAM_END) {
            library_log_message(
                "Error in vond_socket_packet_framer::try_compress_frame(), zlib deflate failed.",
                vond_log_error, vond_log_sockets);
            return -1;
        }
        if (left) {
            library_log_message(
                "Error in vond_socket_packet_framer::try_compress_frame(), zlib deflate left "
                "behind available bytes.",
                vond_log_error, vond_log_sockets);
            return -1;
        }
        // The deflated body is kept only when it is no larger than the input. The kind gains the
        // deflate bit, so a deflated batch is 0x11.
        if (produced <= n) {
            work[0] = (unsigned char)(kind | vond_frame_kind_deflate);
            return produced + 1;
        }
    }
    // A payload over 65529 bytes is not copied, because it would overrun work. n + 1 still comes
    // back, so pack_outgoing_frame rejects it as too large.
    if (n > vond_frame_max_body) return n + 1;
    work[0] = (unsigned char)kind;
    memcpy(work + 1, payload, (size_t)n);
    return n + 1;
}

int vond_socket_packet_framer::pack_outgoing_frame(const unsigned char *payload, int n, int kind) {
    int body = try_compress_frame(payload, n, kind);
    if (body < 0) return 0;
    if (body > vond_frame_max_body) {
        char line[160];
        snprintf(line, sizeof(line),
                 "Error in vond_socket_packet_framer::pack_outgoing_frame(), final frame size %d "
                 "is too large.",
                 body);
        library_log_message(line, vond_log_error, vond_log_sockets);
        return 0;
    }
    int room = output.get_remaining_space();
    // A negative room skips this check. Otherwise the header and body must both fit before either
    // is written.
    if (room >= 0 && room < body + vond_frame_header_bytes) {
        library_log_message(
            "Warning in vond_socket_packet_framer::pack_outgoing_frame(), out of space in "
            "outgoing data queue.",
            vond_log_error, vond_log_sockets);
        return 0;
    }
    // For example, a body of 300 bytes (0x012C) gives the header 0x2C, 0x01, 0, with crypto type
    // 0.
    unsigned char header[vond_frame_header_bytes] = {(unsigned char)(body & 0xff),
                                                     (unsigned char)(body >> 8), 0};
    if (output.write_data(header, vond_frame_header_bytes) != vond_frame_header_bytes ||
        output.write_data(work, body) != body) {
        library_log_message(
            "Warning in vond_socket_packet_framer::pack_outgoing_frame(), out of space in "
            "outgoing data queue.",
            vond_log_error, vond_log_sockets);
        return 0;
    }
    return 1;
}

int vond_socket_packet_framer::output_available() const {
    return batch_count > 0 || !output.is_empty();
}

int vond_socket_packet_framer::fill_socket_buffer(vond_socket_buffer *buffer) {
    int room = vond_socket_buffer_bytes - buffer->end;
    if (room <= 0) return 0;
    // If the queue is shorter than the free space, the batch is framed now so it can share the
    // buffer; for example, 100 queued bytes and 4000 free. Otherwise the batch keeps collecting.
    if (batch_count > 0 && output.queued_length() < room) flush();
    return buffer->fill_from_queue(output);
}

int vond_socket_packet_framer::read_output(void *destination, int n) {
    if (n <= 0) return 0;
    if (batch_count > 0 && output.queued_length() < n) flush();
    return output.read_block(destination, n);
}

void vond_socket_packet_framer::set_flags(int new_flags) {
    // The flush comes first so packets already batched are framed under the flags in force when
    // they arrived.
    flush();
    flags = new_flags;
}

int vond_socket_packet_framer::take_out_of_space() {
    int was = out_of_space;
    out_of_space = 0;
    return was;
}
