// The desktop's speech service (speech-dispatcher, over its socket) at the
// edge. The window hands it lines; a thread of its own talks to the service,
// so a missing, slow, stopped or killed service never holds the window up,
// and no stream or lock of the process is ever held waiting for it.
// What waits is bounded: past the bound the oldest lines are dropped and
// "N lines skipped" is spoken in their place. Lines are spoken in order,
// none cuts another off: the service is given only a few at a time and the
// next goes when one has ended. After a failure the thread connects again,
// waiting longer each time up to a few seconds. say(), silence() and the
// queries are for the GUI thread and only take a short lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class speech_output {
  public:
    // A speech service at address ("unix_socket:PATH"; empty: the desktop's,
    // started when needed). Nothing connects before start().
    explicit speech_output(const char *address = "", size_t queue_limit = default_queue_limit);
    ~speech_output();
    speech_output(const speech_output &) = delete;
    speech_output &operator=(const speech_output &) = delete;

    enum : size_t { default_queue_limit = 50 };
    // A call to the service still open after this long counts as a failure.
    enum : int64_t { stall_limit_us = 2000000 };

    // Connects (on the thread) and speaks what is said from now on.
    void start();
    // Empties what waits, stops what is spoken and closes the connection.
    void stop();
    // Speaks what waits, then closes; a line said meanwhile is not taken.
    void finish();
    int running() const { return started; }

    // One line to speak after the ones before it; blank lines are passed over.
    void say(const char *text);
    // Silent at once: what waits goes, what is spoken stops.
    void silence();

    // 1 while the service cannot be reached or a call to it has hung
    // longer than stall_limit_us on the program's clock.
    int unavailable() const;
    // 1 while a connection to the service is open.
    int connected() const;
    // Lines the service took since start.
    uint64_t lines_spoken() const;
    // Lines waiting for the service.
    size_t waiting() const;

    struct core;

  private:
    std::shared_ptr<core> state;
    int started = 0;
};
