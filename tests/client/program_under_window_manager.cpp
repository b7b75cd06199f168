#include "tests/client/program_under_window_manager.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "tests/client/test_game_server.h"
#include "tests/client/x11_test_window.h"
#include "tests/support/hang_guard.h"
#include "tests/support/poll_until.h"
#include "tests/support/private_x_server.h"
#include "tests/support/run_serving.h"
#include "tests/support/spawn_to_file.h"
#include "tests/support/window_manager.h"

namespace {

// The fork behind spawn_with_env when the program needs a limit or another
// user, which posix_spawn cannot give. The child makes only async-signal-safe
// calls before the exec.
pid_t fork_exec_limited(char *const argv[], char *const envp[], const std::string &output,
                        const spawn_limits &limits) {
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    const int out = open(output.c_str(), flags, 0600);
    if (out < 0) return -1;
    const int err = limits.errors.empty() ? out : open(limits.errors.c_str(), flags, 0600);
    if (err < 0) {
        close(out);
        return -1;
    }
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        for (int fd : limits.closed)
            close(fd);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        sigaction(SIGXFSZ, &standard, nullptr);
        const struct rlimit limit = {limits.file_size, limits.file_size};
        if (limits.file_size > 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        if (!limits.directory.empty() && chdir(limits.directory.c_str()) != 0) _exit(126);
        const uid_t user = limits.unprivileged ? unprivileged_test_user : limits.user;
        const gid_t group = limits.unprivileged ? gid_t(unprivileged_test_user) : limits.group;
        if (user != 0 && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0))
            _exit(126);
        execvpe(argv[0], argv, envp);
        _exit(127);
    }
    close(out);
    if (err != out) close(err);
    return pid;
}

// env less the variables extra names, then extra.
void override_env(std::vector<std::string> &env, const std::vector<std::string> &extra) {
    auto named = [&](const std::string &e) {
        for (const std::string &x : extra)
            if (e.compare(0, e.find('=') + 1, x, 0, x.find('=') + 1) == 0) return true;
        return false;
    };
    env.erase(std::remove_if(env.begin(), env.end(), named), env.end());
    env.insert(env.end(), extra.begin(), extra.end());
}

} // namespace

pid_t spawn_with_env(std::vector<std::string> args, const std::vector<std::string> &extra_env,
                     const std::string &output, const spawn_limits &limits) {
    std::vector<std::string> env;
    for (char **e = environ; *e; e++) {
        bool keep = true;
        for (const char *prefix : {"QUELLMOOR_", "SSL_CERT_"})
            keep = keep && strncmp(*e, prefix, strlen(prefix)) != 0;
        if (keep) env.push_back(*e);
    }
    override_env(env, extra_env);
    std::vector<char *> envp, argv;
    for (std::string &e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    if (limits.file_size > 0 || limits.unprivileged || limits.user != 0 ||
        !limits.directory.empty() || !limits.errors.empty() || !limits.closed.empty())
        return fork_exec_limited(argv.data(), envp.data(), output, limits);
    return spawn_to_file(argv.data(), envp.data(), output);
}

void stop_process(pid_t &pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

void program_under_window_manager::SetUp() {
    char pattern[] = "/tmp/qm_program_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    home = folder + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    bin = folder + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_TRUE(start_private_display(&desktop, folder, window_manager_stage(home, bin)));
    display = desktop.name;
}

void program_under_window_manager::TearDown() {
    stop_process(client);
    desktop.stop();
    std::filesystem::remove_all(folder);
}

bool program_under_window_manager::wait_for(const std::function<bool()> &done, int ms) {
    return poll_until(done, std::chrono::milliseconds(10), std::chrono::milliseconds(ms));
}

bool program_under_window_manager::wait_for_settled(
    unsigned long window, const std::function<bool(const x11_window_state &)> &accept,
    x11_window_state *seen, int ms) {
    return x11_wait_for_settled_window(window, display.c_str(), accept, seen,
                                       std::chrono::milliseconds(ms));
}

void program_under_window_manager::start_client(const test_game_server &server,
                                                const std::vector<std::string> &extra_env,
                                                const spawn_limits &limits) {
    const test_pki &pki = test_pki::instance();
    std::vector<std::string> env{"DISPLAY=" + display,
                                 "HOME=" + home,
                                 "PATH=" + bin,
                                 "QUELLMOOR_HOST=localhost",
                                 "QUELLMOOR_PORT=" + std::to_string(server.port),
                                 "QUELLMOOR_PASSWORD=sesame7",
                                 "SSL_CERT_FILE=" + pki.ca_file,
                                 "SSL_CERT_DIR=" + pki.folder};
    override_env(env, extra_env);
    client =
        spawn_with_env({QM_BINARY_DIR "/client/quellmoor"}, env, folder + "/client.out", limits);
    ASSERT_GT(client, 0);
}

int program_under_window_manager::xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "DISPLAY=" + display, "xdotool"});
    int status = -1;
    run_serving(args, &status);
    return status;
}

bool program_under_window_manager::activate(unsigned long window) {
    xdotool({"windowactivate", "--sync", std::to_string(window)});
    if (wait_for([&] { return x11_has_input_focus(window, display.c_str()); })) return true;
    ADD_FAILURE() << "window " << window << " never got the keyboard focus";
    return false;
}

testing::AssertionResult program_under_window_manager::type_line(unsigned long window,
                                                                 const std::string &line) {
    if (!activate(window)) return testing::AssertionFailure() << "no keyboard focus to type into";
    const int typed = xdotool({"type", "--delay", "15", line});
    const int entered = xdotool({"key", "Return"});
    if (typed == 0 && entered == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "xdotool type ended with " << typed << ", xdotool key Return with " << entered;
}

x11_window_info
program_under_window_manager::wait_for_player_window(const test_game_server &server) {
    x11_window_info window =
        x11_wait_for_window(client, "Quellmoor - Player Ayla", hang_limit_ms, display.c_str());
    if (!window.id) ADD_FAILURE() << read_file(folder + "/client.out") << server.record();
    return window;
}

std::string program_under_window_manager::sent(const test_game_server &server) const {
    return typed_lines(server.record());
}

int program_under_window_manager::wait_for_exit(int ms) {
    int status = 0;
    if (!wait_for([&] { return waitpid(client, &status, WNOHANG) == client; }, ms)) return -1;
    client = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void program_under_window_manager::leave(unsigned long main_window) {
    EXPECT_EQ(x11_request_close(main_window, display.c_str()), 1);
    const unsigned long dialog =
        x11_wait_for_window(client, "Logoff Warning", hang_limit_ms, display.c_str()).id;
    ASSERT_NE(dialog, 0u) << read_file(folder + "/client.out");
    if (activate(dialog)) xdotool({"key", "alt+e"});
    EXPECT_EQ(wait_for_exit(), 0) << read_file(folder + "/client.out");
}
