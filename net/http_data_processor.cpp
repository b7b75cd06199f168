/*
 * Drives an HTTP/1.x exchange over a byte stream using the http_parser library. It acts as a
 * client that queues requests and reads responses or, when bytes arrive before any request was
 * sent, as a server that reads requests. A request's head is built whole in a fixed string, then
 * its body is pulled through the tx callback into the outgoing buffer, which get_outgoing_data
 * drains. Incoming bytes pass through process_incoming_data, which feeds the parser in checked
 * pieces; the static callbacks reach member functions through parser->data, collect status,
 * headers and body, and call the user's callbacks. Once set, the failed, discard and
 * input_finished flags stop further work.
 */
#include "net/http_data_processor.h"

#include <http_parser.h>
#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "runtime/base64.h"
#include "runtime/log_sink.h"

namespace {

// max_header_bytes is the parser's header limit; tx_chunk_bytes is the largest body piece asked of
// the tx callback, and so the largest chunk sent.
enum { max_header_bytes = 65536, tx_chunk_bytes = 8192 };

// The library keeps its header limit in one process-wide variable; it is set
// once, before any processor parses.
std::once_flag header_limit_set;

// Works because parser->data is set to the processor every time the parser is initialised.
vond_http_data_processor_oline *owner(http_parser *p) {
    return static_cast<vond_http_data_processor_oline *>(p->data);
}

int on_message_begin(http_parser *p) {
    return owner(p)->parser_message_begin();
}
int on_url(http_parser *p, const char *at, size_t n) {
    return owner(p)->parser_url(at, (int)n);
}
int on_status(http_parser *p, const char *at, size_t n) {
    return owner(p)->parser_status(at, (int)n);
}
int on_header_field(http_parser *p, const char *at, size_t n) {
    return owner(p)->parser_header_field(at, (int)n);
}
int on_header_value(http_parser *p, const char *at, size_t n) {
    return owner(p)->parser_header_value(at, (int)n);
}
int on_headers_complete(http_parser *p) {
    return owner(p)->parser_headers_complete();
}
int on_body(http_parser *p, const char *at, size_t n) {
    return owner(p)->parser_body(at, (int)n);
}
int on_chunk_header(http_parser *p) {
    return owner(p)->parser_chunk_header();
}
int on_chunk_complete(http_parser *p) {
    return owner(p)->parser_chunk_complete();
}
int on_message_complete(http_parser *p) {
    return owner(p)->parser_message_complete();
}

// Responses never reach on_url; requests (the server side) do.
const http_parser_settings response_settings = {
    on_message_begin,    on_url,  on_status,           on_header_field, on_header_value,
    on_headers_complete, on_body, on_message_complete, on_chunk_header, on_chunk_complete,
};

// Maps type codes to media type names; it is used both to write Content-Type and to classify a
// received one.
const struct {
    int code;
    const char *name;
} media_types[] = {
    {vond_http_type_text_plain, "text/plain"},
    {vond_http_type_text_html, "text/html"},
    {vond_http_type_form_urlencoded, "application/x-www-form-urlencoded"},
    {vond_http_type_xml, "application/xml"},
    {vond_http_type_rss_xml, "application/rss+xml"},
    {vond_http_type_json, "application/json"},
    {vond_http_type_octet_stream, "application/octet-stream"},
};

void copy_text(char *out, size_t size, const char *text, size_t length) {
    // Cuts the text to size-1 bytes and always terminates it, so size must be at least 1.
    if (length >= size) length = size - 1;
    memcpy(out, text, length);
    out[length] = 0;
}

// Appends only what fits: a size-8 buffer holding 5 characters takes 2 more, and a full buffer is
// left unchanged.
void append_text(char *out, size_t size, const char *text, size_t length) {
    size_t used = strlen(out);
    if (used + 1 >= size) return;
    if (length > size - 1 - used) length = size - 1 - used;
    memcpy(out + used, text, length);
    out[used + length] = 0;
}

// A request-target byte that goes out as is: printable ASCII without space.
bool is_plain_target_byte(unsigned char c) {
    return c >= 0x21 && c <= 0x7e;
}

void log_warning(const char *prefix, const char *text) {
    vond_fixed_string line;
    line.assign(prefix);
    line.append(text);
    library_log_message(line.text(), vond_log_warning, vond_log_http);
}

} // namespace

