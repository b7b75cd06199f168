// The server side of vond_http_data_processor_oline: request lines and
// headers, status replies and cookies in both directions.
#include "net/http_data_processor.h"

#include <http_parser.h>
#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "runtime/command_words.h"
#include "runtime/log_sink.h"

namespace {

// Copies up to the field's size; 1 when it all fitted.
int copy_field(char *field, size_t size, const char *text, size_t length) {
    // fitted is 1 only when the text and its terminator both fit. Otherwise the copy is cut to
    // size-1 bytes so the terminator still fits: with size 8 and length 10, seven bytes are copied
    // and 0 is returned.
    int fitted = length < size;
    if (!fitted) length = size - 1;
    memcpy(field, text, length);
    field[length] = 0;
    return fitted;
}

int version_code_of(const char *text) {
    if (!strcmp(text, "HTTP/1.0")) return 10;
    if (!strcmp(text, "HTTP/1.1")) return 11;
    if (!strncmp(text, "HTTP/0.", 7)) return 0;
    return 20;
}

// Joins the three texts into one fixed string and logs it on the HTTP channel. bits is passed
// through unchanged as the level.
void log_text(const char *prefix, const char *text, const char *suffix, int bits) {
    vond_fixed_string line;
    line.assign(prefix);
    line.append(text);
    line.append(suffix);
    library_log_message(line.text(), bits, vond_log_http);
}

} // namespace

// ---- requests received ------------------------------------------------------

int vond_http_data_processor_oline::parser_url(const char *at, int length) {
    // Adds this piece to what earlier calls collected and stops one byte short of the string's
    // capacity. An overlong target is therefore cut here, not rejected. Returning 0 lets the
    // parser go on.
    for (int i = 0; i < length && request_target.length() < vond_fixed_string::capacity - 1; i++)
        request_target.append_char(at[i]);
    return 0;
}

int vond_http_data_processor_oline::parse_request_line(const char *line) {
    if (!line) return 0;
    const char *words[3];
    size_t lengths[3];
    const char *p = line;
    for (int i = 0; i < 3; i++) {
        while (*p == ' ' || *p == '\t')
            p++;
        // A line ending before the third word is rejected. Anything after the third word is
        // ignored.
        if (!*p || *p == '\r' || *p == '\n') return 0;
        words[i] = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            p++;
        lengths[i] = (size_t)(p - words[i]);
    }
    copy_field(received_method, sizeof received_method, words[0], lengths[0]);
    const char *target = words[1];
    size_t target_length = lengths[1];
    // Leading slashes are dropped, so "/a/b" is stored as "a/b" and "//x" as "x". An absolute
    // target keeps the slash after its host.
    while (target_length && *target == '/')
        target++, target_length--;
    const char *question = (const char *)memchr(target, '?', target_length);
    size_t before_query = question ? (size_t)(question - target) : target_length;
    // Both the flag and the query are reset on every call, because request_headers_complete runs
    // this once per request.
    request_target_too_long = 0;
    request_query[0] = 0;
    // The query is everything after the first '?'. For "a?x=1", target_length 5 minus before_query
    // 1 minus 1 gives 3 bytes. A query that does not fit marks the target as too long.
    if (question && !copy_field(request_query, sizeof request_query, question + 1,
                                target_length - before_query - 1))
        request_target_too_long = 1;
    // The host is cleared here. request_headers_complete puts a Host-header value back when the
    // target names no host.
    request_host[0] = 0;
    const char *scheme_end = nullptr;
    // The scheme separator is looked for only before the query, so a "://" inside the query never
    // turns into a host.
    for (size_t i = 0; i + 3 <= before_query; i++)
        if (!memcmp(target + i, "://", 3)) {
            scheme_end = target + i + 3;
            break;
        }
    const char *path = target;
    size_t path_length = before_query;
    if (scheme_end) {
        const char *end = target + before_query;
        const char *slash = (const char *)memchr(scheme_end, '/', (size_t)(end - scheme_end));
        const char *host_end = slash ? slash : end;
        if (!copy_field(request_host, sizeof request_host, scheme_end,
                        (size_t)(host_end - scheme_end)))
            request_target_too_long = 1;
        path = host_end;
        path_length = (size_t)(end - host_end);
    }
    if (!copy_field(request_path, sizeof request_path, path, path_length))
        request_target_too_long = 1;
    // A cut version word does not set request_target_too_long. It only yields whatever code
    // version_code_of gives for the cut text.
    copy_field(version_text, sizeof version_text, words[2], lengths[2]);
    version_code = version_code_of(version_text);
    return 1;
}

