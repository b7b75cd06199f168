// The real quellmoor program under a file-size limit, as "ulimit -f" or
// "prlimit --fsize" leave it: the limit set and SIGXFSZ at its default in the
// child just before the exec, nothing ignored for it by the test. A write past
// the limit must fail and take that writer's failure path while the program
// runs on: a settings save keeps the old file (also one written in place), a
// sound-pack download counts as failed and the update goes on.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"
#include "tests/net/python_http_server.h"
#include "tests/net/test_pki.h"
#include "tests/support/hang_guard.h"
#include "tests/support/test_files.h"

namespace {

const rlim_t file_size_limit = 8192;

// Ayla's settings before the session: a small file, well under the limit.
const std::string old_settings = "<single_config>\n  <name>Ayla</name>\n"
                                 "  <font_size>19</font_size>\n</single_config>\n";

const std::string session_uuid = "file-size-limit-test-uuid-0123456";

class FileSizeLimitProgram : public program_under_window_manager {
  protected:
    // Sound is switched off in the system file: the audio library's JACK
    // probe keeps a database in /dev/shm for each user, and one it makes
    // under the limit is left broken, so that every later start of any JACK
    // program of that user stalls. The sound output writes no file.
    void SetUp() override {
        program_under_window_manager::SetUp();
        config = home + "/.Quellmoor";
        write_test_file(config + "/quellmoor.cfg",
                        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<system_config_list>\n"
                        "  <system_audio_enable>0</system_audio_enable>\n</system_config_list>\n");
        chmod(config.c_str(), 0700);
    }

    // Waits for done() while the client runs; false when it ends first. The
    // limit only turns a hang into a failure: it covers the client's whole
    // start on a loaded machine.
    bool wait_while_running(const std::function<bool()> &done, int ms = hang_limit_ms) {
        return wait_for([&] { return client_ended() || done(); }, ms) && !client_ended();
    }
    std::string log() const { return read_file(config + "/rclient_log.txt"); }

