/*
 * Speaks SSIP to a speech service over a non-blocking Unix socket. open() connects and sends the
 * set-up commands. speak() sends SPEAK and then the text ended by a lone dot, and keeps the
 * message's id as unended until its end event comes; cancel() and probe() each send one command.
 * All reading goes through fill(), which appends to the buffer in, and split(), which cuts whole
 * lines, hands 7xx event lines to event_line() and returns the rest as reply lines. reply() waits
 * up to answer_limit_ms for the last line of an answer, and command() is one line sent plus that
 * wait.
 */
#include "client/ssip_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <glib.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "runtime/browser_launch.h"
#include "runtime/decimal_number.h"

namespace {

// A reply line longer than this is no SSIP.
const size_t longest_line = 65536;

using steady = std::chrono::steady_clock;

// duration_cast truncates, so 0.9 ms left gives 0, which every caller takes as the deadline having
// passed.
int ms_left(steady::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - steady::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// The code of an SSIP line ("NNN-more" or "NNN text"), or -1.
int code_of(const std::string &line, bool &last) {
    // "225-42" gives 225 with last false, "225 OK" gives 225 with last true; "225" alone is too
    // short and gives -1.
    if (line.size() < 4 || !isdigit(static_cast<unsigned char>(line[0])) ||
        !isdigit(static_cast<unsigned char>(line[1])) ||
        !isdigit(static_cast<unsigned char>(line[2])) || (line[3] != '-' && line[3] != ' '))
        return -1;
    last = line[3] == ' ';
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

int number_of(const std::string &text) {
    int64_t value = -1;
    // Anything outside 0 to INT_MAX, or not read cleanly, is -1, which speak() and event_line()
    // take as no id.
    if (vond_read_decimal(text.c_str(), 0, INT_MAX, &value) != vond_decimal_ok) return -1;
    return int(value);
}

// The service shows our name to its users as user:program:connection; a
// user name is outside text, so only a plain form of it goes in the command.
std::string client_name() {
    // A user name "x y" becomes "x_y", so no space or colon can split the command or the name's
    // three parts.
    std::string user = g_get_user_name();
    for (char &c : user)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') c = '_';
    return user + ":quellmoor:main";
}

} // namespace

std::string ssip_desktop_socket() {
    return std::string(g_get_user_runtime_dir()) + "/speech-dispatcher/speechd.sock";
}

pid_t ssip_start_desktop_service(std::string &why) {
    char program[] = "speech-dispatcher", spawn[] = "--spawn";
    char *argv[] = {program, spawn, nullptr};
    // The service outlives us: nothing of ours goes with it, and it gets
    // nothing on its standard streams.
    pid_t pid = -1;
    // A nonzero result is an errno value, turned into the reason; the caller then sees -1 and no
    // launcher to reap.
    const int error = vond_spawn_clean(program, argv, true, &pid);
    if (error == 0) return pid;
    why = std::string("cannot start speech-dispatcher: ") + strerror(error);
    return -1;
}

bool ssip_connection::open(const std::string &path, std::string &why, int *errno_of_connect) {
    close();
    // Reset first, so failures that never reach connect(), such as a name too long, report 0 and
    // do not make the caller start the service.
    if (errno_of_connect) *errno_of_connect = 0;
    sockaddr_un where = {};
    where.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, so a name of exactly its size is refused.
    if (path.empty() || path.size() >= sizeof where.sun_path) {
        why = "the socket's name is empty or too long: " + path;
        return false;
    }
    memcpy(where.sun_path, path.c_str(), path.size() + 1);
    // Non-blocking throughout: a service that does not accept fails the
    // connect at once (its queue is full) and every later wait has a limit.
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        why = std::string("no socket: ") + strerror(errno);
        return false;
    }
    if (connect(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0) {
        const int error = errno;
        if (errno_of_connect) *errno_of_connect = error;
        why = "cannot connect to " + path + ": " + strerror(error);
        ::close(fd);
        fd = -1;
        return false;
    }
    // Each of the four must get a 2xx answer; END and CANCEL notifications make the service send
    // the 702 and 703 events that event_line() counts. A code of -1 keeps the reason command()
    // gave.
    for (const std::string &line :
         {"SET SELF CLIENT_NAME " + client_name(), std::string("SET SELF NOTIFICATION END on"),
          std::string("SET SELF NOTIFICATION CANCEL on"), std::string("SET SELF SSML_MODE off")}) {
        const int code = command(line, why);
        if (code / 100 != 2) {
            if (code >= 0) why = "the service refused the set-up (" + std::to_string(code) + ")";
            close();
            return false;
        }
    }
    return true;
}

void ssip_connection::close() {
    if (fd < 0) return;
    // A goodbye the service may miss: it also takes a closed connection as one.
    static const char quit[] = "QUIT\r\n";
    // MSG_NOSIGNAL keeps a dead peer from raising SIGPIPE, and MSG_DONTWAIT keeps close() from
    // ever waiting.
    static_cast<void>(send(fd, quit, sizeof quit - 1, MSG_NOSIGNAL | MSG_DONTWAIT));
    ::close(fd);
    fd = -1;
    // Cleared so a later connection starts with no partial line or ids from this one.
    in.clear();
    unended.clear();
    early_ends.clear();
    in_event = false;
}

ssip_connection::outcome ssip_connection::speak(const std::string &text, std::string &why) {
    const int code = command("SPEAK", why);
    if (code < 0) return outcome::failed;
    if (code != 230) {
        why = "the service refused a message (" + std::to_string(code) + ")";
        return outcome::failed;
    }
    // A data line that starts with '.' gets another, so no line of text
    // ends the message early.
    std::string data;
    data.reserve(text.size() + 6);
    if (!text.empty() && text[0] == '.') data += '.';
    data += text;
    data += "\r\n.\r\n";
    if (!send_text(data, why)) return outcome::failed;
    std::vector<std::string> lines;
    // -2 means the data was sent whole but no answer came in time, so the line is not given again.
    const int answer = reply(&lines, why);
    if (answer == -2) return outcome::unanswered;
    if (answer < 0) return outcome::failed;
    if (answer != 225) {
        why = "the service refused a message (" + std::to_string(answer) + ")";
        return outcome::failed;
    }
    // The 225 answer's first data line is the id: "225-42" then "225 OK MESSAGE QUEUED" gives 42.
    // An unreadable id counts as ended at once, so it is never kept as unended.
    const int id = lines.empty() ? -1 : number_of(lines[0]);
    bool ended = id < 0;
    for (size_t i = 0; !ended && i < early_ends.size(); i++)
        if (early_ends[i] == id) {
            early_ends.erase(early_ends.begin() + long(i));
            ended = true;
        }
    if (!ended) unended.push_back(id);
    // Its end may have come with the answer.
    std::vector<std::string> stray;
    // Drains lines already buffered so their events are counted now; any stray reply lines are
    // dropped.
    while (split(stray)) {
    }
    return outcome::done;
}

bool ssip_connection::cancel(std::string &why) {
    const int code = command("CANCEL SELF", why);
    if (code < 0) return false;
    // What it still held is dropped: its events no longer count.
    unended.clear();
    return true;
}

bool ssip_connection::probe(std::string &why) {
    // A harmless setting stands in for a ping; -1 also fails, since -1 / 100 is 0.
    const int code = command("SET SELF SSML_MODE off", why);
    if (code >= 0 && code / 100 != 2) why = "the service refused a query";
    return code / 100 == 2;
}

bool ssip_connection::take_events(std::string &why) {
    if (fd < 0) return false;
    std::vector<std::string> stray;
    for (;;) {
        // fill(0) never waits: it reads until the socket has nothing more, then returns 0 and this
        // returns true.
        const int got = fill(0, why);
        if (got < 0) return false;
        // Only events are expected here; anything else is passed over.
        while (split(stray)) {
        }
        if (got == 0) return true;
    }
}

bool ssip_connection::send_text(const std::string &text, std::string &why) {
    if (fd < 0) {
        why = "not connected";
        return false;
    }
    // One deadline covers the whole text, not each chunk.
    const steady::time_point until = steady::now() + std::chrono::milliseconds(answer_limit_ms);
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd out = {fd, POLLOUT, 0};
            const int left = ms_left(until);
            // A poll that times out still loops; the next send then gets EAGAIN again with no time
            // left and fails.
            if (left > 0 && (poll(&out, 1, left) >= 0 || errno == EINTR)) continue;
            why = "the service stopped answering";
            return false;
        }
        why = std::string("the service closed the connection: ") + strerror(errno);
        return false;
    }
    return true;
}

