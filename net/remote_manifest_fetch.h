// Fetches the web server's compressed file list (gzip or zlib) over HTTP and
// parses its record lines as they are inflated. The list is bounded where it
// enters: compressed and inflated size, record count.
#pragma once

#include <cstdint>
#include <zlib.h>

#include "net/file_manifest.h"
#include "runtime/fixed_string.h"

enum : int64_t {
    remote_list_max_compressed = 16ll << 20,
    remote_list_max_inflated = 64ll << 20,
    remote_list_max_records = 100000,
};

struct http_fetch_remote_manifest_data {
    http_fetch_remote_manifest_data();
    ~http_fetch_remote_manifest_data();
    http_fetch_remote_manifest_data(const http_fetch_remote_manifest_data &) = delete;
    http_fetch_remote_manifest_data &operator=(const http_fetch_remote_manifest_data &) = delete;

    // The number of records, or -1 when the list could not be fetched, was
    // not one whole compressed stream, broke a limit or held a syntax error
    // (the records are freed then).
    int fetch(const char *host, int port, const char *path);
    // Closes the inflate stream.
    void finish();

    // Data fed in as the downloader delivers it; 0 fails the download.
    int take_compressed(const unsigned char *bytes, int length);
    // Ends the text: a last line without LF is parsed. 0 on a syntax error or
    // when the compressed stream never ended.
    int end_of_data();

    vond_fixed_string line;
    int line_dropped = 0;
    pvx_file_record *first = nullptr;
    pvx_file_record *last = nullptr;
    int32_t count = 0;
    z_stream stream;
    int stream_open = 0;
    int stream_ended = 0;
    int failed = 0;
    int64_t compressed_bytes = 0;
    int64_t inflated_bytes = 0;

    void (*progress_callback)(void *user_data, int64_t received, int64_t expected) = nullptr;
    void *progress_user_data = nullptr;

  private:
    int split_lines(const unsigned char *bytes, size_t length);
    int parse_current_line();
    void free_records();
};
