// The main-loop framework: pass order, the once-per-second tick on the
// framework's clock, pass statistics, start-up and the fatal-signal handlers
// (run in child processes).
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/fork_table.h"
#include "net/main_loop.h"
#include "runtime/browser_launch.h"
#include "runtime/time_util.h"
#include "net/pass_statistics.h"
#include "runtime/timed_events.h"
#include "tests/net/tls_test_peer.h"
#include "tests/support/poll_until.h"

namespace {

// Each recording hook appends its own name here, so a test reads the order of one pass from this
// list. The fixture clears it after start-up, so anything recorded while starting is dropped.
std::vector<std::string> calls;

void record_loop_start() {
    calls.push_back("start");
}
void record_after_commands() {
    calls.push_back("commands");
}
void record_second() {
    calls.push_back("second");
}
void record_stall_select() {
    calls.push_back("stall select");
}
void record_entries() {
    calls.push_back("entries");
}
void record_event() {
    calls.push_back("event");
}
// Seconds handed to the stall-report hook, one entry per report. The stall test expects exactly
// one entry, 1.2, after a single 1.2-second gap.
std::vector<double> stalls;
void record_stall(double seconds) {
    stalls.push_back(seconds);
}

// The signals whose handlers restore_default_signals puts back to SIG_DFL after a start-up that
// runs inside the test process.
const int handled_signals[] = {SIGPIPE, SIGHUP,  SIGCHLD, SIGSEGV, SIGALRM, SIGFPE,
                               SIGINT,  SIGQUIT, SIGABRT, SIGTERM, SIGBUS};

// Start-up installs process-wide signal handlers; tests that run in this
// process put the defaults back afterwards.
void restore_default_signals() {
    for (int s : handled_signals)
        signal(s, SIG_DFL);
}

// Installs recording hooks and a test clock an hour ahead, then runs start-up once, so each test
// begins from a started loop with empty records. TearDown clears the hooks and the entry tick,
// destroys sockets and removes the clock, so later tests find the defaults.
class main_loop_pass : public ::testing::Test {
  protected:
    void SetUp() override {
        calls.clear();
        stalls.clear();
        vond_main_loop_hooks hooks;
        hooks.main_loop_hook_loop_start = record_loop_start;
        hooks.main_loop_hook_after_commands = record_after_commands;
        hooks.main_loop_hook_once_per_second = record_second;
        hooks.main_loop_hook_stall_select = record_stall_select;
        hooks.main_loop_hook_stall_report = record_stall;
        vond_server_set_main_loop_hooks(hooks);
        // The entry tick is set apart from the hooks struct. The first test expects it to run just
        // before the once-per-second hook.
        vond_server_main_set_entry_tick(record_entries);
        // Well ahead of the wall clock, which the event queue stamps posts with,
        // so an event posted now is due however slowly the test runs.
        test_clock::install(vond_gettimeofday_seconds() + 3600);
        ASSERT_EQ(vond_server_main_startup(), 1);
        restore_default_signals();
        calls.clear();
    }
    void TearDown() override {
        // Passing a default-constructed hooks struct resets the hooks. The start-up test relies on
        // this when it checks that finish falls back to 0.
        vond_server_set_main_loop_hooks(vond_main_loop_hooks());
        vond_server_main_set_entry_tick(nullptr);
        destroy_all_sockets();
        test_clock::remove();
    }
};

TEST_F(main_loop_pass, ticks_once_per_new_second_before_timed_events_and_writes) {
    test_clock::advance_us(20000);
    vond_server_main_loop_pass();
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "commands", "stall select"}));

    calls.clear();
    // The event is posted with a delay of 0, stamped by the wall clock an hour behind the test
    // clock, so it is due on the next pass. There it is expected after the once-per-second hook.
    vond_global_event_queue.post(new vond_event_null(record_event), 0);
    test_clock::advance_us(980000); // the next whole second
    vond_server_main_loop_pass();
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "commands", "entries", "second", "event",
                                               "stall select"}));

    calls.clear();
    test_clock::advance_us(20000);
    vond_server_main_loop_pass();
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "commands", "stall select"}));
}