int ssip_connection::fill(int wait_ms, std::string &why) {
    const steady::time_point until = steady::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            in.append(buffer, size_t(n));
            // Only a buffer past 65536 bytes with no newline at all is refused; many short lines
            // are not.
            if (in.size() > longest_line && in.find('\n') == std::string::npos) {
                why = "the service sent a line too long";
                return -1;
            }
            return 1;
        }
        if (n == 0) {
            why = "the service closed the connection";
            return -1;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            why = std::string("the service's connection failed: ") + strerror(errno);
            return -1;
        }
        const int left = ms_left(until);
        // With wait_ms 0 the first EAGAIN returns 0 at once.
        if (left <= 0) return 0;
        pollfd readable = {fd, POLLIN, 0};
        if (poll(&readable, 1, left) < 0 && errno != EINTR) {
            why = std::string("cannot wait for the service: ") + strerror(errno);
            return -1;
        }
    }
}

bool ssip_connection::split(std::vector<std::string> &lines) {
    size_t start = 0;
    bool replied = false;
    // Stops after the first final reply line, so the lines of any later reply stay in in for the
    // next call.
    for (size_t end; !replied && (end = in.find('\n', start)) != std::string::npos;
         start = end + 1) {
        std::string line = in.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        bool last = false;
        const int code = code_of(line, last);
        if (code >= 700 && code < 800) {
            event_line(code, last, line.substr(4));
        } else {
            // A line with no code is passed up but does not end the reply; reply() then refuses it
            // as not SSIP.
            replied = last && code >= 0;
            lines.push_back(line);
        }
    }
    // Only whole lines are removed; a partial last line waits for the next fill().
    in.erase(0, start);
    return replied;
}

