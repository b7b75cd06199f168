// vond_http_data_processor_oline: the HTTP/1.x message engine of one
// connection. It does no input or output itself: the owner feeds it what
// arrives (process_incoming_data) and asks it for what to send
// (get_outgoing_data); it reports through five callbacks, each given the
// processor and the owner's user data. Requests are written here by hand;
// responses are parsed by the http_parser library, with the limits checked at
// the edge: a status line needs a reason phrase, headers at most 64 KiB,
// Content-Length and chunk sizes at most 2^31-1, a Content-Length given twice
// fails, interim 1xx responses are skipped. Body bytes go straight from the
// caller's block to the data callback. The same processor serves the other
// end of a connection: a processor that has not sent a request parses
// requests, answers them with status replies and keeps cookies both ways
// (http_server_side.cpp). One thread at a time.
#pragma once

#include <cstdint>

#include "net/http_cookie.h"
#include "net/socket_data_queue.h"
#include "runtime/fixed_string.h"

struct http_parser;
class vond_http_data_processor_oline;

typedef void (*vond_http_close_callback)(vond_http_data_processor_oline *processor,
                                         void *user_data);
// Nonzero to go on; 0 fails the message.
typedef int (*vond_http_event_callback)(vond_http_data_processor_oline *processor, void *user_data);
typedef int (*vond_http_data_callback)(vond_http_data_processor_oline *processor, void *user_data,
                                       const char *bytes, int length);
// Request body bytes: a count, 0 for none now, -1 for the end of the body.
typedef int (*vond_http_tx_callback)(vond_http_data_processor_oline *processor, void *user_data,
                                     char *buffer, int size);

enum {
    vond_http_type_text_plain = 1,
    vond_http_type_text_html = 2,
    vond_http_type_form_urlencoded = 10,
    vond_http_type_xml = 11,
    vond_http_type_rss_xml = 12,
    vond_http_type_json = 13,
    vond_http_type_octet_stream = 14,
    vond_http_type_unknown = 99,
};

// Chunk states of a chunked body being received.
enum { vond_chunk_size_line = 1, vond_chunk_data = 2, vond_chunk_data_end = 3 };

class vond_http_data_processor_oline {
  public:
    vond_http_data_processor_oline();
    ~vond_http_data_processor_oline();
    vond_http_data_processor_oline(const vond_http_data_processor_oline &) = delete;
    vond_http_data_processor_oline &operator=(const vond_http_data_processor_oline &) = delete;

    // 1 queued; 0 when busy, or when the request would be unsafe or too long
    // (no host, a host outside printable ASCII, more than 5999 characters).
    int start_http_GET(const char *host, const char *path);
    int start_http_HEAD(const char *host, const char *path);
    // body_length: bytes, 0 for none, -1 undeclared (the tx callback ends it).
    // The Content-Type is content_type_name(content_type), whatever the code.
    int start_http_POST(const char *host, const char *path, int content_type, int body_length);

    // Bytes copied into buffer; 0 when nothing waits; -1 when size <= 0, the
    // processor failed or the request body cannot be produced.
    int get_outgoing_data(char *buffer, int size);
    // 1 every byte used, 0 input no longer taken (after the connection's
    // last message, or discarding), -1 failed (the failed flag is set).
    int process_incoming_data(const char *bytes, int length);

    // ---- server side ----
    // Replies: 0 while busy or when a text could inject a header line, else
    // queued (1; send_response gives the body pump's result).
    int send_response(int status, int content_type, int body_length, const char *reason_text);
    int send_response_301(const char *location);
    int send_response_400(const char *text);
    int send_response_413(const char *text);
    int send_response_414(const char *text);
    int send_response_415(const char *text);
    int send_response_501();
    int send_response_100();
    // Cookies: at most 31 characters of prefix; NULL empties it.
    int set_cookie_prefix(const char *text);
    int set_outgoing_cookie(const char *key, const char *value, const char *domain, int max_age,
                            int secure);
    int expire_outgoing_cookie(const char *key, const char *domain);
    int add_incoming_cookie(const char *key, const char *value);
    const char *find_incoming_cookie(const char *key);
    const char *find_outgoing_cookie(const char *key);
    int remove_incoming_cookie(const char *key);
    // The "Authorization: Basic" credentials of requests, each cut to 63
    // characters (an over-long one still gives 0).
    int set_authorization(const char *user, const char *password);
    // Parses a request line; 0 when it is not one.
    int parse_request_line(const char *line);
    void parse_cookie_header(const char *value);
    void write_cookie_headers(vond_fixed_string &text);

