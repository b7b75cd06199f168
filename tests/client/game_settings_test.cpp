/*
 * Tests the settings getters: with nothing set, the hosts and password are empty and the port is
 * 3020. Values given to game_settings_set_configured are returned until a non-empty QUELLMOOR_*
 * environment variable overrides them. A bad port, configured or from the environment, falls back
 * to 3020 with a log line.
 */
#include "client/game_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/debug_log_capture.h"

namespace {

class GameSettings : public testing::Test {
  protected:
    // Both the environment and the configuration are process-wide, so clearing them before and
    // after each test keeps values out of the next one.
    GameSettings() { clear(); }
    ~GameSettings() override { clear(); }
    void clear() {
        for (const char *name :
             {"QUELLMOOR_HOST", "QUELLMOOR_PORT", "QUELLMOOR_PASSWORD", "QUELLMOOR_WEB_HOST"})
            unsetenv(name);
        game_settings_set_configured("", 0, "", "");
    }
};

TEST_F(GameSettings, NothingIsBuiltIn) {
    EXPECT_STREQ(game_server_host(), "");
    EXPECT_STREQ(packet_link_password(), "");
    EXPECT_STREQ(web_server_host(), "");
    EXPECT_EQ(game_server_port(), 3020);
}

TEST_F(GameSettings, EnvironmentOverridesTheConfiguration) {
    game_settings_set_configured("game.example", 4000, "configured", "www.example");
    EXPECT_STREQ(game_server_host(), "game.example");
    EXPECT_EQ(game_server_port(), 4000);
    EXPECT_STREQ(packet_link_password(), "configured");
    EXPECT_STREQ(web_server_host(), "www.example");

    setenv("QUELLMOOR_HOST", "localhost", 1);
    setenv("QUELLMOOR_PORT", "4100", 1);
    setenv("QUELLMOOR_PASSWORD", "fromenv", 1);
    setenv("QUELLMOOR_WEB_HOST", "web.local", 1);
    EXPECT_STREQ(game_server_host(), "localhost");
    EXPECT_EQ(game_server_port(), 4100);
    EXPECT_STREQ(packet_link_password(), "fromenv");
    EXPECT_STREQ(web_server_host(), "web.local");

    // An empty variable counts as unset.
    setenv("QUELLMOOR_HOST", "", 1);
    EXPECT_STREQ(game_server_host(), "game.example");
}

TEST_F(GameSettings, BadPortsFallBackWithALogLine) {
    debug_log_capture log(1);
    // Null strings are accepted, and 70000 is above 65535, so this configured port is refused.
    game_settings_set_configured(nullptr, 70000, nullptr, nullptr);
    EXPECT_EQ(game_server_port(), 3020);
    // Each is refused: 0 and 65536 are out of range, -1 is negative, "12ab" has trailing text, "
    // 80" has a leading space, and the last overflows.
    for (const char *text : {"0", "65536", "-1", "12ab", " 80", "99999999999999999999"}) {
        setenv("QUELLMOOR_PORT", text, 1);
        EXPECT_EQ(game_server_port(), 3020) << text;
    }
    // 65535 is the highest port and is accepted.
    setenv("QUELLMOOR_PORT", "65535", 1);
    EXPECT_EQ(game_server_port(), 65535);
    EXPECT_TRUE(log.contains("QUELLMOOR_PORT '12ab' is not a port number, using 3020."));
}

} // namespace
