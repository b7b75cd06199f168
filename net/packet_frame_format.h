// The packet frame layout shared by the framer and the unframer: a 3-byte
// header (body length L, little-endian, then the crypto type 0) and a body of
// one kind byte plus a payload that is one packet or a batch of entries.
#pragma once

enum {
    vond_frame_header_bytes = 3,
    // Largest body length L on the wire.
    vond_frame_max_body = 65529,
    // Largest payload after inflating, and the frame store's working size.
    vond_frame_max_payload = 65530,
    vond_frame_store_bytes = 65532,
    // Largest packet the framer takes (type included), and a batch's limit.
    vond_frame_max_packet = 65000,
    // Packets this short are never worth deflating.
    vond_frame_min_compress = 12,
    vond_frame_kind_deflate = 0x01,
    vond_frame_kind_batch = 0x10,
    vond_framer_flag_compress = 0x01,
    vond_framer_flag_batch = 0x10,
};
