/*
 * Runs a loopback TCP listener whose accept loop lives on a worker thread and hands each accepted
 * descriptor to the test's script. The descriptor is closed after the script returns. release and
 * wait_released share a mutex, a condition variable and a flag between the test thread and
 * scripts. The destructor opens that gate, shuts the listener to wake a blocked accept, then joins
 * the thread and closes the listener. The static helpers send, read and abort on a descriptor.
 * unused_loopback_port returns a port that was free when it looked.
 */
#include "tests/net/scripted_peer.h"

#include "tests/support/poll_until.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

scripted_peer::scripted_peer(std::function<void(int fd)> script, int connections) {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in bound = {};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof bound;
    // Port 0 lets the kernel choose, and getsockname reads the choice back; none of these calls is
    // checked for errors.
    bind(listener, (sockaddr *)&bound, sizeof bound);
    listen(listener, 16);
    getsockname(listener, (sockaddr *)&bound, &length);
    port = ntohs(bound.sin_port);
    int fd_listener = listener;
    // The thread captures copies of the descriptor, script and count, not this; a failed accept,
    // as after the destructor's shutdown, ends the loop early.
    thread = std::thread([fd_listener, script, connections] {
        for (int i = 0; i < connections; i++) {
            int fd = accept4(fd_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            script(fd);
            close(fd);
        }
    });
}

scripted_peer::~scripted_peer() {
    // Opening the gate first lets a script blocked in wait_released return, so the join below can
    // finish.
    release();
    // Unblocks an accept that never got its connection.
    shutdown(listener, SHUT_RDWR);
    thread.join();
    close(listener);
}

sockaddr_in scripted_peer::address() const {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    return a;
}

void scripted_peer::release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    released_signal.notify_all();
}

bool scripted_peer::wait_released() {
    std::unique_lock<std::mutex> lock(mutex);
    // Returns false when hang_limit passes with the gate still closed; the predicate also covers a
    // release that happened before the wait began.
    return released_signal.wait_for(lock, hang_limit, [this] { return released; });
}

void scripted_peer::send_all(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; on error
        // or zero the rest is left unsent.
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += (size_t)n;
    }
}

std::string scripted_peer::read_request(int fd) {
    std::string request;
    char c;
    // Reading one byte at a time consumes nothing past the blank line; it stops at 65536 bytes or
    // on EOF or error and returns what it has.
    while (request.size() < 65536 && recv(fd, &c, 1, 0) == 1) {
        request += c;
        if (request.size() >= 4 && request.compare(request.size() - 4, 4, "\r\n\r\n") == 0) break;
    }
    return request;
}

void scripted_peer::reset(int fd) {
    // Linger on with a zero timeout makes the close that follows the script send an RST.
    linger abort_on_close = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
}

int unused_loopback_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in bound = {};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof bound;
    // Binding to port 0 and closing without listening yields a port number that nothing holds,
    // though another socket may take it later.
    bind(fd, (sockaddr *)&bound, sizeof bound);
    getsockname(fd, (sockaddr *)&bound, &length);
    close(fd);
    return ntohs(bound.sin_port);
}
