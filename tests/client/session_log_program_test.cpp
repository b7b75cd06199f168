// The log of every session on the running client: the files it leaves on
// disk, their mode and the time in front of each line, a password typed at
// an echo-off prompt, and a log that cannot be written while playing (its
// folder removed, a file-size limit, a full disk).
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"
#include "tests/support/own_mounts.h"

namespace {

const char stopped_words[] = "cannot be written (";

struct log_fault;

class SessionLogProgram : public program_under_window_manager {
  protected:
    void TearDown() override {
        if (!mounted.empty()) {
            EXPECT_EQ(umount2(mounted.c_str(), MNT_DETACH), 0) << mounted;
        }
        program_under_window_manager::TearDown();
    }
    // Plays on while the log meets the fault f.
    void play_until_the_log_stops(const log_fault &f);
    std::string mounted;
    // The log files in folder (under logs/), oldest name first.
    std::vector<std::string> logs_in(const std::string &folder) {
        std::vector<std::string> found;
        std::error_code error;
        for (const auto &entry :
             std::filesystem::directory_iterator(settings() + "logs/" + folder, error))
            found.push_back(entry.path().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    std::string only_log(const std::string &folder) {
        const std::vector<std::string> found = logs_in(folder);
        return found.size() == 1 ? read_file(found[0]) : std::string();
    }
    size_t count(const std::string &text, const std::string &part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            n++;
        return n;
    }
};

// Seconds since local midnight of t.
int local_second(time_t t) {
    struct tm local;
    localtime_r(&t, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

// Every line of log starts with a time "[HH:MM:SS] " within [from, to]
// (local time, across midnight too); the first line that does not, if any.
std::string line_without_its_time(const std::string &log, time_t from, time_t to) {
    static const std::regex stamp(R"(^\[(\d\d):(\d\d):(\d\d)\] )");
    const int first = local_second(from);
    const int span = int(to - from);
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        std::smatch m;
        if (!std::regex_search(line, m, stamp)) return line;
        const int second = std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]);
        if ((second - first + 86400) % 86400 > span) return line;
        start = end + 1;
    }
    return "";
}

// The text before the login in the client's own folder, the character's in
// hers, each line with the time it came, the files the player's alone; the
// password typed at the server's echo-off prompt is in neither.
TEST_F(SessionLogProgram, EachLineWithItsTimeAndNoPassword) {
    keep_on({"log_every_session"});
    test_game_server::settings s;
    s.script = "expect _rClient\n"
               "send Welcome to the Crooked Lantern.\\r\\n\n"
               "send ;slogin;Ayla\\n;elogin;Hello, Ayla.\\r\\nPassword: \\xff\\xfe\\x01\n"
               "expect hunter2x\n"
               "send \\xff\\xfd\\x01\\r\\nYour bank is open.\\r\\n\n"
               "expect look\n"
               "send You see a well.\\tIt is deep.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    const time_t from = time(nullptr);
    start_client(server);
    const unsigned long window = wait_for_player_window().id;
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(type_line(window, "hunter2x"));
    ASSERT_TRUE(wait_for([&] { return server.record_has("C:hunter2x"); })) << sent(server);
    // The echo is back on once the text behind the server's DO ECHO is in.
    ASSERT_TRUE(wait_for([&] { return only_log("Ayla").find("Your bank") != std::string::npos; }))
        << only_log("Ayla");
    ASSERT_TRUE(type_line(window, "look"));
    ASSERT_TRUE(wait_for([&] { return only_log("Ayla").find("It is deep") != std::string::npos; }))
        << only_log("Ayla");
    const time_t to = time(nullptr);

    const std::string before = only_log("quellmoor");
    const std::string ayla = only_log("Ayla");
    EXPECT_NE(before.find("] Welcome to the Crooked Lantern.\n"), std::string::npos) << before;
    // The login's own batch may still go to the first file; what follows is hers.
    EXPECT_EQ(before.find("Your bank is open"), std::string::npos) << before;
    EXPECT_NE(ayla.find("] Your bank is open.\n"), std::string::npos) << ayla;
    EXPECT_NE(ayla.find(">look<"), std::string::npos) << ayla;
    // Tabs as Save Logfile keeps them: blanks to the next eighth column.
    EXPECT_NE(ayla.find("You see a well.        It is deep.\n"), std::string::npos) << ayla;
    EXPECT_EQ(line_without_its_time(before, from, to), "") << before;
    EXPECT_EQ(line_without_its_time(ayla, from, to), "") << ayla;
    EXPECT_EQ(ayla.find("hunter2x"), std::string::npos) << ayla;
    EXPECT_EQ(before.find("hunter2x"), std::string::npos) << before;
    const std::vector<std::string> files = {logs_in("Ayla").at(0), logs_in("quellmoor").at(0)};
    for (const std::string &file : files) {
        EXPECT_TRUE(std::regex_search(file, std::regex(R"(/\d{4}-\d\d-\d\d_\d{6}\.txt$)"))) << file;
        struct stat st;
        ASSERT_EQ(lstat(file.c_str(), &st), 0) << file;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << file;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << file;
    }
    leave(window);
}

// A log that cannot go on (its folder removed or opened to everyone, a
// file-size limit, a full disk): the player is told once, play goes on, and
// the settings are kept.
struct log_fault {
    const char *name;
    rlim_t file_size;
    const char *why;
    // A disk of this many bytes holds the logs: a tmpfs in a mount
    // namespace of the test's own, which the client it starts shares.
    int disk_size = 0;
    bool open_folder = false;
};

void SessionLogProgram::play_until_the_log_stops(const log_fault &f) {
    SCOPED_TRACE(f.name);
    std::filesystem::remove_all(settings());
    keep_on({"log_every_session"});
    if (f.disk_size) {
        const std::string logs = settings() + "logs";
        ASSERT_EQ(mkdir(logs.c_str(), 0700), 0);
        const std::string options = "size=" + std::to_string(f.disk_size) + ",mode=0700";
        ASSERT_EQ(mount("qm_full_log", logs.c_str(), "tmpfs", 0, options.c_str()), 0)
            << strerror(errno);
        mounted = logs;
    }
    test_game_server::settings s;
    s.script = "expect _rClient\n"
               "send ;slogin;Ayla\\n;elogin;Hello, Ayla.\\r\\n\n"
               "expect fill\n"
               "numbered 3000 A line of the evening's long tale, told again and again\n"
               "expect look\n"
               "send You see a well.\\r\\n\n"
               "expect west\n"
               "send You walk west.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    spawn_limits limits;
    limits.file_size = f.file_size;
    start_client(server, {}, limits);
    const unsigned long window = wait_for_player_window().id;
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(type_line(window, "ready"));
    ASSERT_TRUE(wait_for([&] { return only_log("Ayla").find(">ready<") != std::string::npos; }));
    if (f.open_folder)
        std::filesystem::permissions(settings() + "logs/Ayla", std::filesystem::perms::all);
    else if (!f.file_size && !f.disk_size)
        std::filesystem::remove_all(settings() + "logs/Ayla");
    ASSERT_TRUE(type_line(window, "fill"));
    const std::string output = folder + "/client.out";
    ASSERT_TRUE(wait_for([&] { return read_file(output).find(f.why) != std::string::npos; }))
        << read_file(output);
    ASSERT_TRUE(type_line(window, "look"));
    ASSERT_TRUE(type_line(window, "west"));
    ASSERT_TRUE(wait_for([&] { return server.record_has("C:west"); })) << sent(server);
    leave(window);
    EXPECT_EQ(count(read_file(output), stopped_words), 1u) << read_file(output);
    EXPECT_NE(
        read_file(settings() + "keeping.cfg").find("<log_every_session>1</log_every_session>"),
        std::string::npos);
    if (f.file_size) {
        struct stat st;
        ASSERT_EQ(stat(logs_in("Ayla").at(0).c_str(), &st), 0);
        EXPECT_LE(rlim_t(st.st_size), f.file_size);
    }
    std::filesystem::remove(output);
}

TEST_F(SessionLogProgram, ALogThatCannotBeWrittenStopsAndPlayGoesOn) {
    const log_fault faults[] = {
        {"folder removed", 0, "the file or its folder was removed"},
        {"folder opened to everyone", 0, "/logs/Ayla' is not used: anyone may write", 0, true},
        {"file-size limit", 64 * 1024, "the file-size limit is reached"},
    };
    for (const log_fault &f : faults)
        ASSERT_NO_FATAL_FAILURE(play_until_the_log_stops(f));
}

// The same on a disk that fills up under the log, as /dev/full does for the
// writer.
TEST_F(SessionLogProgram, AFullDiskStopsTheLogAndPlayGoesOn) {
    // Unsharing the mount namespace gives this thread, which starts the
    // client, mounts of its own; the machine's stay as they are.
    if (unshare(CLONE_NEWNS) != 0) {
        if (mount_refused_here(errno))
            GTEST_SKIP() << "no mount namespace of its own here: " << strerror(errno);
        FAIL() << "unshare: " << strerror(errno);
    }
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << strerror(errno);
    ASSERT_NO_FATAL_FAILURE(
        play_until_the_log_stops({"full disk", 0, "the disk is full", 64 * 1024}));
}

// A disconnect, then a new connection: its text before the login goes to a
// new file named for the session, not to the last character's, and the
// login starts her next file.
TEST_F(SessionLogProgram, EachConnectionStartsItsOwnFiles) {
    keep_on({"log_every_session"});
    test_game_server::settings s;
    s.script = "expect _rClient\n"
               "send Welcome to the Crooked Lantern.\\r\\n\n"
               "send ;slogin;Ayla\\n;elogin;Hello, Ayla.\\r\\n\n"
               "expect look\n"
               "send You see a well.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server);
    const unsigned long window = wait_for_player_window().id;
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(type_line(window, "look"));
    ASSERT_TRUE(wait_for([&] { return only_log("Ayla").find("a well") != std::string::npos; }))
        << only_log("Ayla");
    ASSERT_TRUE(type_line(window, "//disconnect"));
    ASSERT_NE(wait_for_window("Quellmoor").id, 0u) << sent(server);
    ASSERT_TRUE(type_line(window, "connect"));
    ASSERT_NE(wait_for_player_window().id, 0u) << sent(server);
    ASSERT_TRUE(type_line(window, "look"));
    ASSERT_TRUE(wait_for([&] {
        const std::vector<std::string> files = logs_in("Ayla");
        return files.size() == 2 && read_file(files[1]).find("a well") != std::string::npos;
    })) << sent(server);
    leave(window);

    const std::vector<std::string> before = logs_in("quellmoor");
    ASSERT_EQ(before.size(), 2u);
    for (const std::string &file : before)
        EXPECT_EQ(count(read_file(file), "] Welcome to the Crooked Lantern.\n"), 1u) << file;
    EXPECT_NE(read_file(before[1]).find("] Connecting to server..."), std::string::npos)
        << read_file(before[1]);
    for (const std::string &file : logs_in("Ayla")) {
        const std::string ayla = read_file(file);
        EXPECT_EQ(ayla.find("Welcome"), std::string::npos) << ayla;
        EXPECT_EQ(count(ayla, "You see a well.\n"), 1u) << ayla;
    }
}

} // namespace
