/*
 * Turns the received byte stream in input into packets. frame_ready takes a header as soon as it
 * is queued: its first two bytes are a little-endian body length and its third is a crypto type.
 * It then reports whether the whole body has arrived. get_frame calls try_pull_frame, which reads
 * the body into frame_store, checks the crypto type and the kind byte, and inflates the rest into
 * inflated when the deflate bit is set. A frame is handed out whole or, for a batch, as a run of
 * packets each led by a two-byte little-endian length; any failure drops the frame with a log
 * line.
 */
#include "net/packet_unframer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "runtime/log_sink.h"

namespace {

void log_int(const char *format, int a) {
    char line[200];
    snprintf(line, sizeof(line), format, a);
    library_log_message(line, vond_log_error, vond_log_sockets);
}

// Like log_int with two numbers; bits is passed on as the log level and is not formatted into the
// line.
void log_ints(const char *format, int a, int b, int bits) {
    char line[200];
    snprintf(line, sizeof(line), format, a, b);
    library_log_message(line, bits, vond_log_sockets);
}

// Copies one frame to the caller, cut to the destination's size. A cut is an
// error; a destination that could not hold the largest frame is warned about.
int copy_out(void *destination, int size, const unsigned char *frame, int length,
             const char *what) {
    char line[200];
    int copied = length;
    if (size < length) {
        snprintf(line, sizeof(line),
                 "Error in vond_socket_packet_unframer::get_frame(), %s %d is too small for "
                 "frame of size %d.",
                 what, size, length);
        library_log_message(line, vond_log_error, vond_log_sockets);
        // Example: size 100 and a 300-byte frame copy 100 bytes and return 100, and the other 200
        // bytes are lost.
        copied = size;
    } else if (size < vond_frame_max_packet) {
        snprintf(line, sizeof(line),
                 "Warning in vond_socket_packet_unframer::get_frame(), %s %d is smaller than %d, "
                 "possible data loss in the future.",
                 what, size, vond_frame_max_packet);
        library_log_message(line, vond_log_misuse, vond_log_sockets);
    }
    // A zero-length packet returns 0, the same value get_frame gives when nothing was handed out.
    if (copied > 0) memcpy(destination, frame, (size_t)copied);
    return copied;
}

} // namespace

// header_read is left alone here because try_pull_frame already cleared it, so the next
// frame_ready starts on a new header.
void vond_socket_packet_unframer::reset() {
    single_frame = 0;
    batch = 0;
    position = nullptr;
    remaining = 0;
}

// While a frame is still being handed out this answers 1 at once, so a queued next frame is not
// looked at until the current one is used up. A header is taken only once; later calls just wait
// for the body length to be queued.
int vond_socket_packet_unframer::frame_ready() {
    if (single_frame || batch) return 1;
    if (!header_read) {
        if (input.queued_length() < vond_frame_header_bytes) return 0;
        unsigned char header[vond_frame_header_bytes];
        input.read_block(header, vond_frame_header_bytes);
        // Example: header bytes 0x10 0x02 give remaining = 0x0210 = 528 body bytes.
        remaining = header[0] | (header[1] << 8);
        crypto_type = header[2];
        header_read = 1;
    }
    return input.queued_length() >= remaining;
}

// Reads and throws away up to n queued bytes through frame_store in pieces it can hold; it stops
// early when the queue yields nothing and does nothing for n of zero or below.
void vond_socket_packet_unframer::discard_input(int n) {
    while (n > 0) {
        int chunk = n < vond_frame_store_bytes ? n : vond_frame_store_bytes;
        int got = input.read_block(frame_store, chunk);
        if (got <= 0) break;
        n -= got;
    }
}

