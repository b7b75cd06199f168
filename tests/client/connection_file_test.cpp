/*
 * Checks how connection.xml in the client's configuration directory is read, with each test
 * running under a fresh temporary HOME. SetUp creates that directory, points HOME at it, builds
 * the configuration directory, then clears the environment variables and game settings; TearDown
 * clears them again and deletes the directory. The tests cover values taken from the file,
 * environment variables that override them, a save that leaves the file untouched, values refused
 * with a logged reason while defaults stay, a warning for a file others can read, and a return of
 * 0 for a file that is ignored or missing.
 */
#include "client/connection_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "client/game_settings.h"
#include "client/rconfig.h"
#include "runtime/config_directory.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/saved_env.h"

namespace {

// These are cleared before and after each test, so a value set in the calling shell or by an
// earlier test cannot override what the file says.
const char *const variables[] = {"QUELLMOOR_HOST", "QUELLMOOR_PORT", "QUELLMOOR_PASSWORD",
                                 "QUELLMOOR_WEB_HOST"};

class ConnectionFile : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qm_connection_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        setenv("HOME", home.c_str(), 1);
        // The directory must exist before write() can create connection.xml inside it.
        ASSERT_EQ(vond_client_set_up_config_directory("Quellmoor"), 1);
        path = home + "/.Quellmoor/connection.xml";
        clear();
    }
    void TearDown() override {
        clear();
        std::string command = "rm -rf '" + home + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << command;
    }
    void clear() {
        for (const char *name : variables)
            unsetenv(name);
        game_settings_set_configured("", 0, "", "");
        game_settings_set_web_addresses("", "");
    }
    // The mode is set after writing because ofstream only applies a mode when it creates a file;
    // an existing file would keep its old one.
    void write(const std::string &text, mode_t mode = 0600) {
        std::ofstream(path, std::ios::binary) << text;
        chmod(path.c_str(), mode);
    }
    std::string contents() {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    debug_log_capture log{3};
    saved_env saved_home{"HOME"};
    std::string home, path;
};

// The &amp; entity must come back decoded as "s&cret7", which shows the file goes through an XML
// parser rather than a text match.
const char *const full_file = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                              "<connection>\n"
                              "  <game_server_host>game.example</game_server_host>\n"
                              "  <game_server_port>4100</game_server_port>\n"
                              "  <packet_link_password>s&amp;cret7</packet_link_password>\n"
                              "  <web_server_host>www.example</web_server_host>\n"
                              "  <web_site_url>https://www.example/</web_site_url>\n"
                              "  <game_pages_url>http://www.example:8080/</game_pages_url>\n"
                              "</connection>\n";

TEST_F(ConnectionFile, SettingsComeFromTheFileAndTheEnvironmentStillWins) {
    write(full_file);
    ASSERT_EQ(load_connection_file(), 1);
    EXPECT_STREQ(game_server_host(), "game.example");
    EXPECT_EQ(game_server_port(), 4100);
    EXPECT_STREQ(packet_link_password(), "s&cret7");
    EXPECT_STREQ(web_server_host(), "www.example");
    EXPECT_STREQ(web_site_url(), "https://www.example/");
    EXPECT_STREQ(game_pages_url(), "http://www.example:8080/");
    setenv("QUELLMOOR_HOST", "localhost", 1);
    setenv("QUELLMOOR_PASSWORD", "fromenv", 1);
    // An empty variable counts as unset here, so the port from the file, 4100, still applies.
    setenv("QUELLMOOR_PORT", "", 1); // empty: the file's value stays
    EXPECT_STREQ(game_server_host(), "localhost");
    EXPECT_STREQ(packet_link_password(), "fromenv");
    EXPECT_EQ(game_server_port(), 4100);
    // Read, never written: a save leaves it byte for byte; the password
    // never reaches the log.
    rconfig_reset_all();
    RConfig::setup_default_config(nullptr);
    // Saving rewrites the system configuration but must leave connection.xml exactly as it was
    // written.
    ASSERT_EQ(save_system_config(), 1);
    EXPECT_EQ(contents(), full_file);
    EXPECT_FALSE(log.contains("s&cret7"));
    EXPECT_FALSE(log.contains("can be read by group or others"));
    rconfig_reset_all();
}

TEST_F(ConnectionFile, UnusableValuesAreRefused) {
    struct {
        const char *element;
        std::string value;
        const char *why;
    } cases[] = {
        {"game_server_host", std::string(256, 'h'), "game_server_host is longer than 255"},
        {"game_server_port", "70000", "game_server_port is not a port number"},
        {"game_server_port", "12ab", "game_server_port is not a port number"},
        {"web_site_url", "ftp://www.example/", "web_site_url is not an http or https address"},
        {"game_pages_url", "javascript:alert(1)", "game_pages_url is not an http or https"},
        {"game_pages_url", "https://", "game_pages_url is not an http or https"},
    };
    // Each case overwrites the file, and the load still returns 1: only the bad value is refused.
    // After the loop the settings still hold their defaults, including port 3020.
    for (const auto &c : cases) {
        write(std::string("<connection><") + c.element + ">" + c.value + "</" + c.element +
              "></connection>");
        EXPECT_EQ(load_connection_file(), 1);
        EXPECT_TRUE(log.contains(c.why)) << c.element;
    }
    EXPECT_STREQ(game_server_host(), "");
    EXPECT_EQ(game_server_port(), 3020);
    EXPECT_STREQ(web_site_url(), "");
    EXPECT_STREQ(game_pages_url(), "");
    // 255 characters is the longest host that is accepted, one less than the 256 refused above.
    write(std::string("<connection><game_server_host>") + std::string(255, 'h') +
          "</game_server_host></connection>");
    EXPECT_EQ(load_connection_file(), 1);
    EXPECT_EQ(std::string(game_server_host()), std::string(255, 'h'));
}

TEST_F(ConnectionFile, ReadableByOthersIsWarnedAndBadFilesAreIgnored) {
    // A file that is readable by everyone is still loaded (1); it only draws a warning.
    write(full_file, 0644);
    EXPECT_EQ(load_connection_file(), 1);
    EXPECT_TRUE(log.contains("can be read by group or others"));
    clear();
    // This declaration lacks the encoding that full_file has, so load returns 0 and the host stays
    // empty.
    write("<?xml version=\"1.0\"?>\n<connection><game_server_host>x</game_server_host>"
          "</connection>");
    EXPECT_EQ(load_connection_file(), 0);
    EXPECT_STREQ(game_server_host(), "");
    // A missing file also gives 0.
    unlink(path.c_str());
    EXPECT_EQ(load_connection_file(), 0);
}

} // namespace
