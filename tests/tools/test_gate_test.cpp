// The gate before each test: the real program runs stand-in tests (shell
// scripts that say when they start and end when told) against a load average
// the test writes, and once against the machine's own, raised by busy loops.
#include "tools/test_gate.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/atomic_file.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/child_report.h"
#include "tests/support/poll_until.h"
#include "tests/support/spawn_to_file.h"
#include "tests/support/stepping_clock.h"
#include "tests/support/test_files.h"

extern char **environ;

namespace {

const char gate_program[] = QM_BINARY_DIR "/tools/test-gate";

bool exists(const std::string &path) {
    return std::filesystem::exists(path);
}

// A stand-in test: writes its pid to NAME.started, then runs until NAME.done
// appears (two minutes at most, should the test that started it be gone).
std::vector<std::string> holding_test(const std::string &name) {
    return {"sh", "-c",
            "echo $$ > \"$1.started\"; i=0; while [ ! -e \"$1.done\" ] && [ $i -lt 1200 ]; do "
            "sleep 0.1; i=$((i+1)); done",
            "sh", name};
}

// The gate program run as ctest runs it under ./test, its output in a file.
struct gate_run {
    pid_t pid = -1;
    std::string output;
    std::string said() const { return exists(output) ? read_file(output) : ""; }
};

// The load limit: none when limit is empty. Tests started from here must not
// meet the limit of a run this test is part of.
std::vector<std::string> environment_with(const std::string &limit) {
    std::vector<std::string> out;
    for (char **e = environ; *e; ++e)
        if (strncmp(*e, "QM_TEST_LOAD_LIMIT=", 19) != 0) out.push_back(*e);
    if (!limit.empty()) out.push_back("QM_TEST_LOAD_LIMIT=" + limit);
    return out;
}

gate_run start_gate(const std::vector<std::string> &options, const std::vector<std::string> &test,
                    const std::string &limit, const std::string &output) {
    std::vector<std::string> args = {gate_program};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), test.begin(), test.end());
    const std::vector<std::string> env = environment_with(limit);
    std::vector<char *> argv, envp;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    gate_run run;
    run.output = output;
    run.pid = spawn_to_file(argv.data(), envp.data(), output);
    return run;
}

int wait_status(pid_t pid) {
    int status = -1;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

void set_load(const std::string &path, const std::string &one_minute) {
    // Replaced whole: a gate may read it at any moment.
    const std::string text = one_minute + " 1.00 1.00 2/300 4000\n";
    vond_atomic_file file;
    ASSERT_TRUE(file.open(path.c_str(), vond_atomic_temp_unique));
    ASSERT_TRUE(file.write(text.data(), text.size()));
    ASSERT_TRUE(file.finish());
    ASSERT_TRUE(file.replace());
}

class TestGate : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = make_temp_folder("qm_gate");
        slots = dir + "/slots";
        loadavg = dir + "/loadavg";
        set_load(loadavg, "30.50");
    }
    // Each gate, and what its test started, runs in a process group of its
    // own; one reaped here is not ended again.
    void TearDown() override {
        for (pid_t group : left_running)
            kill(-group, SIGKILL);
        for (pid_t pid : started) {
            kill(-pid, SIGKILL);
            wait_status(pid);
        }
        remove_tree(dir);
    }
    int reap(pid_t pid) {
        started.erase(std::remove(started.begin(), started.end(), pid), started.end());
        return wait_status(pid);
    }

    // A gate with the test's slots and load, limit 24, before a holding test.
    gate_run start_holding(const std::string &name, const std::string &limit = "24") {
        gate_run run = start_gate({"--slots", slots, "--loadavg", loadavg},
                                  holding_test(dir + "/" + name), limit, dir + "/" + name + ".out");
        if (run.pid > 0) started.push_back(run.pid);
        return run;
    }
    bool has_started(const std::string &name) { return exists(dir + "/" + name + ".started"); }
    bool wait_started(const std::string &name) {
        return poll_until([&] { return has_started(name); });
    }
    void end(const std::string &name) { write_test_file(dir + "/" + name + ".done", ""); }

    std::string dir, slots, loadavg;
    std::vector<pid_t> started, left_running;
};

} // namespace

