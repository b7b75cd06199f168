#include "net/http_data_processor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/debug_log_capture.h"

namespace {

// What the callbacks saw, in one comparable text.
struct recorder {
    std::string events;
    std::string body;
    int refuse_data = 0;

    static int received(vond_http_data_processor_oline *p, void *self) {
        static_cast<recorder *>(self)->events += "[" + std::to_string(p->status_code) + "]";
        return 1;
    }
    static int complete(vond_http_data_processor_oline *, void *self) {
        static_cast<recorder *>(self)->events += "[complete]";
        return 1;
    }
    static void close(vond_http_data_processor_oline *, void *self) {
        static_cast<recorder *>(self)->events += "[close]";
    }
    static int data(vond_http_data_processor_oline *, void *self, const char *bytes, int n) {
        auto *r = static_cast<recorder *>(self);
        r->body.append(bytes, (size_t)n);
        return !r->refuse_data;
    }
    void attach(vond_http_data_processor_oline &p) {
        p.user_data = this;
        p.callback_message_received = received;
        p.callback_message_complete = complete;
        p.callback_close = close;
        p.callback_content_data_received = data;
    }
};

// A processor in the downloader's configuration with its GET sent.
struct client {
    vond_http_data_processor_oline processor;
    recorder record;
    client() {
        processor.keep_alive_off = 1;
        record.attach(processor);
        processor.start_http_GET("example.test", "/file");
        char drain[512];
        while (processor.get_outgoing_data(drain, sizeof drain) > 0) {
        }
    }
    // The results of each piece, joined.
    std::string feed(const std::vector<std::string> &pieces) {
        std::string results;
        for (const auto &piece : pieces) {
            int r = processor.process_incoming_data(piece.data(), (int)piece.size());
            results += std::to_string(r);
            if (r < 0) break;
        }
        return record.events + " body=" + record.body +
               " failed=" + std::to_string(processor.failed);
    }
};

const std::string ok_5 = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";

struct response_case {
    const char *what;
    std::string bytes;
    std::string outcome; // events, then " body=" and " failed=" as client::feed writes them
};

const std::vector<response_case> &response_cases() {
    static const std::vector<response_case> cases = {
        {"length-delimited", ok_5, "[200][complete][close] body=hello failed=0"},
        {"LF line ends", "HTTP/1.1 200 OK\nContent-Length: 5\n\nhello",
         "[200][complete][close] body=hello failed=0"},
        {"blank lines before the status line", "\r\n\r\n" + ok_5,
         "[200][complete][close] body=hello failed=0"},
        {"lower-case header name", "HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\nhello",
         "[200][complete][close] body=hello failed=0"},
        {"no reason phrase", "HTTP/1.1 200\r\nContent-Length: 5\r\n\r\nhello", " body= failed=1"},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello",
         " body= failed=1"},
        {"length above 2^31-1", "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\nx",
         " body= failed=1"},
        {"length of 2^31-1", "HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\nabc",
         "[200] body=abc failed=0"},
        {"length twice, different",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: "
         "6\r\n\r\nhello",
         " body= failed=1"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         "[200][complete][close] body=hello failed=0"},
        {"chunked with extension and trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nhel\r\n2\r\nlo\r\n0\r\n"
         "X-Sum: 1\r\n\r\n",
         "[200][complete][close] body=hello failed=0"},
        {"chunk size of 2^31-1",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffff\r\nab",
         "[200] body=ab failed=0"},
        {"chunk size above 2^31-1",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n80000000\r\nab",
         "[200] body= failed=1"},
        {"chunk size of twenty digits",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\nab",
         "[200] body= failed=1"},
        {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab",
         "[200] body= failed=1"},
        {"chunk without its line end",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloX\r\n0\r\n\r\n",
         "[200] body=hello failed=1"},
        {"empty chunk-size line", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\n",
         "[200] body= failed=1"},
        {"HTTP/1.0 until the close", "HTTP/1.0 200 OK\r\n\r\nevery byte",
         "[200] body=every byte failed=0"},
        {"304 with a length has no body", "HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n",
         "[304][complete][close] body= failed=0"},
        {"interim 100 and 103 skipped",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" + ok_5,
         "[200][complete][close] body=hello failed=0"},
        {"404 reported", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!",
         "[404][complete][close] body=no! failed=0"},
        {"bytes after the last message are not read", ok_5 + "garbage",
         "[200][complete][close] body=hello failed=0"},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", " body= failed=1"},
        // A CR must be followed by LF while the first line and headers
        // arrive; elsewhere it would end the header block early and hand the
        // headers after it on as body.
        {"LF CR line ends", "HTTP/1.1 200 OK\n\rContent-Length: 5\n\r\n\rhello", " body= failed=1"},
        {"CR inside the reason phrase", "HTTP/1.1 200 O\rK\r\nContent-Length: 5\r\n\r\nhello",
         " body= failed=1"},
        {"CR alone after the status line", "HTTP/1.1 200 OK\rContent-Length: 5\r\n\r\nhello",
         " body= failed=1"},
        {"CR in the blank lines before it", "\r\r\n" + ok_5, " body= failed=1"},
        {"CR and LF in the body are body", "HTTP/1.1 200 OK\nContent-Length: 7\n\n\rh\re\nl\r",
         "[200][complete][close] body=\rh\re\nl\r failed=0"},
        // Read as the parser reads them, though a blank is expected after the
        // colon and the first transfer coding decides.
        {"length without a blank after the colon",
         "HTTP/1.1 200 OK\r\nContent-Length:5\r\n\r\nhello!",
         "[200][complete][close] body=hello failed=0"},
        {"gzip, chunked read as chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         "[200][complete][close] body=hello failed=0"},
    };
    return cases;
}

TEST(HttpResponse, TableWholeAndSplitAtEveryByte) {
    debug_log_capture log(1);
    for (const auto &c : response_cases()) {
        std::string whole;
        {
            client k;
            whole = k.feed({c.bytes});
        }
        EXPECT_EQ(whole, c.outcome) << c.what;
        for (size_t split = 1; split < c.bytes.size(); split++) {
            client k;
            std::string got = k.feed({c.bytes.substr(0, split), c.bytes.substr(split)});
            ASSERT_EQ(got, whole) << c.what << ", split at " << split;
        }
    }
}

TEST(HttpResponse, KeptAliveResponsesAreEachCheckedFromTheirFirstLine) {
    debug_log_capture log(1);
    const std::string second_ok = "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok";
    const std::string second_bad = "HTTP/1.1 201 Cre\rated\r\nContent-Length: 2\r\n\r\nok";
    const struct {
        std::string bytes;
        std::string outcome;
    } cases[] = {
        {ok_5 + second_ok, "[200][complete][201][complete] body=hellook failed=0"},
        {ok_5 + second_bad, "[200][complete] body=hello failed=1"},
    };
    for (const auto &c : cases) {
        for (size_t split = 0; split < c.bytes.size(); split++) {
            vond_http_data_processor_oline processor;
            recorder record;
            record.attach(processor);
            ASSERT_EQ(processor.start_http_GET("example.test", "/"), 1);
            ASSERT_EQ(processor.connection_close, 0);
            for (const std::string &piece : {c.bytes.substr(0, split), c.bytes.substr(split)})
                if (!piece.empty() &&
                    processor.process_incoming_data(piece.data(), (int)piece.size()) < 0)
                    break;
            EXPECT_EQ(record.events + " body=" + record.body +
                          " failed=" + std::to_string(processor.failed),
                      c.outcome)
                << "split at " << split;
        }
    }
    EXPECT_TRUE(
        log.contains("bad response: carriage return without a line feed in the header block."));
}

TEST(HttpResponse, HeaderBlockIsCappedAt64KiB) {
    debug_log_capture log(1);
    for (int filler : {60000, 70000}) {
        client k;
        std::string response = "HTTP/1.1 200 OK\r\nX-Filler: " + std::string((size_t)filler, 'f') +
                               "\r\nContent-Length: 2\r\n\r\nok";
        std::string got = k.feed({response});
        EXPECT_EQ(got,
                  filler < 65536 ? "[200][complete][close] body=ok failed=0" : " body= failed=1")
            << filler;
    }
}

TEST(HttpResponse, FieldsAndRefusingCallbacks) {
    debug_log_capture log(1);
    {
        client k;
        k.feed({"HTTP/1.0 200 Fine Thanks\r\nContent-Type: Text/HTML; charset=utf-8\r\n"
                "Transfer-Encoding: gzip, chunked\r\nConnection: close, upgrade\r\n\r\n"});
        EXPECT_EQ(k.processor.version_code, 10);
        EXPECT_STREQ(k.processor.reason, "Fine Thanks");
        EXPECT_STREQ(k.processor.first_line.text(), "HTTP/1.0 200 Fine Thanks");
        EXPECT_EQ(k.processor.content_type_code, vond_http_type_text_html);
        EXPECT_STREQ(k.processor.transfer_encoding, "gzip  chunked");
        EXPECT_TRUE(log.contains("got questionable Connection: line: Connection: close, upgrade"));
    }
    {
        client k;
        k.record.refuse_data = 1;
        EXPECT_EQ(k.feed({ok_5}), "[200] body=hello failed=1");
        // Every later call fails too.
        EXPECT_EQ(k.processor.process_incoming_data("x", 1), -1);
        char buffer[8];
        EXPECT_EQ(k.processor.get_outgoing_data(buffer, sizeof buffer), -1);
    }
    {
        vond_http_data_processor_oline p; // no callbacks at all
        p.start_http_GET("h", "/");
        EXPECT_EQ(p.process_incoming_data(ok_5.data(), (int)ok_5.size()), -1);
        EXPECT_EQ(p.failed, 1);
    }
    {
        // Nothing asked: what arrives is read as a request, and a response
        // is no request: it is answered 400 and the rest is swallowed.
        vond_http_data_processor_oline p;
        EXPECT_EQ(p.process_incoming_data(ok_5.data(), (int)ok_5.size()), 1);
        char reply[256];
        int n = p.get_outgoing_data(reply, sizeof reply);
        EXPECT_EQ(
            std::string(reply, (size_t)std::max(n, 0)).rfind("HTTP/1.1 400 Bad Request\r\n", 0),
            0u);
        EXPECT_EQ(p.process_incoming_data(ok_5.data(), (int)ok_5.size()), 0);
    }
}

std::string request_of(vond_http_data_processor_oline &p) {
    std::string text;
    char buffer[7]; // small on purpose: the queue hands the text out in pieces
    int n;
    while ((n = p.get_outgoing_data(buffer, sizeof buffer)) > 0)
        text.append(buffer, (size_t)n);
    return text;
}

TEST(HttpRequest, GetIsWrittenExactlyAndEscaped) {
    vond_http_data_processor_oline p;
    p.keep_alive_off = 1;
    ASSERT_EQ(p.start_http_GET("sounds.example", "/pack/m\xc3\xbc"
                                                 "de Zeit%41.ogg"),
              1);
    EXPECT_EQ(request_of(p), "GET /pack/m%c3%bcde%20Zeit%41.ogg HTTP/1.1\r\n"
                             "Host: sounds.example\r\n"
                             "Content-Length: 0\r\n"
                             "Accept-Encoding: identity\r\n"
                             "Connection: close\r\n"
                             "\r\n");
    // The connection is spoken for: no second request on it.
    EXPECT_EQ(p.start_http_GET("sounds.example", "/"), 0);

    vond_http_data_processor_oline q;
    q.use_http_1_0 = 1;
    snprintf(q.authorization_user, sizeof q.authorization_user, "%s", "Aladdin");
    snprintf(q.authorization_password, sizeof q.authorization_password, "%s", "open sesame");
    ASSERT_EQ(q.start_http_GET("h", ""), 1);
    EXPECT_EQ(request_of(q), "GET / HTTP/1.0\r\nHost: h\r\nContent-Length: 0\r\n"
                             "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"
                             "Accept-Encoding: identity\r\nConnection: close\r\n\r\n");
}

TEST(HttpRequest, UnsafeOrOverlongRequestsAreRefused) {
    debug_log_capture log(1);
    const struct {
        const char *host;
        std::string path;
    } cases[] = {
        {"evil\r\nX-Injected: 1", "/"},
        {"host with space", "/"},
        {"h", "/" + std::string(5990, 'a')},
        {"", "/"},
        {nullptr, "/"},
    };
    for (const auto &c : cases) {
        vond_http_data_processor_oline p;
        p.keep_alive_off = 1;
        EXPECT_EQ(p.start_http_GET(c.host, c.path.c_str()), 0) << (c.host ? c.host : "NULL");
        EXPECT_EQ(request_of(p), "");
        EXPECT_EQ(p.request_sent, 0);
        // Still free for a good request.
        EXPECT_EQ(p.start_http_GET("h", "/"), 1);
    }
    EXPECT_TRUE(log.contains("refusing host name with unsafe characters."));
    EXPECT_TRUE(log.contains("request longer than 5999 characters refused."));
    EXPECT_TRUE(log.contains("start_http_GET(), refusing a request without a host name."));
}

} // namespace

