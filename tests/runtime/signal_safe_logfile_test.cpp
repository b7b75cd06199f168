/*
 * Tests the signal-safe number formatters and the vond_signal_safe_logfile writer. Covered are
 * append mode, null text, a nesting limit held in the public depth counter, and write failures
 * that are logged once and logged again only after a write has succeeded. The tests set fd and
 * depth directly to force these cases.
 */
#include "runtime/signal_safe_logfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "runtime/debug_log.h"
#include "tests/runtime/log_capture.h"

namespace {

struct number_case {
    int64_t value;
    const char *text;
};

TEST(SignalSafeLogfile, FormatsNumbers) {
    // INT64_MIN is included because its magnitude is one more than INT64_MAX's.
    const number_case ints[] = {{0, "0"},
                                {-5, "-5"},
                                {1234567890, "1234567890"},
                                {INT64_MAX, "9223372036854775807"},
                                {INT64_MIN, "-9223372036854775808"}};
    char buf[32];
    for (const number_case &c : ints) {
        // The return value is the number of characters written, without the terminator, so it
        // matches strlen.
        EXPECT_EQ(vond_signal_safe_format_int(buf, sizeof buf, c.value), (int)strlen(c.text));
        EXPECT_STREQ(buf, c.text);
    }
    const struct {
        uint64_t value;
        const char *text;
    } hexes[] = {{0, "0x0"}, {255, "0xff"}, {0x1000, "0x1000"}, {UINT64_MAX, "0xffffffffffffffff"}};
    for (const auto &c : hexes) {
        vond_signal_safe_format_hex64(buf, sizeof buf, c.value);
        EXPECT_STREQ(buf, c.text);
    }
    // A small buffer is cut, never overrun.
    char small[4] = {'#', '#', '#', '#'};
    // With size 3, only two characters fit before the terminator: -12345 becomes "-1" and the call
    // returns 2, and small[3] keeping its '#' shows that nothing past the given size is touched.
    EXPECT_EQ(vond_signal_safe_format_int(small, 3, -12345), 2);
    EXPECT_STREQ(small, "-1");
    EXPECT_EQ(small[3], '#');
}

class SignalSafeLogfileFile : public ::testing::Test {
  protected:
    void SetUp() override {
        path = log.folder() + "/safe.txt";
        // The writer's own errors only go to a debug log that is already open.
        vond_client_debug_printf("start\n");
    }
    log_capture log{1};
    std::string path;
};

TEST_F(SignalSafeLogfileFile, WritesAppendAndNumbers) {
    {
        vond_signal_safe_logfile f;
        ASSERT_EQ(f.open_append(path.c_str()), 1);
        EXPECT_EQ(f.write("a="), 1);
        EXPECT_EQ(f.write_int(-5), 1);
        // A null text is written as "(null)", as the final file content shows.
        EXPECT_EQ(f.write(nullptr), 1);
        f.close();
        EXPECT_FALSE(f.is_open());
    }
    // Opening again in append mode keeps "a=-5(null)", and "0xff" follows it.
    vond_signal_safe_logfile f;
    ASSERT_EQ(f.open_append(path.c_str()), 1);
    EXPECT_EQ(f.write_hex64(255), 1);
    f.close();
    EXPECT_EQ(read_file(path), "a=-5(null)0xff");
    EXPECT_EQ(f.open_append((log.folder() + "/no/such/file").c_str()), 0);
}

TEST_F(SignalSafeLogfileFile, NestingLimitDropsThe26thWrite) {
    vond_signal_safe_logfile f;
    ASSERT_EQ(f.open_append(path.c_str()), 1);
    // At depth 24 this write is the 25th and is allowed; at 25 the next write is refused with 0,
    // depth is left as it was, and the limiter line is logged.
    f.depth = 24; // as if 24 writes were active around this one
    EXPECT_EQ(f.write("25th"), 1);
    f.depth = 25;
    EXPECT_EQ(f.write("26th"), 0);
    EXPECT_EQ(f.depth.load(), 25);
    f.depth = 0;
    f.close();
    EXPECT_EQ(read_file(path), "25th");
    EXPECT_EQ(log.count("recursion limiter triggered."), 1);
}

TEST_F(SignalSafeLogfileFile, FailuresAreReportedOncePerRun) {
    vond_signal_safe_logfile f;
    int read_only = open("/dev/null", O_RDONLY);
    ASSERT_GE(read_only, 0);
    // Writing to a descriptor opened read-only fails, which forces the failure path.
    f.fd = read_only;
    EXPECT_EQ(f.write("x"), 0);
    EXPECT_EQ(f.write("x"), 0);
    EXPECT_EQ(log.count("write failed."), 1);

    int writable = open("/dev/null", O_WRONLY);
    // A successful write arms the report again, so the next failure logs a second line.
    f.fd = writable;
    EXPECT_EQ(f.write("x"), 1);
    f.fd = read_only;
    EXPECT_EQ(f.write("x"), 0);
    EXPECT_EQ(log.count("write failed."), 2);
    close(read_only);
    // fd is pointed back at the writable descriptor, so close() closes that one and not read_only,
    // which is already closed.
    f.fd = writable;
    f.close();
}

} // namespace
