/*
 * Runs the client program on an X server and window manager of the test's own and drives it as a
 * player would. SetUp makes a temporary folder holding home and bin, then starts the private
 * display on a thread. Every step that needs the display first waits in desktop_ready, which joins
 * that thread and sets display. Children start through spawn_with_env, by posix_spawn or by a fork
 * of its own when limits ask for one, and stop_process kills each one with its session. Waits poll
 * through wait_for and end early once the client has ended; client_ended reaps the client and
 * keeps its status for wait_for_exit and client_side.
 */
#include "tests/client/program_under_window_manager.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <set>

#include "tests/client/test_game_server.h"
#include "tests/client/x11_test_window.h"
#include "tests/support/child_report.h"
#include "tests/support/hang_guard.h"
#include "tests/support/poll_until.h"
#include "tests/support/private_x_server.h"
#include "tests/support/spawn_to_file.h"
#include "tests/support/test_files.h"
#include "tests/support/window_manager.h"

namespace {

// This program starts no toolkit, whose handler would pass over an X error
// on a connection of the tests' own: without one, Xlib ends the program
// when a window the tests look at goes away between two requests. A request
// that failed answers so itself.
int pass_over(Display *, XErrorEvent *) {
    // Xlib does not use the value returned; returning at all is what keeps the process running.
    return 0;
}
// Runs once, while this file's statics are set up, and installs the handler only when the X calls
// load; the bool exists only to run the lambda.
const bool x_errors_passed_over = [] {
    xlib_functions &x = x11_calls();
    if (x.load()) x.set_error_handler(pass_over);
    return true;
}();

// The fork behind spawn_with_env when the program needs a limit or another
// user, which posix_spawn cannot give. The child makes only async-signal-safe
// calls before the exec.
pid_t fork_exec_limited(char *const argv[], char *const envp[], const std::string &output,
                        const spawn_limits &limits) {
    // O_CLOEXEC closes the parent's copies at exec, while the dup2 copies at 1 and 2 lose that
    // flag and stay open in the program.
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    const int out = open(output.c_str(), flags, 0600);
    if (out < 0) return -1;
    // With no errors file, standard error shares the output descriptor, so both streams land in
    // one file in the order they were written.
    const int err = limits.errors.empty() ? out : open(limits.errors.c_str(), flags, 0600);
    if (err < 0) {
        close(out);
        return -1;
    }
    // Flushed before the fork, so no buffered stdio output is copied into the child, which leaves
    // by exec or _exit.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // A session of its own, as spawn_to_file gives.
        if (setsid() < 0) _exit(126);
        // Status 126 marks any step before the exec that failed and 127 an exec that failed, so
        // the two can be told apart in the wait status.
        if (dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        // Closed after the dup2 calls, so a closed 1 or 2 stays shut even though output was
        // attached to it first.
        for (int fd : limits.closed)
            close(fd);
        // exec keeps the signal mask and any ignored signal, so both are reset here before it.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        sigaction(SIGXFSZ, &standard, nullptr);
        // Soft and hard limits are the same, so the program cannot raise the soft one within a
        // higher hard one; 0 leaves the limits as inherited.
        const struct rlimit limit = {limits.file_size, limits.file_size};
        if (limits.file_size > 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        if (!limits.directory.empty() && chdir(limits.directory.c_str()) != 0) _exit(126);
        // unprivileged wins over user and group, and its group id is taken equal to its user id.
        const uid_t user = limits.unprivileged ? unprivileged_test_user : limits.user;
        const gid_t group = limits.unprivileged ? gid_t(unprivileged_test_user) : limits.group;
        // Only a root process switches user, and user 0 means none. Groups go first, then the gid,
        // then the uid, since after setuid the process could no longer change them.
        if (user != 0 && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0))
            _exit(126);
        execvpe(argv[0], argv, envp);
        _exit(127);
    }
    // The parent closes its copies at once; only the child holds the files now.
    close(out);
    if (err != out) close(err);
    return pid;
}

// env less the variables extra names, then extra.
void override_env(std::vector<std::string> &env, const std::vector<std::string> &extra) {
    // Compares the name up to and including '=': "HOME=/root" against "HOME=/tmp/h" compares
    // "HOME=" with "HOME=" and is dropped. With no '=', npos + 1 wraps to 0 and the name is empty.
    auto named = [&](const std::string &e) {
        for (const std::string &x : extra)
            if (e.compare(0, e.find('=') + 1, x, 0, x.find('=') + 1) == 0) return true;
        return false;
    };
    // Removal before the append means extra's value wins and comes last; two entries of extra with
    // one name are both kept.
    env.erase(std::remove_if(env.begin(), env.end(), named), env.end());
    env.insert(env.end(), extra.begin(), extra.end());
}

} // namespace