// Starts as a client expecting responses; process_incoming_data switches the parser to requests if
// bytes arrive before any request is queued.
vond_http_data_processor_oline::vond_http_data_processor_oline() {
    // The limit is process-wide, so call_once sets it a single time however many processors are
    // built.
    std::call_once(header_limit_set, [] { http_parser_set_max_header_size(max_header_bytes); });
    parser = new http_parser;
    http_parser_init(parser, HTTP_RESPONSE);
    parser->data = this;
    request_method[0] = 0;
    authorization_user[0] = 0;
    authorization_password[0] = 0;
    cookie_prefix[0] = 0;
    received_method[0] = request_host[0] = request_path[0] = request_query[0] = 0;
    reset_message_fields();
}

vond_http_data_processor_oline::~vond_http_data_processor_oline() {
    delete parser;
    vond_http_cookie_free_list(&incoming_cookies);
    vond_http_cookie_free_list(&outgoing_cookies);
    // The password is zeroed before the object's memory is released.
    memset(authorization_password, 0, sizeof authorization_password);
}

// Clears per-message state at each message start. content_length -1 means no length header was
// seen; version_code uses 10 for 1.0, 11 for 1.1, 0 for major version 0 and 20 otherwise.
void vond_http_data_processor_oline::reset_message_fields() {
    chunk_state = vond_chunk_size_line;
    chunk_bytes_left = 0;
    body_mode = 0;
    body_bytes_received = 0;
    receiving_chunked = 0;
    version_text[0] = 0;
    version_code = 20;
    expect_100_received = 0;
    transfer_encoding[0] = 0;
    content_type[0] = 0;
    content_type_code = 0;
    status_code = 0;
    reason[0] = 0;
    content_length = -1;
    first_line.clear();
    header_name[0] = 0;
    header_name_length = 0;
    header_value_started = 0;
    header_value.clear();
    reason_seen = 0;
    headers_seen = 0;
}

const char *vond_http_data_processor_oline::content_type_name(int code) {
    for (const auto &t : media_types)
        if (t.code == code) return t.name;
    // Codes missing from media_types are written as binary/unknown.
    return "binary/unknown";
}

const char *vond_http_data_processor_oline::http_version_text() const {
    return use_http_1_0 ? "HTTP/1.0" : "HTTP/1.1";
}

// Returns -1, which a parser callback passes on to stop the parser.
int vond_http_data_processor_oline::fail(const char *why) {
    if (why) library_log_message(why, vond_log_warning, vond_log_http);
    failed = 1;
    return -1;
}

int vond_http_data_processor_oline::check_message_busy(const char *operation) {
    // Returns 1 to refuse a new request when the connection is set to close, the processor has
    // failed, or a request body is still owed; only the last case is logged.
    if (connection_close || failed) return 1;
    if (request_body_left != 0) {
        vond_fixed_string line;
        line.assign("Error in vond_http_data_processor_oline, attempt to '");
        line.append(operation);
        line.append("' without completing previous message.");
        library_log_message(line.text(), vond_log_error, vond_log_http);
        return 1;
    }
    return 0;
}

// ---- requests ---------------------------------------------------------------

