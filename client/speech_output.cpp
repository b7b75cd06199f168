#include "client/speech_output.h"

#include <libspeechd.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdio_ext.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
// How long the owner's end waits for the thread before leaving it behind.
const std::chrono::milliseconds end_wait{500};

} // namespace

struct speech_output::core {
    std::mutex lock;
    std::condition_variable wake;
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

// libspeechd's callbacks carry no pointer of ours: the connection's client
// id finds its owner. Never destroyed, since a thread left behind at the
// program's end may still use it.
std::mutex &registry_lock() {
    static std::mutex *m = new std::mutex;
    return *m;
}

std::map<int, std::weak_ptr<core>> &registry() {
    static auto *r = new std::map<int, std::weak_ptr<core>>;
    return *r;
}

void on_service_event(size_t, size_t client_id, SPDNotificationType) {
    std::shared_ptr<core> owner;
    {
        std::lock_guard<std::mutex> guard(registry_lock());
        auto it = registry().find(static_cast<int>(client_id));
        if (it != registry().end()) owner = it->second.lock();
    }
    if (!owner) return;
    std::lock_guard<std::mutex> guard(owner->lock);
    if (owner->in_flight > 0) owner->in_flight--;
    owner->wake.notify_all();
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

SPDConnection *open_connection(const std::string &address, std::string &why) {
    SPDConnectionAddress *where = nullptr;
    char *error = nullptr;
    if (!address.empty()) {
        const char *prefix = "unix_socket:";
        if (address.compare(0, strlen(prefix), prefix) != 0) {
            why = "only a unix_socket address is supported: " + address;
            return nullptr;
        }
        where = static_cast<SPDConnectionAddress *>(calloc(1, sizeof *where));
        where->method = SPD_METHOD_UNIX_SOCKET;
        where->unix_socket_name = strdup(address.c_str() + strlen(prefix));
    }
    // A service named by its address is someone else's to start; the
    // desktop's own is started when it is not running.
    SPDConnection *connection =
        spd_open2("quellmoor", "main", nullptr, SPD_MODE_THREADED, where, where ? 0 : 1, &error);
    if (where) SPDConnectionAddress__free(where);
    // The library's reader thread waits for the service's next line inside
    // getline, holding the stream's lock all the while; fflush(NULL), which
    // the window calls on saves, forks and exit, would wait for that lock,
    // for ever with a service that has stopped. Only that thread reads the
    // stream, so it needs no lock.
    if (connection) __fsetlocking(connection->stream, FSETLOCKING_BYCALLER);
    if (!connection) why = error ? error : "no reason given";
    free(error);
    return connection;
}

void service_thread(std::shared_ptr<core> state) {
    SPDConnection *connection = nullptr;
    int client_id = -1;
    std::chrono::milliseconds retry = first_retry;
    // The line being said; its buffer goes back to the ring with the next.
    std::string text;
    // When the next line may be handed to the service.
    std::chrono::steady_clock::time_point next_line{};
    std::unique_lock<std::mutex> held(state->lock);
    auto call_begins = [&] {
        state->in_call = 1;
        state->call_number++;
    };
    auto close_connection = [&] {
        if (!connection) return;
        {
            std::lock_guard<std::mutex> guard(registry_lock());
            registry().erase(client_id);
        }
        call_begins();
        held.unlock();
        spd_close(connection);
        held.lock();
        state->in_call = 0;
        connection = nullptr;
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
            if (!state->enabled && !state->quit) state->wake.wait(held);
            continue;
        }
        if (!connection) {
            std::string why;
            call_begins();
            held.unlock();
            SPDConnection *made = open_connection(state->address, why);
            int id = -1;
            if (made) {
                made->callback_end = on_service_event;
                made->callback_cancel = on_service_event;
                if (spd_set_notification_on(made, SPD_END) ||
                    spd_set_notification_on(made, SPD_CANCEL) ||
                    spd_set_data_mode(made, SPD_DATA_TEXT) || (id = spd_get_client_id(made)) < 0) {
                    why = "the service did not answer the set-up";
                    spd_close(made);
                    made = nullptr;
                }
            }
            held.lock();
            state->in_call = 0;
            if (!made) {
                if (!state->failed && debug_log_level > 0)
                    vond_client_debug_printf("Speech is not available: %s.\n", why.c_str());
                state->failed = 1;
                state->wake.wait_for(held, retry);
                retry = std::min(retry * 2, last_retry);
                continue;
            }
            {
                std::lock_guard<std::mutex> guard(registry_lock());
                registry()[id] = state;
            }
            connection = made;
            client_id = id;
            state->connected = 1;
            state->failed = 0;
            state->in_flight = 0;
            retry = first_retry;
            if (debug_log_level > 1) vond_client_debug_printf("Speech service connected.\n");
            continue;
        }
        if (state->cancel_pending) {
            state->cancel_pending = 0;
            call_begins();
            held.unlock();
            spd_cancel(connection);
            held.lock();
            state->in_call = 0;
            state->in_flight = 0;
            continue;
        }
        if (state->in_flight >= service_lines_limit) {
            if (state->wake.wait_for(held, probe_interval) == std::cv_status::no_timeout ||
                state->in_flight < service_lines_limit || state->quit || !state->enabled ||
                state->cancel_pending)
                continue;
            call_begins();
            held.unlock();
            const int answer = spd_set_data_mode(connection, SPD_DATA_TEXT);
            held.lock();
            state->in_call = 0;
            if (answer) lost("the service stopped answering");
            continue;
        }
        if (!state->count && !state->skipped) {
            state->idle = 1;
            state->wake.wait(held);
            state->idle = 0;
            continue;
        }
        // Waits on the condition, not a sleep: stop, silence and the end
        // still wake it at once. A new line does not, so a flood costs no
        // wake-up a line here either.
        if (std::chrono::steady_clock::now() < next_line) {
            state->wake.wait_until(held, next_line);
            continue;
        }
        if (state->skipped) {
            text = std::to_string(state->skipped) + (state->skipped == 1 ? " line" : " lines") +
                   " skipped";
            state->skipped = 0;
        } else {
            pop_front(*state, text);
        }
        state->in_flight++;
        call_begins();
        held.unlock();
        const int result = spd_say(connection, SPD_TEXT, text.c_str());
        next_line = std::chrono::steady_clock::now() + pace;
        held.lock();
        state->in_call = 0;
        if (result < 0) {
            // The line goes back to the front: it is spoken once the
            // service is back.
            push_front(*state, text);
            lost("the service stopped answering");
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
    state->wake.notify_all();
    state->wake.wait_for(held, end_wait, [this] { return state->exited != 0; });
}

void speech_output::start() {
    std::lock_guard<std::mutex> guard(state->lock);
    state->enabled = 1;
    state->closing = 0;
    state->wake.notify_all();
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
    state->wake.notify_all();
}

void speech_output::finish() {
    std::lock_guard<std::mutex> guard(state->lock);
    if (!state->enabled) return;
    state->closing = 1;
    state->wake.notify_all();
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
    if (state->idle) state->wake.notify_all();
}

void speech_output::silence() {
    std::lock_guard<std::mutex> guard(state->lock);
    clear(*state);
    state->skipped = 0;
    if (state->connected) state->cancel_pending = 1;
    state->wake.notify_all();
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
