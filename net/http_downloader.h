// vond_http_downloader: one blocking HTTP GET over a vond_tcp_socket, the body
// handed to a file or to a data callback. Success means a complete status-200
// response: every byte of a given length, a whole chunked body, or, with no
// length, a body ended by the server's orderly close after the headers. A
// server that sends nothing for idle_limit_ms (60 s) fails the download.
// Made, used once and destroyed on one thread (the sound-pack updater's).
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <cstdio>

#include "net/tcp_socket.h"
#include "runtime/fixed_string.h"

class vond_http_data_processor_oline;

// Nonzero to go on; 0 fails the download.
typedef int (*vond_download_data_callback)(void *user_data, const char *bytes, int length);
// expected_length is -1 when the server gave none.
typedef void (*vond_download_progress_callback)(void *user_data, int64_t bytes_received,
                                                int64_t expected_length);

class vond_http_downloader {
  public:
    vond_http_downloader();
    ~vond_http_downloader();
    vond_http_downloader(const vond_http_downloader &) = delete;
    vond_http_downloader &operator=(const vond_http_downloader &) = delete;

    // Resolves host once (no cache); 1 when it has an address.
    int set_connection(const char *host, int port, int use_tls);
    // File mode: the body goes to destination_file_name, opened (and
    // truncated) only for a status-200 response. 1 success, 0 failure.
    int download(const char *host, const char *path, const char *destination_file_name);
    // Data-callback mode (or file mode with the name stored). host is the
    // text of the Host header; the address is the one set_connection found.
    int download(const char *host, const char *path);

    int use_tls = 0;
    int port = 0;
    sockaddr_in server_address;
    int has_address = 0;
    vond_fixed_string destination_file_name;
    FILE *destination = nullptr;
    int64_t expected_length = -1;
    int64_t bytes_received = 0;
    vond_tcp_socket socket;
    vond_download_data_callback data_callback = nullptr;
    vond_download_progress_callback progress_callback = nullptr;
    void *user_data = nullptr;

    // Time limits: the connect, each read or write call, and the longest the
    // server may stay silent, measured on the program's clock. Tests shorten
    // these; the defaults are the product's.
    int connect_limit_ms = 5000;
    int call_limit_ms = 5000;
    int idle_limit_ms = 60000;

    // Processor callbacks (user data: the downloader).
    static void callback_close(vond_http_data_processor_oline *processor, void *self);
    static int callback_message_received(vond_http_data_processor_oline *processor, void *self);
    static int callback_message_complete(vond_http_data_processor_oline *processor, void *self);
    static int callback_content_data_received(vond_http_data_processor_oline *processor, void *self,
                                              const char *bytes, int length);
    static int callback_content_body_get_tx_data(vond_http_data_processor_oline *processor,
                                                 void *self, char *buffer, int size);

  private:
    int transfer(const char *host, const char *path);
    int send_request(vond_http_data_processor_oline &processor);
    int open_download_file(int status);
    // 1 when the stream was closed cleanly (or none was open).
    int close_destination();
    int fail(const char *text, int bits);
    int response_started = 0;
    int response_complete = 0;
    int first_bytes_reported = 0;
};