void vond_http_data_processor_oline::write_common_headers(vond_fixed_string &text,
                                                          int body_length) {
    char line[64];
    // Chooses the body framing. A zero length gives Content-Length: 0. Any other length is sent
    // chunked when chunking is allowed, the peer's version is at least 1.1 and 1.0 is not forced.
    // Otherwise a positive length gives Content-Length, and -1 gives no length header at all.
    if (body_length == 0) {
        text.append("Content-Length: 0\r\n");
    } else if (!chunked_sending_allowed || version_code < 11 || use_http_1_0) {
        if (body_length > 0) {
            snprintf(line, sizeof line, "Content-Length: %d\r\n", body_length);
            text.append(line);
        }
    } else {
        text.append("Transfer-Encoding: chunked\r\n");
        sending_chunked = 1;
    }
    // Basic credentials are user:password in base64; the plain copy is zeroed after encoding.
    if (authorization_user[0] || authorization_password[0]) {
        vond_fixed_string credentials;
        credentials.assign(authorization_user);
        credentials.append(":");
        credentials.append(authorization_password);
        text.append("Authorization: Basic ");
        vond_base64_encode_string(text, credentials.text());
        text.append("\r\n");
        memset(credentials.buf, 0, sizeof credentials.buf);
    }
    text.append("Accept-Encoding: identity\r\n");
    if (expect_continue) text.append("Expect: 100-continue\r\n");
    // connection_close makes check_message_busy refuse further requests until
    // invoke_close_callback clears it.
    if (keep_alive_off || version_code <= 10 || use_http_1_0) {
        text.append("Connection: close\r\n");
        connection_close = 1;
    }
}

int vond_http_data_processor_oline::queue_request(const char *method, const char *host,
                                                  const char *path, const char *type_name,
                                                  int body_length) {
    // The host goes into a header line as it is: anything that could end the
    // line or the field is refused rather than sent, and so is no host.
    const char *refusal = !host || !*host ? "(), refusing a request without a host name." : nullptr;
    // A host with any byte outside printable ASCII, a space or a comma is refused, because it goes
    // into the Host line as it is.
    for (const char *c = host; !refusal && *c; c++)
        if (!is_plain_target_byte((unsigned char)*c) || *c == ',')
            refusal = "(), refusing host name with unsafe characters.";
    if (refusal) {
        vond_fixed_string line;
        line.assign("Error in vond_http_data_processor_oline::start_http_");
        line.append(method);
        line.append(refusal);
        library_log_message(line.text(), vond_log_error, vond_log_http);
        return 0;
    }
    // An empty path is sent as "/".
    if (!path || !*path) path = "/";

    // Saves the flags that write_common_headers may set, so a refused request leaves them as they
    // were.
    int close_before = connection_close;
    int chunked_before = sending_chunked;
    vond_fixed_string text;
    text.assign(method);
    text.append(" ");
    // Every byte outside printable ASCII (space, controls, 0x80 and above)
    // goes out as %xx; '%' and other printable characters stay.
    static const char hex[] = "0123456789abcdef";
    for (const unsigned char *c = (const unsigned char *)path; *c; c++) {
        if (is_plain_target_byte(*c)) {
            char one[2] = {(char)*c, 0};
            text.append(one);
        } else {
            // A space (0x20) goes out as %20, and byte 0xe9 as %e9.
            char escaped[4] = {'%', hex[*c >> 4], hex[*c & 15], 0};
            text.append(escaped);
        }
    }
    text.append(" ");
    text.append(http_version_text());
    text.append("\r\nHost: ");
    text.append(host);
    text.append("\r\n");
    if (type_name) {
        text.append("Content-Type: ");
        text.append(type_name);
        text.append("; charset=utf-8\r\n");
    }
    write_common_headers(text, body_length);
    text.append("\r\n");
    // A cut request would be a different request: refuse it instead.
    if (text.length() >= vond_fixed_string::capacity) {
        connection_close = close_before;
        sending_chunked = chunked_before;
        vond_fixed_string line;
        line.assign("Error in vond_http_data_processor_oline::start_http_");
        line.append(method);
        line.append("(), request longer than 5999 characters refused.");
        library_log_message(line.text(), vond_log_error, vond_log_http);
        return 0;
    }
    // The method is kept so that message_has_body knows a response to HEAD has no body.
    copy_text(request_method, sizeof request_method, method, strlen(method));
    request_sent = 1;
    outgoing.write_data(text.text(), text.length());
    // Responses follow; a fresh parser state for them.
    http_parser_init(parser, HTTP_RESPONSE);
    parser->data = this;
    input_finished = 0;
    // header_block makes incoming bytes be checked for stray carriage returns before the parser
    // sees them.
    header_block = 1;
    header_cr_pending = 0;
    return 1;
}

