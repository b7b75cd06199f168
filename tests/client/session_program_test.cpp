// The real quellmoor program, started the way a player starts it, connects to
// the real test server named by its settings and identifies itself on the
// wire.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/client_version.h"
#include "tests/client/test_game_server.h"

extern char **environ;

namespace {

class SessionProgram : public testing::Test {
  protected:
    SessionProgram() {
        char pattern[] = "/tmp/qm_session_program_XXXXXX";
        if (mkdtemp(pattern)) folder = pattern;
        mkdir((folder + "/home").c_str(), 0755);
    }
    ~SessionProgram() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::filesystem::remove_all(folder);
    }

    // quellmoor with its own HOME, the settings pointing at server and the
    // test CA as its trust store.
    void start_client(const test_game_server &server) {
        std::vector<std::string> env;
        const char *drop[] = {"HOME=", "QUELLMOOR_", "SSL_CERT_"};
        for (char **e = environ; *e; e++) {
            bool keep = true;
            for (const char *prefix : drop)
                keep = keep && strncmp(*e, prefix, strlen(prefix)) != 0;
            if (keep) env.push_back(*e);
        }
        const test_pki &pki = test_pki::instance();
        env.push_back("HOME=" + folder + "/home");
        env.push_back("QUELLMOOR_HOST=localhost");
        env.push_back("QUELLMOOR_PORT=" + std::to_string(server.port));
        env.push_back("QUELLMOOR_PASSWORD=sesame7");
        env.push_back("SSL_CERT_FILE=" + pki.ca_file);
        env.push_back("SSL_CERT_DIR=" + pki.folder);
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        std::string program = QM_BINARY_DIR "/client/quellmoor";
        char *argv[] = {&program[0], nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (folder + "/stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (folder + "/stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    bool wait_for(const std::function<bool()> &done, int ms = 20000) {
        for (int waited = 0; waited < ms; waited += 20) {
            if (done()) return true;
            usleep(20000);
        }
        return done();
    }

    std::string folder;
    pid_t pid = -1;
};

std::unique_ptr<test_game_server> serve(const test_pem_pair *certificate = nullptr) {
    test_game_server::settings s;
    s.script = "expect _rClient\nsend ;slogin;Ayla\\n;elogin;Hello, Ayla.\\r\\n\n";
    s.certificate = certificate;
    return std::unique_ptr<test_game_server>(new test_game_server(s));
}

TEST_F(SessionProgram, IdentifiesItselfOnTheWire) {
    auto server = serve();
    ASSERT_TRUE(server->started());
    start_client(*server);
    std::string line;
    ASSERT_TRUE(wait_for([&] {
        std::string record = server->record();
        size_t at = record.find("C:_rClient ");
        if (at == std::string::npos) return false;
        line = record.substr(at, record.find('\n', at) - at);
        return true;
    })) << server->record();
    // "_rClient", the installation's default uuid, the version.
    ASSERT_EQ(line.size(), std::string("C:_rClient DFLT 1.098-gtk-rc4").size() + 28) << line;
    EXPECT_EQ(line.substr(0, 15), "C:_rClient DFLT");
    EXPECT_EQ(line.find_first_not_of("0123456789abcdef", 15), 43u) << line;
    EXPECT_EQ(line.substr(43), " " QUELLMOOR_CLIENT_VERSION);
    EXPECT_TRUE(server->record_has("#authenticated"));
}

} // namespace
