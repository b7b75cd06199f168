// The session log's writer on a file that takes no more: it stops, says why
// once, and takes nothing further.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>

#include "client/session_log.h"
#include "tests/support/poll_until.h"

namespace {

TEST(SessionLogWriter, AFullDiskStopsItAndIsToldOnce) {
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    session_log_writer writer(fd, "");
    std::string bytes = "[21:04:17] You see a well.\n";
    ASSERT_EQ(writer.hand(bytes), 1);
    EXPECT_TRUE(bytes.empty());
    std::string why;
    ASSERT_TRUE(poll_until([&] { return !(why = writer.take_failure()).empty(); }));
    EXPECT_EQ(why, "the disk is full");
    EXPECT_EQ(writer.take_failure(), "");
    bytes = "[21:04:18] More.\n";
    EXPECT_EQ(writer.hand(bytes), 0);
    EXPECT_EQ(writer.take_failure(), "");
}

TEST(SessionLogWriter, FileNamesSortByTime) {
    const std::string earlier = session_log_file_name(1800000000);
    const std::string later = session_log_file_name(1800000000 + 86400 + 61);
    EXPECT_EQ(earlier.size(), std::string("2027-01-15_080000.txt").size()) << earlier;
    EXPECT_LT(earlier, later);
}

} // namespace