// Takes name=value pairs split at ';', space and tab, keeps only names that begin with
// cookie_prefix, and stores each under its name minus the prefix. With prefix "vx_", "vx_id=7;
// other=1" stores id=7 and skips other.
void vond_http_data_processor_oline::parse_cookie_header(const char *value) {
    if (!value) return;
    vond_fixed_string pairs;
    // strtok_r writes terminators into its buffer, so the header value is split in a local copy.
    pairs.assign(value);
    char *save = nullptr;
    size_t prefix_length = strlen(cookie_prefix);
    // Each new key walks the list once: a header packed with thousands of
    // tiny cookies is cut off at a count no site needs.
    enum { most_incoming_cookies = 64 };
    int kept = 0;
    // The count starts from cookies already stored, so several Cookie headers in one request share
    // one limit.
    for (vond_http_cookie *c = incoming_cookies; c; c = c->next)
        kept++;
    for (char *pair = strtok_r(pairs.buf, "; \t", &save); pair;
         pair = strtok_r(nullptr, "; \t", &save)) {
        // A pair without '=' is skipped. Overwriting the '=' leaves pair as the name and equals+1
        // as the value. Because spaces also split, a value holding a space is cut at it.
        char *equals = strchr(pair, '=');
        if (!equals) continue;
        *equals = 0;
        if (strncmp(pair, cookie_prefix, prefix_length) != 0) continue;
        const char *key = pair + prefix_length;
        // A key that is already stored passes even at the limit and never raises kept.
        int is_new = !find_incoming_cookie(key);
        // The first new key beyond 64 stored keys ends the whole header, so later pairs, including
        // repeats of stored keys, are dropped.
        if (is_new && kept >= most_incoming_cookies) {
            library_log_message(
                "Warning in vond_http_data_processor_oline::parse_cookie_header(), more than 64 "
                "cookies, the rest ignored.",
                vond_log_notice, vond_log_http);
            return;
        }
        // kept rises only when the set call reports success and the key was new.
        if (add_incoming_cookie(key, equals + 1) && is_new) kept++;
    }
}

// Returns 0 to accept the line and 2 to refuse a bad Expect or Host line. Headers other than
// Connection, Expect, Host and Cookie are accepted without a look.
int vond_http_data_processor_oline::request_header_parse(const char *name, const char *value,
                                                         const char *line) {
    if (!strcasecmp(name, "Connection")) {
        vond_fixed_string words;
        words.assign(value);
        char *save = nullptr;
        // Tokens are split at blanks, ';' and ','. A "close" token in any case sets both flags, so
        // the reply will carry Connection: close.
        for (char *word = strtok_r(words.buf, " \t;,", &save); word;
             word = strtok_r(nullptr, " \t;,", &save))
            if (!strcasecmp(word, "close")) close_after_response = keep_alive_off = 1;
        return 0;
    }
    if (!strcasecmp(name, "Expect")) {
        vond_fixed_string words;
        words.assign(value);
        char *save = nullptr;
        // Each ';' part is stripped of leading blanks and compared over its first blank-free run.
        // " 100-continue " and "100-CONTINUE" match, but "100-continued" (length 13) does not.
        for (char *word = strtok_r(words.buf, ";", &save); word;
             word = strtok_r(nullptr, ";", &save)) {
            while (*word == ' ' || *word == '\t')
                word++;
            size_t length = strcspn(word, " \t");
            if (length == 12 && !strncasecmp(word, "100-continue", 12)) {
                expect_100_received = 1;
                return 0;
            }
        }
        // No part matched, so any other expectation is logged with the whole line and refused.
        log_text("Warning in vond_http_data_processor_oline::header_line_parse(), got bad Expect: "
                 "line: ",
                 line, "", 64);
        return 2;
    }
    if (!strcasecmp(name, "Host")) {
        if (!*value) {
            log_text("Warning in vond_http_data_processor_oline::header_line_parse(), got empty "
                     "host line '",
                     line, "'.", 128);
            return 2;
        }
        // A value that would not fit is refused rather than cut.
        if (strlen(value) >= sizeof request_host) return 2;
        // When a host is already held, a differing value is refused, compared case-sensitively.
        // The same value again is accepted.
        if (request_host[0] && strcmp(request_host, value) != 0) return 2;
        strcpy(request_host, value);
        return 0;
    }
    if (!strcasecmp(name, "Cookie")) parse_cookie_header(value);
    return 0;
}

