// The processor's server side against curl on loopback: requests read,
// replies and cookies written, bad requests answered and the connection ended.
#include "net/http_data_processor.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/runtime/log_capture.h"

namespace {

// Serves connections one at a time on an ephemeral loopback port. Each
// request is answered with a text that shows what the processor read.
class curl_test_server {
  public:
    curl_test_server() {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener, (sockaddr *)&address, sizeof address);
        listen(listener, 8);
        getsockname(listener, (sockaddr *)&address, &length);
        port = ntohs(address.sin_port);
        thread = std::thread([this] { serve(); });
    }
    ~curl_test_server() {
        shutdown(listener, SHUT_RDWR);
        thread.join();
        close(listener);
    }
    int port = 0;

  private:
    struct connection {
        vond_http_data_processor_oline processor;
        std::string body;
        std::string reply;
        size_t sent = 0;
        int closed = 0;
    };

    static int received(vond_http_data_processor_oline *, void *) { return 1; }
    static int body(vond_http_data_processor_oline *, void *self, const char *bytes, int length) {
        static_cast<connection *>(self)->body.append(bytes, (size_t)length);
        return 1;
    }
    static int complete(vond_http_data_processor_oline *p, void *self) {
        auto *c = static_cast<connection *>(self);
        const char *user = p->find_incoming_cookie("user");
        c->reply = std::string(p->received_method) + " path=" + p->request_path +
                   " query=" + p->request_query + " host=" + p->request_host +
                   " user=" + (user ? user : "(none)") + " body=" + c->body + "\n";
        c->body.clear();
        c->sent = 0;
        p->set_outgoing_cookie("session", "abc123", "localhost", 600, 0);
        p->send_response(200, vond_http_type_text_plain, (int)c->reply.size(), "OK");
        return 1;
    }
    static int tx(vond_http_data_processor_oline *, void *self, char *buffer, int size) {
        auto *c = static_cast<connection *>(self);
        if (c->sent >= c->reply.size()) return -1;
        int n = (int)std::min((size_t)size, c->reply.size() - c->sent);
        memcpy(buffer, c->reply.data() + c->sent, (size_t)n);
        c->sent += (size_t)n;
        return n;
    }
    static void closed(vond_http_data_processor_oline *, void *self) {
        static_cast<connection *>(self)->closed = 1;
    }

    void serve() {
        for (;;) {
            int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            connection c;
            c.processor.user_data = &c;
            c.processor.set_cookie_prefix("qm_");
            c.processor.callback_message_received = received;
            c.processor.callback_content_data_received = body;
            c.processor.callback_message_complete = complete;
            c.processor.callback_content_body_get_tx_data = tx;
            c.processor.callback_close = closed;
            char buffer[8192];
            while (!c.closed) {
                int n;
                while ((n = c.processor.get_outgoing_data(buffer, sizeof buffer)) > 0)
                    if (send(fd, buffer, (size_t)n, MSG_NOSIGNAL) != n) break;
                if (n < 0 || c.closed) break;
                ssize_t got = recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                if (c.processor.process_incoming_data(buffer, (int)got) < 0) break;
            }
            close(fd);
        }
    }

    int listener = -1;
    std::thread thread;
};

// Runs curl with the arguments; its standard output, headers included (-i).
std::string curl(const std::string &arguments) {
    std::string command = "curl -s -i --max-time 20 " + arguments + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

} // namespace