// A jump of 5 seconds forward, or 3 seconds back, is expected to give a single tick and a log line
// with the signed size of the skip, not one tick per second skipped.
TEST_F(main_loop_pass, a_clock_jump_either_way_runs_one_tick_and_logs_the_skip) {
    test_log_capture log(3);
    test_clock::advance_seconds(5);
    vond_server_main_loop_pass();
    // The second pass stays in the same second, so it must not tick again. That keeps the count at
    // 1.
    vond_server_main_loop_pass();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "second"), 1);
    EXPECT_TRUE(log.contains("Server main loop lag detect - time skip of 5 seconds.\n"))
        << log.text();

    calls.clear();
    test_clock::advance_seconds(-3);
    vond_server_main_loop_pass();
    vond_server_main_loop_pass();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "second"), 1);
    EXPECT_TRUE(log.contains("Server main loop lag detect - time skip of -3 seconds.\n"))
        << log.text();
}

TEST_F(main_loop_pass, stall_report_and_interval_statistics) {
    double minimum = -1, maximum = -1, average = -1, over = -1;
    // Read twice. The second read follows A's reset and, with no pass run yet, every value is
    // still 0.
    vond_server_main_get_pass_statistics_a(&minimum, &maximum, &average, &over);
    vond_server_main_get_pass_statistics_a(&minimum, &maximum, &average, &over);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 0);
    EXPECT_EQ(average, 0);
    EXPECT_EQ(over, 0);

    // Ten passes 0.02 s apart give no stall report.
    for (int i = 0; i < 10; i++) {
        test_clock::advance_us(20000);
        vond_server_main_loop_pass();
    }
    EXPECT_TRUE(stalls.empty());
    // A single 1.2 s gap gives one stall report of 1.2. It then sets the maximum, and brings the
    // average to (10 × 0.02 + 1.2) / 11 = 1.4 / 11 ≈ 0.127.
    test_clock::advance_us(1200000);
    vond_server_main_loop_pass();
    ASSERT_EQ(stalls.size(), 1u);
    EXPECT_NEAR(stalls[0], 1.2, 1e-6);

    vond_server_main_get_pass_statistics_a(&minimum, &maximum, &average, &over);
    EXPECT_NEAR(minimum, 0.02, 1e-6);
    EXPECT_NEAR(maximum, 1.2, 1e-6);
    EXPECT_NEAR(average, (10 * 0.02 + 1.2) / 11, 1e-6);
    EXPECT_NEAR(over, 0.2, 1e-6);
    // B is independent of A's reset.
    vond_server_main_get_pass_statistics_b(&minimum, &maximum, &average, &over);
    EXPECT_NEAR(maximum, 1.2, 1e-6);
}

// Filled by the start-up hooks in call order. The start-up test expects the pre-startup hook
// before the startup hook.
std::string startup_hooks_run;
mode_t umask_in_startup_hook;
void note_pre_startup() {
    startup_hooks_run += "pre-startup ";
}
void note_umask() {
    startup_hooks_run += "startup";
    // umask has no read-only form, so it is read by setting 0 and then put straight back.
    umask_in_startup_hook = umask(0);
    umask(umask_in_startup_hook);
}
int exit_status_seven() {
    return 7;
}

