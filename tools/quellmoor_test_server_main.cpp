// quellmoor-test-server: a stand-in for the game server, to try the client
// and to test it end to end. It listens on TLS with the certificate it is
// given and speaks either the packet protocol (server half of the handshake,
// game text in packets of type 0x1100) or telnet text mode. For every client
// connection it plays a script of game text and tags, records every line the
// client sends, and answers "rcping" with the "event" tag "rcpong". Built on
// the support library's own server side.
//
//   quellmoor-test-server --cert FILE --key FILE [--port N] [--mode packet|text]
//       [--password TEXT] [--login NAME] [--script FILE] [--record FILE]
//       [--port-file FILE] [--close-at STEP] [--silent-at nonce] [--log-level N]
//
// The password comes from --password or QUELLMOOR_PASSWORD and is never
// printed. The script's "hangup" closes the way a game server that shuts down
// does: its last words, the TLS close_notify and the FIN leave together.
// --close-at makes the server drop every connection at one step of the
// handshake: tcp, tls, nonce, answer, proof, auth or identify. --silent-at
// nonce makes it take the client's login and never answer, as a server that
// hangs after TLS does.
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/main_loop.h"
#include "net/packet_pointer.h"
#include "net/password_hash.h"
#include "net/remote_connection_socket.h"
#include "net/remote_server_entry.h"
#include "net/server_socket_listener.h"
#include "net/socket_buffer.h"
#include "net/socket_data_queue.h"
#include "net/socket_packet_buffer.h"
#include "net/tls_context.h"
#include "runtime/debug_log.h"
#include "runtime/fixed_string.h"
#include "runtime/random.h"
#include "runtime/time_util.h"
#include "tools/test_server_script.h"

namespace {

enum { game_text_type = 0x1100 };

struct server_options {
    std::string cert, key, mode = "packet", login = "_rClient", password, script, record, port_file,
                           close_at, silent_at;
    int port = 0;
    int log_level = 1;
};

server_options options;
std::vector<test_server_command> script;
FILE *record_file = nullptr;
bool stop_requested = false;

void record(const std::string &line) {
    FILE *out = record_file ? record_file : stdout;
    fprintf(out, "%s\n", line.c_str());
    fflush(out);
}

// One client connection as the script sees it.
class client_connection {
  public:
    virtual ~client_connection() = default;
    virtual void send_game_text(const std::string &bytes) = 0;
    virtual void send_packet(int type, const std::string &bytes) = 0;
    virtual void close(const char *reason) = 0;
    // The connection's socket, or NULL once it has gone.
    virtual vond_server_socket_writeable *hangup_socket() = 0;
};

// A hangup under way: the socket's queued output is written as fast as the
// kernel takes it, then the connection ends at once. For a FIN, TCP_CORK
// holds the tail back so that it, the close_notify and the FIN leave in one
// segment. An RST throws away what the server's kernel has not sent yet, so
// it waits until the kernel has put everything on the wire (at most 10 s).
struct hangup_state {
    vond_server_socket_writeable *socket = nullptr;
    bool reset = false;
    int64_t give_up_us = 0;
};

hangup_state hangup;

void forget_hangup_socket(vond_server_socket_writeable *socket) {
    if (hangup.socket == socket) hangup.socket = nullptr;
}

void hangup_step() {
    vond_server_socket_writeable *s = hangup.socket;
    if (!s) return;
    if (s->connection_state != vond_state_connected || s->descriptor.fd == -1) {
        hangup.socket = nullptr; // the client left first
        return;
    }
    while (s->requeued_buffer || s->output_waiting()) {
        s->write_fd();
        if (s->connection_state != vond_state_connected) {
            hangup.socket = nullptr;
            return;
        }
        if (s->requeued_buffer) return; // the kernel is full: later passes go on
    }
    const int fd = s->descriptor.fd;
    // Sent, not acknowledged: the RST follows the data on the wire.
    int unsent = 0;
    if (hangup.reset && ioctl(fd, SIOCOUTQNSD, &unsent) == 0 && unsent > 0 &&
        vond_gettimeofday_useconds() < hangup.give_up_us)
        return;
    // Recorded before the client can see the end, so a reader that saw it
    // finds the line.
    record(hangup.reset ? "#hangup reset" : "#hangup");
    if (hangup.reset) {
        linger no_linger = {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &no_linger, sizeof no_linger);
        s->descriptor.close();
    } else {
        if (s->ssl) SSL_shutdown(s->ssl.get());
        shutdown(fd, SHUT_WR);
    }
    hangup.socket = nullptr;
    s->transport_failed(hangup.reset ? "test server hangup reset" : "test server hangup");
}

void start_hangup(vond_server_socket_writeable *socket, bool reset) {
    if (!socket || socket->descriptor.fd == -1) return;
    hangup.socket = socket;
    hangup.reset = reset;
    hangup.give_up_us = vond_gettimeofday_useconds() + 10000000;
    int cork = reset ? 0 : 1;
    setsockopt(socket->descriptor.fd, IPPROTO_TCP, TCP_CORK, &cork, sizeof cork);
    hangup_step();
}

// The script run of the current connection.
struct script_run {
    client_connection *connection = nullptr;
    size_t next = 0;
    int64_t sleep_until = 0;
    std::vector<std::string> lines; // client lines since the run began
    size_t searched = 0;            // lines an expect has passed over
    int runs = 0;                   // runs begun, this one's included

