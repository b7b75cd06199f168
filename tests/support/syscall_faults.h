// Makes chosen system calls fail, or end the process, from now on: a seccomp
// filter for tests that show what a full disk, a refused temporary or a
// program killed mid-save leaves on disk. Install it only in a child process
// (run_guarded); it cannot be taken off again.
#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "tests/support/hang_guard.h"

struct syscall_fault {
    long number;             // SYS_...
    int error;               // the errno the call answers with; 0 ends the process
    int flag_argument = -1;  // with flags: only calls whose argument holds one
    unsigned flags = 0;      // of these bits (its low 32 bits) fail
    int equal_argument = -1; // with equal: only calls whose argument's low
    unsigned equal = 0;      // 32 bits are this value (one descriptor) fail
};

#if defined(__x86_64__)
const unsigned syscall_faults_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
const unsigned syscall_faults_arch = AUDIT_ARCH_AARCH64;
#else
const unsigned syscall_faults_arch = 0;
#endif

// Whether the kernel runs filters that answer with action: false where it has
// no seccomp filters or a sandbox refuses to say.
inline bool seccomp_action_available(unsigned action) {
    return syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) == 0;
}

// False where this environment has no seccomp filter (the test then skips):
// the kernel runs none that answer so, or refuses this process one (EPERM).
// Any other failure is the helper's own: the child ends with
// test_helper_failed.
inline bool inject_syscall_faults(std::initializer_list<syscall_fault> faults) {
    if (!syscall_faults_arch) return false;
    for (const syscall_fault &fault : faults)
        if (!seccomp_action_available(fault.error ? SECCOMP_RET_ERRNO : SECCOMP_RET_KILL_PROCESS))
            return false;
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, syscall_faults_arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    for (const syscall_fault &fault : faults) {
        const unsigned char tests =
            (fault.flag_argument >= 0 ? 1 : 0) + (fault.equal_argument >= 0 ? 1 : 0);
        const unsigned answer = fault.error ? SECCOMP_RET_ERRNO | (fault.error & SECCOMP_RET_DATA)
                                            : SECCOMP_RET_KILL_PROCESS;
        // Each fault is a block that a call it does not match jumps over.
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        // How far a test that fails jumps: past the tests after it and the answer.
        const auto past = [](unsigned char tests_after) {
            return (unsigned char)(1 + 2 * tests_after);
        };
        program.push_back(
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(fault.number), 0, past(tests)));
        // An argument's low word (both architectures are little-endian).
        const auto load_argument = [&](int argument) {
            program.push_back(BPF_STMT(
                BPF_LD | BPF_W | BPF_ABS,
                unsigned(offsetof(seccomp_data, args) + sizeof(__u64) * unsigned(argument))));
        };
        unsigned char left = tests;
        if (fault.flag_argument >= 0) {
            load_argument(fault.flag_argument);
            left--;
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, fault.flags, 0, past(left)));
        }
        if (fault.equal_argument >= 0) {
            load_argument(fault.equal_argument);
            left--;
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, fault.equal, 0, past(left)));
        }
        program.push_back(BPF_STMT(BPF_RET | BPF_K, answer));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog filter = {(unsigned short)program.size(), program.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) end_child_helper_failed("no_new_privs");
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0) return true;
    if (errno == EPERM) return false;
    end_child_helper_failed("installing the seccomp filter");
}

// Every call that flushes a file's data to the disk answers with error.
// False where there is no filter; a flush that then still goes through is
// the helper's fault.
inline bool make_flushes_fail(int error = EIO) {
    if (!inject_syscall_faults({{SYS_fsync, error},
                                {SYS_fdatasync, error},
                                {SYS_sync_file_range, error},
                                {SYS_syncfs, error}}))
        return false;
    errno = 0;
    if (fsync(STDOUT_FILENO) == -1 && errno == error) return true;
    end_child_helper_failed("the filter failing flushes (a flush did not fail as asked)");
}
