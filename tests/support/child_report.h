// What a failed test shows of a program it started: whether it still runs
// (and where it waits) or how it ended, and the last of what it wrote. Only
// read when a test has failed; nothing here decides an outcome.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Whether pid, a child of this process, has ended; its wait status goes to
// status. It is not reaped: whoever waits for it still gets the status.
inline bool child_has_ended(pid_t pid, int *status = nullptr) {
    if (pid <= 0) return false;
    siginfo_t info;
    memset(&info, 0, sizeof info);
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid)
        return false;
    if (status)
        *status = info.si_code == CLD_EXITED
                      ? (info.si_status & 0xff) << 8
                      : (info.si_status & 0x7f) | (info.si_code == CLD_DUMPED ? 0x80 : 0);
    return true;
}

// How a wait status ended a program, in words.
inline std::string ending_in_words(int status) {
    if (WIFSIGNALED(status))
        return "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")" + (WCOREDUMP(status) ? ", core dumped" : "");
    return "ended with status " + std::to_string(WEXITSTATUS(status));
}

// The last max_bytes of the file at path, from a line's start, indented; a
// note when it is missing or empty.
inline std::string file_tail(const std::string &path, size_t max_bytes = 6000) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "  (" + path + " is missing)\n";
    std::stringstream whole;
    whole << in.rdbuf();
    std::string text = whole.str();
    if (text.empty()) return "  (" + path + " is empty)\n";
    std::string out;
    if (text.size() > max_bytes) {
        const size_t from = text.find('\n', text.size() - max_bytes);
        out = "  [... " + std::to_string(from + 1) + " bytes before]\n";
        text.erase(0, from + 1);
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        out += "  " + line + "\n";
    if (text.back() != '\n') out += "  [no line feed at the end: still being written]\n";
    return out;
}

// A line of /proc/pid/... that holds one short value, trimmed.
inline std::string proc_value(const std::string &path) {
    std::ifstream in(path);
    std::string value;
    std::getline(in, value);
    return value;
}

// The fields of a /proc/.../stat line from the third (the state) on: the
// name before them, in parentheses, may hold blanks.
inline std::vector<std::string> stat_fields(const std::string &stat) {
    std::vector<std::string> fields;
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return fields;
    std::istringstream in(stat.substr(close + 1));
    for (std::string field; in >> field;)
        fields.push_back(field);
    return fields;
}
// Field number of a stat line (stat_fields), or 0 when it has none.
inline double stat_field(const std::vector<std::string> &fields, size_t number) {
    return number >= 3 && number - 3 < fields.size() ? std::stod(fields[number - 3]) : 0;
}
// The processor time of a stat line, user and system, in seconds: a program
// that has had little of it since it started was kept waiting by a busy
// machine; one that has had much works on.
inline double processor_seconds(const std::vector<std::string> &fields) {
    return (stat_field(fields, 14) + stat_field(fields, 15)) / double(sysconf(_SC_CLK_TCK));
}

// Where each thread of a running pid waits, as the kernel sees it: its
// name, its state (R running, S sleeping, D in the kernel), the kernel
// function it sleeps in, and the processor time it has had.
inline std::string threads_of(pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(base.c_str());
    if (!dir) return "";
    std::string out;
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = base + "/" + entry->d_name;
        const std::vector<std::string> fields = stat_fields(proc_value(task + "/stat"));
        char used[64];
        snprintf(used, sizeof used, ", %.1f s on a processor", processor_seconds(fields));
        out += "    thread " + std::string(entry->d_name) + " (" + proc_value(task + "/comm") +
               "): " + (fields.empty() ? "?" : fields[0]) + ", in " + proc_value(task + "/wchan") +
               used + "\n";
    }
    closedir(dir);
    return out;
}

// The user-space stack of every thread of a running pid, from gdb when the
// machine has it; empty when it has not.
inline std::string stacks_of(pid_t pid) {
    if (system("command -v gdb >/dev/null 2>&1") != 0) return "";
    char path[] = "/tmp/qm_stacks_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    close(fd);
    // On a busy machine gdb alone could take the rest of ctest's limit, and
    // the whole report with it.
    const std::string seconds = "20";
    const std::string command = "timeout -s KILL " + seconds + " gdb -q -batch -nx -p " +
                                std::to_string(pid) + " -ex 'thread apply all bt 16' > " + path +
                                " 2>&1";
    const int status = system(command.c_str());
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path);
    std::string out;
    std::istringstream lines(text.str());
    // Only the threads and their frames: gdb's own chatter is left out.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Thread ", 0) == 0 || line.rfind("#", 0) == 0) out += "    " + line + "\n";
    if (out.empty())
        out = WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL
                  ? "    (gdb showed no stack within " + seconds + " s)\n"
                  : "    (gdb showed no stack; it ended with " + std::to_string(status) + ")\n";
    return out;
}

// The state of pid, a child of this process, in words, without reaping it:
// how it ended, or that it still runs, for how long, and where it waits
// (with the threads' stacks when with_stacks).
inline std::string child_state(pid_t pid, bool with_stacks = false) {
    if (pid <= 0) return "was not started, or has been waited for already";
    int status = 0;
    if (child_has_ended(pid, &status)) return ending_in_words(status);
    std::string out = "still runs (pid " + std::to_string(pid) + ")";
    const std::vector<std::string> fields =
        stat_fields(proc_value("/proc/" + std::to_string(pid) + "/stat"));
    if (!fields.empty()) {
        // Field 22, the start time in clock ticks after boot.
        std::istringstream uptime(proc_value("/proc/uptime"));
        double up = 0;
        uptime >> up;
        const double started = stat_field(fields, 22) / double(sysconf(_SC_CLK_TCK));
        char age[128];
        snprintf(age, sizeof age, ", started %.1f s ago, having had %.1f s on a processor",
                 up - started, processor_seconds(fields));
        out += age;
    }
    out += ":\n" + threads_of(pid);
    if (with_stacks) out += "  its threads' stacks:\n" + stacks_of(pid);
    return out;
}

// What a failed test shows of a program it started: who it is and its
// state (child_state), then the end of each of its files (output, debug
// log), named by what; a file that may not be there (optional) is left out
// when it is not.
struct reported_file {
    std::string what, path;
    bool optional = false;
};
inline std::string program_side(const std::string &who, const std::string &state,
                                const std::vector<reported_file> &files) {
    std::string out = who + " " + state;
    if (out.back() != '\n') out += "\n";
    for (const reported_file &file : files) {
        if (file.optional && access(file.path.c_str(), F_OK) != 0) continue;
        out += " " + file.what + " (" + file.path + "):\n" + file_tail(file.path);
    }
    return out;
}
