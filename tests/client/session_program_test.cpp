// The real quellmoor program, started the way a player starts it, connects to
// the real test server named by its settings and identifies itself on the
// wire.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/client_version.h"
#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"
#include "tests/net/python_http_server.h"

namespace {

// The tests run on the test's own display, but the one that types gets
// a private display with a window manager, so that typed keys reach the
// client's window whatever the other tests do with theirs.
class SessionProgram : public program_under_window_manager {
  protected:
    SessionProgram() { under_window_manager = false; }

    // The client pointed at server, with extra_env.
    void start_client(const test_game_server &server) {
        program_under_window_manager::start_client(server, extra_env);
    }
    std::string file(const std::string &name) { return read_file(home + "/.Quellmoor/" + name); }

    std::vector<std::string> extra_env;
};

std::unique_ptr<test_game_server> serve(const test_pem_pair *certificate = nullptr) {
    test_game_server::settings s;
    s.script = "expect _rClient\nsend ;slogin;Ayla\\n;elogin;Hello, Ayla.\\r\\n\n";
    s.certificate = certificate;
    return std::unique_ptr<test_game_server>(new test_game_server(s));
}

TEST_F(SessionProgram, IdentifiesItselfOnTheWire) {
    auto server = serve();
    ASSERT_TRUE(server->started());
    start_client(*server);
    std::string line;
    ASSERT_TRUE(wait_for([&] {
        std::string record = server->record();
        size_t at = record.find("C:_rClient ");
        if (at == std::string::npos) return false;
        line = record.substr(at, record.find('\n', at) - at);
        return true;
    })) << server->record();
    // "_rClient", the installation's default uuid, the version.
    ASSERT_EQ(line.size(), std::string("C:_rClient DFLT 1.098-gtk-rc4").size() + 28) << line;
    EXPECT_EQ(line.substr(0, 15), "C:_rClient DFLT");
    EXPECT_EQ(line.find_first_not_of("0123456789abcdef", 15), 43u) << line;
    EXPECT_EQ(line.substr(43), " " QUELLMOOR_CLIENT_VERSION);
    EXPECT_TRUE(server->record_has("#authenticated"));
}

// The configuration files follow a session: the system file appears by the
// tick after the server sets the uuid (with the character's file, when the
// login came in that tick too), both hold the session when the player quits,
// and the next run identifies itself with the same uuid.
TEST_F(SessionProgram, ConfigurationFilesFollowTheSession) {
    // The typing needs a private display: it comes up meanwhile.
    begin_desktop();
    const std::string uuid = "quellmoor-test-uuid-0123456789abc";
    test_game_server::settings s;
    s.script = "expect _rClient\nsend ;suuid;" + uuid + ";euuid;\nsend ;slogin;Ayla\\n;elogin;\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(desktop_ready());
    // Started once: a client that ends before the uuid is saved fails the
    // test with how it ended.
    start_client(server);
    ASSERT_TRUE(wait_for([&] { return file("quellmoor.cfg").find(uuid) != std::string::npos; }));
    std::string system_file = file("quellmoor.cfg");
    EXPECT_EQ(system_file.find("<uuid>" + uuid + "</uuid>\n"), 67u) << system_file;

    const unsigned long window = wait_for_player_window().id;
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(type_line(window, "//quit"));
    ASSERT_EQ(wait_for_exit(), 0);
    EXPECT_NE(file("char_configs/Ayla.cfg").find("<name>Ayla</name>"), std::string::npos);
    EXPECT_NE(file("quellmoor.cfg").find("<curr_config>Ayla</curr_config>"), std::string::npos);
    std::string check = "xmllint --noout '" + home + "/.Quellmoor/quellmoor.cfg' '" + home +
                        "/.Quellmoor/char_configs/Ayla.cfg'";
    EXPECT_EQ(system(check.c_str()), 0);

    test_game_server::settings again;
    again.script = "expect _rClient\n";
    test_game_server second(again);
    ASSERT_TRUE(second.started());
    start_client(second);
    // Read back from the file, the uuid keeps its first 32 characters.
    ASSERT_TRUE(wait_for([&] {
        return second.record_has("C:_rClient " + uuid.substr(0, 32) + " " QUELLMOOR_CLIENT_VERSION);
    }));
}

} // namespace