// Runs when the headers are in. It rebuilds and re-parses the request line, takes the body framing
// from the parser, and either queues an error reply and stops, or sends 100 Continue when it
// applies and hands over to message_headers_received.
int vond_http_data_processor_oline::request_headers_complete() {
    in_message = 0;
    const char *method = http_method_str((enum http_method)parser->method);
    char version[32];
    snprintf(version, sizeof version, "HTTP/%u.%u", (unsigned)parser->http_major,
             (unsigned)parser->http_minor);
    // The request line again, from what the parser took apart. A host from
    // the Host header stays unless the target names one.
    char host_header[sizeof request_host];
    // Saved because parse_request_line clears request_host.
    strcpy(host_header, request_host);
    vond_fixed_string line;
    line.assign(method);
    line.append(" ");
    // An empty target is rebuilt as "/", which parse_request_line then strips to an empty path.
    line.append(request_target.length() ? request_target.text() : "/");
    line.append(" ");
    line.append(version);
    // A rebuilt line that reaches the string's capacity is never parsed and counts as failed,
    // which leads to a 414.
    int parsed = line.length() < vond_fixed_string::capacity && parse_request_line(line.text());
    // A host named in the target wins. The Host-header value comes back only when the target named
    // none.
    if (!request_host[0]) strcpy(request_host, host_header);
    first_line.assign(line.text());

    // A length above INT32_MAX cannot be held in the int content_length. It is left unset here and
    // answered with 413.
    int too_large = (parser->flags & F_CONTENTLENGTH) && parser->content_length > INT32_MAX;
    if (!too_large && (parser->flags & F_CONTENTLENGTH))
        content_length = (int)parser->content_length;
    receiving_chunked = (parser->flags & F_CHUNKED) ? 1 : 0;
    // The reply is chosen in this order: 413 for the length, then 414 for a cut or unparsed line,
    // then 400 for a header error.
    if (!parsed || request_target_too_long || request_header_error || too_large) {
        // The reply goes out and the connection ends with it; everything
        // after this request is swallowed.
        if (too_large)
            send_response_413(nullptr);
        else if (request_target_too_long || !parsed)
            send_response_414(nullptr);
        else
            send_response_400("Bad Request");
        close_after_response = 1;
        discard = 1;
        // Pausing stops http_parser from taking more input for this connection.
        http_parser_pause(parser, 1);
        return 1;
    }
    // HTTP/1.1 or later, unless 1.0 is forced, gets 100 Continue when Expect: 100-continue came,
    // and also for any PUT or POST without it. An HTTP/1.0 POST (code 10) gets none.
    if (version_code > 10 && !use_http_1_0 &&
        (expect_100_received || !strcmp(received_method, "PUT") ||
         !strcmp(received_method, "POST")))
        send_response_100();
    return message_headers_received();
}

// ---- replies ----------------------------------------------------------------

void vond_http_data_processor_oline::write_cookie_headers(vond_fixed_string &text) {
    // One line per outgoing cookie. Prefix "vx_", key "id", value "7", domain "h" and max_age 300
    // give "Set-Cookie: vx_id=7; Domain=h; Path=/; Max-Age=300; HttpOnly", with "; Secure" only
    // when flagged.
    for (vond_http_cookie *cookie = outgoing_cookies; cookie; cookie = cookie->next) {
        char age[32];
        snprintf(age, sizeof age, " Max-Age=%d;", cookie->max_age);
        text.append("Set-Cookie: ");
        text.append(cookie_prefix);
        text.append(cookie->key);
        text.append("=");
        text.append(cookie->value);
        text.append("; Domain=");
        text.append(cookie->domain);
        text.append("; Path=/;");
        text.append(age);
        text.append(" HttpOnly");
        if (cookie->secure) text.append("; Secure");
        text.append("\r\n");
    }
}

