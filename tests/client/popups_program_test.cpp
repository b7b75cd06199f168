// The real quellmoor program, logged in to the test server, under a real
// window manager (openbox) on an X server of its own: Control-1 opens a
// popup and sends its lines, the window manager's close closes it, a huge
// requested size stays on the display, and each click on the logo starts
// the browser (a stand-in named firefox, first on the search path) once.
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

class PopupsProgram : public testing::Test {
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
    void start_client(const test_game_server &server, const std::string &path) {
        const test_pki &pki = test_pki::instance();
        client =
            spawn({QM_BINARY_DIR "/client/quellmoor"},
                  {"DISPLAY=" + display, "HOME=" + home, "QUELLMOOR_HOST=localhost",
                   "QUELLMOOR_PORT=" + std::to_string(server.port), "QUELLMOOR_PASSWORD=sesame7",
                   "SSL_CERT_FILE=" + pki.ca_file, "SSL_CERT_DIR=" + pki.folder, "PATH=" + path},
                  folder + "/client.out");
        ASSERT_GT(client, 0);
    }
    int xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), {"env", "DISPLAY=" + display, "xdotool"});
        int status = -1;
        run_serving(args, &status, 10000);
        return status;
    }
    std::string sent(const test_game_server &server) const { return typed_lines(server.record()); }

    std::string folder, home, display;
    pid_t x_server = -1, window_manager = -1, client = -1;
};

TEST_F(PopupsProgram, ControlOneOpensAndTheWindowManagerClosesAPopup) {
    test_game_server::settings s;
    s.script = "expect _rClient\n"
               "send ;slogin;Ayla\\n;elogin;"
               ";swindow_create;chat\\nChat\\n80 20\\nchannels\\n;ewindow_create;"
               ";swindow_create;huge\\nHuge\\n99999999 99999999\\nlook\\nmenuonly\\n;ewindow_create;"
               "Welcome.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server, getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");

    x11_window_info main_window =
        x11_wait_for_window(client, "Quellmoor - Player Ayla", 30000, display.c_str());
    ASSERT_NE(main_window.id, 0u) << read_file(folder + "/client.out") << server.record();
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; attempt++) {
        xdotool({"windowactivate", "--sync", std::to_string(main_window.id)});
        xdotool({"key", "ctrl+1"});
        opened = wait_for([&] { return sent(server).find("rclwindow open chat\n") != std::string::npos; }, 10000);
    }
    ASSERT_TRUE(opened) << sent(server);
    // The popup's own command follows its open line.
    EXPECT_TRUE(wait_for([&] { return sent(server) == "rclwindow open chat\nchannels\n"; }))
        << sent(server);
    x11_window_info chat = x11_wait_for_window(client, "Chat", 30000, display.c_str());
    ASSERT_NE(chat.id, 0u);

    EXPECT_EQ(x11_request_close(chat.id, display.c_str()), 1);
    EXPECT_TRUE(wait_for([&] {
        return sent(server) == "rclwindow open chat\nchannels\nrclwindow close chat\n";
    })) << sent(server);
    EXPECT_TRUE(wait_for([&] { return !x11_window_viewable(chat.id, display.c_str()); }));

    // Control-2 opens the menu-only popup whose size asked for far more
    // than the screen: it fits the 1024 by 768 display.
    xdotool({"windowactivate", "--sync", std::to_string(main_window.id)});
    xdotool({"key", "ctrl+2"});
    x11_window_info huge = x11_wait_for_window(client, "Huge", 30000, display.c_str());
    ASSERT_NE(huge.id, 0u) << sent(server);
    EXPECT_GT(huge.width, 0);
    EXPECT_LE(huge.width, 1024);
    EXPECT_LE(huge.height, 768);
    EXPECT_TRUE(wait_for([&] { return sent(server).find("rclwindow open huge\nlook\n") != std::string::npos; }))
        << sent(server);
    EXPECT_EQ(read_file(home + "/.Quellmoor/rclient_log.txt").find("ssertion"), std::string::npos);
}

TEST_F(PopupsProgram, EachPressOnTheLogoStartsTheBrowserOnce) {
    // The game's web site, and a stand-in browser that notes each start.
    ASSERT_EQ(mkdir((home + "/.Quellmoor").c_str(), 0700), 0);
    {
        std::ofstream file(home + "/.Quellmoor/connection.xml");
        file << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<connection>\n"
                "<web_site_url>http://quellmoor.example/</web_site_url>\n</connection>\n";
    }
    chmod((home + "/.Quellmoor/connection.xml").c_str(), 0600);
    const std::string bin = folder + "/bin", launches = folder + "/launches";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    {
        std::ofstream script(bin + "/firefox");
        script << "#!/bin/sh\necho \"$1\" >> " << launches << "\n";
    }
    chmod((bin + "/firefox").c_str(), 0755);
    test_game_server::settings s;
    s.script = "expect _rClient\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server, bin + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"));
    x11_window_info main_window = x11_wait_for_window(client, "Quellmoor", 30000, display.c_str());
    ASSERT_NE(main_window.id, 0u) << read_file(folder + "/client.out");
    auto count = [&] {
        std::string text = read_file(launches);
        int lines = 0;
        for (char c : text)
            lines += c == '\n';
        return lines;
    };
    const std::string id = std::to_string(main_window.id);
    // The logo sits in the top left corner of the client area (layout 2),
    // under the menu bar.
    bool launched = false;
    for (int attempt = 0; attempt < 3 && !launched; attempt++) {
        xdotool({"mousemove", "--window", id, "40", "45", "click", "1"});
        launched = wait_for([&] { return count() >= 1; }, 10000);
    }
    ASSERT_TRUE(launched) << read_file(home + "/.Quellmoor/rclient_log.txt");
    const int first = count();
    // A press, motion with the button held, and the release: one start.
    xdotool({"mousemove", "--window", id, "40", "45", "mousedown", "1"});
    for (const char *x : {"50", "60", "70", "80"})
        xdotool({"mousemove", "--window", id, x, "45"});
    xdotool({"mouseup", "1"});
    // One more click to mark the end of the drag's effects.
    xdotool({"mousemove", "--window", id, "40", "45", "click", "1"});
    EXPECT_TRUE(wait_for([&] { return count() >= first + 2; }));
    EXPECT_EQ(first + 2, count());
    const std::string text = read_file(launches);
    EXPECT_EQ(0u, text.find("http://quellmoor.example/\n")) << text;
}

} // namespace