namespace {

// Hands out body text in pieces of at most 4 bytes, then ends it.
struct body_source {
    std::string text;
    size_t at = 0;
    static int get(vond_http_data_processor_oline *, void *self, char *buffer, int size) {
        auto *s = static_cast<body_source *>(self);
        if (s->at >= s->text.size()) return -1;
        int n = (int)std::min<size_t>({(size_t)size, (size_t)4, s->text.size() - s->at});
        memcpy(buffer, s->text.data() + s->at, (size_t)n);
        s->at += (size_t)n;
        return n;
    }
};

TEST(HttpRequest, PostBodiesWithLengthOrChunked) {
    const struct {
        int chunked_allowed;
        int type;
        int length;
        std::string expected;
    } cases[] = {
        {0, vond_http_type_json, 6,
         "POST /api HTTP/1.1\r\nHost: h\r\nContent-Type: application/json; charset=utf-8\r\n"
         "Content-Length: 6\r\nAccept-Encoding: identity\r\n\r\n{\"a\":1"},
        {1, vond_http_type_json, -1,
         "POST /api HTTP/1.1\r\nHost: h\r\nContent-Type: application/json; charset=utf-8\r\n"
         "Transfer-Encoding: chunked\r\nAccept-Encoding: identity\r\n\r\n"
         "4\r\n{\"a\"\r\n2\r\n:1\r\n0\r\n\r\n"},
        // A code without a name of its own is sent as what it is: unknown.
        {0, 0, 0,
         "POST /api HTTP/1.1\r\nHost: h\r\nContent-Type: binary/unknown; charset=utf-8\r\n"
         "Content-Length: 0\r\nAccept-Encoding: identity\r\n\r\n"},
    };
    for (const auto &c : cases) {
        body_source source{"{\"a\":1"};
        vond_http_data_processor_oline p;
        p.chunked_sending_allowed = c.chunked_allowed;
        p.user_data = &source;
        p.callback_content_body_get_tx_data = body_source::get;
        ASSERT_EQ(p.start_http_POST("h", "/api", c.type, c.length), 1);
        EXPECT_EQ(request_of(p), c.expected);
        EXPECT_EQ(p.request_body_left, 0);
    }
    // A declared body that ends early fails.
    body_source short_source{"abc"};
    vond_http_data_processor_oline p;
    p.user_data = &short_source;
    p.callback_content_body_get_tx_data = body_source::get;
    EXPECT_EQ(p.start_http_POST("h", "/api", vond_http_type_text_plain, 10), 0);
    EXPECT_EQ(p.failed, 1);
}

TEST(HttpResponse, BodyUntilCloseCompletesWhenTheOwnerEndsIt) {
    client k;
    k.processor.keep_alive_off = 0;
    k.feed({"HTTP/1.0 200 OK\r\n\r\nrest"});
    EXPECT_EQ(k.record.events, "[200]");
    k.processor.end_outgoing_body();
    EXPECT_EQ(k.record.events, "[200][complete]");
    EXPECT_EQ(k.processor.body_mode, 0);
}

} // namespace