int vond_http_data_processor_oline::start_http_GET(const char *host, const char *path) {
    if (check_message_busy("start_http_GET")) return 0;
    return queue_request("GET", host, path, nullptr, 0);
}

int vond_http_data_processor_oline::start_http_HEAD(const char *host, const char *path) {
    if (check_message_busy("start_http_HEAD")) return 0;
    return queue_request("HEAD", host, path, nullptr, 0);
}

int vond_http_data_processor_oline::start_http_POST(const char *host, const char *path, int type,
                                                    int body_length) {
    if (check_message_busy("start_http_POST")) return 0;
    // Any length below -1 is treated as -1, which means unknown.
    if (body_length < -1) body_length = -1;
    if (!queue_request("POST", host, path, content_type_name(type), body_length)) return 0;
    // request_body_left counts body bytes still owed, or -1 when the length is unknown;
    // fill_content_body then pulls whatever the callback has ready.
    request_body_left = body_length;
    return fill_content_body() ? 1 : 0;
}

// Pulls body bytes from the tx callback in pieces of up to 8192 until nothing is owed. The
// callback returns the bytes written, 0 for none yet (retried at the next get_outgoing_data), or
// -1 for end of body; any other value fails. When chunking, each piece is framed as hex size,
// CRLF, data, CRLF: 300 bytes become "12c\r\n", the data, then "\r\n".
int vond_http_data_processor_oline::fill_content_body() {
    if (!callback_content_body_get_tx_data) {
        library_log_message("Error in vond_http_data_processor_oline::fill_content_body(), tx "
                            "callback function was NULL.",
                            vond_log_error, vond_log_http);
        failed = 1;
        return 0;
    }
    static const char last_chunk[] = "0\r\n\r\n";
    char buffer[tx_chunk_bytes];
    while (request_body_left != 0) {
        int want = request_body_left < 0 || request_body_left > tx_chunk_bytes ? (int)tx_chunk_bytes
                                                                               : request_body_left;
        int n = callback_content_body_get_tx_data(this, user_data, buffer, want);
        if (n < -1 || n > want) {
            failed = 1;
            return 0;
        }
        if (n == 0) return 1;
        if (n == -1) {
            // Ending with -1 is accepted only for chunked or unknown-length bodies; ending a body
            // of declared length early marks the processor failed.
            int ok = sending_chunked || request_body_left <= 0;
            if (sending_chunked) outgoing.write_data(last_chunk, 5);
            request_body_left = 0;
            sending_chunked = 0;
            if (!ok) failed = 1;
            return ok;
        }
        if (sending_chunked) {
            char size_line[16];
            int length = snprintf(size_line, sizeof size_line, "%x\r\n", n);
            outgoing.write_data(size_line, length);
        }
        outgoing.write_data(buffer, n);
        if (sending_chunked) outgoing.write_data("\r\n", 2);
        if (request_body_left > 0) {
            request_body_left -= n;
            // When a declared length runs out on a chunked body, the last chunk is written at
            // once.
            if (request_body_left == 0 && sending_chunked) {
                outgoing.write_data(last_chunk, 5);
                sending_chunked = 0;
            }
        }
    }
    return 1;
}

