/*
 * Runs the test server program as a child in its own session, from a fresh temporary folder that
 * holds its certificate, key and script, and learns its port from a file the child writes there.
 * The destructor kills and reaps the child, then deletes the folder, so the record and output
 * files last only as long as the object. record() and record_has() read the child's record file,
 * and typed_lines() filters a record down to client lines. The free helpers point the client's
 * environment at the server, set up TLS and run main-loop passes until a condition holds.
 */
#include "tests/client/test_game_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "net/main_loop.h"
#include "net/tls_context.h"
#include "runtime/time_util.h"
#include "tests/support/child_report.h"
#include "tests/support/own_session.h"
#include "tests/support/poll_until.h"

extern char **environ;

namespace {

void write_file(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

test_game_server::test_game_server(const settings &s) {
    char pattern[] = "/tmp/qm_game_server_XXXXXX";
    // If mkdtemp fails, folder stays empty and pid stays -1, so started() is false and the
    // destructor touches nothing.
    if (!mkdtemp(pattern)) return;
    folder = pattern;
    const test_pem_pair &pem = s.certificate ? *s.certificate : test_pki::instance().localhost;
    write_file(folder + "/cert.pem", pem.certificate);
    write_file(folder + "/key.pem", pem.private_key);
    write_file(folder + "/script.txt", s.script);

    std::vector<std::string> args = {QM_BINARY_DIR "/tools/quellmoor-test-server",
                                     "--cert",
                                     folder + "/cert.pem",
                                     "--key",
                                     folder + "/key.pem",
                                     "--mode",
                                     s.mode,
                                     "--password",
                                     s.password,
                                     "--script",
                                     folder + "/script.txt",
                                     "--record",
                                     folder + "/record.txt",
                                     "--port-file",
                                     folder + "/port"};
    if (!s.close_at.empty()) {
        args.push_back("--close-at");
        args.push_back(s.close_at);
    }
    if (!s.silent_at.empty()) {
        args.push_back("--silent-at");
        args.push_back(s.silent_at);
    }
    std::vector<char *> argv;
    // argv points into the strings in args, so args must outlive the posix_spawn call.
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output and error go to files in the folder, which report() then names.
    posix_spawn_file_actions_addopen(&actions, 1, (folder + "/stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (folder + "/stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const own_session session;
    int error = posix_spawn(&pid, argv[0], &actions, session.get(), argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number rather than setting errno; pid is reset so the
    // destructor does not signal it.
    if (error) {
        pid = -1;
        return;
    }
    // The port file is written whole under another name first.
    poll_until(
        [&] {
            std::string text = read_file(folder + "/port");
            // An empty or missing file leaves port at 0, and polling goes on every 5 ms.
            if (!text.empty()) port = atoi(text.c_str());
            return port > 0;
        },
        std::chrono::milliseconds(5));
}

test_game_server::~test_game_server() {
    if (pid > 0) {
        // waitpid reaps the killed child before its folder is deleted.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (!folder.empty()) std::filesystem::remove_all(folder);
}

std::string test_game_server::record() const {
    // The server appends a line at a time, and a long line in more than one
    // write: a last line without its line feed is still being written.
    std::string text = read_file(folder + "/record.txt");
    // "a\nbc" keeps "a\n", since rfind gives 1 and the erase starts at 2. With no line feed,
    // npos+1 wraps to 0 and the whole text is dropped.
    text.erase(text.rfind('\n') + 1);
    return text;
}

std::string test_game_server::report() const {
    return program_side("the test server on port " + std::to_string(port), child_state(pid),
                        {{"its record", folder + "/record.txt"},
                         {"its standard output", folder + "/stdout"},
                         {"its standard error", folder + "/stderr"}});
}

bool test_game_server::record_has(const std::string &line) const {
    std::istringstream lines(record());
    std::string l;
    while (std::getline(lines, l))
        if (l == line) return true;
    return false;
}

std::string typed_lines(const std::string &record) {
    std::istringstream lines(record);
    std::string line, out;
    while (std::getline(lines, line)) {
        // Only lines beginning with "C:" count; a line shorter than two characters never matches.
        if (line.compare(0, 2, "C:") != 0) continue;
        line.erase(0, 2);
        // For example, "C:rclstatus 3" is dropped and "C:look" becomes "look\n".
        if (line.compare(0, 8, "_rClient") == 0 || line.compare(0, 10, "rclstatus ") == 0 ||
            line == "rcping")
            continue;
        out += line + "\n";
    }
    return out;
}

void test_game_server::configure_client() const {
    setenv("QUELLMOOR_HOST", "localhost", 1);
    setenv("QUELLMOOR_PORT", std::to_string(port).c_str(), 1);
    // This matches the default password in settings; a server started with another one is given
    // the wrong password here.
    setenv("QUELLMOOR_PASSWORD", "sesame7", 1);
}

std::unique_ptr<test_game_server> serve_configured(const test_game_server::settings &s) {
    std::unique_ptr<test_game_server> server(new test_game_server(s));
    // EXPECT rather than ASSERT, so the server is still configured and returned after a failed
    // start, and the test goes on.
    EXPECT_TRUE(server->started());
    server->configure_client();
    return server;
}

void trust_test_ca() {
    test_pki::instance().trust_in_environment();
    init_ssl();
    // Socket deadlines count from the loop's clock, which a pass sets.
    vond_server_main_loop_pass();
}

bool pump_until(const std::function<bool()> &done, int ms) {
    // Checks done() every millisecond and runs one main-loop pass between checks, for at most ms.
    return poll_until(done, std::chrono::milliseconds(1), std::chrono::milliseconds(ms),
                      vond_server_main_loop_pass);
}

void pump_for(int ms) {
    // The condition never holds, so passes run for the full ms.
    pump_until([] { return false; }, ms);
}
