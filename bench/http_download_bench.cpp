// HTTP downloader on loopback against an in-memory server thread: a 50 MB
// body (goal >= 1 GB/s; the body is copied once, from the socket into the
// downloader's stack buffer, and handed on from there to the data callback or
// straight to the file's write), and 200 small files each on a new connection
// (goal < 2 ms per file, connect and teardown included).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "net/http_downloader.h"

namespace {

const int big_bytes = 50 * 1000 * 1000;
const int small_bytes = 2048;

// Answers every connection: "/big" gets big_bytes, anything else small_bytes.
class memory_http_server {
  public:
    memory_http_server() : body((size_t)big_bytes, 'b') {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener, (sockaddr *)&address, sizeof address);
        listen(listener, 64);
        getsockname(listener, (sockaddr *)&address, &length);
        port = ntohs(address.sin_port);
        thread = std::thread([this] { serve(); });
    }
    ~memory_http_server() {
        stop = true;
        shutdown(listener, SHUT_RDWR);
        thread.join();
        close(listener);
    }
    int port = 0;

  private:
    void serve() {
        while (!stop) {
            int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, (size_t)n);
            }
            int size = request.compare(0, 9, "GET /big ") == 0 ? big_bytes : small_bytes;
            std::string header =
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
            // Header and body in one stream, as a server that corks its output
            // sends them (no small segment waiting for an acknowledgement).
            send(fd, header.data(), header.size(), MSG_NOSIGNAL | MSG_MORE);
            size_t sent = 0;
            while (sent < (size_t)size) {
                ssize_t n = send(fd, body.data() + sent, (size_t)size - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += (size_t)n;
            }
            close(fd);
        }
    }
    std::string body;
    int listener = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
};

memory_http_server &server() {
    static memory_http_server s;
    return s;
}

int count_bytes(void *total, const char *, int n) {
    *static_cast<int64_t *>(total) += n;
    return 1;
}

void BM_HttpDownload50MB(benchmark::State &state) {
    int to_file = (int)state.range(0);
    int port = server().port;
    for (auto _ : state) {
        vond_http_downloader d;
        int64_t total = 0;
        if (!to_file) {
            d.data_callback = count_bytes;
            d.user_data = &total;
        }
        d.set_connection("127.0.0.1", port, 0);
        int ok = to_file ? d.download("127.0.0.1", "/big", "/dev/null")
                         : d.download("127.0.0.1", "/big");
        if (!ok || d.bytes_received != big_bytes) {
            state.SkipWithError("download failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)big_bytes);
}
BENCHMARK(BM_HttpDownload50MB)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"to_file"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_HttpDownload200SmallFiles(benchmark::State &state) {
    int port = server().port;
    std::string folder = "/tmp/qm_bench_small_XXXXXX";
    if (!mkdtemp(&folder[0])) return state.SkipWithError("no temporary folder");
    std::string target = folder + "/file.ogg";
    for (auto _ : state) {
        for (int i = 0; i < 200; i++) {
            vond_http_downloader d;
            d.set_connection("127.0.0.1", port, 0);
            if (!d.download("127.0.0.1", "/small", target.c_str())) {
                state.SkipWithError("download failed");
                return;
            }
        }
    }
    unlink(target.c_str());
    rmdir(folder.c_str());
    // Seconds per file (goal below 0.002).
    state.counters["s_per_file"] = benchmark::Counter(
        200, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HttpDownload200SmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