// Returns the bytes copied, 0 when nothing is waiting, or -1 on failure, and first tries to fill
// any body still owed. Once the buffer is empty, a pending close runs the close callback, and a
// discarded connection is marked failed so that the next call returns -1.
int vond_http_data_processor_oline::get_outgoing_data(char *buffer, int size) {
    if (size <= 0 || failed || !buffer) return -1;
    if (request_body_left != 0 && !fill_content_body()) return -1;
    int n = outgoing.read_block(buffer, size);
    if (n > 0) return n;
    if (close_after_response) invoke_close_callback();
    if (discard) failed = 1;
    return 0;
}

// ---- responses --------------------------------------------------------------

void vond_http_data_processor_oline::invoke_close_callback() {
    // Clears the close flags before calling back, so the processor can take a new request
    // afterwards.
    close_after_response = 0;
    connection_close = 0;
    keep_alive_off = 0;
    in_message = 0;
    if (callback_close) callback_close(this, user_data);
}

int vond_http_data_processor_oline::invoke_content_data_callback(const char *bytes, int length) {
    // A missing callback counts as success.
    if (!callback_content_data_received) return 1;
    return callback_content_data_received(this, user_data, bytes, length);
}

int vond_http_data_processor_oline::invoke_message_complete_callback() {
    if (!callback_message_complete) return 1;
    return callback_message_complete(this, user_data);
}

// Writes the terminating chunk when a chunked body has nothing more owed; if body bytes were
// received, it ends that message through the complete callback.
void vond_http_data_processor_oline::end_outgoing_body() {
    if (failed) return;
    if (sending_chunked && request_body_left == 0) {
        outgoing.write_data("0\r\n\r\n", 5);
        sending_chunked = 0;
    }
    if (body_mode && body_bytes_received > 0) {
        body_mode = 0;
        invoke_message_complete_callback();
        in_message = 0;
    }
}

int vond_http_data_processor_oline::refuse_input(const char *why) {
    // Returns 1 here so the caller goes on sending the 400 answer; on the client side it logs
    // once, fails the processor and returns -1.
    if (server_side && !failed && !discard) {
        // A request that cannot be read is answered, and the connection ends
        // once the answer has gone out.
        log_warning(
            "Warning in vond_http_data_processor_oline::process_incoming_data(), bad request: ",
            why);
        send_response_400("Bad Request");
        close_after_response = 1;
        discard = 1;
        return 1;
    }
    if (!failed) {
        vond_fixed_string line;
        line.assign("Warning in vond_http_data_processor_oline::process_incoming_data(), bad "
                    "response: ");
        line.append(why);
        line.append(".");
        library_log_message(line.text(), vond_log_warning, vond_log_http);
    }
    failed = 1;
    return -1;
}

