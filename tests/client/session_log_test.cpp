// The session log's writer on a file that takes no more, or in a folder
// that others may write to: it stops, says why once, and takes nothing
// further.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "client/session_log.h"
#include "display/text_line_store.h"
#include "runtime/config_directory.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/poll_until.h"
#include "tests/support/saved_env.h"
#include "tests/support/stepping_clock.h"

namespace {

// Hands text to the writer as the window does: 1 when all of it was taken.
int hand_text(session_log_writer &writer, const std::string &text) {
    session_log_bytes bytes(text.begin(), text.end());
    size_t length = bytes.size();
    return writer.hand(bytes, length) && length == 0;
}

TEST(SessionLogWriter, AFullDiskStopsItAndIsToldOnce) {
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    session_log_writer writer(fd, "");
    ASSERT_EQ(hand_text(writer, "[21:04:17] You see a well.\n"), 1);
    std::string why;
    ASSERT_TRUE(poll_until([&] { return !(why = writer.take_failure()).empty(); }));
    EXPECT_EQ(why, "the disk is full");
    EXPECT_EQ(writer.take_failure(), "");
    EXPECT_EQ(hand_text(writer, "[21:04:18] More.\n"), 0);
    EXPECT_EQ(writer.take_failure(), "");
}

// Its folder, or logs/ above it, opened to everyone while the log is written:
// the writer stops at its next check, naming the folder, and keeps what
// came before.
TEST(SessionLogWriter, AFolderOthersMayWriteToStopsIt) {
    log_capture log{1};
    for (const char *opened : {"logs/Ayla", "logs"}) {
        SCOPED_TRACE(opened);
        const std::string root = make_temp_folder("qm_session_log");
        const std::string file = root + "/logs/Ayla/2027-01-15_080000.txt";
        std::filesystem::create_directories(root + "/logs/Ayla");
        ASSERT_EQ(chmod((root + "/logs").c_str(), 0700), 0);
        ASSERT_EQ(chmod((root + "/logs/Ayla").c_str(), 0700), 0);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        {
            session_log_writer writer(fd, file);
            ASSERT_EQ(hand_text(writer, "[08:00:00] You see a well.\n"), 1);
            ASSERT_TRUE(poll_until([&] { return !read_file(file).empty(); }));
            ASSERT_EQ(chmod((root + "/" + opened).c_str(), 0777), 0);
            std::string why;
            ASSERT_TRUE(poll_until([&] { return !(why = writer.take_failure()).empty(); }));
            EXPECT_EQ(why, "the folder '" + root + "/" + opened +
                               "' is not used: anyone may write to it");
            EXPECT_EQ(hand_text(writer, "[08:00:01] More.\n"), 0);
        }
        EXPECT_EQ(read_file(file), "[08:00:00] You see a well.\n");
        remove_tree(root);
    }
}

// Each line is on disk within a second of the program's clock of being
// handed, second after second; the test's clock, not the machine, decides
// when that second has passed.
TEST(SessionLogWriter, WhatWasHandedIsOnDiskOnceASecondHasPassed) {
    stepping_clock clock;
    const std::string root = make_temp_folder("qm_session_log");
    const std::string file = root + "/2027-01-15_080000.txt";
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    {
        session_log_writer writer(fd, "");
        std::string expected;
        for (const char *line : {"[08:00:00] You see a well.\n", "[08:00:01] A raven calls.\n",
                                 "[08:00:03] The wind blows.\n"}) {
            SCOPED_TRACE(line);
            ASSERT_EQ(hand_text(writer, line), 1);
            expected += line;
            clock.advance_us(1000001);
            EXPECT_TRUE(poll_until([&] { return read_file(file) == expected; })) << read_file(file);
        }
        EXPECT_EQ(writer.take_failure(), "");
    }
    remove_tree(root);
}

std::string stamp_at(int64_t us) {
    const time_t t = time_t(us / 1000000);
    struct tm local;
    char text[16];
    localtime_r(&t, &local);
    strftime(text, sizeof text, "[%H:%M:%S] ", &local);
    return text;
}

// A log in a settings folder of its own, on a clock the test drives.
class SessionLog : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("HOME", home.c_str(), 1);
        ASSERT_EQ(vond_client_set_up_config_directory("Quellmoor"), 1);
    }
    void TearDown() override { remove_tree(home); }
    // The one file logged for who ("quellmoor" before a login).
    std::string logged(const std::string &who) {
        std::string file;
        for (const auto &entry :
             std::filesystem::directory_iterator(home + "/.Quellmoor/logs/" + who))
            file = entry.path().string();
        return read_file(file);
    }

    saved_env saved_home{"HOME"};
    const std::string home = make_temp_folder("qm_session_log_home");
    stepping_clock clock;
};