// Runs only after frame_ready saw the whole body queued; on return 1 exactly one of single_frame
// or batch is set.
int vond_socket_packet_unframer::try_pull_frame() {
    int length = remaining;
    // Cleared before any check, so every way out, kept or dropped, leaves the next frame_ready to
    // read a new header.
    header_read = 0;
    if (length < 1 || length > vond_frame_max_body) {
        // An out-of-range body is still taken off the queue so the next header is read from the
        // right place; a negative length discards nothing.
        discard_input(length);
        log_int(
            "Error in vond_socket_packet_unframer::try_pull_frame(), frame length %d out of range, "
            "frame dropped.",
            length);
        reset();
        return 0;
    }
    if (input.read_block(frame_store, length) != length) {
        // frame_ready saw the bytes; should the queue disagree, drop the frame
        // rather than hand out a part of it.
        log_int("Error in vond_socket_packet_unframer::try_pull_frame(), short frame of length %d "
                "dropped.",
                length);
        reset();
        return 0;
    }
    // The crypto type is checked only after the body is consumed, so an unsupported one drops just
    // this frame and keeps the stream in step.
    position = frame_store;
    if (crypto_type != 0) {
        log_int(
            "Error in vond_socket_packet_unframer::try_pull_frame(), crypto type %d not supported.",
            crypto_type);
        reset();
        return 0;
    }
    // The first body byte is the kind: the deflate bit means the rest is compressed, the batch bit
    // that the result holds several packets. Other bits are refused only when the deflate bit is
    // clear.
    int kind = frame_store[0];
    // Example: a 100-byte body leaves 99 bytes after the kind byte, starting at frame_store + 1.
    remaining = length - 1;
    position = frame_store + 1;
    if (kind & vond_frame_kind_deflate) {
        if (!zlib_decompress(remaining)) {
            reset();
            return 0;
        }
    } else if (kind & ~(vond_frame_kind_deflate | vond_frame_kind_batch)) {
        log_int("Error in vond_socket_packet_unframer::try_pull_frame(), compression type %d not "
                "supported.",
                kind);
        reset();
        return 0;
    }
    if (kind & vond_frame_kind_batch)
        batch = 1;
    else
        single_frame = 1;
    return 1;
}

// Inflates the n bytes at position into inflated in one call. The input must be one complete zlib
// stream whose output fits in vond_frame_max_payload bytes; on success position and remaining
// describe the inflated bytes instead.
int vond_socket_packet_unframer::zlib_decompress(int n) {
    z_stream z;
    memset(&z, 0, sizeof(z));
    if (inflateInit(&z) != Z_OK) {
        library_log_message(
            "Error in vond_socket_packet_unframer::zlib_decompress(), zlib init failed?",
            vond_log_error, vond_log_sockets);
        return 0;
    }
    z.next_in = position;
    z.avail_in = (uInt)n;
    z.next_out = inflated;
    z.avail_out = vond_frame_max_payload;
    int rc = inflate(&z, Z_FINISH);
    int produced = (int)z.total_out;
    int left = (int)z.avail_in;
    inflateEnd(&z);
    // With Z_FINISH, any result but Z_STREAM_END counts as a failure, including output space
    // running out, so a frame inflating past the buffer is refused here.
    if (rc != Z_STREAM_END) {
        library_log_message(
            "Error in vond_socket_packet_unframer::zlib_decompress(), zlib inflate failed.",
            vond_log_error, vond_log_sockets);
        return 0;
    }
    // Input bytes left after the end of the stream make the frame malformed.
    if (left) {
        library_log_message(
            "Error in vond_socket_packet_unframer::zlib_decompress(), zlib inflate left behind "
            "available bytes.",
            vond_log_error, vond_log_sockets);
        return 0;
    }
    position = inflated;
    remaining = produced;
    return 1;
}

// Each call hands out at most one packet. A batch stays open across calls until its bytes are used
// up, while a single frame is handed out whole and closed at once.
int vond_socket_packet_unframer::get_frame(void *destination, int size) {
    if (!frame_ready()) return 0;
    if (!single_frame && !batch && !try_pull_frame()) return 0;
    // A negative size becomes 0, so copy_out logs a cut and copies nothing.
    if (size < 0) size = 0;
    if (batch) {
        if (!position) {
            char line[200];
            snprintf(line, sizeof(line),
                     "Error in vond_socket_packet_unframer::get_frame(), null internal frame, fp "
                     "%d, mfp %d, ds %d.",
                     single_frame, batch, remaining);
            library_log_message(line, vond_log_error, vond_log_sockets);
            reset();
            return 0;
        }
        // Each packet in a batch needs its two-byte length; fewer bytes left means a malformed
        // batch, and it is dropped.
        if (remaining < 2) {
            log_ints("Error in vond_socket_packet_unframer::get_frame(), internal frame size is "
                     "%d, remaining "
                     "data size %d.",
                     2, remaining, vond_log_error);
            reset();
            return 0;
        }
        // Example: bytes 0x05 0x00 give a 5-byte packet; with remaining 12, 10 are left after the
        // length, 5 are copied and 5 stay for the next call.
        int m = position[0] | (position[1] << 8);
        position += 2;
        remaining -= 2;
        if (m > remaining) {
            log_ints("Error in vond_socket_packet_unframer::get_frame(), internal frame size is "
                     "%d, remaining "
                     "data size %d.",
                     m, remaining, vond_log_error);
            reset();
            return 0;
        }
        int copied = copy_out(destination, size, position, m, "multi destination size");
        position += m;
        remaining -= m;
        // The batch closes only once its last byte is handed out; until then frame_ready keeps
        // answering 1.
        if (remaining < 1) reset();
        return copied;
    }
    int copied = copy_out(destination, size, position, remaining, "destination size");
    reset();
    return copied;
}
