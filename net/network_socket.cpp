/*
 * Wraps one IPv4 TCP descriptor in the POSIX calls made on it and turns failures into the
 * library's negative codes. error_code_of maps an errno value to a code, error_text gives each
 * code a fixed message, and is_transient marks the codes a caller may retry. Calls that report a
 * code call fail() straight after the failing system call, while errno still holds that call's
 * value. A process-wide atomic counter goes up in create and accept and down in close.
 * vond_network_poll applies the same errno mapping to poll.
 */
#include "net/network_socket.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "runtime/log_sink.h"

namespace {

// Incremented only on a successful create or accept and decremented in close. The atomic keeps
// concurrent updates from losing counts.
std::atomic<int> open_descriptors{0};

// Reads errno, so it must come before any other call that could overwrite it.
int fail() {
    return vond_network_socket::last_error();
}

} // namespace

// For example, ECONNRESET and ECONNABORTED both give -21, and errno 0 gives -2. Any errno not
// listed gives -1. Nothing here produces -10; only error_text knows that code.
int vond_network_socket::error_code_of(int e) {
    switch (e) {
    case 0:
        return -2;
    case EBADF:
    case EINVAL:
    case EBADFD:
    case ENOTSOCK:
        return -11;
    case EFAULT:
        return -12;
    case ENFILE:
    case EMFILE:
        return -13;
    case ENOMEM:
    case ENOBUFS:
        return -14;
    case EMSGSIZE:
        return -15;
    case EADDRINUSE:
        return -16;
    case EPIPE:
    case ESHUTDOWN:
        return -20;
    case ECONNABORTED:
    case ECONNRESET:
        return -21;
    case EHOSTDOWN:
        return -22;
    case EHOSTUNREACH:
        return -23;
    case ENETDOWN:
        return -24;
    case ENETUNREACH:
        return -25;
    case ENETRESET:
        return -26;
    case EAGAIN:
    case ERESTART:
        return -30;
    case EINPROGRESS:
        return -31;
    case EINTR:
        return -32;
    case ECONNREFUSED:
        return -40;
    case ETIMEDOUT:
        return -41;
    case EALREADY:
        return -42;
    case EISCONN:
        return -43;
    case ENOTCONN:
        return -44;
    default:
        return -1;
    }
}

int vond_network_socket::last_error() {
    return error_code_of(errno);
}

const char *vond_network_socket::error_text(int code) {
    switch (code) {
    case -2:
        return "no error";
    case -10:
        return "network socket subsystem uninitialized";
    case -11:
        return "bad function argument";
    case -12:
        return "address/segmentation fault";
    case -13:
        return "out of file descriptors";
    case -14:
        return "oom or buffer space";
    case -15:
        return "data too big for operation";
    case -16:
        return "address in use";
    case -20:
        return "broken network pipe";
    case -21:
        return "connection aborted/reset";
    case -22:
        return "remote host down";
    case -23:
        return "remote host unreachable";
    case -24:
        return "network down";
    case -25:
        return "network unreachable";
    case -26:
        return "network was reset";
    case -30:
        return "would block";
    case -31:
        return "in progress";
    case -32:
        return "interrupted";
    case -40:
        return "connection refused";
    case -41:
        return "timeout";
    case -42:
        return "already done";
    case -43:
        return "already is connected";
    case -44:
        return "is not connected";
    default:
        return "unknown error";
    }
}

// Codes -31 (in progress), -30 (would block), -2 (no error) and -32 (interrupted) mean "try again
// later" rather than "close the connection".
int vond_network_socket::is_transient(int code) {
    return code == -31 || code == -30 || code == -2 || code == -32;
}

int vond_network_socket::open_count() {
    return open_descriptors.load();
}

// SOCK_CLOEXEC keeps the descriptor out of programs started by exec. On failure fd is reset to -1,
// so a later close does nothing and the counter stays right.
int vond_network_socket::create() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fd = -1;
        return 0;
    }
    open_descriptors++;
    return 1;
}