    void start(client_connection *c) {
        connection = c;
        runs++;
        next = 0;
        sleep_until = 0;
        lines.clear();
        searched = 0;
    }
    void end(client_connection *c) {
        if (connection == c) connection = nullptr;
    }
    // Runs commands until one has to wait.
    void step() {
        while (connection && next < script.size()) {
            const test_server_command &command = script[next];
            switch (command.what) {
            case test_server_command::send:
                connection->send_game_text(numbered(command.text));
                break;
            case test_server_command::packet:
                connection->send_packet(int(command.number), numbered(command.text));
                break;
            case test_server_command::expect: {
                bool found = false;
                for (; searched < lines.size() && !found; searched++)
                    found = lines[searched].find(command.text) != std::string::npos;
                if (!found) return;
                break;
            }
            case test_server_command::sleep:
                if (!sleep_until) {
                    sleep_until = vond_gettimeofday_useconds() + command.number * 1000;
                    return;
                }
                if (vond_gettimeofday_useconds() < sleep_until) return;
                sleep_until = 0;
                break;
            case test_server_command::close:
                next++;
                connection->close("test server script close");
                return;
            case test_server_command::hangup:
                next++;
                start_hangup(connection->hangup_socket(), command.number != 0);
                return;
            case test_server_command::stop:
                stop_requested = true;
                return;
            }
            next++;
        }
    }
    // text with each "{connection}" made the number of this run's connection.
    std::string numbered(std::string text) const {
        const std::string mark = "{connection}", number = std::to_string(runs);
        for (size_t at = text.find(mark); at != std::string::npos;
             at = text.find(mark, at + number.size()))
            text.replace(at, mark.size(), number);
        return text;
    }
    // A complete line from the client: recorded, and "rcping" answered.
    void client_line(const std::string &line) {
        record("C:" + escape_record_text(line));
        lines.push_back(line);
        if (line == "rcping" && connection) connection->send_game_text(";sevent;rcpong;eevent;");
        if (options.close_at == "identify" && line.rfind("_rClient ", 0) == 0 && connection)
            connection->close("test server closing at identify");
    }
};

script_run run;

// Waits for the next pass. While output is queued, a hang-up or a script
// sleep is under way or a socket is between states, that is a short step,
// as it always was. Otherwise nothing can happen before a client connects
// or sends, or the library's next beat or event: the server sleeps until
// then, so that on a busy machine it does not take turns on the processor
// from the client it serves.
void wait_for_next_pass() {
    if (hangup.socket || run.sleep_until || vond_server_socket::wants_early_pass()) {
        usleep(2000);
        return;
    }
    static std::vector<int> descriptors;
    static std::vector<pollfd> table;
    vond_server_socket::read_descriptors(descriptors);
    table.clear();
    for (int fd : descriptors)
        table.push_back({fd, POLLIN | POLLPRI, 0});
    // After a wake for data the step is kept, so a descriptor that stays
    // readable cannot make the loop spin.
    if (poll(table.data(), table.size(), vond_server_main_idle_wait_ms()) > 0) usleep(2000);
}

// Splits what the client sends into lines; telnet commands (IAC and two
// bytes) are lines of their own.
struct line_splitter {
    std::string pending;
    int telnet_left = 0;
    std::string telnet;

