// Waiting in tests for something another process, thread or the toolkit does.
// The wall limit only turns a hang into a failure: a test passes as soon as
// the condition holds, however fast or slow the machine.
#pragma once

#include <chrono>
#include <thread>

// The limit against a hang that every wait uses. Long: a busy machine can
// take many seconds for what an idle one does at once, and only a program
// that truly hangs may reach it.
constexpr std::chrono::milliseconds hang_limit{120000};
constexpr int hang_limit_ms = int(hang_limit.count());

// Tries done() until it holds, running serve() and then sleeping step
// between tries (the toolkit's events, the window's tick, a main-loop pass);
// false when limit passed first.
template <class Done, class Serve>
bool poll_until(Done &&done, std::chrono::microseconds step, std::chrono::milliseconds limit,
                Serve &&serve) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        serve();
        if (step.count() > 0) std::this_thread::sleep_for(step);
    }
    return true;
}

// Tries done() every step until it holds; false when limit passed first.
template <class Done>
bool poll_until(Done &&done, std::chrono::microseconds step = std::chrono::milliseconds(10),
                std::chrono::milliseconds limit = hang_limit) {
    return poll_until(done, step, limit, [] {});
}