// Returns -1 on failure or refused input, 0 when input is ignored (discarding or finished), and 1
// when the bytes were taken.
int vond_http_data_processor_oline::process_incoming_data(const char *bytes, int length) {
    if (length < 1 || failed || !bytes) return -1;
    if (discard || input_finished) return 0;
    if (!request_sent && !server_side) {
        // Nothing was asked: what arrives are requests to answer.
        server_side = 1;
        http_parser_init(parser, HTTP_REQUEST);
        parser->data = this;
        header_block = 1;
        header_cr_pending = 0;
    }
    static const char stray_cr[] = "carriage return without a line feed in the header block";
    int at = 0;
    while (at < length) {
        int piece = length - at;
        if (header_block) {
            // The parser ends the header block at a CR that is not followed
            // by LF, and hands the headers after it on as body: such a
            // message is refused. The parser is given the block in pieces
            // that each hold at most one CR, at their start, once that CR is
            // known to be followed by LF (or to end the data).
            if (header_cr_pending && bytes[at] != '\n') return refuse_input(stray_cr);
            header_cr_pending = 0;
            int from = at;
            if (bytes[at] == '\r') {
                if (at + 1 < length && bytes[at + 1] != '\n') return refuse_input(stray_cr);
                // A CR that is the last byte is kept pending, and the LF after it is checked at
                // the start of the next call.
                header_cr_pending = at + 1 == length;
                from = at + 1;
            }
            // Each piece ends just before the next CR, so the following round checks that CR
            // first: "A: b\r\nC: d\r\n" reaches the parser as "A: b", then "\r\nC: d", then
            // "\r\n".
            const void *cr = memchr(bytes + from, '\r', (size_t)(length - from));
            if (cr) piece = (int)((const char *)cr - bytes) - at;
        }
        size_t used = http_parser_execute(parser, &response_settings, bytes + at, (size_t)piece);
        enum http_errno error = HTTP_PARSER_ERRNO(parser);
        if (error == HPE_PAUSED) {
            // A message ended: the connection's last one, a refused request,
            // or one whose successor must be checked from its first line.
            if (input_finished || discard || failed) return 1;
            // Unpausing lets parsing go on from where the parser stopped; used counts only the
            // bytes consumed up to the pause.
            http_parser_pause(parser, 0);
            at += (int)used;
            continue;
        }
        if (error != HPE_OK) return refuse_input(http_errno_description(error));
        // Bytes left unconsumed without an error, or the upgrade flag, mean the stream no longer
        // carries HTTP messages, so the processor fails.
        if (used != (size_t)piece || parser->upgrade)
            return fail("Warning in vond_http_data_processor_oline::process_incoming_data(), "
                        "response switched protocols.");
        at += piece;
    }
    return 1;
}

int vond_http_data_processor_oline::parser_message_begin() {
    reset_message_fields();
    if (server_side) {
        received_method[0] = request_host[0] = request_path[0] = request_query[0] = 0;
        request_target.clear();
        // A kept-alive connection's next request brings its own cookies.
        vond_http_cookie_free_list(&incoming_cookies);
        request_target_too_long = 0;
        request_header_error = 0;
    }
    in_message = 1;
    interim_response = 0;
    return 0;
}

// The reason phrase may arrive in several calls; the pieces are joined and cut to the buffer.
int vond_http_data_processor_oline::parser_status(const char *at, int length) {
    if (length > 0) reason_seen = 1;
    append_text(reason, sizeof reason, at, (size_t)length);
    return 0;
}

// The parser may split a header name across calls, so the pieces are joined here. A new name after
// a value means the previous header is complete, and it is parsed first. A name longer than the
// buffer is counted but no longer copied, so header_line_parse sees it as empty.
int vond_http_data_processor_oline::parser_header_field(const char *at, int length) {
    if (!headers_seen) {
        headers_seen = 1;
        // The status line is over: it must have had a reason phrase.
        if (!server_side && !reason_seen) return status_line_failed();
    }
    if (header_value_started) header_line_parse();
    if (header_name_length + length < (int)sizeof header_name)
        memcpy(header_name + header_name_length, at, (size_t)length);
    header_name_length += length;
    if (header_name_length < (int)sizeof header_name) header_name[header_name_length] = 0;
    return 0;
}

int vond_http_data_processor_oline::parser_header_value(const char *at, int length) {
    header_value_started = 1;
    // Values past 5999 characters are cut, as any header line is.
    for (int i = 0; i < length && header_value.length() < vond_fixed_string::capacity - 1; i++)
        header_value.append_char(at[i]);
    return 0;
}