TEST(http_server_side, answers_curl) {
    curl_test_server server;
    std::string base = "http://127.0.0.1:" + std::to_string(server.port);

    std::string get = curl("-b 'qm_user=ayla; other=x' '" + base + "/maps/town?zoom=2'");
    EXPECT_EQ(get.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << get;
    EXPECT_NE(get.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos) << get;
    EXPECT_NE(
        get.find(
            "Set-Cookie: qm_session=abc123; Domain=localhost; Path=/; Max-Age=600; HttpOnly\r\n"),
        std::string::npos)
        << get;
    EXPECT_NE(get.find("GET path=maps/town query=zoom=2 host=127.0.0.1:" +
                       std::to_string(server.port) + " user=ayla body=\n"),
              std::string::npos)
        << get;

    std::string head = curl("-I '" + base + "/x'");
    EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << head;
    EXPECT_EQ(head.find("HEAD path="), std::string::npos) << head;

    std::string post =
        curl("-H 'Expect: 100-continue' --data-binary 'name=Ayla' '" + base + "/form'");
    EXPECT_EQ(post.rfind("HTTP/1.1 100 continue\r\n\r\nHTTP/1.1 200 OK\r\n", 0), 0u) << post;
    EXPECT_NE(post.find("POST path=form query= host="), std::string::npos) << post;
    EXPECT_NE(post.find("body=name=Ayla\n"), std::string::npos) << post;

    // Cookies set by the reply come back on the next request.
    const std::string jar_folder = make_temp_folder("cookie_jar");
    const std::string jar = jar_folder + "/jar";
    curl("-c '" + jar + "' '" + base + "/login'");
    std::string again = curl("-b '" + jar + "' '" + base + "/next'");
    std::filesystem::remove_all(jar_folder);
    EXPECT_NE(again.find("GET path=next"), std::string::npos) << again;

    std::string empty_host = curl("-H 'Host;' '" + base + "/x'");
    EXPECT_EQ(empty_host.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << empty_host;
    EXPECT_NE(empty_host.find("Connection: close\r\n"), std::string::npos) << empty_host;

    std::string long_path = curl("'" + base + "/" + std::string(300, 'p') + "'");
    EXPECT_EQ(long_path.rfind("HTTP/1.1 414 URI Too Long\r\n", 0), 0u) << long_path;
    EXPECT_NE(long_path.find("Connection: close\r\n"), std::string::npos) << long_path;
}

TEST(http_server_side, request_lines) {
    struct {
        const char *line;
        int ok;
        const char *method, *host, *path, *query;
        int version, too_long;
    } cases[] = {
        {"GET /x HTTP/1.1", 1, "GET", "", "x", "", 11, 0},
        {"GET ///a/b?c=d&e HTTP/1.0", 1, "GET", "", "a/b", "c=d&e", 10, 0},
        {"POST http://example.org/p/q?z HTTP/1.1", 1, "POST", "example.org", "/p/q", "z", 11, 0},
        {"GET http://example.org HTTP/1.1", 1, "GET", "example.org", "", "", 11, 0},
        {"GET /x", 0, "", "", "", "", 20, 0},
        {"", 0, "", "", "", "", 20, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        vond_http_data_processor_oline processor;
        EXPECT_EQ(processor.parse_request_line(c.line), c.ok);
        if (!c.ok) continue;
        EXPECT_STREQ(processor.received_method, c.method);
        EXPECT_STREQ(processor.request_host, c.host);
        EXPECT_STREQ(processor.request_path, c.path);
        EXPECT_STREQ(processor.request_query, c.query);
        EXPECT_EQ(processor.version_code, c.version);
        EXPECT_EQ(processor.request_target_too_long, c.too_long);
    }
    vond_http_data_processor_oline processor;
    EXPECT_EQ(processor.parse_request_line(("GET /" + std::string(256, 'p') + " HTTP/1.1").c_str()),
              1);
    EXPECT_EQ(processor.request_target_too_long, 1);
}

TEST(http_server_side, cookies_and_header_values_never_inject_lines) {
    log_capture log(1);
    vond_http_data_processor_oline processor;
    EXPECT_EQ(processor.set_outgoing_cookie("Session", "one", "example.org", 300, 1), 1);
    EXPECT_EQ(processor.set_outgoing_cookie("session", "two", "example.org", 60, 0), 1);
    EXPECT_STREQ(processor.find_outgoing_cookie("SESSION"), "two");
    EXPECT_EQ(processor.outgoing_cookies->next, nullptr);

    vond_http_cookie cookie;
    EXPECT_EQ(cookie.set_key("kept"), 1);
    EXPECT_EQ(cookie.set_key(std::string(64, 'k').c_str()), 0);
    EXPECT_STREQ(cookie.key, "kept");
    EXPECT_EQ(log.count("Error in vond_http_cookie::set_key() - incoming string '" +
                        std::string(64, 'k') + "' too long."),
              1);
    for (const char *bad : {"a\r\nSet-Cookie: evil=1", "a\nb", "a;Secure"}) {
        EXPECT_EQ(processor.set_outgoing_cookie("x", bad, "example.org", 1, 1), 0) << bad;
        EXPECT_EQ(processor.set_outgoing_cookie(bad, "v", "example.org", 1, 1), 0) << bad;
        EXPECT_EQ(processor.set_outgoing_cookie("x", "v", bad, 1, 1), 0) << bad;
    }
    EXPECT_EQ(processor.find_outgoing_cookie("x"), nullptr);
    EXPECT_EQ(processor.send_response_301("http://example.org/\r\nSet-Cookie: evil=1"), 0);
    EXPECT_EQ(processor.send_response(200, vond_http_type_text_plain, 0, "OK\r\nX-Evil: 1"), 0);
    char buffer[256];
    EXPECT_EQ(processor.get_outgoing_data(buffer, sizeof buffer), 0);

    EXPECT_EQ(processor.expire_outgoing_cookie("session", "example.org"), 1);
    vond_fixed_string headers;
    processor.write_cookie_headers(headers);
    EXPECT_STREQ(headers.text(),
                 "Set-Cookie: Session=; Domain=example.org; Path=/; Max-Age=0; HttpOnly\r\n");

    processor.parse_cookie_header("a=1; b=2 c=3");
    EXPECT_STREQ(processor.find_incoming_cookie("b"), "2");
    EXPECT_EQ(processor.remove_incoming_cookie("b"), 1);
    EXPECT_EQ(processor.find_incoming_cookie("b"), nullptr);
    EXPECT_EQ(processor.set_cookie_prefix(std::string(32, 'p').c_str()), 0);

    EXPECT_EQ(processor.set_authorization("ayla", std::string(64, 's').c_str()), 0);
    EXPECT_EQ(log.contents().find(std::string(63, 's')), std::string::npos);
}

TEST(http_server_side, replies_are_written_as_specified) {
    vond_http_data_processor_oline processor;
    char buffer[1024];
    ASSERT_EQ(processor.send_response_301("https://example.org/new"), 1);
    int n = processor.get_outgoing_data(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, (size_t)std::max(n, 0)),
              "HTTP/1.1 301 Moved Permanently\r\nLocation: "
              "https://example.org/new\r\nContent-Length: 0\r\n\r\n");
    vond_http_data_processor_oline other;
    ASSERT_EQ(other.send_response_501(), 1);
    n = other.get_outgoing_data(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, (size_t)std::max(n, 0)),
              "HTTP/1.1 501 Unimplemented\r\nContent-Length: 0\r\n\r\n");
    // A media-type code without a name of its own is sent as unknown.
    vond_http_data_processor_oline typeless;
    ASSERT_EQ(typeless.send_response(200, 0, 0, "OK"), 1);
    n = typeless.get_outgoing_data(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, (size_t)std::max(n, 0)),
              "HTTP/1.1 200 OK\r\nContent-Type: binary/unknown; charset=utf-8\r\nContent-Length: "
              "0\r\n\r\n");
}

