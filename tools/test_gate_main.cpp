// test-gate [--slots FOLDER] [--loadavg FILE] COMMAND [ARGUMENT...]
//
// Runs COMMAND in this process, as ctest would have started it, once the test
// may start (tools/test_gate.h). The gate holds back only when
// QM_TEST_LOAD_LIMIT names a limit, as ./test sets it; without it COMMAND runs
// at once and nothing is kept. The options serve the gate's own tests: the
// run's slots are kept in the build folder, the load read from /proc/loadavg.
//
// Exit status: COMMAND's own; 125 when the gate fails, 126 or 127 when
// COMMAND cannot be run or found.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "tools/test_gate.h"

#ifndef QM_TEST_SLOTS
#error "QM_TEST_SLOTS names the folder of the run's slots"
#endif

namespace {

const int gate_failed = 125;

int wait_for_turn(const std::string &slots, const std::string &loadavg, const char *limit_text) {
    int64_t limit = 0;
    if (!test_gate_read_limit(limit_text, &limit)) {
        fprintf(stderr, "test gate: QM_TEST_LOAD_LIMIT must be a whole number from 1 to 1000000\n");
        return gate_failed;
    }
    test_gate gate(slots, limit, loadavg);
    for (;;) {
        const test_gate::turn turn = gate.look();
        if (!gate.note().empty()) fprintf(stderr, "test gate: %s\n", gate.note().c_str());
        if (turn == test_gate::start) return 0;
        if (turn == test_gate::failed) return gate_failed;
        // ctest looked once a second for a load that had fallen.
        const struct timespec pause = {1, 0};
        nanosleep(&pause, nullptr);
    }
}

} // namespace

int main(int argc, char **argv) {
    std::string slots = QM_TEST_SLOTS, loadavg = "/proc/loadavg";
    int at = 1;
    for (; at + 1 < argc && argv[at][0] == '-' && argv[at][1] == '-'; at += 2) {
        if (strcmp(argv[at], "--slots") == 0)
            slots = argv[at + 1];
        else if (strcmp(argv[at], "--loadavg") == 0)
            loadavg = argv[at + 1];
        else
            break;
    }
    if (at >= argc || argv[at][0] == '-') {
        fprintf(stderr,
                "usage: test-gate [--slots FOLDER] [--loadavg FILE] COMMAND [ARGUMENT...]\n");
        return gate_failed;
    }
    const char *limit_text = getenv("QM_TEST_LOAD_LIMIT");
    if (limit_text && *limit_text) {
        const int status = wait_for_turn(slots, loadavg, limit_text);
        if (status != 0) return status;
        fflush(stderr);
    }
    execvp(argv[at], argv + at);
    const int error = errno;
    fprintf(stderr, "test gate: cannot run %s: %s\n", argv[at], strerror(error));
    return error == ENOENT ? 127 : 126;
}
