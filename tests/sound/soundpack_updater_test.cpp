#include "sound/soundpack_updater.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/lock_file.h"
#include "tests/net/python_http_server.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/deep_folder.h"
#include "tests/support/hang_guard.h"
#include "tests/support/test_files.h"

namespace {

const int64_t six_hours = 21600000, ten_minutes = 600000;

struct soundpack_updater_fixture : ::testing::Test {
    void SetUp() override {
        root = make_temp_folder("soundpack_updater");
        config = root + "/config";
        pack = config + "/soundpack/";
        mkdir((root + "/www").c_str(), 0700);
        mkdir((root + "/www/soundpack").c_str(), 0700);
        mkdir(config.c_str(), 0700);
        std::string list;
        for (const char *name : listed) {
            // Served where a folder holds no file of the same name.
            if (!strcmp(name, "door.ogg") || strstr(name, "/x.ogg"))
                write_test_file(root + "/www/soundpack/" + name, "new door");
            list += std::string("0123456789abcdef0000 8 ") + name + "\n";
        }
        write_test_file(root + "/www/soundpack/file_manifest_audio.txt.gz", gzip_text(list));
    }
    void TearDown() override { remove_tree(root); }

    int64_t attempt(int port) {
        vond_soundpack::updater_server server = {};
        strcpy(server.host, "127.0.0.1");
        server.port = port;
        return vond_soundpack::run_update_attempt(config.c_str(), server);
    }

    std::string root, config, pack;
    static constexpr const char *listed[] = {"door.ogg",
                                             "custom/door.ogg",
                                             "custom",
                                             "download.lck",
                                             "update_manifest.lst",
                                             "update_exclude.lst",
                                             "tmp/update.tmp",
                                             "update_manifest.lst.new/x.ogg",
                                             "update_manifest.lst/x.ogg",
                                             "update_exclude.lst/x.ogg",
                                             "download.lck/x.ogg",
                                             "/custom/door.ogg",
                                             "./update_manifest.lst.new/x.ogg",
                                             "//tmp/update.tmp"};
};

} // namespace

TEST_F(soundpack_updater_fixture, fetches_the_pack_but_never_its_own_files_or_the_players) {
    log_capture log(3);
    python_http_server server(root + "/www");
    ASSERT_NE(server.port, 0);
    mkdir(pack.c_str(), 0700);
    mkdir((pack + "custom").c_str(), 0700);
    write_test_file(pack + "custom/door.ogg", "the player's own");
    write_test_file(pack + "update_exclude.lst", "# nothing excluded\n");

    EXPECT_EQ(attempt(server.port), six_hours);
    EXPECT_EQ(read_file(pack + "door.ogg"), "new door");
    EXPECT_EQ(read_file(pack + "custom/door.ogg"), "the player's own");
    EXPECT_EQ(read_file(pack + "update_exclude.lst"), "# nothing excluded\n");
    for (const char *own :
         {"update_manifest.lst", "update_manifest.lst.new", "update_exclude.lst", "download.lck"})
        EXPECT_FALSE(std::filesystem::is_directory(pack + own)) << own;
    EXPECT_NE(read_file(pack + "update_manifest.lst").find(" door.ogg\n"), std::string::npos);
    EXPECT_EQ(
        log.count("Error loading manifest file '" + pack + "update_manifest.lst', creating new."),
        1);
    EXPECT_EQ(log.count("1/1 files successfully updated."), 1);
    EXPECT_EQ(log.count("Soundpack update success, sleeping six hours."), 1);

    // Up to date: success without the count line. Each run names every
    // name it left alone.
    EXPECT_EQ(attempt(server.port), six_hours);
    EXPECT_EQ(log.count("files successfully updated."), 1);
    EXPECT_EQ(log.count("Soundpack update success, sleeping six hours."), 2);
    for (const char *name : listed) {
        int skipped = strcmp(name, "door.ogg") ? 2 : 0;
        EXPECT_EQ(log.count(std::string("Skipping file '") + name + "'."), skipped) << name;
    }
    EXPECT_EQ(vond_soundpack::updater_exit_status(), 0);
}