TEST(TestGateLoad, ReadsTheOneMinuteAverageInHundredths) {
    const struct {
        const char *text;
        int64_t hundredths; // -1: refused
    } cases[] = {
        {"24.00 20.11 18.73 9/411 3071\n", 2400},
        {"24.01 20.11 18.73 9/411 3071\n", 2401},
        {"0.5", 50},
        {"7\n", 700},
        {"12.349 ", 1234},
        {"", -1},
        {"-1.00 2.00", -1},
        {"+1.00", -1},
        {"1e3 2.00", -1},
        {"3. 2.00", -1},
        {".5", -1},
        {"1.00x", -1},
        {"99999999999.00", -1},
    };
    for (const auto &c : cases) {
        int64_t hundredths = -1;
        const bool read = test_gate_read_load(c.text, &hundredths);
        EXPECT_EQ(read, c.hundredths >= 0) << '"' << c.text << '"';
        if (read) {
            EXPECT_EQ(hundredths, c.hundredths) << '"' << c.text << '"';
        }
    }
}

// ctest's timeout and stop signal reach the test itself, and its status comes
// back. Without a limit nothing is kept; within it nothing is said.
TEST_F(TestGate, RunsTheTestInItsOwnProcessWithItsStatus) {
    set_load(loadavg, "3.00");
    for (const std::string limit : {"", "24"}) {
        SCOPED_TRACE("limit '" + limit + "'");
        const std::string pid_file = dir + "/pid";
        const gate_run run = start_gate({"--slots", slots, "--loadavg", loadavg},
                                        {"sh", "-c", "echo $$ > \"$1\"; exit 7", "sh", pid_file},
                                        limit, dir + "/out");
        ASSERT_GT(run.pid, 0);
        const int status = wait_status(run.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << ending_in_words(status);
        EXPECT_EQ(read_file(pid_file), std::to_string(run.pid) + "\n");
        EXPECT_EQ(run.said(), "");
        EXPECT_EQ(exists(slots), !limit.empty());
    }
}

TEST_F(TestGate, AboveTheLimitOneTestStartsAndTheNextWaitsForItsEndOrALowerLoad) {
    for (const bool load_falls : {false, true}) {
        SCOPED_TRACE(load_falls ? "the load falls" : "the first test ends");
        const std::string first = load_falls ? "a2" : "a1", second = load_falls ? "b2" : "b1";
        set_load(loadavg, "30.50");
        const gate_run a = start_holding(first);
        ASSERT_TRUE(wait_started(first)) << a.said();
        EXPECT_EQ(a.said(), "test gate: starting: the load average is 30.50, above the limit of "
                            "24, but no other test of the run is running\n");

        const gate_run b = start_holding(second);
        ASSERT_TRUE(poll_until([&] { return b.said().find("waiting") != std::string::npos; }))
            << b.said();
        EXPECT_EQ(b.said(), "test gate: waiting: the load average is 30.50, above the limit of 24 "
                            "and 1 other test of the run is running\n");
        EXPECT_FALSE(has_started(second));

        if (load_falls)
            set_load(loadavg, "24.00");
        else
            end(first);
        ASSERT_TRUE(wait_started(second)) << b.said();
        EXPECT_NE(b.said().find(load_falls ? "the load average is 24.00, within the limit"
                                           : "but no other test of the run is running"),
                  std::string::npos)
            << b.said();
        EXPECT_EQ(child_has_ended(a.pid), !load_falls);
        end(first);
        end(second);
        EXPECT_EQ(reap(a.pid), 0);
        EXPECT_EQ(reap(b.pid), 0);
    }
}

// A test killed, one that left a program running, a slot cut short as it was
// written and one whose process id now names another process: none holds the
// next test back, and their slots go.
TEST_F(TestGate, ATestThatHasEndedHoldsNoSlot) {
    const gate_run killed = start_holding("killed");
    ASSERT_TRUE(wait_started("killed")) << killed.said();
    kill(killed.pid, SIGKILL);
    reap(killed.pid);

    const std::string leaves = dir + "/leaves";
    const gate_run leaving = start_gate(
        {"--slots", slots, "--loadavg", loadavg},
        {"sh", "-c", "sleep 200 & echo $$ > \"$1.started\"", "sh", leaves}, "24", leaves + ".out");
    ASSERT_GT(leaving.pid, 0);
    EXPECT_EQ(wait_status(leaving.pid), 0) << leaving.said();
    left_running.push_back(leaving.pid); // the sleep keeps its group

    write_test_file(slots + "/slot-999999", "999");
    write_test_file(slots + "/slot-" + std::to_string(getpid()), std::to_string(getpid()) + " 1\n");

    const gate_run next = start_holding("next");
    ASSERT_TRUE(wait_started("next")) << next.said();
    EXPECT_EQ(next.said(), "test gate: starting: the load average is 30.50, above the limit of 24, "
                           "but no other test of the run is running\n");
    EXPECT_EQ(folder_names(slots),
              (std::set<std::string>{"gate.lock", "slot-" + std::to_string(next.pid)}));
    end("next");
}

// ctest's clock runs while a test waits: past the longest wait it starts,
// with time left for itself.
TEST_F(TestGate, ATestStartsAnywayOnceItHasWaitedTheLongestATestWaits) {
    const gate_run holder = start_holding("holder");
    ASSERT_TRUE(wait_started("holder")) << holder.said();

    stepping_clock clock;
    test_gate gate(slots, 24, loadavg);
    EXPECT_EQ(gate.look(), test_gate::wait) << gate.note();
    EXPECT_EQ(gate.note(), "waiting: the load average is 30.50, above the limit of 24 and 1 other "
                           "test of the run is running");
    clock.advance_us(test_gate_longest_wait_us - 1);
    EXPECT_EQ(gate.look(), test_gate::wait) << gate.note();
    EXPECT_EQ(gate.note(), "");
    clock.advance_us(1);
    EXPECT_EQ(gate.look(), test_gate::start) << gate.note();
    EXPECT_EQ(gate.note(), "starting after 100 s, the longest a test waits, though the load "
                           "average is 30.50, above the limit of 24 and 1 other test of the run "
                           "is running");
    EXPECT_TRUE(exists(slots + "/slot-" + std::to_string(getpid())));
    end("holder");
}

TEST_F(TestGate, RefusesWhatItCannotUseAndRunsNoTest) {
    const struct {
        const char *name;
        const char *limit;
        const char *load; // nullptr: no file
        bool slots_a_file;
        const char *program;
        int status;
        const char *said;
    } cases[] = {
        {"letters", "many", "3.00", false, "sh", 125, "QM_TEST_LOAD_LIMIT must be a whole number"},
        {"zero", "0", "3.00", false, "sh", 125, "QM_TEST_LOAD_LIMIT must be a whole number"},
        {"negative", "-4", "3.00", false, "sh", 125, "QM_TEST_LOAD_LIMIT must be a whole number"},
        {"trailing", "24x", "3.00", false, "sh", 125, "QM_TEST_LOAD_LIMIT must be a whole number"},
        {"huge", "99999999999999999999", "3.00", false, "sh", 125,
         "QM_TEST_LOAD_LIMIT must be a whole number"},
        {"no load file", "24", nullptr, false, "sh", 125, "loadavg: missing"},
        {"not a load", "24", "busy", false, "sh", 125, "does not begin with a load average"},
        {"slots a file", "24", "3.00", true, "sh", 125,
         "cannot make the folder of the run's slots"},
        {"no program", "24", "3.00", false, "no-such-program-here", 127,
         "cannot run no-such-program-here: No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string here = dir + "/" + c.name, load = here + "/loadavg";
        const std::string case_slots = here + "/slots", ran = here + "/ran";
        std::filesystem::create_directories(here);
        if (c.load) set_load(load, c.load);
        if (c.slots_a_file) write_test_file(case_slots, "");
        const gate_run run =
            start_gate({"--slots", case_slots, "--loadavg", load},
                       {c.program, "-c", "touch \"$1\"", "sh", ran}, c.limit, here + "/out");
        ASSERT_GT(run.pid, 0);
        const int status = wait_status(run.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status)
            << ending_in_words(status);
        EXPECT_NE(run.said().find(c.said), std::string::npos) << run.said();
        EXPECT_FALSE(exists(ran));
    }
}

namespace {

// Processes that keep a processor busy at the lowest priority: the load
// average counts them, the other programs on the machine hardly notice them.
// Each ends by itself after seconds, whatever becomes of the test.
class busy_loops {
  public:
    busy_loops(int count, unsigned seconds) {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                signal(SIGALRM, SIG_DFL);
                sigset_t none;
                sigemptyset(&none);
                sigprocmask(SIG_SETMASK, &none, nullptr);
                alarm(seconds);
                setpriority(PRIO_PROCESS, 0, 19);
                for (volatile unsigned spin = 0;; spin = spin + 1) {
                }
            }
            if (pid > 0) pids.push_back(pid);
        }
    }
    ~busy_loops() {
        for (pid_t pid : pids)
            kill(pid, SIGKILL);
        for (pid_t pid : pids)
            wait_status(pid);
    }
    busy_loops(const busy_loops &) = delete;
    busy_loops &operator=(const busy_loops &) = delete;

  private:
    std::vector<pid_t> pids;
};

int64_t machine_load() {
    int64_t hundredths = -1;
    const std::string text = read_file("/proc/loadavg");
    return test_gate_read_load(text.c_str(), &hundredths) ? hundredths : -1;
}

} // namespace