void vond_http_data_processor_oline::header_line_parse() {
    const char *name = header_name_length < (int)sizeof header_name ? header_name : "";
    const char *value = header_value.text();
    vond_fixed_string line;
    line.assign(name);
    line.append(": ");
    line.append(value);
    if (!strcasecmp(name, "Content-Type")) {
        if (!*value) {
            log_warning("Warning in vond_http_data_processor_oline::header_line_parse(), got bad "
                        "content type line: ",
                        line.text());
        } else {
            copy_text(content_type, sizeof content_type, value, strlen(value));
            // The media type ends at ';', a space or a tab, so "text/html; charset=utf-8" matches
            // text/html on its first 9 characters, ignoring case; a type with no match gets
            // vond_http_type_unknown.
            size_t type_length = strcspn(content_type, "; \t");
            content_type_code = vond_http_type_unknown;
            for (const auto &t : media_types)
                if (strlen(t.name) == type_length &&
                    !strncasecmp(t.name, content_type, type_length))
                    content_type_code = t.code;
        }
    } else if (!strcasecmp(name, "Connection")) {
        if (!*value)
            log_warning("Warning in vond_http_data_processor_oline::header_line_parse(), got bad "
                        "Connection: line: ",
                        line.text());
        vond_fixed_string words;
        words.assign(value);
        char *save = nullptr;
        int questionable = 0;
        for (char *word = strtok_r(words.buf, " \t;,", &save); word;
             word = strtok_r(nullptr, " \t;,", &save)) {
            if (!strcasecmp(word, "close")) {
                // A request's "close" is kept by the server side's own flags.
                if (!server_side) connection_close = 1;
            } else if (strcasecmp(word, "te") && strcasecmp(word, "keep-alive"))
                questionable = 1;
        }
        if (questionable) {
            vond_fixed_string text;
            text.assign("Warning in vond_http_data_processor_oline::header_line_parse(), got "
                        "questionable Connection: line: ");
            text.append(line.text());
            library_log_message(text.text(), vond_log_notice, vond_log_http);
        }
    } else if (!strcasecmp(name, "Transfer-Encoding")) {
        if (!*value)
            log_warning("Warning in vond_http_data_processor_oline::header_line_parse(), got bad "
                        "transfer encoding line: ",
                        line.text());
        copy_text(transfer_encoding, sizeof transfer_encoding, value, strlen(value));
        // Separators become spaces, so "gzip, chunked" is stored as "gzip  chunked".
        for (char *c = transfer_encoding; *c; c++)
            if (*c == ',' || *c == ';') *c = ' ';
    }
    // On the server side a non-zero result from request_header_parse marks the request's headers
    // as bad.
    if (server_side && request_header_parse(name, value, line.text())) request_header_error = 1;
    header_name[0] = 0;
    header_name_length = 0;
    header_value_started = 0;
    header_value.clear();
}

int vond_http_data_processor_oline::message_has_body() const {
    // The server side expects a body only with chunked framing or a positive length. A response
    // has none for 1xx, 204, 304 or a HEAD request; otherwise a missing length (-1) still counts
    // as a body.
    if (server_side) return receiving_chunked || content_length > 0;
    if (status_code / 100 == 1 || status_code == 204 || status_code == 304) return 0;
    if (!strcmp(request_method, "HEAD")) return 0;
    if (receiving_chunked) return 1;
    return content_length != 0;
}

int vond_http_data_processor_oline::message_headers_received() {
    int has_body = message_has_body();
    body_mode = has_body;
    // header_block stays on for a message without a body, so the next message's headers stay
    // checked; with a body it goes off, because body bytes may contain any CR.
    if (has_body) header_block = 0;
    body_bytes_received = 0;
    // A missing received callback, or one that returns 0, fails the processor.
    if (!callback_message_received || !callback_message_received(this, user_data)) {
        failed = 1;
        return -1;
    }
    // 1 tells the parser that no body follows, whatever the headers said.
    return has_body ? 0 : 1;
}

// "HTTP/1.1 200 OK" gives version_code 11 and rebuilds first_line as "HTTP/1.1 200 OK" from the
// parsed parts.
void vond_http_data_processor_oline::read_status_line() {
    status_code = parser->status_code;
    snprintf(version_text, sizeof version_text, "HTTP/%u.%u", (unsigned)parser->http_major,
             (unsigned)parser->http_minor);
    if (parser->http_major == 1 && parser->http_minor == 0)
        version_code = 10;
    else if (parser->http_major == 1 && parser->http_minor == 1)
        version_code = 11;
    else
        version_code = parser->http_major == 0 ? 0 : 20;
    first_line.assign(version_text);
    char code_text[16];
    snprintf(code_text, sizeof code_text, " %d ", status_code);
    first_line.append(code_text);
    first_line.append(reason);
}

