#include "client/session_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "client/rconfig.h"
#include "client/refused_folders.h"
#include "display/text_line_store.h"
#include "runtime/clock.h"
#include "runtime/config_directory.h"
#include "runtime/config_path.h"
#include "runtime/debug_log.h"
#include "runtime/file_system.h"
#include "runtime/fixed_string.h"

namespace {

const char logs_folder[] = "logs";
// Before a login: the system file's stem, which no character may be named.
const char before_login_folder[] = "quellmoor";
const char not_logged[] = "Your sessions will not be logged there.";

std::string error_words(int error) {
    if (error == EFBIG) return "the file-size limit is reached";
    if (error == ENOSPC || error == EDQUOT) return "the disk is full";
    return strerror(error);
}

int checked_folder(const std::string &path) {
    const char *why = nullptr;
    if (vond_client_check_config_subdirectory(path.c_str(), &why)) return 1;
    tell_refused_folder(path.c_str(), why ? why : "it cannot be used", not_logged);
    return 0;
}

// Copies up to and with the first line end; returns what was copied.
size_t copy_line(char *to, const char *from, size_t length) {
    // Copied and searched in one pass, sixteen bytes at a time: a colour run
    // is a few dozen bytes, too short for a memchr and an append each to pay.
    // The last block overlaps the one before rather than going byte by byte;
    // bytes copied past the line end lie in the room made for the piece and
    // are written over by what follows.
#ifdef __SSE2__
    if (length >= 16) {
        const __m128i newline = _mm_set1_epi8('\n');
        for (size_t i = 0;; i += 16) {
            const bool last = i + 16 >= length;
            const size_t at = last ? length - 16 : i;
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + at));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + at), block);
            // What the last block shares with the one before holds no line end.
            const unsigned found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, newline)));
            if (found) return at + size_t(__builtin_ctz(found)) + 1;
            if (last) return length;
        }
    }
#endif
    for (size_t i = 0; i < length; i++) {
        to[i] = from[i];
        if (from[i] == '\n') return i + 1;
    }
    return length;
}

} // namespace

// ---- The writer ----

session_log_writer::session_log_writer(int fd, const std::string &path, session_log_bytes room)
    : fd(fd), path(path), waiting(std::move(room)) {
    clock_ticket = vond_clock_watch(&clock_moved, this);
    // From the moment it may first be handed bytes, not from when its
    // thread happens to start.
    next_sync = vond_clock_monotonic_us() + 1000000;
    thread = std::thread([this] { run(); });
}

void session_log_writer::clock_moved(void *writer) {
    session_log_writer *self = static_cast<session_log_writer *>(writer);
    // Under the lock: the writer is either before its look at the clock or
    // already waiting, never between the two.
    std::lock_guard<std::mutex> hold(self->lock);
    self->wake.notify_one();
}

session_log_writer::~session_log_writer() {
    end();
}

session_log_bytes session_log_writer::end() {
    if (!ended) {
        ended = true;
        {
            std::lock_guard<std::mutex> hold(lock);
            ending = true;
        }
        wake.notify_one();
        thread.join();
        vond_clock_unwatch(clock_ticket);
        ::close(fd);
    }
    return std::move(written.size() >= waiting.size() ? written : waiting);
}

int session_log_writer::hand(session_log_bytes &bytes, size_t &length, bool whole) {
    bool write_now;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (stopped) return 0;
        largest_handed = std::max(largest_handed, bytes.size());
        if (waiting_used + length > waiting_limit) {
            // The disk takes minutes for what the game sends in seconds:
            // the log gives up rather than hold the whole session.
            stopped = true;
            failure = "the disk does not keep up";
            return 0;
        }
        if (waiting_used == 0) {
            // Traded: the window goes on in a buffer whose pages the writer
            // has touched already (as roomy as any handed, once it has had
            // the time), not in fresh ones.
            waiting.swap(bytes);
            waiting_used = length;
            length = 0;
        } else if (whole || waiting_used + length <= waiting.size()) {
            if (waiting.size() < waiting_used + length) waiting.resize(waiting_used + length);
            memcpy(&waiting[waiting_used], bytes.data(), length);
            waiting_used += length;
            length = 0;
        }
        // No room yet: the text stays with the window, and the writer
        // takes what waits now and makes room.
        write_now = length > 0 || waiting_used >= write_early;
        urged = urged || write_now;
    }
    // Else the writer wakes at its second: no wake-up for each tick's text.
    if (write_now) wake.notify_one();
    return 1;
}

std::string session_log_writer::take_failure() {
    std::lock_guard<std::mutex> hold(lock);
    if (!stopped || failure_taken) return std::string();
    failure_taken = true;
    return failure;
}

void session_log_writer::fail(const std::string &why) {
    std::lock_guard<std::mutex> hold(lock);
    if (stopped) return;
    stopped = true;
    failure = why;
    waiting_used = 0;
}