    // 1 when no new message may start now (logs when a body is unfinished).
    int check_message_busy(const char *operation);
    // The end of what the owner sends: the last chunk of a chunked body, and
    // for a body received until the close, its completion.
    void end_outgoing_body();
    // Call the callback of that name when it is set (the close callback also
    // clears the connection flags); the others give its result, 1 when unset.
    void invoke_close_callback();
    int invoke_content_data_callback(const char *bytes, int length);
    int invoke_message_complete_callback();
    void reset_message_fields();
    static const char *content_type_name(int code);
    const char *http_version_text() const;

    // Switches and flags, set by the owner or read after callbacks.
    int expect_continue = 0;
    int use_http_1_0 = 0;
    int chunked_sending_allowed = 0;
    int failed = 0;
    int discard = 0;
    int request_sent = 0;
    int request_body_left = 0;
    int close_after_response = 0;
    int connection_close = 0;
    int keep_alive_off = 0;
    int sending_chunked = 0;
    int receiving_chunked = 0;
    int chunk_state = vond_chunk_size_line;
    int chunk_bytes_left = 0;
    int body_mode = 0;
    int64_t body_bytes_received = 0;
    char request_method[32];

    // The last response's first line and headers.
    char version_text[32];
    int version_code = 20;
    int expect_100_received = 0;
    char transfer_encoding[256];
    char content_type[64];
    int content_type_code = 0;
    int status_code = 0;
    char reason[256];
    // -1 when not given.
    int content_length = -1;
    // 1 from a status line until the end of its headers.
    int in_message = 0;
    vond_fixed_string first_line;

    void *user_data = nullptr;
    vond_http_close_callback callback_close = nullptr;
    vond_http_event_callback callback_message_received = nullptr;
    vond_http_event_callback callback_message_complete = nullptr;
    vond_http_data_callback callback_content_data_received = nullptr;
    vond_http_tx_callback callback_content_body_get_tx_data = nullptr;

    char authorization_user[64];
    char authorization_password[64];
    char cookie_prefix[32];
    vond_http_cookie *incoming_cookies = nullptr;
    vond_http_cookie *outgoing_cookies = nullptr;

    // The request being received (server side).
    int server_side = 0;
    char received_method[32];
    char request_host[256];
    char request_path[256];
    char request_query[256];
    // A path or query longer than its field: answered with 414.
    int request_target_too_long = 0;
    // A request header was malformed: the request gets a 400.
    int request_header_error = 0;

    vond_socket_data_queue outgoing;

    // Internal: the parser's callbacks reach these.
    int parser_message_begin();
    int parser_url(const char *at, int length);
    int parser_status(const char *at, int length);
    int parser_header_field(const char *at, int length);
    int parser_header_value(const char *at, int length);
    int parser_headers_complete();
    int parser_body(const char *at, int length);
    int parser_chunk_header();
    int parser_chunk_complete();
    int parser_message_complete();

  private:
    int request_header_parse(const char *name, const char *value, const char *line);
    int request_headers_complete();
    // type_name NULL: no Content-Type line.
    int queue_reply(int status, const char *reason_text, const char *type_name, int body_length,
                    int with_cookies);
    vond_fixed_string request_target;
    int queue_request(const char *method, const char *host, const char *path, const char *type_name,
                      int body_length);
    void write_common_headers(vond_fixed_string &text, int body_length);
    int fill_content_body();
    void header_line_parse(); // the header gathered in the fields below
    int message_has_body() const;
    // The headers are in: readies the body and tells the user. 0 when a body
    // follows, 1 when none does, -1 when the user refused the message.
    int message_headers_received();
    // Fills status, version and first line from the parser.
    void read_status_line();
    int status_line_failed();
    int fail(const char *why);
    // Input that cannot be read: a 400 reply on the server side, else failed.
    int refuse_input(const char *why);

    http_parser *parser;
    // The header being gathered (names longer than the field never match).
    char header_name[40];
    int header_name_length = 0;
    int header_value_started = 0;
    vond_fixed_string header_value;
    int reason_seen = 0;
    int headers_seen = 0;
    int interim_response = 0;
    // Set once the close callback ran for this connection.
    int input_finished = 0;
    // 1 while a message's first line and headers arrive; a CR at the end of
    // the last data, fed already, whose LF is still to come.
    int header_block = 1;
    int header_cr_pending = 0;
};