int vond_network_socket::connect(const sockaddr_in &address) {
    // Returns 0 on success, or the mapped code; a non-blocking connect usually reports -31 here.
    if (::connect(fd, (const sockaddr *)&address, sizeof address) != 0) return fail();
    return 0;
}

int vond_network_socket::read(void *buffer, int n) {
    ssize_t r = ::read(fd, buffer, (size_t)n);
    // Like read(2), 0 means the peer closed the connection. Negative values are always error
    // codes.
    return r < 0 ? fail() : (int)r;
}

int vond_network_socket::write(const void *buffer, int n) {
    // MSG_NOSIGNAL: a vanished peer gives -20, whatever SIGPIPE's disposition.
    ssize_t r = ::send(fd, buffer, (size_t)n, MSG_NOSIGNAL);
    // When fd is not a socket, send fails with ENOTSOCK and the bytes go through plain write
    // instead. That path does not have MSG_NOSIGNAL.
    if (r < 0 && errno == ENOTSOCK) r = ::write(fd, buffer, (size_t)n);
    return r < 0 ? fail() : (int)r;
}

void vond_network_socket::close() {
    // The -1 guard makes a second close a no-op, so open_descriptors is decremented once per
    // descriptor.
    if (fd == -1) return;
    ::close(fd);
    open_descriptors--;
    fd = -1;
}

int vond_network_socket::set_tcp_nodelay() {
    int one = 1;
    return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
}

int vond_network_socket::set_nonblocking() {
    int flags = fcntl(fd, F_GETFL, 0);
    // Reads the flags and writes them back, so other file-status flags survive; the same pattern
    // clears O_NONBLOCK in set_blocking.
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        library_log_message(
            "Error in vond_network_socket::set_nonblocking(), setting nonblocking mode failed.",
            vond_log_error, vond_log_sockets);
        return 0;
    }
    return 1;
}

int vond_network_socket::set_blocking() {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        library_log_message(
            "Error in vond_network_socket::set_blocking(), setting blocking mode failed.",
            vond_log_error, vond_log_sockets);
        return 0;
    }
    return 1;
}

int vond_network_socket::accept(vond_network_socket &new_socket, sockaddr_in *address_out) {
    sockaddr_in address = {};
    socklen_t length = sizeof address;
    // The peer address is copied out only when address_out is non-null. From here new_socket owns
    // the descriptor and must close it to balance the counter.
    int r = ::accept4(fd, (sockaddr *)&address, &length, SOCK_CLOEXEC);
    if (r < 0) return fail();
    open_descriptors++;
    new_socket.fd = r;
    if (address_out) *address_out = address;
    return 1;
}

int vond_network_socket::shutdown_both() {
    return ::shutdown(fd, SHUT_RDWR) == 0 ? 0 : fail();
}

int vond_network_socket::set_reuseaddr() {
    int one = 1;
    // Like set_tcp_nodelay, this returns 1 on success and 0 on failure. bind, listen and
    // shutdown_both instead return 0 or an error code.
    return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0;
}

int vond_network_socket::bind(uint32_t address_network_order, int port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    // The port is cut to 16 bits, so 65536 becomes 0 and binds an ephemeral port.
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = address_network_order;
    return ::bind(fd, (const sockaddr *)&address, sizeof address) == 0 ? 0 : fail();
}

int vond_network_socket::listen() {
    // The backlog is 3 pending connections.
    return ::listen(fd, 3) == 0 ? 0 : fail();
}

int vond_network_socket::local_port() const {
    sockaddr_in address = {};
    socklen_t length = sizeof address;
    // After bind with port 0, getsockname reports the port the kernel picked.
    if (getsockname(fd, (sockaddr *)&address, &length) != 0) return -1;
    return ntohs(address.sin_port);
}

int vond_network_poll(pollfd *fds, int count, int timeout_ms) {
    int r = ::poll(fds, (nfds_t)count, timeout_ms);
    // poll returns 0 on timeout or a ready count, never below 0 on success, so its results cannot
    // collide with the negative codes.
    return r < 0 ? vond_network_socket::last_error() : r;
}
