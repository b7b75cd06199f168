/*
 * Tests the accessibility settings file: every value saved reads back, the saved file is private
 * to its owner, and unknown or damaged input keeps the defaults.
 */
#include "client/accessibility_settings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/log_capture.h"
#include "tests/support/test_files.h"

namespace {

// Each test gets a fresh temporary folder, removed with everything in it when the fixture is
// destroyed.
class AccessibilitySettings : public testing::Test {
  protected:
    ~AccessibilitySettings() override { remove_tree(folder); }
    log_capture log{1};
    std::string folder = make_temp_folder("qm_a11y_settings");
    std::string path = folder + "/accessibility.cfg";
};

TEST_F(AccessibilitySettings, WhatIsSavedIsReadBack) {
    // The same file is rewritten for each of the six pairs, so the checks after the loops see the
    // last pair, off with echo 1.
    for (int mode : {screen_reader_follow, screen_reader_on, screen_reader_off}) {
        for (int echo : {0, 1}) {
            accessibility_settings s;
            s.screen_reader = mode;
            s.speak_echo = echo;
            ASSERT_TRUE(save_accessibility_settings(path.c_str(), s));
            const accessibility_settings back = read_accessibility_settings(path.c_str());
            EXPECT_EQ(back.screen_reader, mode);
            EXPECT_EQ(back.speak_echo, echo);
        }
    }
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(read_file(path), "screen_reader off\nspeak_echo 1\n");
}

// A missing file, a damaged one or one that is no file at all gives the
// defaults for what is not understood, with a log line, never a failure.
TEST_F(AccessibilitySettings, WhatIsNotUnderstoodKeepsItsDefault) {
    EXPECT_EQ(read_accessibility_settings(path.c_str()).screen_reader, screen_reader_follow);
    // Three lines are not understood: the unknown value "loud", the out-of-range echo 7 and the
    // unknown key "volume"; the earlier valid echo 1 stays.
    write_test_file(path, "screen_reader loud\nspeak_echo 1\nspeak_echo 7\nvolume 3\n");
    const accessibility_settings s = read_accessibility_settings(path.c_str());
    EXPECT_EQ(s.screen_reader, screen_reader_follow);
    EXPECT_EQ(s.speak_echo, 1);
    EXPECT_EQ(log.count("not a setting this client knows"), 3);
    remove_tree(path);
    // A FIFO in the file's place must not stall the reader; it yields the default echo of 0.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(read_accessibility_settings(path.c_str()).speak_echo, 0);
}

} // namespace
