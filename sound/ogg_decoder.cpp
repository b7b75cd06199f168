/*
 * Decodes a whole Ogg Vorbis file into one buffer of 16-bit samples. The path is opened through
 * the regular-file helper and handed to the Tremor decoder, then opened again by
 * ogg_pages_complete to check the page structure before any decoding. The stream's length and
 * channel count fix the buffer size, which must not exceed max_bytes. Each failure after ov_open
 * releases the decoder with ov_clear, and data and size are only filled at the end, so an error
 * leaves pcm holding no data.
 */
#include "sound/ogg_decoder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include <ogg/ogg.h>
#include <tremor/ivorbisfile.h>

#include "runtime/log_sink.h"
#include "runtime/regular_file.h"

namespace {

// As large as a file the updater fetches. Only a regular file is read: a
// FIFO or device would block or never end. A player's own link is followed.
const int64_t max_file_size = 64ll << 20;

FILE *open_sound_file(const char *path) {
    return vond_fopen_regular_file(path, max_file_size, vond_regular_file_follow_links, nullptr);
}

void ogg_log(int bits, const char *format, ...) __attribute__((format(printf, 2, 3)));

void ogg_log(int bits, const char *format, ...) {
    // vsnprintf cuts a longer message at 5999 characters.
    char text[6000];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    library_log_message(text, bits, vond_log_ogg);
}

// 1 when the file is a run of intact Ogg pages ending in an end-of-stream
// page. The decoder quietly plays a cut-off file as a shorter one, and may
// conceal damaged pages; neither is a sound the pack meant.
int ogg_pages_complete(const char *path) {
    // Opened apart from the decoder's handle, so this scan has its own file position.
    FILE *file = open_sound_file(path);
    if (file == nullptr) return 0;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    ogg_page page;
    int pages = 0;
    int last_eos = 0;
    int damaged = 0;
    for (;;) {
        // 1 hands out a whole page, a negative value reports skipped bytes (lost sync or a bad
        // page), and 0 asks for more data.
        int r = ogg_sync_pageout(&sync, &page);
        if (r == 1) {
            pages++;
            // Only the last page's flag counts, so an end-of-stream page followed by further pages
            // fails the check.
            last_eos = ogg_page_eos(&page);
            continue;
        }
        if (r < 0) {
            damaged = 1;
            continue;
        }
        char *buffer = ogg_sync_buffer(&sync, 4096);
        size_t n = buffer != nullptr ? fread(buffer, 1, 4096, file) : 0;
        // End of file, a read error or a failed buffer ends the scan.
        if (n == 0) break;
        ogg_sync_wrote(&sync, static_cast<long>(n));
    }
    // Bytes read but never returned as a page; a cut-off final page leaves some behind.
    int leftover = sync.fill - sync.returned;
    ogg_sync_clear(&sync);
    fclose(file);
    return pages > 0 && last_eos && !damaged && leftover == 0;
}

} // namespace