// Every line carries the second it arrived in, also when a line is split
// over pieces and ticks, and when a tick's second has passed before the
// next tick's first line.
TEST_F(SessionLog, EachLineCarriesTheSecondItArrivedIn) {
    const int64_t start = clock.peek_us();
    std::string expected;
    {
        session_log log;
        log.set_on(1);
        log.text("You see ", 8);
        log.text("a well.\nA raven", 15);
        EXPECT_EQ(log.tick(), "");
        expected = stamp_at(start) + "You see a well.\n" + stamp_at(start) + "A raven";
        clock.advance_us(2000000);
        log.text(" calls.\n", 8);
        EXPECT_EQ(log.tick(), "");
        clock.advance_us(1000000);
        log.text("Wind.\n", 6);
        EXPECT_EQ(log.tick(), "");
        clock.advance_us(1000000);
        log.text("Rain.\n", 6);
        expected += " calls.\n" + stamp_at(start + 3000000) + "Wind.\n" +
                    stamp_at(start + 4000000) + "Rain.\n";
    }
    EXPECT_EQ(logged("quellmoor"), expected);
}

// Text cut into pieces of every size around the sixteen bytes searched at a
// time, line ends at every place in a piece and lines of every length: each
// byte is kept in order, and each line, empty ones too, gets its stamp.
TEST_F(SessionLog, PiecesOfAnySizeKeepEveryByteAndLineEnd) {
    const std::string stamp = stamp_at(clock.peek_us());
    std::string text, stamped;
    for (size_t length = 0; length <= 40; length++) {
        std::string line;
        for (size_t i = 0; i < length; i++)
            line += char('a' + (length + i) % 26);
        text += line + "\n";
        stamped += stamp + line + "\n";
    }
    std::string expected;
    {
        session_log log;
        log.set_on(1);
        for (size_t piece : {1, 2, 7, 8, 15, 16, 17, 31, 32, 33, 48, 1000}) {
            for (size_t at = 0; at < text.size(); at += piece)
                log.text(text.data() + at, std::min(piece, text.size() - at));
            expected += stamped;
        }
        EXPECT_EQ(log.tick(), "");
    }
    EXPECT_EQ(logged("quellmoor"), expected);
}

// The main output's store followed: its text is taken whole at each tick, up
// to a login and up to a clear, and nothing from before the log was turned
// on, nor from after it was turned off.
TEST_F(SessionLog, AFollowedStoreIsLoggedAcrossLoginsAndClears) {
    const std::string stamp = stamp_at(clock.peek_us());
    vond_text_line_store store;
    auto add = [&](const char *text) { store.append(text, strlen(text), 0xFFFFFF); };
    {
        session_log log;
        log.follow(&store);
        add("Not yet logged.\n");
        log.set_on(1);
        add("Welcome");
        EXPECT_EQ(log.tick(), "");
        add(" to Quellmoor.\nName: ");
        log.login("Ayla");
        add("Ayla arrives.\n");
        log.before_clear();
        store.clear();
        add("Scrollback cleared.\n");
        EXPECT_EQ(log.tick(), "");
        add("Off now.\n");
        log.set_on(0);
        add("Never logged.\n");
        EXPECT_EQ(log.tick(), "");
        log.follow(nullptr);
    }
    EXPECT_EQ(logged("quellmoor"), stamp + "Welcome to Quellmoor.\n" + stamp + "Name: ");
    EXPECT_EQ(logged("Ayla"),
              stamp + "Ayla arrives.\n" + stamp + "Scrollback cleared.\n" + stamp + "Off now.\n");
}

// A tick that brings megabytes, more than the log's buffers hold: what
// fills them goes to the writer in the middle of the tick, and the file has
// every line whole, in order, each with its stamp.
TEST_F(SessionLog, ATickOfMegabytesIsLoggedWhole) {
    const std::string stamp = stamp_at(clock.peek_us());
    vond_text_line_store store;
    std::string flood, expected = stamp + "A storm gathers.\n";
    for (int n = 0; n < 60000; n++) {
        const std::string line =
            "Line " + std::to_string(n) + std::string(size_t(n % 97), '~') + "\n";
        flood += line;
        expected += stamp + line;
    }
    {
        session_log log;
        log.follow(&store);
        log.set_on(1);
        store.append("A storm gathers.\n", 17, 0xFFFFFF);
        EXPECT_EQ(log.tick(), "");
        store.append(flood.data(), flood.size(), 0xFFFFFF);
        EXPECT_EQ(log.tick(), "");
        log.follow(nullptr);
    }
    const std::string written = logged("quellmoor");
    EXPECT_EQ(written.size(), expected.size());
    const size_t differs = size_t(
        std::mismatch(written.begin(), written.begin() + std::min(written.size(), expected.size()),
                      expected.begin())
            .first -
        written.begin());
    EXPECT_TRUE(written == expected)
        << "first difference at byte " << differs << ": \"" << written.substr(differs, 40)
        << "\" where \"" << expected.substr(differs, 40) << "\" was due";
}

TEST(SessionLogWriter, FileNamesSortByTime) {
    const std::string earlier = session_log_file_name(1800000000);
    const std::string later = session_log_file_name(1800000000 + 86400 + 61);
    EXPECT_EQ(earlier.size(), std::string("2027-01-15_080000.txt").size()) << earlier;
    EXPECT_LT(earlier, later);
}

} // namespace