TEST(main_loop_startup, sets_the_umask_calls_the_hooks_and_finishes_with_the_exit_status) {
    // The test sets the umask to 0 first, so a 037 seen inside the startup hook can only have come
    // from start-up. The old mask is restored at the end.
    mode_t old = umask(0);
    vond_main_loop_hooks hooks;
    hooks.main_loop_hook_pre_startup = note_pre_startup;
    hooks.main_loop_hook_startup = note_umask;
    hooks.main_loop_hook_exit_status = exit_status_seven;
    vond_server_set_main_loop_hooks(hooks);
    EXPECT_EQ(vond_server_main_startup(), 1);
    restore_default_signals();
    EXPECT_EQ(startup_hooks_run, "pre-startup startup");
    EXPECT_EQ(umask_in_startup_hook, (mode_t)037);
    // finish returns whatever the exit-status hook gives, 7 here. Once the hooks are reset it
    // returns 0.
    EXPECT_EQ(vond_server_main_finish(), 7);
    vond_server_set_main_loop_hooks(vond_main_loop_hooks());
    EXPECT_EQ(vond_server_main_finish(), 0);
    umask(old);
}

// Runs body in a child process with standard output captured.
struct child_result {
    // Stays -1 when the pipe cannot be made or the child did not exit normally, for example when
    // it was killed by a signal.
    int exit_status = -1;
    std::string output;
};

// body must end the child itself. If it returns, the child exits 99, which marks a body that fell
// through.
child_result run_in_child(const std::function<void()> &body) {
    child_result result;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return result;
    // Stdio buffers are flushed before fork so that pending output is not written a second time by
    // the child.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        dup2(pipe_fds[1], STDOUT_FILENO);
        body();
        _exit(99);
    }
    // The parent closes its write end, or read would never see end of file. End of file then
    // arrives only once the child has exited.
    close(pipe_fds[1]);
    char chunk[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], chunk, sizeof chunk)) > 0)
        result.output.append(chunk, (size_t)n);
    close(pipe_fds[0]);
    int status = 0;
    // The parent waits only after draining the pipe, so a child that writes more than the pipe
    // holds is not left blocked.
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    return result;
}

// Globals set in a forked child stay in that child. Each case therefore starts with a count of 0
// and fault_in_report unset.
int crash_reports = 0;
int fault_in_report = 0;
void crash_report_hook() {
    crash_reports++;
    vond_server_main_dump_backtrace();
    vond_server_main_safe_print("[report]\n");
    // With fault_in_report set, the first report raises SIGSEGV inside itself to reach the
    // secondary-fault path. The check on the count keeps it to one raise.
    if (fault_in_report && crash_reports == 1) raise(SIGSEGV);
}
// Prints "[graceful N]" with the signal number, so each case can check which signal reached the
// graceful shutdown.
void graceful_hook(int signal_number) {
    vond_server_main_safe_print("[graceful ");
    vond_server_main_safe_print_int(signal_number);
    vond_server_main_safe_print("]\n");
}

struct signal_case {
    const char *label;
    std::function<void()> trigger;
    int exit_status;
    // Substrings that must each appear somewhere in the child's output. Their order is not
    // checked.
    std::vector<std::string> printed;
};

