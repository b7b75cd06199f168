#include "client/speech_output.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/ssip_connection.h"
#include "runtime/clock.h"
#include "runtime/debug_log.h"

namespace {

// Lines the service holds at once: one spoken, one ready behind it, so
// there is no gap between lines and a flood still waits here, where it is
// bounded, not in the service.
const int service_lines_limit = 2;
// Waits between attempts to connect, doubling from the first to the last.
const std::chrono::milliseconds first_retry{250};
const std::chrono::milliseconds last_retry{4000};
// While the service holds its most lines, it is asked this often whether it
// is still there: a killed or stopped one sends no more ends.
const std::chrono::milliseconds probe_interval{1000};
// Lines go to the service no faster than this: a synthesiser takes far
// longer a line, so no listener hears it, and a service that ends each line
// at once (a silent one) does not cost a round trip a line of a flood.
const std::chrono::milliseconds pace{25};
// How long a started desktop service's launcher may take, and how often
// the thread looks whether it has ended.
const std::chrono::seconds launch_limit{10};
const int launch_poll = 50;
// How long the owner's end waits for the thread before leaving it behind.
const std::chrono::milliseconds end_wait{500};

} // namespace

struct speech_output::core {
    core() : wake_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~core() {
        if (wake_fd >= 0) close(wake_fd);
    }
    std::mutex lock;
    // The owner waits here for the thread's end.
    std::condition_variable wake;
    // The thread waits on this and on the service's socket at once.
    const int wake_fd;
    int sleeping = 0;
    std::string address;
    size_t queue_limit = default_queue_limit;
    // What waits: a ring of queue_limit slots, oldest at head. A slot's
    // string keeps its buffer when it is taken or written over, so a flood
    // costs no allocation a line; a new line past the bound takes the
    // oldest one's slot.
    std::vector<std::string> ring;
    size_t head = 0;
    size_t count = 0;
    uint64_t skipped = 0;
    int enabled = 0;
    // finish(): enabled until what waits has been spoken.
    int closing = 0;
    int quit = 0;
    int cancel_pending = 0;
    int in_flight = 0;
    int connected = 0;
    int failed = 0;
    int exited = 0;
    // The thread waits for a line (not for the service): only then does a
    // new line need to wake it, so a flood costs no wake-up a line.
    int idle = 0;
    // A call to the service in progress, and which one: the GUI side times
    // it on its own clock, so the thread never reads the program's clock.
    int in_call = 0;
    uint64_t call_number = 0;
    uint64_t spoken = 0;
    // Read by the GUI thread only.
    uint64_t timed_call = 0;
    int64_t timed_since_us = 0;
};