int vond_http_data_processor_oline::status_line_failed() {
    read_status_line();
    vond_fixed_string text;
    text.assign("Warning in vond_http_data_processor_oline::header_line_parse(), failed to parse "
                "response line '");
    text.append(first_line.text());
    text.append("'.");
    return fail(text.text());
}

int vond_http_data_processor_oline::parser_headers_complete() {
    if (header_value_started || header_name_length) header_line_parse();
    if (server_side) return request_headers_complete();
    read_status_line();
    in_message = 0;
    // A response without a reason phrase or without a positive status code is refused.
    if (!reason_seen || status_code <= 0) return status_line_failed();
    if (status_code / 100 == 1) {
        // An interim response: the real one follows on the same connection.
        interim_response = 1;
        return 1;
    }
    if (parser->flags & F_CONTENTLENGTH) {
        // A length above INT32_MAX cannot be held in content_length, so the response fails.
        if (parser->content_length > INT32_MAX)
            return fail("Warning in vond_http_data_processor_oline::header_line_parse(), got bad "
                        "content length, above 2147483647.");
        content_length = (int)parser->content_length;
    }
    receiving_chunked = (parser->flags & F_CHUNKED) ? 1 : 0;
    chunk_state = vond_chunk_size_line;
    return message_headers_received();
}

int vond_http_data_processor_oline::parser_body(const char *at, int length) {
    // chunk_bytes_left counts down through the current chunk.
    if (receiving_chunked) {
        chunk_state = vond_chunk_data;
        chunk_bytes_left -= length;
    }
    body_bytes_received += length;
    // Each body piece goes to the data callback; a missing callback or a 0 return fails the
    // processor and stops the parser.
    if (!callback_content_data_received ||
        !callback_content_data_received(this, user_data, at, length)) {
        failed = 1;
        return -1;
    }
    return 0;
}

int vond_http_data_processor_oline::parser_chunk_header() {
    // The parser reports the chunk size in content_length; a size of 0 marks the last chunk, after
    // which only the trailer follows.
    if (parser->content_length > INT32_MAX)
        return fail("Warning in vond_http_data_processor_oline::process_incoming_block(), chunk "
                    "size above 2147483647.");
    chunk_bytes_left = (int)parser->content_length;
    chunk_state = chunk_bytes_left ? vond_chunk_data : vond_chunk_size_line;
    if (!chunk_bytes_left) body_mode = 0; // the trailer follows
    return 0;
}

int vond_http_data_processor_oline::parser_chunk_complete() {
    chunk_state = vond_chunk_size_line;
    return 0;
}

int vond_http_data_processor_oline::parser_message_complete() {
    // An interim 1xx response ends without any callback and clears its fields so the real response
    // can be read.
    if (interim_response) {
        interim_response = 0;
        reset_message_fields();
        return 0;
    }
    body_mode = 0;
    if (!callback_message_complete || !callback_message_complete(this, user_data)) {
        failed = 1;
        return -1;
    }
    // The next message's first line and headers are checked before the
    // parser sees them: it stops here and is given them in pieces.
    header_block = 1;
    header_cr_pending = 0;
    // The pause shows up as HPE_PAUSED in process_incoming_data, which decides whether parsing
    // goes on.
    http_parser_pause(parser, 1);
    // On the server side the reply decides whether the connection ends.
    if (!server_side && connection_close) {
        // The connection ends with this message: later bytes are not read.
        input_finished = 1;
        invoke_close_callback();
    }
    return 0;
}
