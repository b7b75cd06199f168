/*
 * Checks how vond_fopen_regular_file sorts a path into opened, too large, missing, not regular, a
 * link or unreadable, and which of those outcomes leave a refusal line in the log. The fixture
 * fills one temporary folder with a plain file, a FIFO, a subfolder and two symbolic links, one of
 * which points into a second folder. Each open goes through open_outcome, which runs it in a
 * guarded child. The failure code comes back as the child's result, and the bytes read come back
 * through a file, because the child's memory is not shared with the test.
 */
#include "runtime/regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/runtime/log_capture.h"
#include "tests/support/hang_guard.h"
#include "tests/support/test_files.h"

namespace {

class RegularFile : public testing::Test {
  protected:
    void SetUp() override {
        dir = make_temp_folder("qm_regular");
        write_test_file(dir + "/plain", "twelve bytes");
        write_test_file(outside + "/target", "outside");
        ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
        ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
        ASSERT_EQ(symlink("/dev/zero", (dir + "/zero").c_str()), 0);
        ASSERT_EQ(symlink((outside + "/target").c_str(), (dir + "/link").c_str()), 0);
    }
    void TearDown() override {
        remove_tree(dir);
        remove_tree(outside);
    }

    // The open's outcome, in a child so that an open that blocks fails the
    // test instead of hanging it; what it read goes to *content.
    vond_regular_file_failure open_outcome(const std::string &name, int64_t max_size, int flags) {
        // The child cannot set content itself, so the bytes it reads travel through this file;
        // when the open fails the file is never written, and every refused case expects an empty
        // content.
        std::string read_back = dir + "/read_back";
        int code = run_guarded([&] {
            // Preset to a failure value, so the child reports opened only if the call itself
            // writes that.
            vond_regular_file_failure failure = vond_regular_file_unreadable;
            FILE *file =
                vond_fopen_regular_file((dir + "/" + name).c_str(), max_size, flags, &failure);
            if (file) {
                char buffer[100] = {};
                size_t n = fread(buffer, 1, sizeof buffer, file);
                fclose(file);
                write_test_file(read_back, std::string(buffer, n));
            }
            return int(failure);
        });
        content = read_file(read_back);
        unlink(read_back.c_str());
        // The child's int result is cast back to the enum, which is why the lambda returns
        // int(failure).
        return vond_regular_file_failure(code);
    }

    // outside is made by a default member initializer, so the folder already exists when SetUp
    // writes target into it.
    std::string dir, outside = make_temp_folder("qm_regular_outside");
    std::string content;
};

TEST_F(RegularFile, OnlyARegularFileWithinTheBoundIsOpened) {
    log_capture log(3);
    const int follow = vond_regular_file_follow_links;
    struct {
        const char *name;
        int64_t max_size;
        int flags;
        vond_regular_file_failure expected;
        const char *content;
    } cases[] = {
        {"plain", 12, 0, vond_regular_file_opened, "twelve bytes"},
        {"plain", 11, 0, vond_regular_file_too_large, ""},
        {"missing", 100, 0, vond_regular_file_missing, ""},
        {"fifo", 100, 0, vond_regular_file_not_regular, ""},
        {"fifo", 100, follow, vond_regular_file_not_regular, ""},
        {"folder", 100, 0, vond_regular_file_not_regular, ""},
        {"zero", 100, 0, vond_regular_file_link, ""},
        {"zero", 100, follow, vond_regular_file_not_regular, ""},
        {"link", 100, 0, vond_regular_file_link, ""},
        {"link", 100, follow, vond_regular_file_opened, "outside"},
        {"plain/x", 100, 0, vond_regular_file_unreadable, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.flags ? " following links" : ""));
        // Each case gets its exact expected refusal line, and only the growth of its count is
        // checked; fifo, zero, link and plain each appear in more than one case, so a running
        // total would mix them up.
        std::string logged = "Refused to read file '" + dir + "/" + c.name + "' - " +
                             vond_regular_file_failure_text(c.expected);
        int before = log.count(logged);
        EXPECT_EQ(open_outcome(c.name, c.max_size, c.flags), c.expected);
        EXPECT_EQ(content, c.content);
        // Opened and missing expect no new line; every other outcome expects exactly one.
        int refused =
            c.expected != vond_regular_file_opened && c.expected != vond_regular_file_missing;
        EXPECT_EQ(log.count(logged) - before, refused);
    }
    // The too-large line names the bound that was passed (11), not the file's 12 bytes.
    EXPECT_EQ(log.count("Refused to read file '" + dir + "/plain' - too large (11 bytes at most)."),
              1);
}

TEST_F(RegularFile, QuietRefusesWithoutALogLine) {
    log_capture log(3);
    // The quiet flag still yields not_regular, but it drops the log line.
    EXPECT_EQ(open_outcome("fifo", 100, vond_regular_file_quiet), vond_regular_file_not_regular);
    EXPECT_EQ(log.count("Refused to read file"), 0);
}

} // namespace
