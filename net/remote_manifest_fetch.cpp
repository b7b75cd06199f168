/*
 * Downloads a compressed file list over HTTP and turns it into a linked list of file records while
 * the bytes are still arriving. fetch resets all state, opens a zlib inflate stream and runs a
 * downloader whose data callback feeds take_compressed. take_compressed inflates into a 64 KiB
 * buffer, split_lines gathers the output into the current line, and parse_current_line parses each
 * finished line and appends its record. After the download, end_of_data requires that the stream
 * ended and parses a last line without LF. Any broken limit or syntax error sets failed, after
 * which the callbacks return 0 and fetch frees the records and returns -1.
 */
#include "net/remote_manifest_fetch.h"

#include <cstring>

#include "net/http_downloader.h"
#include "runtime/log_sink.h"

namespace {

// user_data is the fetch object that fetch hands to the downloader, and take_compressed's 0 goes
// straight back to the downloader to stop it.
int data_callback(void *user_data, const char *bytes, int length) {
    return static_cast<http_fetch_remote_manifest_data *>(user_data)->take_compressed(
        reinterpret_cast<const unsigned char *>(bytes), length);
}

void progress_callback(void *user_data, int64_t received, int64_t expected) {
    // Progress is forwarded only when the owner set progress_callback on this object; otherwise it
    // is dropped.
    auto *fetch = static_cast<http_fetch_remote_manifest_data *>(user_data);
    if (fetch->progress_callback)
        fetch->progress_callback(fetch->progress_user_data, received, expected);
}

} // namespace

http_fetch_remote_manifest_data::http_fetch_remote_manifest_data() {
    // zlib reads zalloc, zfree and opaque from the stream, and zero values select its default
    // allocator.
    memset(&stream, 0, sizeof stream);
}

http_fetch_remote_manifest_data::~http_fetch_remote_manifest_data() {
    // The inflate stream is ended before the records are released; finish is a no-op when no
    // stream is open.
    finish();
    free_records();
}

void http_fetch_remote_manifest_data::finish() {
    if (stream_open) inflateEnd(&stream);
    stream_open = 0;
}

void http_fetch_remote_manifest_data::free_records() {
    pvx_file_record_free_list(first);
    first = last = nullptr;
    count = 0;
}

int http_fetch_remote_manifest_data::fetch(const char *host, int port, const char *path) {
    // Clearing every field first lets one object be reused for several fetches, with no records or
    // partial line carried over.
    free_records();
    finish();
    line.clear();
    line_dropped = stream_ended = failed = 0;
    compressed_bytes = inflated_bytes = 0;
    memset(&stream, 0, sizeof stream);
    // A windowBits of 47 is zlib's 32 + 15: the header is detected automatically as gzip or zlib,
    // with a 15-bit window.
    if (inflateInit2(&stream, 47) != Z_OK) return -1;
    stream_open = 1;

    vond_http_downloader downloader;
    downloader.data_callback = data_callback;
    downloader.progress_callback = ::progress_callback;
    downloader.user_data = this;
    // failed is tested as well, so an error recorded inside a callback fails the fetch whatever
    // the downloader returns.
    int ok = downloader.set_connection(host, port, 0) && downloader.download(host, path) && !failed;
    ok = ok && end_of_data();
    finish();
    if (!ok) {
        // On failure the caller never sees a partial list: the records are freed and -1 is
        // returned.
        free_records();
        return -1;
    }
    return count;
}

