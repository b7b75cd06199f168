#include "net/http_downloader.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/net/python_http_server.h"
#include "tests/net/scripted_peer.h"
#include "tests/net/tls_test_peer.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/stepping_clock.h"

namespace {

std::string temp_folder() {
    char pattern[] = "/tmp/qm_download_XXXXXX";
    return mkdtemp(pattern) ? pattern : "/tmp";
}

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct collected {
    std::string body;
    int64_t last_received = -2, last_expected = -2;
    int progress_calls = 0;
    static int data(void *self, const char *bytes, int n) {
        static_cast<collected *>(self)->body.append(bytes, (size_t)n);
        return 1;
    }
    static void progress(void *self, int64_t received, int64_t expected) {
        auto *c = static_cast<collected *>(self);
        c->last_received = received;
        c->last_expected = expected;
        c->progress_calls++;
    }
};

TEST(HttpDownloader, RealServerFileIsIdenticalAndA404KeepsTheOldFile) {
    std::string folder = temp_folder();
    std::string served = folder + "/served";
    ASSERT_EQ(mkdir(served.c_str(), 0700), 0);
    std::string content(300000, 0);
    std::mt19937 random(7);
    for (char &c : content)
        c = (char)random();
    write_file(served + "/sound pack.ogg", content);
    python_http_server server(served);
    ASSERT_GT(server.port, 0);

    vond_http_downloader d;
    ASSERT_EQ(d.set_connection("127.0.0.1", server.port, 0), 1);
    std::string target = folder + "/got.ogg";
    EXPECT_EQ(d.download("127.0.0.1", "/sound pack.ogg", target.c_str()), 1);
    std::string compare = "cmp -s '" + served + "/sound pack.ogg' '" + target + "'";
    EXPECT_EQ(system(compare.c_str()), 0);
    EXPECT_EQ(d.bytes_received, (int64_t)content.size());
    EXPECT_EQ(d.expected_length, (int64_t)content.size());

    debug_log_capture log(2);
    std::string kept = folder + "/kept.ogg";
    write_file(kept, "old content");
    vond_http_downloader missing;
    missing.set_connection("127.0.0.1", server.port, 0);
    EXPECT_EQ(missing.download("127.0.0.1", "/no such file.ogg", kept.c_str()), 0);
    EXPECT_EQ(read_file(kept), "old content");
    EXPECT_TRUE(log.contains("download failed for file '" + kept + "'.  Aborting download."));
    system(("rm -rf '" + folder + "'").c_str());
}

const std::string get_request = "GET /f HTTP/1.1\r\nHost: files.test\r\nContent-Length: 0\r\n"
                                "Accept-Encoding: identity\r\nConnection: close\r\n\r\n";

struct peer_case {
    const char *what;
    std::vector<std::string> pieces; // sent one after another; then the peer closes
    int result;
    std::string body;
};

TEST(HttpDownloader, ScriptedServersSucceedOnlyOnCompleteResponses) {
    debug_log_capture log(2);
    const std::string header_5 = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
    std::vector<std::string> trickle = {header_5};
    for (char c : std::string("hello"))
        trickle.push_back(std::string(1, c));
    const peer_case cases[] = {
        {"whole body", {header_5 + "hello"}, 1, "hello"},
        {"trickled byte by byte", trickle, 1, "hello"},
        {"close before a response", {}, 0, ""},
        {"close inside the headers", {"HTTP/1.1 200 OK\r\nContent-Le"}, 0, ""},
        {"body cut short", {header_5 + "hel"}, 0, "hel"},
        {"no length, ended by the close",
         {"HTTP/1.0 200 OK\r\n\r\nuntil", " close"},
         1,
         "until close"},
        {"chunked",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
         1,
         "hello"},
        {"chunked cut",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel"},
         0,
         "hel"},
        {"not found", {"HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno"}, 0, ""},
        {"garbage", {"220 smtp.example ESMTP\r\n\r\n"}, 0, ""},
    };
    for (const auto &c : cases) {
        scripted_peer peer([&](int fd) {
            scripted_peer::read_request(fd);
            for (const auto &piece : c.pieces) {
                scripted_peer::send_all(fd, piece);
                // Each piece arrives on its own where the test sends several.
                if (c.pieces.size() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        vond_http_downloader d;
        collected got;
        d.data_callback = collected::data;
        d.progress_callback = collected::progress;
        d.user_data = &got;
        ASSERT_EQ(d.set_connection("127.0.0.1", peer.port, 0), 1);
        EXPECT_EQ(d.download("files.test", "/f"), c.result) << c.what;
        EXPECT_EQ(got.body, c.body) << c.what;
        EXPECT_EQ(d.socket.state, vond_tcp_unconnected);
        EXPECT_EQ(d.socket.socket.fd, -1);
    }
}

TEST(HttpDownloader, RequestIsTheExactGetAndProgressCountsIn64Bits) {
    std::string request;
    vond_http_downloader d;
    collected got;
    d.data_callback = collected::data;
    d.progress_callback = collected::progress;
    d.user_data = &got;
    {
        scripted_peer peer([&](int fd) {
            request = scripted_peer::read_request(fd);
            scripted_peer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc");
        });
        d.set_connection("127.0.0.1", peer.port, 0);
        ASSERT_EQ(d.download("files.test", "/f"), 1);
    } // the peer's thread has ended: request is complete
    EXPECT_EQ(request, get_request);
    EXPECT_EQ(got.last_received, 3);
    EXPECT_EQ(got.last_expected, 3);
    EXPECT_EQ(got.progress_calls, 2); // (0, 3) before the first bytes, then (3, 3)
}

TEST(HttpDownloader, SilentServerFailsAfterTheIdleLimit) {
    debug_log_capture log(2);
    scripted_peer peer([&](int fd) {
        scripted_peer::read_request(fd);
        peer.wait_released();
    });
    vond_http_downloader d;
    collected got;
    d.data_callback = collected::data;
    d.user_data = &got;
    d.call_limit_ms = 1;
    stepping_clock clock(30000000); // each reading is 30 s after the last
    d.set_connection("127.0.0.1", peer.port, 0);
    EXPECT_EQ(d.download("files.test", "/f"), 0);
    EXPECT_TRUE(log.contains("no data from the server for too long."));
    EXPECT_EQ(d.socket.socket.fd, -1);
    peer.release();
}

TEST(HttpDownloader, MisuseIsRefusedBeforeConnectingAndWriteFailuresFail) {
    debug_log_capture log(2);
    vond_http_downloader d;
    collected got;
    d.data_callback = collected::data;
    d.user_data = &got;
    sockaddr_in none = {};
    none.sin_family = AF_INET;
    none.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    d.server_address = none;
    d.has_address = 1;
    d.port = unused_loopback_port();
    EXPECT_EQ(d.download("h", "/f", "/tmp/qm_never_written"), 0);
    EXPECT_EQ(d.download(nullptr, "/f", "x"), 0);
    EXPECT_EQ(d.download("h", nullptr, "x"), 0);
    EXPECT_EQ(d.set_connection(nullptr, 80, 0), 0);
    EXPECT_TRUE(log.contains("attempt to do file based download after setting data callback."));
    EXPECT_FALSE(log.contains("connect failed."));
    vond_http_downloader nothing;
    EXPECT_EQ(nothing.download("h", "/f"), 0);
    EXPECT_TRUE(log.contains("NULL destination file name and NULL download data callback."));

    // A disk that takes nothing fails the download.
    scripted_peer peer([](int fd) {
        scripted_peer::read_request(fd);
        scripted_peer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc");
    });
    vond_http_downloader full;
    full.set_connection("127.0.0.1", peer.port, 0);
    EXPECT_EQ(full.download("h", "/f", "/dev/full"), 0);
    EXPECT_TRUE(log.contains("unable to write all data to disk.  Bailing."));
}

TEST(HttpDownloader, ResetInsideTheBodyLeavesNoPartialFile) {
    debug_log_capture log(2);
    std::string folder = temp_folder();
    std::string target = folder + "/cut.ogg";
    scripted_peer peer([](int fd) {
        scripted_peer::read_request(fd);
        scripted_peer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
        scripted_peer::reset(fd);
    });
    vond_http_downloader d;
    d.set_connection("127.0.0.1", peer.port, 0);
    EXPECT_EQ(d.download("h", "/f", target.c_str()), 0);
    // Whether the reset came before or after the first bytes were read, no
    // cut file is left behind.
    EXPECT_NE(access(target.c_str(), F_OK), 0);
    rmdir(folder.c_str());
}

TEST(HttpDownloader, OverVerifiedTls) {
    ASSERT_TRUE(tls_test_context());
    raw_tls_server server(test_pki::instance().localhost, [](SSL *ssl) {
        char request[512];
        int n = SSL_read(ssl, request, sizeof request);
        if (n <= 0) return;
        const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret";
        SSL_write(ssl, answer, (int)sizeof answer - 1);
        SSL_shutdown(ssl);
    });
    vond_http_downloader d;
    collected got;
    d.data_callback = collected::data;
    d.user_data = &got;
    ASSERT_EQ(d.set_connection("localhost", server.port, 1), 1);
    EXPECT_EQ(d.download("localhost", "/f"), 1);
    EXPECT_EQ(got.body, "secret");
}

} // namespace