// The machine's own load average, raised past the limit by busy loops: the
// first test starts at once, the next waits until the first has ended.
TEST_F(TestGate, UnderTheMachinesRealLoadOneTestRunsAndTheNextWaitsForIt) {
    const busy_loops loops(8, 90);
    // Every five seconds the average moves part of the way to the count of
    // runnable processes, which the loops keep at eight or more: once past
    // 1.5 it stays past, whatever the other programs on the machine do.
    const std::string limit = "1";
    ASSERT_TRUE(poll_until([&] { return machine_load() > 150; }, std::chrono::milliseconds(200)))
        << "the load average is " << machine_load() << " hundredths";

    const gate_run a =
        start_gate({"--slots", slots}, holding_test(dir + "/a"), limit, dir + "/a.out");
    ASSERT_GT(a.pid, 0);
    started.push_back(a.pid);
    ASSERT_TRUE(wait_started("a")) << a.said();
    EXPECT_NE(
        a.said().find("above the limit of " + limit + ", but no other test of the run is running"),
        std::string::npos)
        << a.said();

    const gate_run b =
        start_gate({"--slots", slots}, holding_test(dir + "/b"), limit, dir + "/b.out");
    ASSERT_GT(b.pid, 0);
    started.push_back(b.pid);
    ASSERT_TRUE(poll_until([&] { return b.said().find("waiting") != std::string::npos; }))
        << b.said();
    EXPECT_NE(b.said().find("above the limit of " + limit + " and 1 other test"), std::string::npos)
        << b.said();
    EXPECT_FALSE(has_started("b"));

    end("a");
    ASSERT_TRUE(wait_started("b")) << b.said();
    end("b");
    EXPECT_EQ(reap(a.pid), 0);
    EXPECT_EQ(reap(b.pid), 0);
}
