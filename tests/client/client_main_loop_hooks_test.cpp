/*
 * Checks the client's main-loop hooks by the text they print to stdout. A stall report prints only
 * for a duration whose size is above one second, and names the section that startup and a watchdog
 * tick recorded. Each test clears section_name and last_section_name afterwards, since the hooks
 * read these globals.
 */
#include "client/client_main_loop_hooks.h"

#include <gtest/gtest.h>

#include <string>

#include "net/main_loop.h"

namespace {

std::string stall_output(double seconds) {
    testing::internal::CaptureStdout();
    main_loop_hook_stall_report(seconds);
    return testing::internal::GetCapturedStdout();
}

TEST(ClientMainLoopHooks, StallReportThreshold) {
    // Cleared first, so the first reports name no section.
    last_section_name = nullptr;
    const struct {
        double seconds;
        const char *printed;
    } cases[] = {
        {1.0, ""},
        {-1.0, ""},
        {0.02, ""},
        {1.001, "Main loop stall detected - 1.001 seconds.\n"},
        {-2.5, "Main loop stall detected - -2.500 seconds.\n"},
    };
    // 1.0 prints nothing while 1.001 prints, and -2.5 prints though negative.
    for (const auto &c : cases)
        EXPECT_EQ(stall_output(c.seconds), c.printed) << c.seconds;

    main_loop_hook_startup();
    main_loop_hook_watchdog_tick();
    EXPECT_STREQ(last_section_name, "boot complete");
    EXPECT_EQ(stall_output(1.2),
              "Main loop stall detected - 1.200 seconds, section boot complete.\n");
    section_name = nullptr;
    last_section_name = nullptr;
}

TEST(ClientMainLoopHooks, CrashReportNamesSection) {
    section_name = nullptr;
    testing::internal::CaptureStdout();
    main_loop_hook_crash_report();
    std::string unset = testing::internal::GetCapturedStdout();
    EXPECT_NE(unset.find("\nLast Time: "), std::string::npos);
    EXPECT_NE(unset.find("Stack backtrace"), std::string::npos);
    // 17 is the length of "\nSection: (null)\n".
    EXPECT_EQ(unset.substr(unset.size() - 17), "\nSection: (null)\n");

    main_loop_hook_startup();
    testing::internal::CaptureStdout();
    main_loop_hook_crash_report();
    std::string set = testing::internal::GetCapturedStdout();
    // 24 is the length of "\nSection: boot complete\n".
    EXPECT_EQ(set.substr(set.size() - 24), "\nSection: boot complete\n");
    section_name = nullptr;
}

TEST(ClientMainLoopHooks, InstalledTableGivesExitStatusOne) {
    install_client_main_loop_hooks();
    EXPECT_EQ(vond_server_main_finish(), 1);
}

} // namespace