// Kept in the folder or as a link into the player's dotfiles folder. The
// listed name may spell the excluded file's place another way.
TEST_F(soundpack_updater_fixture, the_players_exclude_list_keeps_a_file_as_it_is) {
    python_http_server server(root + "/www");
    ASSERT_NE(server.port, 0);
    const char *spellings[] = {"door.ogg", "/door.ogg", ".//door.ogg"};
    std::string remote;
    for (const char *name : spellings)
        remote += std::string("0123456789abcdef0000 8 ") + name + "\n";
    write_test_file(root + "/www/soundpack/file_manifest_audio.txt.gz", gzip_text(remote));
    const std::string dotfiles = root + "/dotfiles/update_exclude.lst";
    for (int linked : {0, 1}) {
        SCOPED_TRACE(linked ? "a link" : "a file");
        log_capture log(3);
        remove_tree(pack);
        write_test_file(pack + "door.ogg", "the player's door");
        const std::string list = "# mine\n \tdoor.ogg\n";
        write_test_file(linked ? dotfiles : pack + "update_exclude.lst", list);
        if (linked) {
            ASSERT_EQ(symlink(dotfiles.c_str(), (pack + "update_exclude.lst").c_str()), 0);
        }
        for (int run = 1; run <= 2; run++) {
            EXPECT_EQ(attempt(server.port), six_hours);
            EXPECT_EQ(read_file(pack + "door.ogg"), "the player's door");
            for (const char *name : spellings)
                EXPECT_EQ(log.count(std::string("Skipping file '") + name + "'."), run) << name;
        }
        EXPECT_EQ(read_file(pack + "update_manifest.lst").find("door.ogg"), std::string::npos);
        EXPECT_EQ(read_file(pack + "update_exclude.lst"), list);
    }
}