// Writes the status line and headers to outgoing, then starts the body through fill_content_body.
// body_length 0 means no body, a positive value is a known length, and a negative value means
// unknown. Returns 1 when queued and 0 when refused, with nothing written on any refusal up to the
// header write.
int vond_http_data_processor_oline::queue_reply(int status, const char *reason_text,
                                                const char *type_name, int body_length,
                                                int with_cookies) {
    // Returns early when check_message_busy reports true.
    if (check_message_busy("send_response")) return 0;
    if (!vond_http_header_text_is_safe(reason_text)) {
        library_log_message(
            "Error in vond_http_data_processor_oline::send_response(), reason text holds "
            "characters a header cannot carry; nothing sent.",
            vond_log_error, vond_log_http);
        return 0;
    }
    char status_text[16];
    snprintf(status_text, sizeof status_text, " %d ", status);
    vond_fixed_string text;
    text.assign(http_version_text());
    text.append(status_text);
    text.append(reason_text ? reason_text : "");
    text.append("\r\n");
    // A 100 reply carries only its status line and the blank line after it.
    if (status != 100) {
        if (type_name) {
            text.append("Content-Type: ");
            text.append(type_name);
            text.append("; charset=utf-8\r\n");
        }
        int head = !strcmp(received_method, "HEAD");
        // Zero gives Content-Length: 0. Otherwise chunked framing is chosen when allowed, the
        // request is 1.1 or later, 1.0 is not forced and the method is not HEAD, even when the
        // length is known. A positive length then gets Content-Length, and an unknown length gets
        // no length line.
        if (body_length == 0) {
            text.append("Content-Length: 0\r\n");
        } else if (chunked_sending_allowed && version_code >= 11 && !use_http_1_0 && !head) {
            text.append("Transfer-Encoding: chunked\r\n");
            sending_chunked = 1;
        } else if (body_length > 0) {
            char length_line[48];
            snprintf(length_line, sizeof length_line, "Content-Length: %d\r\n", body_length);
            text.append(length_line);
        }
        // Closes when keep-alive was turned off, the request was 1.0 or older, 1.0 is forced, or
        // the length is unknown. In the unknown case this holds even when the body goes chunked.
        if (keep_alive_off || version_code <= 10 || use_http_1_0 || body_length < 0) {
            text.append("Connection: close\r\n");
            close_after_response = 1;
        }
        if (with_cookies) write_cookie_headers(text);
    }
    text.append("\r\n");
    // A header block that reaches capacity is refused whole. The chunked flag is undone because
    // nothing was written.
    if (text.length() >= vond_fixed_string::capacity) {
        sending_chunked = 0;
        library_log_message(
            "Error in vond_http_data_processor_oline::send_response(), reply headers longer "
            "than 5999 characters refused.",
            vond_log_error, vond_log_http);
        return 0;
    }
    outgoing.write_data(text.text(), text.length());
    // No body follows for 100, an empty body or HEAD, so the chunked flag is cleared and the
    // headers alone count as success.
    if (status == 100 || body_length == 0 || !strcmp(received_method, "HEAD")) {
        sending_chunked = 0;
        return 1;
    }
    // The reply's length goes into request_body_left before fill_content_body runs, and that
    // call's result becomes the return value.
    request_body_left = body_length;
    return fill_content_body() ? 1 : 0;
}

// Any length below -1 becomes -1, unknown. The type number becomes a name through
// content_type_name, and the outgoing cookies are included.
int vond_http_data_processor_oline::send_response(int status, int type, int body_length,
                                                  const char *reason_text) {
    if (body_length < -1) body_length = -1;
    return queue_reply(status, reason_text, content_type_name(type), body_length, 1);
}

// Built here rather than through queue_reply so the Location line can go in. It carries no body,
// no content type and no cookies.
int vond_http_data_processor_oline::send_response_301(const char *location) {
    // The location is checked before the busy check, so a bad location is refused even when a
    // message is in progress.
    if (!location || !*location || !vond_http_header_text_is_safe(location)) {
        library_log_message(
            "Error in vond_http_data_processor_oline::send_response_301(), location missing or "
            "holding characters a header cannot carry; nothing sent.",
            vond_log_error, vond_log_http);
        return 0;
    }
    if (check_message_busy("send_response_301")) return 0;
    // The Location line goes in before the common headers.
    vond_fixed_string text;
    text.assign(http_version_text());
    text.append(" 301 Moved Permanently\r\nLocation: ");
    text.append(location);
    text.append("\r\nContent-Length: 0\r\n");
    if (keep_alive_off || version_code <= 10 || use_http_1_0) {
        text.append("Connection: close\r\n");
        close_after_response = 1;
    }
    text.append("\r\n");
    // Unlike queue_reply, an oversized 301 is refused without a log line.
    if (text.length() >= vond_fixed_string::capacity) return 0;
    outgoing.write_data(text.text(), text.length());
    return 1;
}