void ssip_connection::event_line(int code, bool last, const std::string &rest) {
    // An event comes as, for example, "702-42", "702-7", "702 END": only its first data line sets
    // the message.
    if (!last) {
        // The first data line names the message, the second the client.
        if (!in_event) event_message = number_of(rest);
        in_event = true;
        return;
    }
    in_event = false;
    // 702 and 703 are SSIP's end and cancel events; others close the event and count for nothing.
    if (code != 702 && code != 703) return;
    for (size_t i = 0; i < unended.size(); i++)
        if (unended[i] == event_message) {
            unended.erase(unended.begin() + long(i));
            return;
        }
    // The service may end a message before its answer to SPEAK names it.
    if (early_ends.size() == early_ends_kept) early_ends.erase(early_ends.begin());
    early_ends.push_back(event_message);
}

int ssip_connection::reply(std::vector<std::string> *data, std::string &why) {
    const steady::time_point until = steady::now() + std::chrono::milliseconds(answer_limit_ms);
    std::vector<std::string> lines;
    size_t looked = 0;
    for (;;) {
        // Lines already in the buffer are looked at before any wait.
        split(lines);
        for (; looked < lines.size(); looked++) {
            bool last = false;
            const int code = code_of(lines[looked], last);
            if (code < 0) {
                why = "the service sent what is not SSIP";
                return -1;
            }
            if (!last) {
                // Data lines are kept without their "NNN-" prefix.
                if (data) data->push_back(lines[looked].substr(4));
                continue;
            }
            // Whatever came after the reply was events, already read.
            return code;
        }
        const int left = ms_left(until);
        // No time left gives got 0 and so -2 without another read.
        const int got = left > 0 ? fill(left, why) : 0;
        if (got < 0) return -1;
        if (got == 0) {
            why = "the service stopped answering";
            return -2;
        }
    }
}

int ssip_connection::command(const std::string &line, std::string &why) {
    if (!send_text(line + "\r\n", why)) return -1;
    const int code = reply(nullptr, why);
    // -2 becomes -1 here, so a command's caller cannot tell a timeout from a failure; speak()
    // calls reply() itself to tell them apart.
    return code < 0 ? -1 : code;
}
