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
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/client_version.h"
#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"
#include "tests/client/x11_test_window.h"
#include "tests/net/python_http_server.h"
#include "tests/support/x11_window_state.h"
#include "tests/support/poll_until.h"
#include "tests/support/private_x_server.h"
#include "tests/support/window_manager.h"

extern char **environ;

namespace {

class SessionProgram : public testing::Test {
  protected:
    SessionProgram() {
        char pattern[] = "/tmp/qm_session_program_XXXXXX";
        if (mkdtemp(pattern)) folder = pattern;
        mkdir((folder + "/home").c_str(), 0755);
        mkdir((folder + "/bin").c_str(), 0755);
    }
    ~SessionProgram() override {
        stop_private_display();
        std::filesystem::remove_all(folder);
    }

    // quellmoor with its own HOME and search path (an empty folder: no
    // program of the machine can be started by name), the settings pointing
    // at server and the test CA as its trust store.
    void start_client(const test_game_server &server) {
        std::vector<std::string> env;
        const char *drop[] = {"HOME=", "PATH=", "QUELLMOOR_", "SSL_CERT_",
                              display.empty() ? "HOME=" : "DISPLAY="};
        for (char **e = environ; *e; e++) {
            bool keep = true;
            for (const char *prefix : drop)
                keep = keep && strncmp(*e, prefix, strlen(prefix)) != 0;
            if (keep) env.push_back(*e);
        }
        const test_pki &pki = test_pki::instance();
        env.push_back("HOME=" + folder + "/home");
        env.push_back("PATH=" + folder + "/bin");
        if (!display.empty()) env.push_back("DISPLAY=" + display);
        env.push_back("QUELLMOOR_HOST=localhost");
        env.push_back("QUELLMOOR_PORT=" + std::to_string(server.port));
        env.push_back("QUELLMOOR_PASSWORD=sesame7");
        env.push_back("SSL_CERT_FILE=" + pki.ca_file);
        env.push_back("SSL_CERT_DIR=" + pki.folder);
        for (const std::string &extra : extra_env)
            env.push_back(extra);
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
    bool wait_for(const std::function<bool()> &done, int ms = hang_limit_ms) {
        return poll_until(done, std::chrono::milliseconds(20), std::chrono::milliseconds(ms));
    }

    std::string file(const std::string &name) {
        return read_file(folder + "/home/.Quellmoor/" + name);
    }
    std::string output(const std::string &name) { return read_file(folder + "/" + name); }
    // An X server of this test's own with a window manager, so typed keys
    // reach the client's window whatever the other tests do with theirs.
    testing::AssertionResult start_private_display() {
        private_x_settings settings;
        settings.screen = "1280x1024x24";
        testing::AssertionResult started = ::start_private_display(
            &desktop, folder, window_manager_stage(folder, folder + "/bin"), settings);
        display = desktop.name;
        return started;
    }
    void stop_private_display() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        desktop.stop();
    }
    // Raises the client's window titled title and types line and Return,
    // once: the window manager runs and has given the window the keyboard
    // focus before the first key. False when the window never comes.
    bool type_line(const std::string &title, const std::string &line) {
        x11_window_info window = x11_wait_for_window(pid, title, hang_limit_ms, display.c_str());
        if (!window.id) return false;
        std::string x = "DISPLAY=" + display + " xdotool ";
        std::string raise =
            x + "windowactivate --sync " + std::to_string(window.id) + " >/dev/null 2>&1";
        if (system(raise.c_str()) != 0 ||
            !wait_for([&] { return x11_has_input_focus(window.id, display.c_str()); }))
            return false;
        std::string keys = x + "type --delay 15 '" + line + "' && " + x + "key Return";
        return system(keys.c_str()) == 0;
    }