// keep_alive_off makes queue_reply add Connection: close. A null or empty text falls back to the
// default reason.
int vond_http_data_processor_oline::send_response_400(const char *text) {
    keep_alive_off = 1;
    return queue_reply(400, text && *text ? text : "Bad request", nullptr, 0, 0);
}

// This reply leaves keep-alive as it is, unlike the 400 and 414 replies.
int vond_http_data_processor_oline::send_response_413(const char *text) {
    return queue_reply(413, text && *text ? text : "Content Body Too Large", nullptr, 0, 0);
}

int vond_http_data_processor_oline::send_response_414(const char *text) {
    keep_alive_off = 1;
    return queue_reply(414, text && *text ? text : "URI Too Long", nullptr, 0, 0);
}

int vond_http_data_processor_oline::send_response_415(const char *text) {
    return queue_reply(415, text && *text ? text : "Content Body in Unsupported Format", nullptr, 0,
                       0);
}

int vond_http_data_processor_oline::send_response_501() {
    return queue_reply(501, "Unimplemented", nullptr, 0, 0);
}

int vond_http_data_processor_oline::send_response_100() {
    // Status 100 skips every header, so the close logic in queue_reply does not run for it.
    return queue_reply(100, "continue", nullptr, 0, 0);
}

// ---- cookies and credentials ------------------------------------------------

int vond_http_data_processor_oline::set_cookie_prefix(const char *text) {
    // A null text clears the prefix. parse_cookie_header then accepts every cookie name, since a
    // zero-length compare always matches.
    if (!text) {
        cookie_prefix[0] = 0;
        return 1;
    }
    // The prefix is refused when it would not fit, is unsafe for a header, or holds ';', space,
    // '=' or ',', the characters this file splits cookies on.
    if (strlen(text) >= sizeof cookie_prefix || !vond_http_header_text_is_safe(text) ||
        strpbrk(text, "; =,")) {
        vond_fixed_string line;
        line.assign("Error in vond_http_cookie::set_cookie_prefix() - incoming string '");
        // Unsafe text is left out of the log line.
        if (vond_http_header_text_is_safe(text)) line.append(text);
        line.append("' too long.");
        library_log_message(line.text(), vond_log_error, vond_log_http);
        return 0;
    }
    strcpy(cookie_prefix, text);
    return 1;
}

int vond_http_data_processor_oline::set_outgoing_cookie(const char *key, const char *value,
                                                        const char *domain, int max_age,
                                                        int secure) {
    return vond_http_cookie_set(&outgoing_cookies, key, value, domain, max_age, secure);
}

int vond_http_data_processor_oline::expire_outgoing_cookie(const char *key, const char *domain) {
    // The key is set again with an empty value and Max-Age 0, so the next reply with cookies tells
    // the client to drop it.
    return vond_http_cookie_set(&outgoing_cookies, key, "", domain, 0, 0);
}

int vond_http_data_processor_oline::add_incoming_cookie(const char *key, const char *value) {
    return vond_http_cookie_set(&incoming_cookies, key, value, nullptr, 300, 1);
}

// Returns null when the key is absent, and parse_cookie_header relies on that to tell new keys.
const char *vond_http_data_processor_oline::find_incoming_cookie(const char *key) {
    vond_http_cookie *cookie = vond_http_cookie_find(incoming_cookies, key);
    return cookie ? cookie->value : nullptr;
}

const char *vond_http_data_processor_oline::find_outgoing_cookie(const char *key) {
    vond_http_cookie *cookie = vond_http_cookie_find(outgoing_cookies, key);
    return cookie ? cookie->value : nullptr;
}

int vond_http_data_processor_oline::remove_incoming_cookie(const char *key) {
    return vond_http_cookie_remove(&incoming_cookies, key);
}

int vond_http_data_processor_oline::set_authorization(const char *user, const char *password) {
    // A null user or password is stored as empty. Both fields are always written. fitted is 0 when
    // either was cut, and the cut prefix stays stored.
    int fitted = copy_field(authorization_user, sizeof authorization_user, user ? user : "",
                            user ? strlen(user) : 0);
    fitted &= copy_field(authorization_password, sizeof authorization_password,
                         password ? password : "", password ? strlen(password) : 0);
    if (!fitted) {
        // The values are credentials: the line never repeats them.
        library_log_message(
            "Error in vond_http_data_processor_oline::set_authorization(), user or password "
            "longer than 63 characters cut.",
            vond_log_error, vond_log_http);
    }
    return fitted;
}