TEST(main_loop_signals, fatal_signals_print_a_report_and_exit_with_their_status) {
    // Expected exit statuses: 6 for SIGTERM and SIGINT, 2 for a segmentation fault, 3 for a fault
    // inside the report, 7 for a floating-point trap, and 4 for the watchdog.
    const signal_case cases[] = {
        {"SIGTERM",
         [] { raise(SIGTERM); },
         6,
         {"\nSignal 15 caught.  Exiting.\n", "\nLast Time: ", "Stack backtrace:\nFrame: 0x",
          "[report]\n", "\nShutting down.\n\n", "[graceful 15]\n"}},
        {"SIGINT", [] { raise(SIGINT); }, 6, {"\nSignal 2 caught.  Exiting.\n", "[graceful 2]\n"}},
        {"segmentation fault",
         [] { raise(SIGSEGV); },
         2,
         {"\nSegmentation Fault...  strings are:\n", "[report]\n",
          "\nAttempting to gracefully shut down...\n\n", "[graceful 11]\n"}},
        {"fault inside the report",
         [] {
             fault_in_report = 1;
             raise(SIGSEGV);
         },
         3,
         {"\nSegmentation Fault...  strings are:\n",
          "\nSecondary segmentation fault occurred...  strings are:\n", "\nShutting down...\n\n"}},
        {"floating point",
         [] { raise(SIGFPE); },
         7,
         {"\nFloating point or divide by zero exception trapped.  Strings are:\n",
          "[graceful 8]\n"}},
        {"watchdog",
         [] {
             // Repeated alarms with no loop pass in between are expected first to report lag and
             // later an infinite loop, before exiting with 4.
             for (int i = 0; i < 120; i++)
                 raise(SIGALRM);
         },
         4,
         {"\nServer lag detected, strings are:\n", "\nInfinite loop detected, strings are:\n",
          "[graceful 14]\n"}},
    };
    for (const signal_case &c : cases) {
        SCOPED_TRACE(c.label);
        child_result r = run_in_child([&] {
            vond_main_loop_hooks hooks;
            hooks.main_loop_hook_crash_report = crash_report_hook;
            hooks.main_loop_hook_graceful_shutdown = graceful_hook;
            vond_server_set_main_loop_hooks(hooks);
            // 98 marks a failed start-up, kept apart from the case statuses and from the 99 of a
            // body that returns.
            if (!vond_server_main_startup()) _exit(98);
            c.trigger();
        });
        EXPECT_EQ(r.exit_status, c.exit_status) << r.output;
        for (const std::string &text : c.printed)
            EXPECT_NE(r.output.find(text), std::string::npos) << text;
    }
}