// With the web server's host and port set, the sound pack fills itself from
// the server's list soon after start-up; a listed name with a leading '/' or a
// "." lands where it points inside the pack, one with ".." nowhere.
TEST_F(SessionProgram, SoundPackFillsFromTheWebServer) {
    const std::string www = folder + "/www/soundpack";
    std::filesystem::create_directories(www + "/weather");
    const std::string door = "not really ogg data, but bytes to compare";
    const std::string rain(50000, 'r');
    const std::string wind = "a name with a leading slash";
    std::ofstream(www + "/door.ogg", std::ios::binary) << door;
    std::ofstream(www + "/weather/rain.ogg", std::ios::binary) << rain;
    std::ofstream(www + "/weather/wind.ogg", std::ios::binary) << wind;
    std::ofstream(www + "/file_manifest_audio.txt", std::ios::binary)
        << "0123456789abcdef0001 " << door.size() << " door.ogg\n"
        << "0123456789abcdef0004 " << wind.size() << " /weather/./wind.ogg\n"
        << "0123456789abcdef0002 " << rain.size() << " weather/rain.ogg\n"
        << "0123456789abcdef0003 4 ../outside.ogg\n";
    ASSERT_EQ(system(("gzip -n " + www + "/file_manifest_audio.txt").c_str()), 0);
    python_http_server web(folder + "/www");
    ASSERT_NE(web.port, 0);
    auto server = serve();
    ASSERT_TRUE(server->started());
    extra_env = {"QUELLMOOR_WEB_HOST=127.0.0.1", "QUELLMOOR_WEB_PORT=" + std::to_string(web.port)};
    start_client(*server);
    ASSERT_TRUE(wait_for(
        [&] { return file("soundpack/update_manifest.lst").find("rain") != std::string::npos; },
        hang_limit_ms))
        << file("rclient_log.txt");
    EXPECT_EQ(file("soundpack/door.ogg"), door);
    EXPECT_EQ(file("soundpack/weather/rain.ogg"), rain);
    EXPECT_EQ(file("soundpack/weather/wind.ogg"), wind);
    EXPECT_FALSE(std::filesystem::exists(home + "/.Quellmoor/outside.ogg"));
}

// A web server whose list names, besides door.ogg, a file below one of the
// updater's own names; the client is pointed at it.
std::unique_ptr<python_http_server>
serve_list_naming_an_updaters_name(const std::string &folder, std::vector<std::string> *env) {
    const std::string www = folder + "/www/soundpack";
    std::filesystem::create_directories(www + "/update_manifest.lst.new");
    std::ofstream(www + "/door.ogg", std::ios::binary) << "door";
    std::ofstream(www + "/update_manifest.lst.new/x.ogg", std::ios::binary) << "oops";
    std::ofstream(www + "/file_manifest_audio.txt", std::ios::binary)
        << "0123456789abcdef0123 4 update_manifest.lst.new/x.ogg\n"
        << "0123456789abcdef0124 4 door.ogg\n";
    EXPECT_EQ(system(("gzip -n " + www + "/file_manifest_audio.txt").c_str()), 0);
    std::unique_ptr<python_http_server> web(new python_http_server(folder + "/www"));
    *env = {"QUELLMOOR_WEB_HOST=127.0.0.1", "QUELLMOOR_WEB_PORT=" + std::to_string(web->port)};
    return web;
}

// A list naming a file below one of the updater's own names leaves the
// program running with its manifest saved.
TEST_F(SessionProgram, SoundPackListCannotStopTheProgram) {
    const std::string pack = home + "/.Quellmoor/soundpack/";
    const auto web = serve_list_naming_an_updaters_name(folder, &extra_env);
    ASSERT_NE(web->port, 0);
    auto server = serve();
    ASSERT_TRUE(server->started());
    start_client(*server);
    ASSERT_TRUE(wait_for(
        [&] {
            return file("soundpack/update_manifest.lst").find(" door.ogg") != std::string::npos;
        },
        hang_limit_ms))
        << file("rclient_log.txt");
    EXPECT_FALSE(std::filesystem::exists(pack + "update_manifest.lst.new"));
    EXPECT_FALSE(client_ended());
}

// Such a folder in the pack, left by an older version, stops the updates
// with a line in the log, not the program, and is left as it is.
TEST_F(SessionProgram, AFolderLeftUnderAnUpdatersNameCannotStopTheProgram) {
    const std::string pack = home + "/.Quellmoor/soundpack/";
    const auto web = serve_list_naming_an_updaters_name(folder, &extra_env);
    ASSERT_NE(web->port, 0);
    std::filesystem::create_directories(pack + "update_manifest.lst.new");
    std::ofstream(pack + "update_manifest.lst.new/x.ogg", std::ios::binary) << "oops";
    auto server = serve();
    ASSERT_TRUE(server->started());
    start_client(*server);
    // The attempt's last line: it has given up by then.
    ASSERT_TRUE(wait_for([&] {
        const std::string log = file("rclient_log.txt");
        const size_t refused = log.find("update_manifest.lst.new' is not a regular file");
        return refused != std::string::npos &&
               log.find("Soundpack update failed?  Trying again in ten minutes.\n", refused) !=
                   std::string::npos;
    })) << file("rclient_log.txt");
    EXPECT_FALSE(client_ended());
    EXPECT_EQ(read_file(pack + "update_manifest.lst.new/x.ogg"), "oops");
}
