// A speech service of the tests' own: it speaks enough of speech-
// dispatcher's protocol (SSIP) on a Unix socket for the client, records each
// message it is given, and ends each one at once unless told to hold the
// ends (a long sentence being spoken) or to stop answering altogether (a
// stopped daemon). Its thread serves any number of connections; stop()
// closes them all, as a killed daemon would.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ssip_peer {
  public:
    explicit ssip_peer(const std::string &socket_path) : path(socket_path) { start(); }
    ~ssip_peer() { stop(); }
    ssip_peer(const ssip_peer &) = delete;
    ssip_peer &operator=(const ssip_peer &) = delete;

    // The address as SPEECHD_ADDRESS gives it.
    std::string address() const { return "unix_socket:" + path; }

    void start() {
        unlink(path.c_str());
        listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un where = {};
        where.sun_family = AF_UNIX;
        strncpy(where.sun_path, path.c_str(), sizeof where.sun_path - 1);
        if (bind(listener, reinterpret_cast<sockaddr *>(&where), sizeof where) ||
            listen(listener, 8)) {
            close(listener);
            listener = -1;
            return;
        }
        if (pipe(wake) != 0) wake[0] = wake[1] = -1;
        quit = false;
        server = std::thread([this] { serve(); });
    }

    // Gone, as a killed daemon is: every connection closed, the socket removed.
    void stop() {
        if (!server.joinable()) return;
        quit = true;
        if (wake[1] >= 0 && write(wake[1], "x", 1) < 0) {
        }
        server.join();
        for (client &c : clients)
            close(c.fd);
        clients.clear();
        close(listener);
        listener = -1;
        close(wake[0]);
        close(wake[1]);
        unlink(path.c_str());
    }

    // While set, nothing is read or answered (a stopped daemon).
    void set_frozen(bool on) {
        frozen = on;
        poke();
    }
    // While set, messages are taken but not ended (still being spoken).
    void hold_ends(bool on) {
        holding = on;
        poke();
    }
    // While set, a message's end is sent before the answer that names it,
    // as a service whose voice finishes at once may do.
    void end_before_answer(bool on) { ends_first = on; }

    std::vector<std::string> spoken() const {
        std::lock_guard<std::mutex> guard(lock);
        return said;
    }
    int cancels() const { return cancel_count; }
    int connections() const { return connection_count; }

  private:
    struct client {
        int fd;
        int id;
        std::string in;
        bool speaking = false;
        std::string message;
        std::vector<int> unended;
    };

    void poke() {
        if (wake[1] >= 0 && write(wake[1], "x", 1) < 0) {
        }
    }

    // A client may go without waiting for the answer (to QUIT, say): that
    // must not end the test with SIGPIPE.
    void send(client &c, const std::string &text) {
        for (size_t sent = 0; sent < text.size();) {
            const ssize_t n = ::send(c.fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0 && errno == EINTR) continue;
            if (n <= 0) return;
            sent += size_t(n);
        }
    }

    void end_messages(client &c) {
        for (int id : c.unended)
            send(c, "702-" + std::to_string(id) + "\r\n702-" + std::to_string(c.id) +
                        "\r\n702 END\r\n");
        c.unended.clear();
    }

    // One line from the client; false when it asked to go.
    bool answer(client &c, std::string line) {
        if (c.speaking) {
            if (line == ".") {
                c.speaking = false;
                const int id = ++message_ids;
                {
                    std::lock_guard<std::mutex> guard(lock);
                    said.push_back(c.message);
                }
                c.unended.push_back(id);
                if (ends_first && !holding) end_messages(c);
                send(c, "225-" + std::to_string(id) + "\r\n225 OK MESSAGE QUEUED\r\n");
                if (!holding) end_messages(c);
                return true;
            }
            if (line.compare(0, 2, "..") == 0) line.erase(0, 1);
            if (!c.message.empty()) c.message += "\n";
            c.message += line;
            return true;
        }
        // Commands are not case sensitive.
        for (char &ch : line)
            ch = char(toupper(static_cast<unsigned char>(ch)));
        if (line == "SPEAK") {
            c.speaking = true;
            c.message.clear();
            send(c, "230 OK RECEIVING DATA\r\n");
        } else if (line == "HISTORY GET CLIENT_ID") {
            send(c, "245-" + std::to_string(c.id) + "\r\n245 OK CLIENT ID SENT\r\n");
        } else if (line.compare(0, 6, "CANCEL") == 0) {
            cancel_count++;
            // What was being spoken is cancelled, not ended.
            for (int id : c.unended)
                send(c, "703-" + std::to_string(id) + "\r\n703-" + std::to_string(c.id) +
                            "\r\n703 CANCELED\r\n");
            c.unended.clear();
            send(c, "210 OK CANCELED\r\n");
        } else if (line == "QUIT") {
            send(c, "231 HAPPY HACKING\r\n");
            return false;
        } else {
            send(c, "200 OK\r\n");
        }
        return true;
    }

    void serve() {
        while (!quit) {
            std::vector<pollfd> fds;
            fds.push_back({wake[0], POLLIN, 0});
            // The test may freeze or thaw the peer meanwhile: what was polled
            // is what this pass looks at.
            const bool polled_frozen = frozen;
            if (!polled_frozen) {
                fds.push_back({listener, POLLIN, 0});
                for (client &c : clients)
                    fds.push_back({c.fd, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), -1) < 0) continue;
            if (fds[0].revents) {
                char drain[64];
                if (read(wake[0], drain, sizeof drain) < 0) {
                }
            }
            if (polled_frozen || frozen || quit) continue;
            if (!holding)
                for (client &c : clients)
                    end_messages(c);
            if (fds[1].revents & POLLIN) {
                const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    connection_count++;
                    clients.push_back(client{fd, ++client_ids, "", false, "", {}});
                }
            }
            for (size_t i = 2; i < fds.size(); i++) {
                if (!fds[i].revents) continue;
                client &c = clients[i - 2];
                char buffer[4096];
                const ssize_t n = read(c.fd, buffer, sizeof buffer);
                bool keep = n > 0;
                if (keep) c.in.append(buffer, size_t(n));
                size_t end;
                while (keep && (end = c.in.find("\r\n")) != std::string::npos) {
                    std::string line = c.in.substr(0, end);
                    c.in.erase(0, end + 2);
                    keep = answer(c, line);
                }
                if (!keep) {
                    close(c.fd);
                    c.fd = -1;
                }
            }
            for (size_t i = 0; i < clients.size();)
                if (clients[i].fd < 0)
                    clients.erase(clients.begin() + long(i));
                else
                    i++;
        }
    }

    const std::string path;
    int listener = -1;
    int wake[2] = {-1, -1};
    std::thread server;
    std::atomic<bool> quit{false};
    std::atomic<bool> frozen{false};
    std::atomic<bool> holding{false};
    std::atomic<bool> ends_first{false};
    std::atomic<int> cancel_count{0};
    std::atomic<int> connection_count{0};
    int message_ids = 0;
    int client_ids = 0;
    std::vector<client> clients;
    mutable std::mutex lock;
    std::vector<std::string> said;
};