int session_log_writer::still_named() {
    if (path.empty()) return 1;
    struct stat open_file, named;
    if (fstat(fd, &open_file) != 0 || open_file.st_nlink == 0) return 0;
    if (lstat(path.c_str(), &named) != 0) return 0;
    return named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
}

std::string session_log_writer::refused_folder() {
    // The character's folder, then logs/: made writable by others while
    // playing, either lets another user replace what is logged.
    std::string folder = path;
    for (int up = 0; up < 2; up++) {
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash == 0) break;
        folder.erase(slash);
        const char *why = nullptr;
        if (!vond_client_check_config_subdirectory(folder.c_str(), &why))
            return "the folder '" + folder + "' is not used: " + (why ? why : "it cannot be used");
    }
    return std::string();
}

void session_log_writer::make_room(session_log_bytes &bytes, size_t room) {
    if (bytes.size() < room) {
        const size_t had = bytes.size();
        bytes.resize(room);
        // Each new page is touched here, a fault the window is spared.
        memset(bytes.data() + had, 0, room - had);
    }
    std::lock_guard<std::mutex> hold(lock);
    if (waiting_used == 0 && waiting.size() < bytes.size()) waiting.swap(bytes);
}

void session_log_writer::run() {
    const int64_t second = 1000000;
    bool unsynced = false;
    off64_t file_size = 0;
    session_log_bytes &bytes = written;
    size_t length = 0;
    size_t room;
    {
        std::lock_guard<std::mutex> hold(lock);
        room = largest_handed = std::max(largest_handed, waiting.size());
    }
    make_room(bytes, room);
    for (;;) {
        bool last;
        int64_t now;
        {
            std::unique_lock<std::mutex> hold(lock);
            while (!ending && !urged && (now = vond_clock_monotonic_us()) < next_sync) {
                // What remains of the second, on the program's clock; a
                // test's clock that jumps wakes it at once.
                wake.wait_for(hold, std::chrono::microseconds(std::min(next_sync - now, second)));
            }
            // All handed after this is synced by the next second from it.
            now = vond_clock_monotonic_us();
            urged = false;
            if (stopped) return;
            // The buffer written last goes back to be filled again.
            length = waiting_used;
            if (length > 0) bytes.swap(waiting);
            waiting_used = 0;
            last = ending;
            room = largest_handed;
        }
        if (length > 0) {
            if (!vond_write_all(fd, bytes.data(), length)) {
                fail(error_words(errno ? errno : EIO));
                return;
            }
            unsynced = true;
            // Its way to the disk starts now, so the sync at the second has
            // little left to wait for, rather than a second's worth of a
            // flood while the window's text piles up.
            sync_file_range(fd, file_size, off64_t(length), SYNC_FILE_RANGE_WRITE);
            file_size += off64_t(length);
        }
        if (!last) make_room(bytes, room);
        // Once a second: on the disk itself, still where the player looks
        // for it, and in folders that are the player's alone.
        if (last || now >= next_sync) {
            next_sync = now + second;
            if (unsynced && fdatasync(fd) != 0 && errno != EINVAL) {
                fail(error_words(errno));
                return;
            }
            unsynced = false;
            if (!still_named()) {
                fail("the file or its folder was removed");
                return;
            }
            if (!path.empty()) {
                const std::string refused = refused_folder();
                if (!refused.empty()) {
                    fail(refused);
                    return;
                }
            }
        }
        if (last) return;
    }
}

// ---- The GUI thread's side ----

session_log::~session_log() {
    close();
}

void session_log::set_on(int value) {
    if (!value) {
        // What came before it was turned off is still logged.
        close();
        on = 0;
        stopped = 0;
        // A flood's room is not kept while nothing is logged.
        session_log_bytes().swap(pending);
        session_log_bytes().swap(spare);
        return;
    }
    if (!on) {
        if (source) taken = source->text_bytes();
        open_room(pending);
        open_room(spare);
    }
    on = 1;
}

void session_log::follow(const vond_text_line_store *store) {
    take();
    source = store;
    taken = store ? store->text_bytes() : 0;
}

void session_log::take() {
    if (!source) return;
    const uint64_t end = source->text_bytes();
    if (end > taken) text(source->text_at(taken), size_t(end - taken));
    taken = end;
}

void session_log::before_clear() {
    take();
    taken = 0;
}

void session_log::text(const char *bytes, size_t length) {
    if (!on || stopped) return;
    while (length > 0) {
        // Room for the rest of the piece and a stamp in front of it.
        if (pending.size() - used < length + sizeof stamp) make_room(length + sizeof stamp);
        if (at_line_start) {
            put_stamp();
            at_line_start = 0;
        }
        const size_t copied = copy_line(&pending[used], bytes, length);
        used += copied;
        at_line_start = bytes[copied - 1] == '\n';
        bytes += copied;
        length -= copied;
    }
}