int http_fetch_remote_manifest_data::take_compressed(const unsigned char *bytes, int length) {
    if (failed || length < 0) return 0;
    compressed_bytes += length;
    // The limit applies to the running total before anything is inflated, so a chunk that pushes
    // the total past 16,777,216 bytes is refused whole.
    if (compressed_bytes > remote_list_max_compressed) {
        library_log_message(
            "Error in http_fetch_remote_manifest_data::download_data_callback(), the file list is "
            "larger than 16 MiB.",
            vond_log_error, vond_log_updater);
        failed = 1;
        return 0;
    }
    // Bytes after the stream end still count toward the compressed limit but are not inflated.
    if (stream_ended) return 1; // bytes after the end of the stream are not part of the list
    stream.next_in = const_cast<unsigned char *>(bytes);
    stream.avail_in = (unsigned)length;
    unsigned char piece[65536];
    while (stream.avail_in > 0) {
        stream.next_out = piece;
        stream.avail_out = sizeof piece;
        int result = inflate(&stream, Z_NO_FLUSH);
        size_t produced = sizeof piece - stream.avail_out;
        // A Z_BUF_ERROR that still produced output counts as progress; any other error code, such
        // as corrupt data, fails the download.
        if (result != Z_OK && result != Z_STREAM_END && !(result == Z_BUF_ERROR && produced)) {
            library_log_message(
                "Error in http_fetch_remote_manifest_data::download_data_callback(), ZLip "
                "inflate failed?",
                vond_log_error, vond_log_updater);
            failed = 1;
            return 0;
        }
        inflated_bytes += (int64_t)produced;
        // The check runs before split_lines, so no bytes from the piece that crosses the 64 MiB
        // limit are parsed.
        if (inflated_bytes > remote_list_max_inflated) {
            library_log_message(
                "Error in http_fetch_remote_manifest_data::download_data_callback(), the file list "
                "inflates to more than 64 MiB.",
                vond_log_error, vond_log_updater);
            failed = 1;
            return 0;
        }
        if (!split_lines(piece, produced)) return 0;
        if (result == Z_STREAM_END) {
            stream_ended = 1;
            break;
        }
        if (produced == 0 && stream.avail_in > 0 && result == Z_BUF_ERROR) break;
    }
    return 1;
}

int http_fetch_remote_manifest_data::split_lines(const unsigned char *bytes, size_t length) {
    for (size_t i = 0; i < length; i++) {
        unsigned char c = bytes[i];
        if (c != '\n') {
            // A NUL would end the text early; as a control byte the name
            // rule refuses it.
            if (line.length() < 5999)
                line.append_char(c ? (char)c : '\x01');
            else
                line_dropped = 1;
            continue;
        }
        if (!parse_current_line()) return 0;
    }
    return 1;
}

int http_fetch_remote_manifest_data::parse_current_line() {
    // A CR before the LF belongs to the line end; any other CR stays in the
    // name, which the name rule then refuses.
    vond_fixed_string text;
    text.assign(line.text());
    // Only one CR, and only at the very end of the line, is removed.
    if (text.len > 0 && text.buf[text.len - 1] == '\r') text.buf[--text.len] = 0;
    // The cut flag is saved before the reset so that the next line starts clean.
    int cut = line_dropped;
    line.clear();
    line_dropped = 0;
    pvx_file_record *record = nullptr;
    // A cut line is treated as a syntax error (-1) and never reaches the parser. A result of 0
    // means the line gives no record and is skipped.
    int parsed = cut ? -1 : pvx_file_manifest::parse_line(text.text(), "downloaded data", &record);
    if (cut) {
        library_log_message("Syntax error in downloaded data - line longer than 5999 characters:",
                            vond_log_failure, vond_log_updater);
        library_log_message(text.text(), vond_log_failure, vond_log_updater);
    }
    if (parsed < 0) {
        failed = 1;
        free_records();
        return 0;
    }
    if (parsed == 0) return 1;
    // The record that would be number 100001 is freed, and the whole list fails along with it.
    if (count >= remote_list_max_records) {
        pvx_file_record_free(record);
        library_log_message(
            "Error in http_fetch_remote_manifest_data::download_data_callback(), the file list "
            "holds more than 100000 records.",
            vond_log_error, vond_log_updater);
        failed = 1;
        free_records();
        return 0;
    }
    // Appending at the tail keeps the records in the order their lines arrived.
    if (last)
        last->next = record;
    else
        first = record;
    last = record;
    count++;
    return 1;
}

int http_fetch_remote_manifest_data::end_of_data() {
    if (failed) return 0;
    if (!stream_ended) {
        library_log_message(
            "Error in http_fetch_remote_manifest_data::fetch(), the file list's compressed stream "
            "never ended.",
            vond_log_error, vond_log_updater);
        return 0;
    }
    // A final line that has no LF is still parsed here.
    if (line.length() > 0 && !parse_current_line()) return 0;
    return 1;
}
