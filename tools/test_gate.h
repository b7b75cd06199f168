// The gate each test passes before it starts, when ./test sets a load limit:
// on a machine busier than the limit, fewer tests run at once rather than all
// of them slowly, so each keeps its room under ctest's 300 s. One test of the
// run always runs, however busy the machine, and none waits long enough to
// run out of that room.
//
// The tests of a run that are running each have a slot file in the run's
// folder naming their process and its start time. A slot counts while that
// process runs: a test that crashes frees it, and a program it left behind
// does not keep it.
#pragma once

#include <cstdint>
#include <string>

// ctest's clock runs while a test waits here. A test is made to finish in a
// third of ctest's 300 s limit on a busy machine; waiting at most another
// third leaves it that and a third to spare. Past this a test starts anyway:
// the run is then no busier than one without a load limit.
constexpr int64_t test_gate_longest_wait_us = 100 * 1000000LL;

// The limit as the environment gives it: a whole number of runnable
// processes, 1 or more, and nothing after it.
[[nodiscard]] bool test_gate_read_limit(const char *text, int64_t *limit);
// The one-minute load average at the start of /proc/loadavg's text, in
// hundredths.
[[nodiscard]] bool test_gate_read_load(const char *text, int64_t *hundredths);

class test_gate {
  public:
    enum turn { wait, start, failed };

    // slots: the run's folder of slot files (made when missing); loadavg:
    // where the load average is read. The wait is timed from here.
    test_gate(std::string slots, int64_t limit, std::string loadavg = "/proc/loadavg");

    // One look at the run and the machine. start: this process holds a slot
    // from now until it ends, across an exec. A test starts when no other
    // test of the run is running, when the load average is at or below the
    // limit, or once it has waited the longest a test waits.
    turn look();
    // What the last look has to tell (why a test waits or starts when the
    // machine is busy, or why the gate failed); empty when nothing.
    const std::string &note() const { return told; }

  private:
    bool count_running(int *running);
    bool read_load(int64_t *hundredths);
    bool take_slot();
    turn decide(int running, int64_t load, int64_t waited_us);

    const std::string slots;
    const int64_t limit;
    const std::string loadavg;
    const int64_t began_us;
    bool waited_before = false;
    std::string told;
};