namespace {

using core = speech_output::core;

void push_back(core &state, const char *text, size_t length) {
    size_t slot;
    if (state.count == state.queue_limit) {
        slot = state.head;
        state.head = (state.head + 1) % state.queue_limit;
        state.skipped++;
    } else {
        slot = (state.head + state.count) % state.queue_limit;
        state.count++;
    }
    state.ring[slot].assign(text, length);
}

// The line handed back takes the slot of the oldest, and the thread's
// string takes its place in the ring, so buffers only change hands.
void pop_front(core &state, std::string &line) {
    line.swap(state.ring[state.head]);
    state.head = (state.head + 1) % state.queue_limit;
    state.count--;
}

// A line the service did not take goes back before the others. With the
// ring full it is the oldest of a flood, so it goes as skipped, as the
// oldest do.
void push_front(core &state, std::string &line) {
    if (state.count == state.queue_limit) {
        state.skipped++;
        return;
    }
    state.head = (state.head + state.queue_limit - 1) % state.queue_limit;
    state.ring[state.head].swap(line);
    state.count++;
}

void clear(core &state) {
    state.head = 0;
    state.count = 0;
}

// Text the service takes: valid UTF-8 without control characters.
std::string speakable(const char *text) {
    gchar *valid = g_utf8_make_valid(text, -1);
    std::string out(valid);
    g_free(valid);
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    return out;
}

bool blank(const char *text) {
    for (; *text; ++text)
        if (!g_ascii_isspace(*text) && *text != '.') return false;
    return true;
}

// The length of text when it is plain printable ASCII, as nearly all game
// text is, so it goes to the service as it is; -1 when it needs cleaning.
ptrdiff_t plain_length(const char *text) {
    const char *c = text;
    while (*c >= 32 && *c < 127)
        c++;
    return *c ? -1 : c - text;
}

// Wakes the thread when it waits. Under the lock.
void wake_thread(core &state) {
    state.wake.notify_all();
    if (state.sleeping && state.wake_fd >= 0) {
        const uint64_t one = 1;
        static_cast<void>(write(state.wake_fd, &one, sizeof one));
    }
}

int ms_until(std::chrono::steady_clock::time_point when) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(when - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

void service_thread(std::shared_ptr<core> state) {
    ssip_connection service;
    std::chrono::milliseconds retry = first_retry;
    // The line being said; its buffer goes back to the ring with the next.
    std::string text;
    // When the next line may be handed to the service.
    std::chrono::steady_clock::time_point next_line{};
    // The desktop's service was started this outage; its launcher, while
    // not yet reaped.
    int launched = 0;
    pid_t launcher = -1;
    std::unique_lock<std::mutex> held(state->lock);
    auto call_begins = [&] {
        state->in_call = 1;
        state->call_number++;
    };
    auto close_connection = [&] {
        // Never waits: the goodbye is sent only if there is room for it.
        service.close();
        state->connected = 0;
        state->in_flight = 0;
    };
    // Logged once an outage.
    auto lost = [&](const char *why) {
        if (!state->failed && debug_log_level > 0)
            vond_client_debug_printf("Speech is not available: %s.\n", why);
        close_connection();
        state->failed = 1;
    };
    // Waits for a wake-up, the service's next event or the time out (-1:
    // none); the service's events are read on the way. false when it timed out.
    auto wait = [&](int timeout_ms) {
        state->sleeping = 1;
        held.unlock();
        pollfd ready[2] = {{state->wake_fd, POLLIN, 0}, {service.descriptor(), POLLIN, 0}};
        // Without the wake-up descriptor, a short wait stands in for it.
        if (state->wake_fd < 0 && (timeout_ms < 0 || timeout_ms > 50)) timeout_ms = 50;
        const int count = poll(ready, service.is_open() ? 2 : 1, timeout_ms);
        uint64_t drained;
        if (count > 0 && ready[0].revents)
            static_cast<void>(read(state->wake_fd, &drained, sizeof drained));
        std::string why;
        const bool gone =
            count > 0 && service.is_open() && ready[1].revents && !service.take_events(why);
        held.lock();
        state->sleeping = 0;
        if (gone)
            lost(why.c_str());
        else
            state->in_flight = int(service.speaking());
        return count != 0;
    };
    auto reap_launcher = [&] {
        int status;
        if (launcher > 0 && waitpid(launcher, &status, WNOHANG) != 0) launcher = -1;
    };
    while (!state->quit) {
        if (state->closing &&
            ((!state->count && !state->skipped && !state->in_flight) || state->failed)) {
            state->enabled = 0;
            state->closing = 0;
            clear(*state);
            state->skipped = 0;
        }
        if (!state->enabled) {
            close_connection();
            state->failed = 0;
            retry = first_retry;
            reap_launcher();
            if (!state->enabled && !state->quit) wait(-1);
            continue;
        }
        if (!service.is_open()) {
            std::string why;
            const bool own = state->address.empty();
            std::string path = own ? ssip_desktop_socket() : std::string();
            const char *prefix = "unix_socket:";
            if (!own && state->address.compare(0, strlen(prefix), prefix) == 0)
                path = state->address.substr(strlen(prefix));
            else if (!own)
                why = "only a unix_socket address is supported: " + state->address;
            reap_launcher();
            call_begins();
            held.unlock();
            int refused = 0;
            bool just_launched = false;
            bool made = !path.empty() && service.open(path, why, &refused);
            // Nothing listens at the desktop's socket: its service is
            // started, once an outage, and tried again when it is up.
            if (!made && own && !launched && (refused == ENOENT || refused == ECONNREFUSED)) {
                launched = 1;
                std::string not_started;
                launcher = ssip_start_desktop_service(not_started);
                just_launched = launcher > 0;
                if (!just_launched) why = not_started;
            }
            held.lock();
            if (just_launched) {
                const auto until = std::chrono::steady_clock::now() + launch_limit;
                while (launcher > 0 && state->enabled && !state->quit &&
                       std::chrono::steady_clock::now() < until) {
                    wait(launch_poll);
                    reap_launcher();
                }
                if (launcher < 0) {
                    state->in_call = 0;
                    continue;
                }
            }
            state->in_call = 0;
            if (!made) {
                if (!state->failed && debug_log_level > 0)
                    vond_client_debug_printf("Speech is not available: %s.\n", why.c_str());
                state->failed = 1;
                wait(int(retry.count()));
                retry = std::min(retry * 2, last_retry);
                continue;
            }
            state->connected = 1;
            state->failed = 0;
            state->in_flight = 0;
            launched = 0;
            retry = first_retry;
            if (debug_log_level > 1) vond_client_debug_printf("Speech service connected.\n");
            continue;
        }
        if (state->cancel_pending) {
            state->cancel_pending = 0;
            call_begins();
            held.unlock();
            std::string why;
            const bool cancelled = service.cancel(why);
            held.lock();
            state->in_call = 0;
            if (!cancelled) {
                lost(why.c_str());
                continue;
            }
            state->in_flight = 0;
            continue;
        }
        if (state->in_flight >= service_lines_limit) {
            if (wait(int(probe_interval.count())) || state->in_flight < service_lines_limit ||
                state->quit || !state->enabled || state->cancel_pending || !service.is_open())
                continue;
            call_begins();
            held.unlock();
            std::string why;
            const bool answered = service.probe(why);
            held.lock();
            state->in_call = 0;
            if (!answered) lost(why.c_str());
            continue;
        }
        if (!state->count && !state->skipped) {
            state->idle = 1;
            wait(-1);
            state->idle = 0;
            continue;
        }
        // A new line does not wake this wait, so a flood costs no wake-up a
        // line here either; stop, silence and the end do.
        if (std::chrono::steady_clock::now() < next_line) {
            wait(ms_until(next_line));
            continue;
        }
        if (state->skipped) {
            text = std::to_string(state->skipped) + (state->skipped == 1 ? " line" : " lines") +
                   " skipped";
            state->skipped = 0;
        } else {
            pop_front(*state, text);
        }
        call_begins();
        held.unlock();
        std::string why;
        const ssip_connection::outcome result = service.speak(text, why);
        next_line = std::chrono::steady_clock::now() + pace;
        held.lock();
        state->in_call = 0;
        state->in_flight = int(service.speaking());
        if (result == ssip_connection::outcome::failed) {
            // Not taken: the line goes back to the front, to be spoken
            // once the service is back.
            push_front(*state, text);
            lost(why.c_str());
            continue;
        }
        if (result == ssip_connection::outcome::unanswered) {
            // Sent whole to a service that then stopped: it speaks it when
            // it goes on, so it is not given again.
            lost(why.c_str());
            continue;
        }
        state->spoken++;
    }
    close_connection();
    state->exited = 1;
    state->wake.notify_all();
}

} // namespace

speech_output::speech_output(const char *address, size_t queue_limit)
    : state(std::make_shared<core>()) {
    state->address = address ? address : "";
    state->queue_limit = queue_limit ? queue_limit : 1;
    state->ring.resize(state->queue_limit);
}

speech_output::~speech_output() {
    if (!started) return;
    std::unique_lock<std::mutex> held(state->lock);
    state->quit = 1;
    clear(*state);
    wake_thread(*state);
    state->wake.wait_for(held, end_wait, [this] { return state->exited != 0; });
}

void speech_output::start() {
    std::lock_guard<std::mutex> guard(state->lock);
    state->enabled = 1;
    state->closing = 0;
    wake_thread(*state);
    if (started) return;
    started = 1;
    // Left running on its own when the owner goes: a service that hangs
    // must not hold up the end of the window.
    std::thread(service_thread, state).detach();
}

void speech_output::stop() {
    std::lock_guard<std::mutex> guard(state->lock);
    state->enabled = 0;
    state->closing = 0;
    clear(*state);
    state->skipped = 0;
    wake_thread(*state);
}

void speech_output::finish() {
    std::lock_guard<std::mutex> guard(state->lock);
    if (!state->enabled) return;
    state->closing = 1;
    wake_thread(*state);
}

void speech_output::say(const char *text) {
    if (!text || blank(text)) return;
    // The copy into the ring is all that is done under the lock.
    ptrdiff_t length = plain_length(text);
    std::string cleaned;
    if (length < 0) {
        cleaned = speakable(text);
        text = cleaned.c_str();
        length = static_cast<ptrdiff_t>(cleaned.size());
    }
    std::lock_guard<std::mutex> guard(state->lock);
    if (!state->enabled || state->closing) return;
    push_back(*state, text, static_cast<size_t>(length));
    if (state->idle) wake_thread(*state);
}

void speech_output::silence() {
    std::lock_guard<std::mutex> guard(state->lock);
    clear(*state);
    state->skipped = 0;
    if (state->connected) state->cancel_pending = 1;
    wake_thread(*state);
}

int speech_output::unavailable() const {
    std::lock_guard<std::mutex> guard(state->lock);
    if (!state->enabled) return 0;
    if (state->failed) return 1;
    if (!state->in_call) return 0;
    const int64_t now = vond_clock_monotonic_us();
    if (state->timed_call != state->call_number) {
        state->timed_call = state->call_number;
        state->timed_since_us = now;
        return 0;
    }
    return now - state->timed_since_us > stall_limit_us;
}

int speech_output::connected() const {
    std::lock_guard<std::mutex> guard(state->lock);
    return state->connected;
}

uint64_t speech_output::lines_spoken() const {
    std::lock_guard<std::mutex> guard(state->lock);
    return state->spoken;
}

size_t speech_output::waiting() const {
    std::lock_guard<std::mutex> guard(state->lock);
    return state->count;
}
