// One connection to a speech service speaking SSIP (speech-dispatcher's
// protocol) on a Unix socket. Plain descriptor I/O, no stdio stream and no
// thread of its own: replies and the service's END and CANCEL events are read
// on the caller's thread, each wait bounded by answer_limit, so a stopped
// service fails a call instead of holding its caller (or any lock of the
// process) for ever. For one thread at a time.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// The desktop's own speech service's socket.
std::string ssip_desktop_socket();
// Starts the desktop's own service (speech-dispatcher --spawn, which does
// nothing when one already runs; the service is the desktop's to stop). The
// launcher's id, for the caller to reap; -1 with why.
pid_t ssip_start_desktop_service(std::string &why);

class ssip_connection {
  public:
    ssip_connection() = default;
    ~ssip_connection() { close(); }
    ssip_connection(const ssip_connection &) = delete;
    ssip_connection &operator=(const ssip_connection &) = delete;

    // How long a reply, or room to send, may take before the service counts
    // as no longer answering.
    static constexpr int answer_limit_ms = 10000;

    enum class outcome {
        done,
        // Not connected, or the service went: nothing of the call was taken.
        failed,
        // The message went out whole but its answer did not come: the
        // service may still speak it, so it must not be given again.
        unanswered,
    };

    // Connects to the socket at path and sets the connection up (our name,
    // END and CANCEL events, plain text). false with why; errno_of_connect
    // tells whether anything listened there (ENOENT, ECONNREFUSED: nothing).
    bool open(const std::string &path, std::string &why, int *errno_of_connect = nullptr);
    // Says goodbye without waiting for the answer, and closes.
    void close();
    bool is_open() const { return fd >= 0; }
    // For poll(): readable when the service has sent something.
    int descriptor() const { return fd; }

    // Queues one line of text to speak.
    outcome speak(const std::string &text, std::string &why);
    // Stops what our messages speak and drops the rest of them.
    bool cancel(std::string &why);
    // Asks something harmless: whether the service still answers.
    bool probe(std::string &why);
    // Reads what has come without waiting (events); false when the service
    // closed the connection.
    bool take_events(std::string &why);

    // Our messages the service holds that have not ended.
    size_t speaking() const { return unended.size(); }

  private:
    bool send_text(const std::string &text, std::string &why);
    // One command's reply: its code, data lines to data; -1 when the service
    // went or did not answer (why says which).
    int reply(std::vector<std::string> *data, std::string &why);
    int command(const std::string &line, std::string &why);
    // Reads once, waiting at most wait_ms: 1 read, 0 nothing came, -1 the
    // connection ended.
    int fill(int wait_ms, std::string &why);
    // Takes whole lines off the input, up to the last line of a reply;
    // events are counted, a reply's lines go to lines. true when it stopped
    // at the last line of a reply.
    bool split(std::vector<std::string> &lines);
    void event_line(int code, bool last, const std::string &rest);

    int fd = -1;
    std::string in;
    std::vector<int> unended;
    // Ends of messages not yet known: a few of the latest.
    static constexpr size_t early_ends_kept = 8;
    std::vector<int> early_ends;
    // The event being read: the message it is for (its first data line).
    bool in_event = false;
    int event_message = -1;
};
