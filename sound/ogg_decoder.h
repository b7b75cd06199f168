// Whole-file Ogg Vorbis decoding into memory with the integer decoder, with
// an upper bound on the decoded size. Messages go through the log sink
// (category 8).
#pragma once

#include <cstdint>
#include <memory>

struct vond_ogg_pcm {
    std::unique_ptr<int16_t[]> data; // native-order samples, interleaved; null when size is 0
    int32_t size = 0;                // bytes
    int32_t rate = 0;                // Hz
    int32_t channels = 0;
};

enum {
    vond_ogg_ok = 0,
    vond_ogg_cannot_open = 1,
    vond_ogg_unusable = 2, // not Ogg Vorbis, corrupt, or no usable length
    vond_ogg_too_large = 3 // over max_bytes, or the memory could not be had
};

// Decodes path into pcm (replacing what it held). Returns one of the codes
// above; on anything but vond_ogg_ok pcm holds no data.
int vond_ogg_decode_from_file_to_memory(const char *path, int32_t max_bytes, vond_ogg_pcm *pcm);
