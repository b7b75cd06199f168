// A plain TCP peer on 127.0.0.1 (ephemeral port) that accepts connections on
// its own thread and runs a script on each, for clients that must meet
// servers which misbehave: close early, cut a body, trickle, never answer.
// The destructor stops accepting and waits for the thread; a script that
// waits for the test uses the peer's release() gate so it cannot hang it.
#pragma once

#include <netinet/in.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class scripted_peer {
  public:
    // script runs for each of up to connections accepted connections, in
    // turn; the descriptor is closed after it returns.
    explicit scripted_peer(std::function<void(int fd)> script, int connections = 1);
    ~scripted_peer();
    scripted_peer(const scripted_peer &) = delete;
    scripted_peer &operator=(const scripted_peer &) = delete;

    sockaddr_in address() const;
    int port = 0;

    // Lets a script wait for the test (wait_released) with a 30 s safety
    // limit; the destructor releases too.
    void release();
    bool wait_released();

    // Helpers for scripts.
    static void send_all(int fd, const std::string &bytes);
    // Reads until the blank line that ends a request's headers (or EOF).
    static std::string read_request(int fd);
    // Closes with a reset instead of an orderly close.
    static void reset(int fd);

  private:
    int listener = -1;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable released_signal;
    bool released = false;
};

// The ports of a loopback address that nothing listens on.
int unused_loopback_port();
