// The real quellmoor program, logged in to the test server, under a real
// window manager (openbox) on an X server of its own: the window manager's
// close is refused with "quit -check" and the Logoff Warning, whose keys
// answer as a player would press them.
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
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/client/test_game_server.h"
#include "tests/client/x11_test_window.h"
#include "tests/support/private_x_server.h"
#include "tests/support/run_serving.h"

extern char **environ;

namespace {

std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

pid_t spawn(std::vector<std::string> args, const std::vector<std::string> &extra_env,
            const std::string &output) {
    std::vector<std::string> env;
    for (char **e = environ; *e; e++) {
        bool keep = true;
        for (const std::string &x : extra_env)
            keep = keep && strncmp(*e, x.c_str(), x.find('=') + 1) != 0;
        for (const char *prefix : {"QUELLMOOR_", "SSL_CERT_"})
            keep = keep && strncmp(*e, prefix, strlen(prefix)) != 0;
        if (keep) env.push_back(*e);
    }
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char *> envp, argv;
    for (std::string &e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data())) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stop(pid_t &pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

class CloseWhilePlaying : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qm_close_program_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        home = folder + "/home";
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        // Now and then another X server on the machine takes the display
        // that ours was given, and the window manager cannot open it: a new
        // X server is tried then.
        bool ready = false;
        for (int attempt = 0; attempt < 3 && !ready; attempt++) {
            stop(window_manager);
            stop(x_server);
            x_server = start_private_x(&display);
            ASSERT_GT(x_server, 0) << "Xvfb did not start";
            window_manager =
                spawn({"openbox"}, {"DISPLAY=" + display, "HOME=" + home}, folder + "/openbox.out");
            ASSERT_GT(window_manager, 0);
            wait_for([&] {
                ready = x11_window_manager_running(display.c_str());
                if (!ready && waitpid(window_manager, nullptr, WNOHANG) == window_manager)
                    window_manager = -1;
                return ready || window_manager < 0;
            });
        }
        ASSERT_TRUE(ready) << read_file(folder + "/openbox.out");
    }
    void TearDown() override {
        stop(client);
        stop(window_manager);
        stop(x_server);
        std::filesystem::remove_all(folder);
    }

    bool wait_for(const std::function<bool()> &done, int ms = 30000) {
        for (int waited = 0; waited < ms; waited += 10) {
            if (done()) return true;
            usleep(10000);
        }
        return done();
    }
    void start_client(const test_game_server &server) {
        const test_pki &pki = test_pki::instance();
        client =
            spawn({QM_BINARY_DIR "/client/quellmoor"},
                  {"DISPLAY=" + display, "HOME=" + home, "QUELLMOOR_HOST=localhost",
                   "QUELLMOOR_PORT=" + std::to_string(server.port), "QUELLMOOR_PASSWORD=sesame7",
                   "SSL_CERT_FILE=" + pki.ca_file, "SSL_CERT_DIR=" + pki.folder},
                  folder + "/client.out");
        ASSERT_GT(client, 0);
    }
    // xdotool on the private display; its exit status.
    int xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), {"env", "DISPLAY=" + display, "xdotool"});
        int status = -1;
        run_serving(args, &status, 10000);
        return status;
    }
    // The window manager closes the main window; the client answers with the
    // dialog, which gets the keyboard.
    unsigned long close_and_find_dialog() {
        EXPECT_EQ(x11_request_close(main_window, display.c_str()), 1);
        x11_window_info dialog =
            x11_wait_for_window(client, "Logoff Warning", 30000, display.c_str());
        if (dialog.id) xdotool({"windowactivate", "--sync", std::to_string(dialog.id)});
        return dialog.id;
    }
    std::string sent(const test_game_server &server) const { return typed_lines(server.record()); }
    // The exit status, or -1 when the client did not end in time.
    int wait_for_exit(int timeout_ms) {
        int status = 0;
        if (!wait_for([&] { return waitpid(client, &status, WNOHANG) == client; }, timeout_ms))
            return -1;
        client = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string folder, home, display;
    pid_t x_server = -1, window_manager = -1, client = -1;
    unsigned long main_window = 0;
};

TEST_F(CloseWhilePlaying, WindowManagerCloseAsksAndTheDialogAnswers) {
    test_game_server::settings s;
    s.script = "expect _rClient\nsend ;slogin;Ren\\xe9e\\n;elogin;Welcome.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server);

    // A login name with a byte above 127 reaches the title as '.', with no
    // toolkit assertion in the way.
    x11_window_info window =
        x11_wait_for_window(client, "Quellmoor - Player Ren.e", 30000, display.c_str());
    ASSERT_NE(window.id, 0u) << read_file(folder + "/client.out") << server.record();
    main_window = window.id;
    // The debug log tells the countdown's orderly end from a forced one.
    // Control-V in the input line logs at that level, which shows that the
    // typed command arrived.
    const std::string log_path = home + "/.Quellmoor/rclient_log.txt";
    bool logging = false;
    for (int attempt = 0; attempt < 3 && !logging; attempt++) {
        xdotool({"windowactivate", "--sync", std::to_string(main_window)});
        xdotool({"type", "--delay", "15", "//debuglevel 2"});
        xdotool({"key", "Return", "ctrl+v"});
        logging = wait_for(
            [&] { return read_file(log_path).find("manual_clipboard_paste") != std::string::npos; },
            10000);
    }
    ASSERT_TRUE(logging) << sent(server);

    unsigned long dialog = close_and_find_dialog();
    ASSERT_NE(dialog, 0u) << sent(server);
    EXPECT_TRUE(wait_for([&] { return sent(server) == "quit -check\n"; })) << sent(server);

    // Escape hides the dialog and sends nothing: the next close's
    // "quit -check" follows the first directly.
    xdotool({"key", "Escape"});
    ASSERT_TRUE(wait_for([&] { return !x11_window_viewable(dialog, display.c_str()); }));
    dialog = close_and_find_dialog();
    ASSERT_NE(dialog, 0u);
    EXPECT_TRUE(wait_for([&] { return sent(server) == "quit -check\nquit -check\n"; }))
        << sent(server);

    // Logoff sends its five lines.
    xdotool({"key", "alt+l"});
    EXPECT_TRUE(wait_for([&] {
        return sent(server) == "quit -check\nquit -check\n\nrecall\nquit -f\nrecall\nquit -f\n";
    })) << sent(server);
    EXPECT_TRUE(wait_for([&] { return !x11_window_viewable(dialog, display.c_str()); }));

    // Exit Program ends the program through the exit countdown.
    dialog = close_and_find_dialog();
    ASSERT_NE(dialog, 0u);
    xdotool({"key", "alt+e"});
    EXPECT_EQ(wait_for_exit(30000), 0) << read_file(folder + "/client.out");
    const std::string log = read_file(log_path);
    EXPECT_NE(log.find("vond_pgm_exit_dialog::quit_handler()\n"), std::string::npos) << log;
    EXPECT_NE(log.find("vond_mw::shutdown - requested exit\n"), std::string::npos) << log;
    // Whether the loop ends after the ninth tick or the tenth tick forces the
    // exit depends on how busy the machine is; both end with status 0.
    EXPECT_EQ(log.find("ssertion"), std::string::npos) << log;
}

} // namespace