    // Types line once into Ayla's main window, when the X server gives it the
    // keys, and waits until the server receives it: the client runs and
    // answers the player.
    testing::AssertionResult answers_a_typed_line(const test_game_server &server,
                                                  const std::string &line) {
        x11_window_info window = wait_for_window("Quellmoor - Player Ayla");
        if (!window.id) return testing::AssertionFailure() << "no window of Ayla's";
        testing::AssertionResult typed = type_line(window.id, line);
        if (!typed) return typed;
        if (wait_while_running([&] { return sent(server).find(line + "\n") != std::string::npos; }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the typed line never reached the server";
    }

    // The home, as laid out so far, handed to the unprivileged test user as
    // a player's own: the test's folder opened for that user to reach, and
    // the CA it trusts copied where it can read it. Answers the settings
    // that point the client at that copy.
    std::vector<std::string> hand_home_to_player() {
        chmod(folder.c_str(), 0755);
        if (geteuid() == 0) {
            const std::string id = std::to_string(unprivileged_test_user);
            EXPECT_EQ(system(("chown -R " + id + ":" + id + " '" + home + "'").c_str()), 0);
        }
        const std::string ca = folder + "/ca.pem";
        write_test_file(ca, read_file(test_pki::instance().ca_file));
        chmod(ca.c_str(), 0644);
        return {"SSL_CERT_FILE=" + ca, "SSL_CERT_DIR=" + folder};
    }

    void save_past_the_limit(bool in_place);

    std::string config;
};

// Logs Ayla in, makes 60 popups (their saved places take her settings to
// about 11 KB, past the limit) and sets the uuid, all in one packet: the
// save the uuid asks for, at the next tick, holds all of them.
test_game_server::settings many_popups_server() {
    std::string tags = ";slogin;Ayla\\n;elogin;";
    for (int i = 10; i < 70; i++) {
        const std::string n = std::to_string(i);
        tags += ";swindow_create;popup-window-" + n + "\\nPopup " + n + "\\n40 10\\nlook " + n +
                "\\n;ewindow_create;";
    }
    tags += ";suuid;" + session_uuid + ";euuid;Welcome.\\r\\n";
    test_game_server::settings s;
    s.script = "expect _rClient\nsend " + tags + "\n";
    return s;
}

// A save past the limit fails as a whole: the old settings stay on disk byte
// for byte, nothing is left beside them, the log says so, and the client
// runs on. The system file, under the limit, is saved in the same go. With
// in_place, the character file is a link into a folder that takes no
// temporary: the file is written in place and the old bytes written back.
void FileSizeLimitProgram::save_past_the_limit(bool in_place) {
    ASSERT_EQ(mkdir((config + "/char_configs").c_str(), 0700), 0);
    const std::string link = config + "/char_configs/Ayla.cfg";
    const std::string locked = home + "/locked";
    const std::string file = in_place ? locked + "/Ayla.cfg" : link;
    write_test_file(file, old_settings);
    chmod(file.c_str(), 0600);
    if (in_place) {
        ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    }
    const ino_t inode = file_inode(file);
    const std::vector<std::string> env = hand_home_to_player();
    if (in_place) chmod(locked.c_str(), 0555);

    test_game_server server(many_popups_server());
    ASSERT_TRUE(server.started());
    start_client(server, env, {file_size_limit, true});
    ASSERT_TRUE(wait_while_running([&] {
        return read_file(config + "/quellmoor.cfg").find(session_uuid) != std::string::npos;
    }));

    EXPECT_EQ(read_file(file), old_settings);
    EXPECT_EQ(file_inode(file), inode);
    EXPECT_EQ(folder_names(config + "/char_configs"), std::set<std::string>{"Ayla.cfg"});
    if (in_place) {
        EXPECT_EQ(folder_names(locked), std::set<std::string>{"Ayla.cfg"});
        EXPECT_TRUE(std::filesystem::is_symlink(link));
    }
    const std::string text = log();
    const size_t failed = text.find("Unable to save config file '" + link + "'.\n");
    const size_t kept = text.find("The old settings in config file '" + link + "' were kept.\n");
    EXPECT_NE(failed, std::string::npos);
    if (in_place) {
        EXPECT_TRUE(failed != std::string::npos && kept != std::string::npos && kept > failed);
    } else {
        EXPECT_EQ(kept, std::string::npos);
    }
    EXPECT_TRUE(answers_a_typed_line(server, "say still here"));
}

TEST_F(FileSizeLimitProgram, AnAtomicSavePastTheLimitKeepsTheOldFile) {
    save_past_the_limit(false);
}

TEST_F(FileSizeLimitProgram, AnInPlaceSavePastTheLimitWritesTheOldBytesBack) {
    save_past_the_limit(true);
}

// The debug log already past the limit when the client starts, and a line
// logged before the main loop starts (a connection.xml others may read
// draws a warning): the line is lost, the old log stays as it was, and the
// client runs on and answers the player.
TEST_F(FileSizeLimitProgram, ADebugLogPastTheLimitAtStartUpLosesTheLineOnly) {
    std::string old_log;
    while (old_log.size() < 2 * file_size_limit)
        old_log += "a line of an earlier run\n";
    write_test_file(config + "/rclient_log.txt", old_log);
    const std::string connection = config + "/connection.xml";
    write_test_file(connection, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<connection>\n"
                                "<web_site_url>http://quellmoor.example/</web_site_url>\n"
                                "</connection>\n");
    ASSERT_EQ(chmod(connection.c_str(), 0644), 0);
    test_game_server::settings s;
    s.script = "expect _rClient\nsend ;slogin;Ayla\\n;elogin;Welcome.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server, {}, {file_size_limit, false});
    EXPECT_TRUE(answers_a_typed_line(server, "say still here"));
    const std::string now = log();
    EXPECT_TRUE(now == old_log) << now.size() << " bytes, " << old_log.size() << " before";
}

// A listed sound file larger than the limit: its download fails and the
// update goes on with the files after it, which arrive; the big file is
// neither in the pack nor in its manifest, and the client runs on.
TEST_F(FileSizeLimitProgram, ASoundFilePastTheLimitFailsAndTheUpdateGoesOn) {
    const std::string www = folder + "/www/soundpack";
    const std::string pack = config + "/soundpack/";
    const std::string first = "the first file, before the big one";
    const std::string big(3 * file_size_limit, 'b');
    const std::string last = "the last file, after the big one";
    write_test_file(www + "/first.ogg", first);
    write_test_file(www + "/big.ogg", big);
    write_test_file(www + "/last.ogg", last);
    write_test_file(www + "/file_manifest_audio.txt.gz",
                    gzip_text("0123456789abcdef0001 " + std::to_string(first.size()) +
                              " first.ogg\n"
                              "0123456789abcdef0002 " +
                              std::to_string(big.size()) +
                              " big.ogg\n"
                              "0123456789abcdef0003 " +
                              std::to_string(last.size()) + " last.ogg\n"));
    python_http_server web(folder + "/www");
    ASSERT_NE(web.port, 0);
    test_game_server::settings s;
    s.script = "expect _rClient\nsend ;slogin;Ayla\\n;elogin;Welcome.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server,
                 {"QUELLMOOR_WEB_HOST=127.0.0.1", "QUELLMOOR_WEB_PORT=" + std::to_string(web.port)},
                 {file_size_limit, false});

    // The manifest is written when the update has gone through the list.
    ASSERT_TRUE(wait_while_running([&] {
        return read_file(pack + "update_manifest.lst").find(" last.ogg\n") != std::string::npos;
    }));
    EXPECT_EQ(read_file(pack + "first.ogg"), first);
    EXPECT_EQ(read_file(pack + "last.ogg"), last);
    EXPECT_FALSE(std::filesystem::exists(pack + "big.ogg"));
    const std::string manifest = read_file(pack + "update_manifest.lst");
    EXPECT_NE(manifest.find(" first.ogg\n"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("big.ogg"), std::string::npos) << manifest;
    EXPECT_NE(log().find("Error in vond_http_downloader::download(), http data fetch failed.\n"),
              std::string::npos);
    EXPECT_TRUE(answers_a_typed_line(server, "say still here"));
}

} // namespace