// A program that starts through the main loop's start-up, with SIGXFSZ at
// its default and nothing blocked: a write past the file-size limit fails
// with EFBIG and the program runs on.
TEST(main_loop_signals, a_write_past_the_file_size_limit_fails_instead_of_ending_the_program) {
    char folder[] = "/tmp/qm_file_size_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/written";
    const rlim_t file_size_limit = 4096;
    fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child clears the signal mask and sets SIGXFSZ to its default action, which ends the
        // process. A write past the limit then survives only if start-up itself changed that
        // handling.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGXFSZ, SIG_DFL);
        const struct rlimit limit = {file_size_limit, file_size_limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
        if (!vond_server_main_startup()) _exit(11);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) _exit(12);
        const std::string bytes(2 * file_size_limit, 'x');
        // 8192 bytes are asked for. Only the 4096 up to the limit are expected to be written, and
        // the one further byte must fail with EFBIG. Exit codes 10 to 13 name the step that
        // failed.
        const ssize_t up_to_the_limit = write(fd, bytes.data(), bytes.size());
        const ssize_t past_it = write(fd, "x", 1);
        _exit(up_to_the_limit == ssize_t(file_size_limit) && past_it < 0 && errno == EFBIG ? 0
                                                                                           : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Catches the child being ended by SIGXFSZ rather than exiting.
    EXPECT_FALSE(WIFSIGNALED(status)) << "killed by signal " << strsignal(WTERMSIG(status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    unlink(file.c_str());
    rmdir(folder);
}

void install_child_handler() {
    struct sigaction child = {};
    child.sa_handler = vond_fork_table_child_handler;
    // SA_RESTART lets the test's reads and waits resume after the handler, instead of failing with
    // EINTR.
    child.sa_flags = SA_RESTART;
    sigaction(SIGCHLD, &child, nullptr);
}

TEST(fork_table, a_running_name_is_refused_and_an_exited_child_is_logged_once_reaped) {
    child_result r = run_in_child([] {
        test_log_capture log;
        install_child_handler();
        // start_forked_process returns 0 in the child, 1 in the parent, and -1 while a process of
        // the same name is still held. The child exits 3.
        int rc = start_forked_process("worker");
        if (rc == 0) _exit(3);
        if (rc != 1 || start_forked_process("worker") != -1) _exit(10);
        if (!log.contains("Error in start_forked_process(), fork already in progress.  Process "
                          "name was:\nworker\n"))
            _exit(11);
        const vond_fork_slot *slot = vond_fork_table_slot(0);
        // exit_code stays -1 until the SIGCHLD handler has recorded the child's status. Exit codes
        // 10 to 15 name the failed step.
        if (!slot || !poll_until([&] { return slot->exit_code != -1; })) _exit(12);
        // The pid is read before the reap, because the reap frees the slot.
        int pid = slot->pid;
        if (slot->exit_code != 3) _exit(13);
        vond_fork_table_reap();
        if (vond_fork_table_used_count() != 0) _exit(14);
        if (!log.contains("Process [" + std::to_string(pid) +
                          "] 'worker' failed with return code 3."))
            _exit(15);
        _exit(0);
    });
    EXPECT_EQ(r.exit_status, 0) << r.output;
    EXPECT_EQ(r.output, "");
}

// A child that has ended before fork() returns in the parent, so before its
// pid can be in the slot, set up on purpose: the table's parent handler of
// fork() waits, with SIGCHLD still held, until the child is a zombie, and
// where another thread takes the signal, until that thread's handler has run
// and found no pid to match.
namespace ended_before_fork_returns {

// Set only around the test's own start_forked_process calls, so parent_side_of_fork waits on no
// other fork.
int armed = 0;
int wait_for_other_thread = 0;
// The write end is non-blocking, so the handler never blocks on a full pipe. Its write result is
// ignored.
int signal_taken[2] = {-1, -1}; // a byte per SIGCHLD the handler took
pid_t ended = 0;                // the child seen ended inside fork()

void take_child_signal(int signal_number) {
    // errno is saved and restored because the handler can interrupt code that is about to test
    // errno.
    const int saved_errno = errno;
    vond_fork_table_child_handler(signal_number);
    const ssize_t written = write(signal_taken[1], "x", 1);
    (void)written;
    errno = saved_errno;
}

// Runs as a pthread_atfork parent handler. waitid with WNOWAIT blocks until a child has exited but
// leaves it unreaped, so the table can still collect its status. P_ALL is enough because each
// earlier child has already been reaped. When another thread takes the signal, it then blocks on
// the pipe until that thread's handler has run.
void parent_side_of_fork() {
    if (!armed) return;
    siginfo_t info = {};
    int rc;
    do {
        rc = waitid(P_ALL, 0, &info, WEXITED | WNOWAIT);
    } while (rc != 0 && errno == EINTR);
    ended = rc == 0 ? info.si_pid : -1;
    char byte;
    if (wait_for_other_thread)
        while (read(signal_taken[0], &byte, 1) < 0 && errno == EINTR) {
        }
}

// Output goes to the parent's pipe, which expects it to be empty, so the reason shows in the
// failure message. fflush is needed because _exit does not flush stdio.
[[noreturn]] void fail(const std::string &why) {
    printf("%s\n", why.c_str());
    fflush(stdout);
    _exit(1);
}

} // namespace ended_before_fork_returns

// Its status is kept in its slot, the reap logs and frees the slot, and no
// zombie is left.
TEST(fork_table, a_child_that_ended_before_fork_returned_is_matched_and_reaped) {
    namespace early = ended_before_fork_returns;
    const struct {
        const char *label;
        bool other_thread_takes_the_signal;
    } cases[] = {{"the forking thread takes the signal", false},
                 {"another thread takes the signal before the pid is stored", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        child_result r = run_in_child([&] {
            test_log_capture log;
            if (pipe2(early::signal_taken, O_CLOEXEC) != 0 ||
                fcntl(early::signal_taken[1], F_SETFL, O_NONBLOCK) != 0)
                early::fail("no pipe");
            struct sigaction child = {};
            child.sa_handler = early::take_child_signal;
            child.sa_flags = SA_RESTART;
            sigaction(SIGCHLD, &child, nullptr);
            // Registered inside the child process only, so the test runner's own forks are left
            // untouched.
            if (pthread_atfork(nullptr, early::parent_side_of_fork, nullptr) != 0)
                early::fail("no fork handler");
            if (c.other_thread_takes_the_signal) {
                // The signal can go only to this thread while the table holds
                // it in the forking one.
                std::thread([] {
                    for (;;)
                        pause();
                }).detach();
                early::wait_for_other_thread = 1;
            }
            // Two rounds, exiting 7 and then 8. Both use slot 0, which the first reap has freed.
            for (int exit_code : {7, 8}) {
                early::armed = 1;
                const int rc = start_forked_process("quick");
                if (rc == 0) _exit(exit_code);
                early::armed = 0;
                const vond_fork_slot *slot = vond_fork_table_slot(0);
                if (rc != 1 || !slot) early::fail("not started");
                // The pid seen by waitid inside fork equals the slot's pid only if the child had
                // already ended before fork returned.
                if (early::ended != slot->pid)
                    early::fail("the child " + std::to_string(slot->pid) +
                                " had not ended before fork() returned (waitid saw " +
                                std::to_string(early::ended) + ")");
                if (slot->exit_code != exit_code || slot->signal != 0)
                    early::fail("child " + std::to_string(slot->pid) + " not matched: exit code " +
                                std::to_string(slot->exit_code) + ", signal " +
                                std::to_string(slot->signal));
                vond_fork_table_reap();
                if (vond_fork_table_used_count() != 0) early::fail("slot not freed");
                if (!log.contains("Process [" + std::to_string(early::ended) +
                                  "] 'quick' failed with return code " + std::to_string(exit_code) +
                                  "."))
                    early::fail("reap not logged: " + log.text());
            }
            // -1 with ECHILD means no child of any kind remains, neither running nor a zombie.
            if (waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD)
                early::fail("a child was left unreaped");
            _exit(0);
        });
        EXPECT_EQ(r.exit_status, 0) << r.output;
        EXPECT_EQ(r.output, "");
    }
}

// With the main loop's handlers installed, a child the table does not hold
// stays with whoever started it: the browser launch reaps its own, and a plain
// fork's waitpid still gets its status. Neither is reported as an error.
TEST(fork_table, children_outside_the_table_keep_their_own_reaper_and_print_nothing) {
    child_result r = run_in_child([] {
        if (!vond_server_main_startup()) _exit(98);
        // All ended, and the handler run with all of them waiting, before
        // their starter asks for the first status.
        pid_t plain[20];
        // Twenty plain children, each exiting with 5, started outside the table.
        for (pid_t &pid : plain) {
            pid = fork();
            if (pid == 0) _exit(5);
        }
        for (pid_t pid : plain) {
            siginfo_t info;
            // WNOWAIT waits until each child has ended but leaves it unreaped. The loop retries
            // only on EINTR.
            while (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
            }
        }
        // The handler runs with all twenty children waiting. Each waitpid after it must still get
        // that child's status of 5.
        raise(SIGCHLD);
        for (int i = 0; i < 20; i++) {
            int status = 0;
            pid_t got;
            do {
                got = waitpid(plain[i], &status, 0);
            } while (got < 0 && errno == EINTR);
            if (got != plain[i] || !WIFEXITED(status) || WEXITSTATUS(status) != 5) {
                printf("plain child %d lost to another reaper\n", i);
                fflush(stdout);
                _exit(10);
            }
        }
        // Launched together, their exits meet the handler's signals at once;
        // one wait for them all.
        vond_set_browser_program("/bin/true");
        // Forty launches of /bin/true, each expected to return 1. Their exits and the handler's
        // signals overlap.
        for (int i = 0; i < 40; i++)
            if (vond_http_fork("http://a.bc/") != 1) _exit(11);
        if (!poll_until([] { return !vond_http_fork_child_running(); })) _exit(12);
        // Every child was collected by someone: no zombie is left behind.
        if (waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD) _exit(13);
        _exit(0);
    });
    EXPECT_EQ(r.exit_status, 0) << r.output;
    EXPECT_EQ(r.output, "");
}

} // namespace