TEST(http_server_side, a_carriage_return_without_line_feed_in_the_headers_gets_a_400) {
    log_capture log(1);
    const std::string answered = "HTTP/1.1 501 Unimplemented\r\nContent-Length: 0\r\n\r\n";
    const std::string refused =
        "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const struct {
        const char *what;
        std::string bytes;
        int accepted;
        std::string replies;
    } cases[] = {
        {"LF CR line ends", "GET /x HTTP/1.1\n\rHost: h\n\r\n\r", 0, refused},
        {"CR inside the request line", "GET /x\ry HTTP/1.1\r\nHost: h\r\n\r\n", 0, refused},
        {"CR ending a header", "GET /x HTTP/1.1\r\nHost: h\rCookie: a=1\r\n\r\n", 0, refused},
        {"LF line ends", "GET /x HTTP/1.1\nHost: h\n\n", 1, answered},
        {"the second request refused alone",
         "GET /x HTTP/1.1\r\nHost: h\r\n\r\nGET /y HTTP/1.1\n\rHost: h\n\r\n\r", 1,
         answered + refused},
    };
    for (const auto &c : cases) {
        for (size_t split = 1; split < c.bytes.size(); split++) {
            SCOPED_TRACE(std::string(c.what) + ", split at " + std::to_string(split));
            vond_http_data_processor_oline processor;
            int accepted = 0;
            processor.user_data = &accepted;
            processor.callback_message_received = [](vond_http_data_processor_oline *,
                                                     void *count) {
                ++*static_cast<int *>(count);
                return 1;
            };
            processor.callback_message_complete = [](vond_http_data_processor_oline *p, void *) {
                return p->send_response_501();
            };
            for (const std::string &piece : {c.bytes.substr(0, split), c.bytes.substr(split)})
                EXPECT_GE(processor.process_incoming_data(piece.data(), (int)piece.size()), 0);
            EXPECT_EQ(accepted, c.accepted);
            std::string replies;
            char buffer[512];
            int n;
            while ((n = processor.get_outgoing_data(buffer, sizeof buffer)) > 0)
                replies.append(buffer, (size_t)n);
            EXPECT_EQ(replies, c.replies);
        }
    }
    EXPECT_GE(log.count("bad request: carriage return without a line feed in the header block"), 1);
}

TEST(http_server_side, incoming_cookies_are_bounded_and_belong_to_one_request) {
    log_capture log(1);
    vond_http_data_processor_oline processor;
    std::string header;
    for (int i = 0; i < 100; i++)
        header += "c" + std::to_string(i) + "=" + std::to_string(i) + "; ";
    processor.parse_cookie_header(header.c_str());
    EXPECT_STREQ(processor.find_incoming_cookie("c63"), "63");
    EXPECT_EQ(processor.find_incoming_cookie("c64"), nullptr);
    EXPECT_EQ(log.count("more than 64 cookies, the rest ignored."), 1);

    // The next request on a kept-alive connection starts without them.
    processor.user_data = nullptr;
    processor.callback_message_received = [](vond_http_data_processor_oline *, void *) {
        return 1;
    };
    processor.callback_message_complete = [](vond_http_data_processor_oline *, void *) {
        return 1;
    };
    const std::string requests = "GET /a HTTP/1.1\r\nHost: h\r\nCookie: first=1\r\n\r\n"
                                 "GET /b HTTP/1.1\r\nHost: h\r\n\r\n";
    size_t second = requests.find("GET /b");
    ASSERT_EQ(processor.process_incoming_data(requests.data(), (int)second), 1);
    EXPECT_STREQ(processor.find_incoming_cookie("first"), "1");
    ASSERT_EQ(
        processor.process_incoming_data(requests.data() + second, (int)(requests.size() - second)),
        1);
    EXPECT_EQ(processor.find_incoming_cookie("first"), nullptr);
}