int vond_ogg_decode_from_file_to_memory(const char *path, int32_t max_bytes, vond_ogg_pcm *pcm) {
    pcm->data.reset();
    pcm->size = 0;
    // Refused before the file is even opened.
    if (max_bytes < 1024) {
        ogg_log(vond_log_error,
                "vond_ogg_decode_from_file_to_memory() - max size smaller than 1024 bytes.");
        return vond_ogg_too_large;
    }
    FILE *file = path != nullptr ? open_sound_file(path) : nullptr;
    if (file == nullptr) {
        ogg_log(vond_log_warning,
                "Warning in vond_ogg_decode_from_file_to_memory() - unable to open file '%s'.",
                path != nullptr ? path : "(null)");
        return vond_ogg_cannot_open;
    }
    OggVorbis_File vf;
    // A failed ov_open has not taken the file, so it is closed here.
    if (ov_open(file, &vf, nullptr, 0) < 0) {
        ogg_log(vond_log_warning,
                "Warning in vond_ogg_decode_from_file_to_memory() - not an Ogg bitstream?");
        fclose(file);
        return vond_ogg_unusable;
    }
    // From here on ov_clear closes the file as well.
    if (!ogg_pages_complete(path)) {
        ogg_log(vond_log_warning,
                "Warning in vond_ogg_decode_from_file_to_memory() - truncated or damaged "
                "Ogg stream.");
        ov_clear(&vf);
        return vond_ogg_unusable;
    }
    // Positions the decoder at the first sample before anything is read.
    if (ov_pcm_seek(&vf, 0) != 0) {
        ogg_log(vond_log_warning,
                "Warning in vond_ogg_decode_from_file_to_memory() - unable to seek to the "
                "first sample.");
        ov_clear(&vf);
        return vond_ogg_unusable;
    }
    vorbis_info *info = ov_info(&vf, -1);
    if (info == nullptr) {
        ogg_log(vond_log_warning,
                "Warning in vond_ogg_decode_from_file_to_memory() - unable to fetch vfile info.");
        ov_clear(&vf);
        return vond_ogg_unusable;
    }
    // Set even when a later check fails; only data and size are kept empty on failure.
    pcm->rate = static_cast<int32_t>(info->rate);
    pcm->channels = info->channels;

    // A stream that cannot tell its length (negative) or claims no channels
    // gives no buffer size to trust.
    ogg_int64_t total = ov_pcm_total(&vf, -1);
    if (total < 0 || info->channels < 1) {
        ogg_log(vond_log_warning,
                "Warning in vond_ogg_decode_from_file_to_memory() - unusable stream length %lld "
                "or channel count %d.",
                static_cast<long long>(total), info->channels);
        ov_clear(&vf);
        return vond_ogg_unusable;
    }
    // Checked before multiplying, so a huge total cannot wrap around.
    int64_t expected = max_bytes + int64_t(1);
    // total counts samples per channel, and bytes are total times channels times 2: 44100 stereo
    // samples give 176400 bytes. A total above max_bytes would give a product above it too, since
    // channels is at least 1, so expected stays at max_bytes + 1 and is refused.
    if (total <= max_bytes) expected = static_cast<int64_t>(total) * info->channels * 2;
    if (expected > max_bytes) {
        ogg_log(vond_log_warning,
                "Warning in vond_ogg_decode_from_file_to_memory() - file is too large for "
                "constraint, estimated size %ld.",
                static_cast<long>(expected));
        ov_clear(&vf);
        return vond_ogg_too_large;
    }

    std::unique_ptr<int16_t[]> data;
    // A zero-length stream allocates nothing and leaves data null.
    if (expected > 0) {
        // (expected + 1) / 2 rounds the element count up, so an odd byte count still fits.
        data.reset(new (std::nothrow) int16_t[(expected + 1) / 2]);
        if (!data) {
            ogg_log(vond_log_warning,
                    "Warning in vond_ogg_decode_from_file_to_memory() - unable to allocate %ld "
                    "bytes.",
                    static_cast<long>(expected));
            ov_clear(&vf);
            return vond_ogg_too_large;
        }
    }
    // Null when expected is 0; the loop then never runs, so nothing is written through it.
    char *out = reinterpret_cast<char *>(data.get());
    int64_t got = 0;
    char piece[4096];
    while (got < expected) {
        int bitstream = 0;
        // ov_read returns a byte count, 0 at the end of the stream and a negative value on a
        // decode error; bitstream is not used.
        long n = ov_read(&vf, piece, sizeof piece, &bitstream);
        if (n == 0) break;
        if (n < 0) {
            ogg_log(vond_log_warning,
                    "Warning in vond_ogg_decode_from_file_to_memory() - error in ogg bitstream.");
            ov_clear(&vf);
            return vond_ogg_unusable;
        }
        if (got + n > expected) {
            ogg_log(vond_log_notice,
                    "Warning in vond_ogg_decode_from_file_to_memory() - read data past end of "
                    "buffer?  Got %ld, expected %ld.",
                    static_cast<long>(got + n), static_cast<long>(expected));
            // Keeps the copy inside the buffer when the decoder gives more than the stated length.
            n = static_cast<long>(expected - got);
        }
        memcpy(out + got, piece, static_cast<size_t>(n));
        got += n;
    }
    // A short read is kept; size records the bytes actually decoded.
    if (got != expected)
        ogg_log(vond_log_notice,
                "Warning in vond_ogg_decode_from_file_to_memory() - done reading, total size %ld, "
                "expected %ld.",
                static_cast<long>(got), static_cast<long>(expected));
    ov_clear(&vf);
    pcm->data = std::move(data);
    pcm->size = static_cast<int32_t>(got);
    // Drops an empty buffer, so data is null exactly when size is 0.
    if (pcm->size == 0) pcm->data.reset();
    return vond_ogg_ok;
}