pid_t spawn_with_env(std::vector<std::string> args, const std::vector<std::string> &extra_env,
                     const std::string &output, const spawn_limits &limits) {
    std::vector<std::string> env;
    // QUELLMOOR_ and SSL_CERT_ settings of the test run itself never reach the child unless
    // extra_env gives them.
    for (char **e = environ; *e; e++) {
        bool keep = true;
        for (const char *prefix : {"QUELLMOOR_", "SSL_CERT_"})
            keep = keep && strncmp(*e, prefix, strlen(prefix)) != 0;
        if (keep) env.push_back(*e);
    }
    override_env(env, extra_env);
    // The pointers reach into env and args, which outlive the spawn; args is taken by value so its
    // buffers are writable for argv.
    std::vector<char *> envp, argv;
    for (std::string &e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // Any limit field set takes the fork path; with all at their defaults posix_spawn serves.
    if (limits.file_size > 0 || limits.unprivileged || limits.user != 0 ||
        !limits.directory.empty() || !limits.errors.empty() || !limits.closed.empty())
        return fork_exec_limited(argv.data(), envp.data(), output, limits);
    return spawn_to_file(argv.data(), envp.data(), output);
}

void stop_process(pid_t &pid) {
    // Not started, or already stopped: pid is -1 after a first call, so a second one does nothing.
    if (pid <= 0) return;
    // Its session with it: what it started (the accessibility bus's daemon
    // under its launcher) would otherwise live on, each holding an inotify
    // instance of the machine's few.
    kill(-pid, SIGKILL);
    // kill(-pid) reaches only a group that pid leads; this reaches the process itself in any case.
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this blocking wait returns once it has died.
    waitpid(pid, nullptr, 0);
    pid = -1;
}

void program_under_window_manager::SetUp() {
    // mkdtemp fills in the X's in place, so pattern then names the folder made.
    char pattern[] = "/tmp/qm_program_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    home = folder + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    bin = folder + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    // Made once folder is set; its lambda reads the members when called, not now.
    report.reset(new failure_report([this] { return client_side(); }));
    // Without a window manager and with no DISPLAY set, display stays empty.
    if (under_window_manager) {
        begin_desktop();
    } else if (const char *own = getenv("DISPLAY")) {
        display = own;
    }
}

program_under_window_manager::~program_under_window_manager() {
    // When TearDown did not run.
    if (desktop_starting.joinable()) desktop_starting.join();
    desktop.stop();
}

void program_under_window_manager::TearDown() {
    // The report is dropped before the client, the display and the folder it reads from go away,
    // and input before the display it was made for.
    report.reset();
    input.reset();
    stop_process(client);
    // Joined before stop, so the thread is not still filling in desktop while it is stopped.
    if (desktop_starting.joinable()) desktop_starting.join();
    desktop.stop();
    std::filesystem::remove_all(folder);
}

void program_under_window_manager::begin_desktop() {
    // The X calls are looked up here, before another thread makes any.
    x11_calls().load();
    // Cleared so a failure of an earlier start is not reported again.
    desktop_failure = "";
    // The thread writes desktop and desktop_failure; both are read only after desktop_ready joins
    // it.
    desktop_starting = std::thread([this] {
        testing::AssertionResult started =
            start_private_display(&desktop, folder, window_manager_stage(home, bin));
        if (!started) desktop_failure = started.message();
    });
}

testing::AssertionResult program_under_window_manager::desktop_ready() {
    // Joinable once per begin_desktop; later calls skip to the stored failure.
    if (desktop_starting.joinable()) {
        desktop_starting.join();
        display = desktop.name;
        // An input made earlier may be on another display, such as $DISPLAY before start_desktop,
        // so it is made afresh on first use.
        input.reset();
    }
    if (desktop_failure.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no private display: " << desktop_failure;
}

testing::AssertionResult program_under_window_manager::start_desktop() {
    begin_desktop();
    return desktop_ready();
}

bool program_under_window_manager::wait_for(const std::function<bool()> &done, int ms) {
    // A client that has ended does nothing more: the wait ends with it.
    const pid_t watched = client > 0 && !child_has_ended(client) ? client : -1;
    bool ended = false;
    // ended is set only when done() is false, through the short circuit of the ||.
    const bool held = poll_until([&] { return done() || (ended = child_has_ended(watched)); },
                                 std::chrono::milliseconds(10), std::chrono::milliseconds(ms));
    // What it did last may be what was waited for.
    return held && (!ended || done());
}

bool program_under_window_manager::wait_for_settled(
    unsigned long window, const std::function<bool(const x11_window_state &)> &accept,
    x11_window_state *seen, int ms) {
    // A client already reaped (client -1 after client_ended) ends the wait at once.
    return x11_wait_for_settled_window(window, display.c_str(), accept, seen,
                                       std::chrono::milliseconds(ms),
                                       [&] { return client <= 0 || child_has_ended(client); });
}

void program_under_window_manager::start_client(const test_game_server &server,
                                                const std::vector<std::string> &extra_env,
                                                const spawn_limits &limits) {
    // An ASSERT here returns from start_client alone; the caller sees a fatal failure and client
    // stays -1.
    ASSERT_TRUE(desktop_ready());
    const test_pki &pki = test_pki::instance();
    std::vector<std::string> env{"DISPLAY=" + display,
                                 "HOME=" + home,
                                 "PATH=" + bin,
                                 "QUELLMOOR_HOST=localhost",
                                 "QUELLMOOR_PORT=" + std::to_string(server.port),
                                 "QUELLMOOR_PASSWORD=sesame7",
                                 "SSL_CERT_FILE=" + pki.ca_file,
                                 "SSL_CERT_DIR=" + pki.folder};
    // extra_env replaces any of these defaults by name, HOME included.
    override_env(env, extra_env);
    client_home = "";
    // client_home takes the HOME the client really gets after the override.
    for (const std::string &e : env)
        if (e.compare(0, 5, "HOME=") == 0) client_home = e.substr(5);
    client_start_folder = limits.directory;
    // An empty directory leaves the child in this process's folder, so that folder is recorded.
    if (client_start_folder.empty()) client_start_folder = std::filesystem::current_path().string();
    client_errors = limits.errors;
    // Reset so client_side shows nothing of a previous client's end.
    client_ending = "";
    client_status = 0;
    client =
        spawn_with_env({QM_BINARY_DIR "/client/quellmoor"}, env, folder + "/client.out", limits);
    ASSERT_GT(client, 0);
}

// EXPECT, not ASSERT, since a reference must still be returned; display is set before the input is
// made.
x11_input &program_under_window_manager::keyboard_and_mouse() {
    EXPECT_TRUE(desktop_ready());
    if (!input) input.reset(new x11_input(display));
    return *input;
}

void program_under_window_manager::press(const std::vector<std::string> &chords) {
    // A step that fails adds a failure without ending the test; the wrappers below do the same.
    const std::string failed = keyboard_and_mouse().keys(chords);
    if (!failed.empty()) ADD_FAILURE() << failed;
}

void program_under_window_manager::point(unsigned long window, int x, int y) {
    const std::string failed = keyboard_and_mouse().move_pointer(window, x, y);
    if (!failed.empty()) ADD_FAILURE() << failed;
}

void program_under_window_manager::click(unsigned long window, int x, int y, unsigned which) {
    // A click is a move and then a press and release of the button.
    point(window, x, y);
    button(which, true, true);
}

void program_under_window_manager::button(unsigned which, bool down, bool up) {
    const std::string failed = keyboard_and_mouse().button(which, down, up);
    if (!failed.empty()) ADD_FAILURE() << failed;
}

void program_under_window_manager::move_window(unsigned long window, int x, int y) {
    const std::string failed = keyboard_and_mouse().move_window(window, x, y);
    if (!failed.empty()) ADD_FAILURE() << failed;
}

void program_under_window_manager::size_window(unsigned long window, unsigned width,
                                               unsigned height) {
    const std::string failed = keyboard_and_mouse().size_window(window, width, height);
    if (!failed.empty()) ADD_FAILURE() << failed;
}

bool program_under_window_manager::activate(unsigned long window) {
    const std::string failed = keyboard_and_mouse().activate(window);
    // The focus wait runs only when the request itself succeeded; either way the failure text is
    // appended.
    if (failed.empty() && wait_for([&] { return x11_has_input_focus(window, display.c_str()); }))
        return true;
    ADD_FAILURE() << "window " << window << " never got the keyboard focus " << failed;
    return false;
}

void program_under_window_manager::keep_on(const std::vector<std::string> &names) {
    // Each name becomes an element name as it stands.
    std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<keeping>\n";
    for (const std::string &name : names)
        text += "  <" + name + ">1</" + name + ">\n";
    write_test_file(settings() + "keeping.cfg", text + "</keeping>\n");
}

void program_under_window_manager::menu_item(unsigned long window, const std::string &menu_key,
                                             const std::string &item_key) {
    if (!activate(window)) return;
    press({menu_key});
    // The menu's window is looked for by the title "quellmoor"; without it the item key is never
    // pressed.
    if (!wait_for_window("quellmoor").id) {
        ADD_FAILURE() << "the menu of " << menu_key << " did not open";
        return;
    }
    press({item_key});
}

testing::AssertionResult program_under_window_manager::type_line(unsigned long window,
                                                                 const std::string &line) {
    if (!activate(window)) return testing::AssertionFailure() << "no keyboard focus to type into";
    const std::string failed = keyboard_and_mouse().type(line + "\n");
    if (failed.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "typing '" << line << "' failed: " << failed;
}

x11_window_info program_under_window_manager::wait_for_window(const std::string &title, int ms) {
    // One connection for the whole wait, which ends with the client.
    return x11_wait_for_window(client, title, ms, display.c_str(),
                               [&] { return client <= 0 || child_has_ended(client); });
}

x11_window_info program_under_window_manager::wait_for_player_window() {
    x11_window_info window = wait_for_window("Quellmoor - Player Ayla");
    if (!window.id) ADD_FAILURE() << "Ayla's main window never came";
    return window;
}

std::string program_under_window_manager::script_for_reading_back(const std::string &lines,
                                                                  const std::string &then) {
    // The login reply comes first, then the caller's lines, then the server waits for the typed
    // "ready" before then.
    return "expect _rClient\nsend ;slogin;Ayla\\n;elogin;\n" + lines + "expect ready\n" + then;
}

x11_window_info
program_under_window_manager::start_and_wait_for_ready(const test_game_server &server) {
    // When the client could not start, client stays -1, the window wait stops at once with id 0,
    // and {} is returned.
    start_client(server);
    const x11_window_info window = wait_for_player_window();
    if (!window.id || !activate(window.id)) return {};
    const testing::AssertionResult typed = type_line(window.id, "ready");
    if (!typed) {
        ADD_FAILURE() << typed.message();
        return {};
    }
    // The server has sent all that came before once it reads the line.
    if (!wait_for([&] { return sent(server).find("ready\n") != std::string::npos; })) {
        ADD_FAILURE() << "the server never read \"ready\"\n" << server.record();
        return {};
    }
    return window;
}

bool program_under_window_manager::watch_while_held(unsigned long window, const screen_pick &held,
                                                    const std::vector<screen_rgb> &kept,
                                                    const screen_pick &changing, int changes,
                                                    int *changed, int *moved, int ms) {
    *changed = *moved = 0;
    // Each look is compared with the one before it, not with this first one.
    std::vector<screen_rgb> last = changing(x11_capture_window(window, display.c_str()));
    return wait_for(
        [&] {
            const screen_image now = x11_capture_window(window, display.c_str());
            // Counts looks, not changes: a held region wrong in three looks makes *moved 3.
            if (held(now) != kept) ++*moved;
            std::vector<screen_rgb> shown = changing(now);
            if (shown != last) {
                last = std::move(shown);
                ++*changed;
            }
            // With changes 0 the first look already succeeds.
            return *changed >= changes;
        },
        ms);
}

std::string program_under_window_manager::sent(const test_game_server &server) const {
    return typed_lines(server.record());
}

size_t program_under_window_manager::times_sent(const test_game_server &server,
                                                const std::string &line) const {
    // The leading newline lets the first line match: "a\nb\na\n" becomes "\na\nb\na\n", matches at
    // 0 and 4, count 2.
    const std::string all = "\n" + sent(server);
    size_t count = 0;
    for (size_t at = all.find("\n" + line + "\n"); at != std::string::npos;
         at = all.find("\n" + line + "\n", at + 1))
        count++;
    return count;
}

bool program_under_window_manager::client_ended() {
    int status = 0;
    // WNOHANG returns 0 while it runs; once reaped the pid cannot be waited on again, so the
    // status is kept.
    if (client > 0 && waitpid(client, &status, WNOHANG) == client) {
        client = -1;
        client_status = status;
        client_ending = ending_in_words(status);
    }
    // True as well when the client was never started.
    return client < 0;
}

int program_under_window_manager::wait_for_exit(int ms) {
    if (!wait_for([&] { return client_ended(); }, ms)) return -1;
    // A signal ends with 128 plus its number: SIGKILL (9) gives 137.
    return WIFEXITED(client_status) ? WEXITSTATUS(client_status) : 128 + WTERMSIG(client_status);
}

void program_under_window_manager::leave(unsigned long main_window) {
    EXPECT_EQ(x11_request_close(main_window, display.c_str()), 1);
    const unsigned long dialog = wait_for_window("Logoff Warning").id;
    ASSERT_NE(dialog, 0u) << "the Logoff Warning never came";
    // If the focus never comes, activate has reported it and the exit wait still runs, failing on
    // its limit.
    if (activate(dialog)) press({"alt+e"});
    EXPECT_EQ(wait_for_exit(), 0);
}

std::string program_under_window_manager::client_side() const {
    // Without an errors file the output file also holds standard error, and its label says so.
    std::vector<reported_file> files{
        {std::string("its standard output") + (client_errors.empty() ? " and error" : ""),
         folder + "/client.out"}};
    if (!client_errors.empty()) files.push_back({"its standard error", client_errors});
    // The debug log is in the settings folder, which the client runs in.
    std::set<std::string> logs;
    char cwd[PATH_MAX];
    // readlink does not end the text with a zero, so n gives its length.
    const ssize_t n = client > 0 ? readlink(("/proc/" + std::to_string(client) + "/cwd").c_str(),
                                            cwd, sizeof cwd - 1)
                                 : -1;
    if (n > 0) logs.insert(std::string(cwd, size_t(n)) + "/rclient_log.txt");
    // The set drops duplicates: a client whose folder is home/.Quellmoor gives one path from both
    // its folder and its HOME.
    for (const std::string &where : {client_home, client_start_folder})
        if (!where.empty()) logs.insert(where + "/.Quellmoor/rclient_log.txt");
    for (const std::string &log : logs)
        files.push_back({"its debug log", log, true});
    std::string out = program_side(
        "the client",
        client > 0 || client_ending.empty() ? child_state(client, true) : client_ending, files);
    // While the thread runs, desktop may still be being written, so it is not read.
    if (desktop_starting.joinable()) {
        out += "the private display is still starting\n";
    } else if (desktop.server > 0) {
        out += program_side("the X server " + display, child_state(desktop.server),
                            {{"its log", folder + "/xvfb.log"}});
        out += program_side("openbox", child_state(desktop.stage),
                            {{"its output", folder + "/openbox.log"}});
    }
    return out;
}