    void feed(const char *data, int n) {
        for (int i = 0; i < n; i++) {
            char c = data[i];
            if (telnet_left > 0) {
                telnet += c;
                if (--telnet_left == 0) run.client_line(telnet);
            } else if (options.mode == "text" && uint8_t(c) == 255) {
                telnet.assign(1, c);
                telnet_left = 2;
            } else if (c == '\n') {
                run.client_line(pending);
                pending.clear();
            } else {
                pending += c;
            }
        }
    }
};

// ---- packet mode ----

class game_entry : public vond_remote_server_entry, public client_connection {
  public:
    game_entry() {
        flags = 0;
        set_name("test game");
        set_login(options.login.c_str());
        set_password(options.password.c_str());
    }
    void process_received_packet(vond_socket_packet_buffer *packet) override {
        int type = packet->get_type();
        if (type != game_text_type) {
            record("#packet type " + std::to_string(type));
            return;
        }
        char bytes[65536];
        int n;
        while ((n = packet->get_data(bytes, sizeof bytes)) > 0)
            splitter.feed(bytes, n);
    }
    int process_received_transaction(vond_socket_packet_transaction *) override { return 0; }
    void connection_status_report(int state, const char *) override {
        if (state != vond_connection_authenticated) return;
        record("#authenticated");
        splitter = line_splitter();
        run.start(this);
    }
    void notify_connection_closed(const char *reason) override {
        record(std::string("#closed ") + (reason ? reason : "(no reason)"));
        run.end(this);
    }
    void send_game_text(const std::string &bytes) override { send_packet(game_text_type, bytes); }
    void send_packet(int type, const std::string &bytes) override {
        // Long text goes out in the largest packets a frame takes: 65000
        // bytes with the type.
        const size_t most = 65000 - 2;
        size_t at = 0;
        do {
            size_t n = bytes.size() - at < most ? bytes.size() - at : most;
            vond_packet_pointer packet(vond_socket_packet_buffer::create_typed(type));
            if (!packet) return;
            packet->write_data(bytes.data() + at, int(n));
            write_queue_packet(std::move(packet));
            at += n;
        } while (at < bytes.size());
    }
    void close(const char *reason) override { disconnect(reason); }
    vond_server_socket_writeable *hangup_socket() override { return socket; }

    line_splitter splitter;
};

game_entry *game = nullptr;
std::string full_hash;

class game_socket : public vond_server_socket_remote_connection {
  public:
    game_socket() : vond_server_socket_remote_connection("RClient") {}
    ~game_socket() override { forget_hangup_socket(this); }
    void report_connection_accepted() override {
        record(std::string("#connection from ") + peer_address);
        if (options.close_at == "tls") {
            close_delayed("test server closing at tls");
            return;
        }
        vond_server_socket_remote_connection::report_connection_accepted();
    }
    void handle_incoming_username(const char *login) override {
        if (options.close_at == "nonce") {
            close_delayed("test server closing at nonce");
            return;
        }
        if (options.silent_at == "nonce") {
            record("#silent at nonce");
            return;
        }
        if (!game || strcmp(login, game->login) != 0) {
            record(std::string("#unknown login ") + escape_record_text(login));
            close_delayed("unknown login");
            return;
        }
        // The client expects an h1 header: answer with the stored hash.
        send_nonce_response_hpass(full_hash.c_str());
        if (options.close_at == "answer") close_delayed("test server closing at answer");
    }
    void report_server_auth_failure(const char *reason) override {
        record(std::string("#authentication failed: ") + reason);
        vond_server_socket_remote_connection::report_server_auth_failure(reason);
    }
    void report_server_auth_success(const char *login) override {
        if (options.close_at == "proof") {
            close_delayed("test server closing at proof");
            return;
        }
        vond_server_socket_remote_connection::report_server_auth_success(login);
        if (options.close_at == "auth" && !close_timer)
            close_delayed("test server closing at auth");
    }
};

// ---- text mode ----

class text_socket : public vond_server_socket_writeable, public client_connection {
  public:
    text_socket() : vond_server_socket_writeable(0, 1) {}
    ~text_socket() override {
        forget_hangup_socket(this);
        run.end(this);
    }
    const char *get_instance_name() override { return peer_address; }
    const char *get_type_name() override { return "test text"; }
    void process_input() override {}
    void tick() override {}
    void report_connection_accepted() override {
        record(std::string("#connection from ") + peer_address);
        record("#connected");
        run.start(this);
    }
    void do_delayed_close(const char *reason) override {
        closed(reason);
        vond_server_socket_writeable::do_delayed_close(reason);
    }
    void do_transport_failed_close(const char *reason) override {
        closed(reason);
        vond_server_socket_writeable::do_transport_failed_close(reason);
    }
    const char *get_write_error() override { return nullptr; }
    int output_waiting() override { return !output.is_empty(); }
    vond_socket_buffer *get_next_outgoing_buffer() override {
        if (output.is_empty()) return nullptr;
        vond_socket_buffer *buffer = vond_socket_buffer::get();
        buffer->fill_from_queue(output);
        return buffer;
    }
    void read_connected_data() override {
        read_into_queue(input);
        char chunk[4096];
        int n;
        while ((n = input.read_block(chunk, sizeof chunk)) > 0)
            splitter.feed(chunk, n);
    }
    void send_game_text(const std::string &bytes) override {
        output.write_data(bytes.data(), int(bytes.size()));
    }
    void send_packet(int type, const std::string &) override {
        record("#no packets in text mode (type " + std::to_string(type) + ")");
    }
    void close(const char *reason) override { close_delayed(reason); }
    vond_server_socket_writeable *hangup_socket() override { return this; }