void session_log::open_room(session_log_bytes &bytes) {
    if (bytes.size() >= first_room) return;
    bytes.resize(first_room);
    memset(bytes.data(), 0, first_room);
}

void session_log::make_room(size_t length) {
    if (used + length <= pending.size()) return;
    // What is here goes to the writer now if it has room for it: the
    // buffers keep their size as they go to the writer and back, so fresh
    // room is opened here only when the writer lags behind a flood.
    if (writer && used > 0) {
        writer->hand(pending, used);
        if (used + length <= pending.size()) return;
    }
    size_t room = std::max(pending.size(), first_room);
    while (room < used + length)
        room *= 2;
    pending.resize(room);
}

void session_log::put_stamp() {
    // The clock is read at a tick's first line only: the lines after it
    // arrived within that tick, milliseconds later. The text is formatted
    // once a second.
    if (!stamp_read) {
        stamp_read = 1;
        const int64_t now = vond_clock_wall_coarse_us() / 1000000;
        if (now != stamp_second) {
            stamp_second = now;
            const time_t t = time_t(now);
            struct tm local;
            if (!localtime_r(&t, &local) || !strftime(stamp, sizeof stamp, "[%H:%M:%S] ", &local))
                strcpy(stamp, "[--:--:--] ");
            stamp_length = strlen(stamp);
        }
    }
    memcpy(&pending[used], stamp, stamp_length);
    used += stamp_length;
}

void session_log::login(const char *name) {
    if (!name) return;
    close();
    who = name;
    // A new file: a log stopped in the last one starts again.
    stopped = 0;
}

void session_log::new_connection() {
    if (connected_before || !who.empty()) {
        close();
        who.clear();
        stopped = 0;
    }
    connected_before = 1;
}

void session_log::stop(const std::string &why) {
    const std::string shown = file_path.empty() ? std::string("the session log") : file_path;
    notice = "The session log " + shown + " cannot be written (" + why +
             "): this session is not logged from here on.\n";
    printf("%s", notice.c_str());
    fflush(stdout);
    if (debug_log_level > 0) vond_client_debug_printf("session log: %s", notice.c_str());
    stopped = 1;
    used = 0;
    delete writer;
    writer = nullptr;
}

void session_log::open_file() {
    std::string folder;
    if (!session_log_folder(who.empty() ? nullptr : who.c_str(), &folder)) {
        // Told with the folder; nothing of this session is logged.
        stopped = 1;
        used = 0;
        return;
    }
    const int64_t now = vond_clock_wall_us() / 1000000;
    std::string name = session_log_file_name(now);
    int fd = -1;
    // Two logins within a second: the second file gets a number.
    for (int n = 1; n < 10 && fd < 0; n++) {
        std::string tried = name;
        if (n > 1) tried.insert(tried.size() - 4, "_" + std::to_string(n));
        file_path = folder + "/" + tried;
        fd = open(file_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        stop(error_words(errno));
        return;
    }
    writer = new session_log_writer(fd, file_path, std::move(spare));
}

std::string session_log::tick() {
    // The tick's text arrived within it: its first line reads the clock.
    stamp_read = 0;
    take();
    if (on && !stopped && used > 0) {
        if (!writer) open_file();
        // A refusal is the writer's failure, taken just below.
        // Left here when the writer is still busy with a flood.
        if (writer) writer->hand(pending, used);
    }
    if (writer) {
        const std::string why = writer->take_failure();
        if (!why.empty()) stop(why);
    }
    std::string told;
    told.swap(notice);
    return told;
}

void session_log::close() {
    take();
    // Text that came in the tick that ends the file, before any was handed.
    if (!writer && on && !stopped && used > 0) open_file();
    if (writer && used > 0) writer->hand(pending, used, true);
    used = 0;
    at_line_start = 1;
    if (writer && on) spare = writer->end();
    delete writer;
    writer = nullptr;
    file_path.clear();
}

int session_log_folder(const char *name, std::string *folder) {
    if (name && !is_plain_character_name(name)) return 0;
    vond_fixed_string logs;
    if (!vond_client_config_file_path(logs_folder, &logs)) return 0;
    if (!checked_folder(logs.text())) return 0;
    *folder = std::string(logs.text()) + "/" + (name ? name : before_login_folder);
    return checked_folder(*folder);
}

std::string session_log_file_name(int64_t t) {
    const time_t when = time_t(t);
    struct tm local;
    char name[64];
    if (!localtime_r(&when, &local) || !strftime(name, sizeof name, "%Y-%m-%d_%H%M%S.txt", &local))
        snprintf(name, sizeof name, "%lld.txt", static_cast<long long>(t));
    return name;
}