// Links planted at the lock file or at tmp: nothing is made through them,
// and the attempt stops with a line in the log.
TEST_F(soundpack_updater_fixture, links_at_the_lock_file_or_tmp_stop_the_attempt) {
    python_http_server server(root + "/www");
    ASSERT_NE(server.port, 0);
    const std::string elsewhere = root + "/elsewhere";
    struct {
        const char *name;
        std::string target; // where the link leads
        const char *line;
    } cases[] = {
        {"download.lck", elsewhere + "/x.lck",
         "Soundpack lock file '%s' is not a regular file.  Move it away to let updates run."},
        {"tmp", elsewhere, "Unable to use soundpack download folder '%s'."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log_capture log(3);
        remove_tree(pack);
        remove_tree(elsewhere);
        mkdir(elsewhere.c_str(), 0700);
        mkdir(pack.c_str(), 0700);
        ASSERT_EQ(symlink(c.target.c_str(), (pack + c.name).c_str()), 0);
        EXPECT_EQ(run_guarded([&] { return attempt(server.port) == ten_minutes ? 0 : 1; }), 0);
        char line[1000];
        snprintf(line, sizeof line, c.line, (pack + c.name).c_str());
        EXPECT_EQ(log.count(line), 1);
        struct stat st;
        EXPECT_NE(lstat((elsewhere + "/x.lck").c_str(), &st), 0);
        EXPECT_NE(lstat((elsewhere + "/update.tmp").c_str(), &st), 0);
        EXPECT_FALSE(std::ifstream(pack + "door.ogg").good());
        ASSERT_EQ(lstat((pack + c.name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
}

// A folder at one of the updater's own names, left by a version that let the
// server's list make it, stops each attempt with a line in the log, instead
// of a manifest that cannot be saved ending the program. The folder is not
// the updater's to remove.
TEST_F(soundpack_updater_fixture,
       a_folder_left_at_an_own_name_stops_the_attempt_but_not_the_program) {
    python_http_server server(root + "/www");
    ASSERT_NE(server.port, 0);
    struct {
        const char *name, *line;
    } cases[] = {
        {"update_manifest.lst.new",
         "Error in vond_file_updater::run_update(), '%s' is not a regular file, so "
         "the manifest cannot be saved.  Move it away to let updates run."},
        {"update_manifest.lst",
         "Error in vond_file_updater::run_update(), '%s' is not a regular file, so the "
         "manifest cannot be saved.  Move it away to let updates run."},
        {"download.lck",
         "Soundpack lock file '%s' is not a regular file.  Move it away to let updates run."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log_capture log(1);
        remove_tree(pack + c.name); // the lock file an earlier attempt made
        write_test_file(pack + c.name + "/x.ogg", "kept");
        EXPECT_EQ(attempt(server.port), ten_minutes);
        char line[1000];
        snprintf(line, sizeof line, c.line, (pack + c.name).c_str());
        EXPECT_EQ(log.count(line), 1);
        EXPECT_EQ(log.count("already in progress"), 0);
        EXPECT_FALSE(std::ifstream(pack + "door.ogg").good());
        EXPECT_EQ(read_file(pack + c.name + "/x.ogg"), "kept");
        EXPECT_EQ(vond_soundpack::updater_exit_status(), 0);
        remove_tree(pack + c.name);
    }
}

TEST_F(soundpack_updater_fixture, another_process_holding_the_lock_keeps_it_off_the_network) {
    log_capture log(3);
    mkdir(pack.c_str(), 0700);
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    if (child == 0) {
        char byte = vond_lock_file_open((pack + "download.lck").c_str()) >= 0 ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        (void)!read(done[0], &byte, 1);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    // No server is listening on port 1: an attempt that went on would fail
    // at the list, not at the lock.
    EXPECT_EQ(attempt(1), ten_minutes);
    EXPECT_EQ(log.count("Soundpack update already in progress, doing nothing."), 1);
    EXPECT_EQ(log.count("Error fetching update file"), 0);
    (void)!write(done[1], "x", 1);
    waitpid(child, nullptr, 0);
}

TEST_F(soundpack_updater_fixture, a_folder_that_cannot_be_made_fails_before_the_network) {
    log_capture log(3);
    write_test_file(config + "/soundpack", "a file where the folder should be");
    EXPECT_EQ(attempt(1), ten_minutes);
    EXPECT_EQ(log.count("Unable to create soundpack directory '" + pack + "'."), 1);
    EXPECT_EQ(log.count("Error fetching update file"), 0);
}

// soundpack/ or its tmp/ that others may write to, or that another user owns,
// gets nothing of the attempt though the server lists a file: it ends before
// the list, and the refusal waits, once, for the GUI thread to tell.
TEST_F(soundpack_updater_fixture, a_pack_folder_not_ours_alone_gets_nothing) {
    python_http_server server(root + "/www");
    ASSERT_NE(server.port, 0);
    struct {
        const char *name;
        const char *folder; // in the configuration directory
        uid_t owner;        // 0: ours
        mode_t mode;
        const char *reason; // part of what the player is told
    } cases[] = {
        {"soundpack at 0777", "soundpack", 0, 0777, ""},
        {"soundpack of another user", "soundpack", 12345, 0755, "another user owns it"},
        {"tmp at 0777", "soundpack/tmp", 0, 0777, ""},
        {"tmp of another user", "soundpack/tmp", 12345, 0700, "another user owns it"},
    };
    std::string path, why;
    while (vond_soundpack::take_refused_folder(&path, &why)) {
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only root can give a folder away.
        if (c.owner && geteuid() != 0) continue;
        remove_tree(pack);
        const std::string refused = config + "/" + c.folder;
        std::filesystem::create_directories(refused);
        ASSERT_EQ(chmod(refused.c_str(), c.mode), 0);
        if (c.owner) {
            ASSERT_EQ(chown(refused.c_str(), c.owner, c.owner), 0);
        }
        EXPECT_EQ(attempt(server.port), ten_minutes);
        EXPECT_EQ(folder_names(refused), std::set<std::string>{});
        EXPECT_FALSE(std::filesystem::exists(pack + "door.ogg"));
        path = why = "";
        EXPECT_EQ(vond_soundpack::take_refused_folder(&path, &why), 1);
        EXPECT_EQ(path, refused);
        EXPECT_NE(why, "");
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(vond_soundpack::take_refused_folder(&path, &why), 0) << path;
    }
}

TEST_F(soundpack_updater_fixture, a_failed_list_is_retried_in_ten_minutes) {
    log_capture log(3);
    EXPECT_EQ(attempt(1), ten_minutes);
    EXPECT_EQ(log.count("Soundpack update failed?  Trying again in ten minutes."), 1);
    // The lock was released: the next attempt takes it again.
    EXPECT_EQ(attempt(1), ten_minutes);
    EXPECT_EQ(log.count("already in progress"), 0);
}

// A manifest or exclude list that is a FIFO or a link to /dev/zero is not
// read: a refused manifest is a missing one, a refused exclude list ends the
// attempt before the network (the player's files it names stay safe). The
// odd file stays as it was. In a child, so a wait fails instead of hanging.
TEST_F(soundpack_updater_fixture, a_list_that_is_not_a_regular_file_is_refused) {
    log_capture log(3);
    struct {
        const char *file;
        int fifo;
        const char *reason;
        int went_on; // to the (absent) server
    } cases[] = {
        {"update_manifest.lst", 1, "not a regular file", 1},
        {"update_manifest.lst", 0, "a symbolic link", 1},
        {"update_exclude.lst", 1, "not a regular file", 0},
        {"update_exclude.lst", 0, "not a regular file", 0},
    };
    mkdir(pack.c_str(), 0700);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.fifo ? " as a FIFO" : " as a link to /dev/zero"));
        std::string path = pack + c.file;
        ASSERT_EQ(c.fifo ? mkfifo(path.c_str(), 0600) : symlink("/dev/zero", path.c_str()), 0);
        const std::string refusal = "Refused to read file '" + path + "' - " + c.reason + ".";
        int refused = log.count(refusal);
        int fetches = log.count("Error fetching update file");
        int aborted = log.count("Unable to read exclude list '" + path + "', aborting update.");
        EXPECT_EQ(run_guarded([&] { return attempt(1) == ten_minutes ? 0 : 1; }), 0);
        EXPECT_EQ(log.count(refusal), refused + 1);
        EXPECT_EQ(log.count("Error fetching update file"), fetches + c.went_on);
        EXPECT_EQ(log.count("Unable to read exclude list '" + path + "', aborting update."),
                  aborted + !c.went_on);
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(c.fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
        unlink(path.c_str());
    }
}

// In a settings folder of the longest path the client takes (3,826 bytes),
// a sound's name as kept has room for 258 bytes. A longer one, or one with a
// part over 255 bytes, is never asked for, though the server has it, and the
// log says which and why once a run at the default level; the other files
// are fetched once and every update succeeds.
TEST_F(soundpack_updater_fixture, names_too_long_for_the_folder_are_not_fetched) {
    log_capture log(1);
    const std::string requests = root + "/requests.log";
    python_http_server server(root + "/www", requests);
    ASSERT_NE(server.port, 0);
    ASSERT_EQ(mkdir((root + "/deep").c_str(), 0700), 0);
    deep_folder deep(root + "/deep", 3826);
    ASSERT_GE(deep.fd, 0);
    config = deep.path;
    pack = config + "/soundpack/";
    // 258 bytes as kept: the "./" the list spells it with takes no room.
    const std::string fits = std::string(200, 'a') + "/" + std::string(53, 'a') + ".ogg";
    const std::string too_long = std::string(200, 'b') + "/" + std::string(54, 'b') + ".ogg";
    const std::string long_part = std::string(252, 'c') + ".ogg";
    for (const std::string &name : {fits, too_long})
        write_test_file(root + "/www/soundpack/" + name, "new door");
    std::string list;
    for (const std::string &name : {std::string("door.ogg"), "./" + fits, too_long, long_part})
        list += "0123456789abcdef0000 8 " + name + "\n";
    write_test_file(root + "/www/soundpack/file_manifest_audio.txt.gz", gzip_text(list));

    const std::string tail = "' and is not fetched.";
    const std::string too_long_line = "Skipping file '" + too_long +
                                      "' - its path would be 4096 bytes, more than the 4095 the "
                                      "system allows, so it cannot be kept in '" +
                                      config + "/soundpack" + tail;
    const std::string long_part_line = "Skipping file '" + long_part +
                                       "' - a part of its name is 256 bytes, more than the 255 a "
                                       "file name may have, so it cannot be kept in '" +
                                       config + "/soundpack" + tail;
    for (int run = 1; run <= 2; run++) {
        SCOPED_TRACE(run);
        EXPECT_EQ(attempt(server.port), six_hours);
        EXPECT_EQ(read_file(pack + "door.ogg"), "new door");
        EXPECT_EQ(read_file(pack + fits), "new door");
        EXPECT_EQ(log.count(too_long_line), 1);
        EXPECT_EQ(log.count(long_part_line), 1);
    }
    struct stat st;
    EXPECT_NE(lstat((pack + std::string(200, 'b')).c_str(), &st), 0);
    // The server's log: the list at each update, each stored file once, the
    // names that cannot be kept never.
    const std::string asked = read_file(requests);
    auto times_asked = [&](const std::string &part) {
        int n = 0;
        for (size_t at = asked.find(part); at != std::string::npos; at = asked.find(part, at + 1))
            n++;
        return n;
    };
    EXPECT_EQ(times_asked("GET /soundpack/file_manifest_audio.txt.gz "), 2);
    EXPECT_EQ(times_asked("GET /soundpack/door.ogg "), 1);
    EXPECT_EQ(times_asked("GET /soundpack/./" + fits + " "), 1);
    EXPECT_EQ(times_asked("bbbb"), 0);
    EXPECT_EQ(times_asked("cccc"), 0);
    EXPECT_EQ(vond_soundpack::updater_exit_status(), 0);
}

TEST(soundpack_updater, reserved_names) {
    // Reserved by the first component that names something (empty and "."
    // components name nothing): a folder of that name would be in the way of
    // the file.
    for (const char *name :
         {"download.lck", "update_manifest.lst", "update_exclude.lst", "tmp", "tmp/update.tmp",
          "custom", "custom/door.ogg", "update_manifest.lst.new", "update_manifest.lst.new/x.ogg",
          "update_manifest.lst/x.ogg", "update_exclude.lst/a/b.ogg", "download.lck/x.ogg",
          "/update_manifest.lst", "./tmp/update.tmp", "//custom/door.ogg", ".//./download.lck"})
        EXPECT_EQ(vond_soundpack::is_reserved_name(name), 1) << name;
    for (const char *name : {"door.ogg", "customs/door.ogg", "tmpfile.ogg", "weather/custom/x.ogg",
                             "update_manifest.lst.old", "sounds/update_manifest.lst",
                             "download.lck2/x.ogg", "/door.ogg", "./weather//tmp", ".custom/x.ogg"})
        EXPECT_EQ(vond_soundpack::is_reserved_name(name), 0) << name;
}