  private:
    void closed(const char *reason) {
        if (!is_closed) record(std::string("#closed ") + (reason ? reason : "(no reason)"));
        is_closed = true;
        run.end(this);
    }
    vond_socket_data_queue input;
    vond_socket_data_queue output;
    line_splitter splitter;
    bool is_closed = false;
};

class game_listener : public vond_server_socket_listener {
  public:
    vond_server_socket_writeable *create_accepted_socket() override {
        if (options.close_at == "tcp") {
            record("#closed at tcp");
            return nullptr;
        }
        if (options.mode == "text") return new text_socket;
        return new game_socket;
    }
};

int usage(const char *why) {
    fprintf(stderr, "quellmoor-test-server: %s\n", why);
    fprintf(stderr, "usage: quellmoor-test-server --cert FILE --key FILE [--port N] [--mode "
                    "packet|text] [--password TEXT] [--login NAME] [--script FILE] [--record "
                    "FILE] [--port-file FILE] [--close-at tcp|tls|nonce|answer|proof|auth|"
                    "identify] [--silent-at nonce] [--log-level N]\n");
    return 2;
}

bool parse_arguments(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        std::string name = argv[i];
        if (i + 1 >= argc) return false;
        std::string value = argv[++i];
        if (name == "--cert")
            options.cert = value;
        else if (name == "--key")
            options.key = value;
        else if (name == "--port")
            options.port = atoi(value.c_str());
        else if (name == "--mode")
            options.mode = value;
        else if (name == "--password")
            options.password = value;
        else if (name == "--login")
            options.login = value;
        else if (name == "--script")
            options.script = value;
        else if (name == "--record")
            options.record = value;
        else if (name == "--port-file")
            options.port_file = value;
        else if (name == "--close-at")
            options.close_at = value;
        else if (name == "--silent-at")
            options.silent_at = value;
        else if (name == "--log-level")
            options.log_level = atoi(value.c_str());
        else
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (!parse_arguments(argc, argv)) return usage("bad arguments");
    if (options.cert.empty() || options.key.empty()) return usage("--cert and --key are needed");
    if (options.mode != "packet" && options.mode != "text") return usage("bad --mode");
    if (options.port < 0 || options.port > 65535) return usage("bad --port");
    if (options.password.empty() && getenv("QUELLMOOR_PASSWORD"))
        options.password = getenv("QUELLMOOR_PASSWORD");
    if (options.mode == "packet" && options.password.empty())
        return usage("packet mode needs --password or QUELLMOOR_PASSWORD");
    std::string error;
    if (!options.script.empty() && !load_test_server_script(options.script.c_str(), script, error))
        return usage(error.c_str());
    if (!options.record.empty() && !(record_file = fopen(options.record.c_str(), "a")))
        return usage("cannot open the record file");
    debug_log_level = options.log_level;

    vond_ssl_add_certificate_chain_file(options.cert.c_str());
    vond_ssl_add_private_key_file(options.key.c_str());
    if (!vond_server_main_startup()) return usage("TLS start-up failed (certificate or key?)");

    if (options.mode == "packet") {
        vond_fixed_string salt, hash;
        vond_random_base32_string(&salt, 16);
        vond_password_make_full_hash(hash, salt.text(), options.password.c_str());
        full_hash = hash.text();
        game = new game_entry;
    }
    game_listener *listener = new game_listener;
    if (!listener->start_listening("127.0.0.1", options.port)) return usage("cannot listen");
    int port = listener->listening_port();
    printf("quellmoor-test-server listening on 127.0.0.1:%d (%s mode)\n", port,
           options.mode.c_str());
    fflush(stdout);
    if (!options.port_file.empty()) {
        // Written whole under a temporary name, so a reader never sees half.
        std::string temporary = options.port_file + ".tmp";
        FILE *file = fopen(temporary.c_str(), "w");
        if (!file) return usage("cannot write the port file");
        fprintf(file, "%d\n", port);
        fclose(file);
        rename(temporary.c_str(), options.port_file.c_str());
    }

    while (!stop_requested) {
        vond_server_main_loop_pass();
        run.step();
        hangup_step();
        wait_for_next_pass();
    }
    record("#stopped");
    vond_server_main_finish();
    return 0;
}