    std::string folder;
    std::string display;
    std::vector<std::string> extra_env;
    pid_t pid = -1;
    private_display desktop;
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

// The configuration files follow a session: the system file appears by the
// tick after the server sets the uuid (with the character's file, when the
// login came in that tick too), both hold the session when the player quits,
// and the next run identifies itself with the same uuid.
TEST_F(SessionProgram, ConfigurationFilesFollowTheSession) {
    const std::string uuid = "quellmoor-test-uuid-0123456789abc";
    test_game_server::settings s;
    s.script = "expect _rClient\nsend ;suuid;" + uuid + ";euuid;\nsend ;slogin;Ayla\\n;elogin;\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(start_private_display());
    // Started once: a client that ends before the uuid is saved fails the
    // test with how it ended.
    start_client(server);
    int early_status = 0;
    bool ended = false;
    ASSERT_TRUE(wait_for([&] {
        if (file("quellmoor.cfg").find(uuid) != std::string::npos) return true;
        ended = waitpid(pid, &early_status, WNOHANG) == pid;
        return ended;
    })) << server.record();
    if (ended) pid = -1;
    ASSERT_FALSE(ended) << "the client " << how_it_ended(early_status) << " on " << display << ":\n"
                        << output("stderr") << server.record() << file("rclient_log.txt");
    std::string system_file = file("quellmoor.cfg");
    EXPECT_EQ(system_file.find("<uuid>" + uuid + "</uuid>\n"), 67u) << system_file;

    ASSERT_TRUE(type_line("Quellmoor - Player Ayla", "//quit"))
        << server.record() << file("../../stderr");
    int status = -1;
    int exit_status = 0;
    if (wait_for([&] { return waitpid(pid, &exit_status, WNOHANG) == pid; })) {
        pid = -1;
        status = WIFEXITED(exit_status) ? WEXITSTATUS(exit_status) : -2;
    }
    ASSERT_EQ(status, 0) << server.record() << file("rclient_log.txt") << file("../../stderr");
    EXPECT_NE(file("char_configs/Ayla.cfg").find("<name>Ayla</name>"), std::string::npos);
    EXPECT_NE(file("quellmoor.cfg").find("<curr_config>Ayla</curr_config>"), std::string::npos);
    std::string check = "xmllint --noout '" + folder + "/home/.Quellmoor/quellmoor.cfg' '" +
                        folder + "/home/.Quellmoor/char_configs/Ayla.cfg'";
    EXPECT_EQ(system(check.c_str()), 0);

    test_game_server::settings again;
    again.script = "expect _rClient\n";
    test_game_server second(again);
    ASSERT_TRUE(second.started());
    start_client(second);
    // Read back from the file, the uuid keeps its first 32 characters.
    ASSERT_TRUE(wait_for([&] {
        return second.record_has("C:_rClient " + uuid.substr(0, 32) + " " QUELLMOOR_CLIENT_VERSION);
    })) << second.record();
}

} // namespace

// With the web server's host and port set, the sound pack fills itself from
// the server's list soon after start-up; a listed name with a leading '/' or a
// "." lands where it points inside the pack, one with ".." nowhere.
TEST_F(SessionProgram, SoundPackFillsFromTheWebServer) {
    const std::string www = folder + "/www/soundpack";
    std::filesystem::create_directories(www + "/weather");
    const std::string door = "not really ogg data, but bytes to compare";
    const std::string rain(50000, 'r');
    const std::string wind = "a name with a leading slash";
    std::ofstream(www + "/door.ogg", std::ios::binary) << door;
    std::ofstream(www + "/weather/rain.ogg", std::ios::binary) << rain;
    std::ofstream(www + "/weather/wind.ogg", std::ios::binary) << wind;
    std::ofstream(www + "/file_manifest_audio.txt", std::ios::binary)
        << "0123456789abcdef0001 " << door.size() << " door.ogg\n"
        << "0123456789abcdef0004 " << wind.size() << " /weather/./wind.ogg\n"
        << "0123456789abcdef0002 " << rain.size() << " weather/rain.ogg\n"
        << "0123456789abcdef0003 4 ../outside.ogg\n";
    ASSERT_EQ(system(("gzip -n " + www + "/file_manifest_audio.txt").c_str()), 0);
    python_http_server web(folder + "/www");
    ASSERT_NE(web.port, 0);
    auto server = serve();
    ASSERT_TRUE(server->started());
    extra_env = {"QUELLMOOR_WEB_HOST=127.0.0.1", "QUELLMOOR_WEB_PORT=" + std::to_string(web.port)};
    start_client(*server);
    ASSERT_TRUE(wait_for(
        [&] { return file("soundpack/update_manifest.lst").find("rain") != std::string::npos; },
        hang_limit_ms))
        << file("rclient_log.txt");
    EXPECT_EQ(file("soundpack/door.ogg"), door);
    EXPECT_EQ(file("soundpack/weather/rain.ogg"), rain);
    EXPECT_EQ(file("soundpack/weather/wind.ogg"), wind);
    EXPECT_FALSE(std::filesystem::exists(folder + "/home/.Quellmoor/outside.ogg"));
}

// A list naming a file below one of the updater's own names leaves the
// program running with its manifest saved. Such a folder, left by an older
// version, stops the updates with a line in the log, not the program.
TEST_F(SessionProgram, SoundPackListCannotStopTheProgram) {
    const std::string www = folder + "/www/soundpack";
    const std::string pack = folder + "/home/.Quellmoor/soundpack/";
    std::filesystem::create_directories(www + "/update_manifest.lst.new");
    std::ofstream(www + "/door.ogg", std::ios::binary) << "door";
    std::ofstream(www + "/update_manifest.lst.new/x.ogg", std::ios::binary) << "oops";
    std::ofstream(www + "/file_manifest_audio.txt", std::ios::binary)
        << "0123456789abcdef0123 4 update_manifest.lst.new/x.ogg\n"
        << "0123456789abcdef0124 4 door.ogg\n";
    ASSERT_EQ(system(("gzip -n " + www + "/file_manifest_audio.txt").c_str()), 0);
    python_http_server web(folder + "/www");
    ASSERT_NE(web.port, 0);
    extra_env = {"QUELLMOOR_WEB_HOST=127.0.0.1", "QUELLMOOR_WEB_PORT=" + std::to_string(web.port)};
    auto server = serve();
    ASSERT_TRUE(server->started());
    start_client(*server);
    ASSERT_TRUE(wait_for(
        [&] {
            return file("soundpack/update_manifest.lst").find(" door.ogg") != std::string::npos;
        },
        hang_limit_ms))
        << file("rclient_log.txt");
    EXPECT_FALSE(std::filesystem::exists(pack + "update_manifest.lst.new"));
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;

    std::filesystem::create_directories(pack + "update_manifest.lst.new");
    std::ofstream(pack + "update_manifest.lst.new/x.ogg", std::ios::binary) << "oops";
    auto again = serve();
    ASSERT_TRUE(again->started());
    start_client(*again);
    // The attempt's last line: it has given up by then.
    ASSERT_TRUE(wait_for([&] {
        const std::string log = file("rclient_log.txt");
        const size_t refused = log.find("update_manifest.lst.new' is not a regular file");
        return refused != std::string::npos &&
               log.find("Soundpack update failed?  Trying again in ten minutes.\n", refused) !=
                   std::string::npos;
    })) << file("rclient_log.txt");
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);
    EXPECT_EQ(read_file(pack + "update_manifest.lst.new/x.ogg"), "oops");
}
