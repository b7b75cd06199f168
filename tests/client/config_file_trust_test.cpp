// What the client reads and writes in its configuration directory when what
// is there is not what it made: a file that is not a plain file of a sane
// size is refused at once with a log line and defaults stay in force; a
// char_configs folder that is not ours alone gets no files. Nothing on disk
// changes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "client/connection_file.h"
#include "client/game_settings.h"
#include "client/rconfig.h"
#include "runtime/config_directory.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/hang_guard.h"
#include "tests/support/saved_env.h"

namespace {

void write_text(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Type, size and link target of every path under dir (links not followed).
void snapshot(const std::string &dir, std::map<std::string, std::string> *out) {
    DIR *d = opendir(dir.c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_size);
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX] = {};
            what += " -> " +
                    std::string(target, size_t(readlink(path.c_str(), target, sizeof target - 1)));
        }
        (*out)[path] = what;
        if (S_ISDIR(st.st_mode)) snapshot(path, out);
    }
    closedir(d);
}

enum file_kind { link_to_dev_zero, link_to_fifo, fifo, directory, link_to_file_outside, over_size };

struct kind_case {
    file_kind kind;
    const char *name;
    const char *reason; // in the log line
    // For a file read through links: "" when it is read.
    const char *reason_through_link;
};

const kind_case kinds[] = {
    {link_to_dev_zero, "link to /dev/zero", "a symbolic link", "not a regular file"},
    {link_to_fifo, "link to a FIFO", "a symbolic link", "not a regular file"},
    {fifo, "FIFO", "not a regular file", "not a regular file"},
    {directory, "directory", "not a regular file", "not a regular file"},
    {link_to_file_outside, "link to a file outside", "a symbolic link", ""},
    {over_size, "over-size file", "too large", "too large"},
};

// Lays out the kind at path; content is what a file of it would hold, so a
// reader that followed the link or read the big file would take its values.
void make_kind(file_kind kind, const std::string &path, const std::string &outside,
               const std::string &content) {
    switch (kind) {
    case link_to_dev_zero:
        ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        break;
    case link_to_fifo:
        ASSERT_EQ(mkfifo(outside.c_str(), 0600), 0);
        ASSERT_EQ(symlink(outside.c_str(), path.c_str()), 0);
        break;
    case fifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
    case directory:
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        break;
    case link_to_file_outside:
        write_text(outside, content);
        ASSERT_EQ(symlink(outside.c_str(), path.c_str()), 0);
        break;
    case over_size:
        // Sparse: far beyond any bound without using the disk.
        write_text(path, content);
        ASSERT_EQ(truncate(path.c_str(), (1ll << 30) + 1), 0);
        break;
    }
}

const char *const xml_declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

struct file_target {
    const char *name;
    const char *relative; // in the configuration directory
    // The player's settings may be a link to a regular file.
    int read_through_links;
    std::string content;
    // Lays out the rest of the directory.
    std::function<void(const std::string &dir)> prepare;
    // In the child: loads, then 0 when the defaults are in force.
    std::function<int()> load;
};

int blank_current_record() {
    RConfig *current = system_config().current_char_cfg;
    return current && !current->has_name() ? 0 : 1;
}

const file_target targets[] = {
    {"quellmoor.cfg", "quellmoor.cfg", 1,
     std::string(xml_declaration) + "<system_config_list>\n  <uuid>OUTSIDE</uuid>\n"
                                    "</system_config_list>\n",
     [](const std::string &) {},
     [] {
         load_system_config_file();
         if (strncmp(system_config().uuid, "DFLT", 4) != 0) return 2;
         return blank_current_record();
     }},
    {"character file", "char_configs/Ayla.cfg", 1,
     "<single_config>\n  <name>Ayla</name>\n  <font_size>20</font_size>\n</single_config>\n",
     [](const std::string &dir) {
         write_text(dir + "/quellmoor.cfg", std::string(xml_declaration) +
                                                "<system_config_list>\n  <curr_config>Ayla"
                                                "</curr_config>\n</system_config_list>\n");
         mkdir((dir + "/char_configs").c_str(), 0700);
     },
     [] {
         load_system_config_file();
         return blank_current_record();
     }},
    {"connection.xml", "connection.xml", 0,
     "<connection><game_server_host>outside.example</game_server_host></connection>\n",
     [](const std::string &) {},
     [] {
         if (load_connection_file() != 0) return 2;
         return game_server_host()[0] ? 1 : 0;
     }},
};

class ConfigFileTrust : public testing::Test {
  protected:
    void TearDown() override {
        for (const std::string &home : homes) {
            std::string command = "rm -rf '" + home + "'";
            if (system(command.c_str()) != 0) ADD_FAILURE() << command;
        }
        rconfig_reset_all();
        game_settings_set_configured("", 0, "", "");
    }
    std::string fresh_home() {
        char pattern[] = "/tmp/qm_trust_XXXXXX";
        if (!mkdtemp(pattern)) return "";
        homes.push_back(pattern);
        setenv("HOME", pattern, 1);
        return pattern;
    }

    debug_log_capture log{3};
    saved_env saved_home{"HOME"};
    saved_env saved_host{"QUELLMOOR_HOST"};
    std::vector<std::string> homes;
};

TEST_F(ConfigFileTrust, OnlyRegularFilesWithinTheirBoundAreRead) {
    unsetenv("QUELLMOOR_HOST");
    for (const file_target &target : targets) {
        for (const kind_case &kind : kinds) {
            const char *reason = target.read_through_links ? kind.reason_through_link : kind.reason;
            if (!*reason) continue; // read: shown by the rconfig tests
            SCOPED_TRACE(std::string(target.name) + " as " + kind.name);
            std::string home = fresh_home();
            ASSERT_FALSE(home.empty());
            ASSERT_EQ(vond_client_set_up_config_directory("Quellmoor"), 1);
            std::string dir = home + "/.Quellmoor";
            std::string path = dir + "/" + target.relative;
            target.prepare(dir);
            make_kind(kind.kind, path, home + "/outside.cfg", target.content);
            std::map<std::string, std::string> before, after;
            snapshot(home, &before);

            rconfig_reset_all();
            game_settings_set_configured("", 0, "", "");
            EXPECT_EQ(run_guarded(target.load), 0);

            snapshot(home, &after);
            EXPECT_EQ(after, before);
            EXPECT_TRUE(log.contains("Refused to read file '" + path + "' - " + reason));
        }
    }
}

// A char_configs folder that is a link, that others may write to or that
// another user owns gets no character file, not even a temporary one; none
// is read from it either, and the records stay in memory.
TEST_F(ConfigFileTrust, CharacterFolderNotOursAloneGetsNoFiles) {
    enum { link_elsewhere, writable_by_all, owned_by_another };
    struct {
        int kind;
        const char *name;
    } cases[] = {{link_elsewhere, "link to another folder"},
                 {writable_by_all, "mode 0777"},
                 {owned_by_another, "owned by another user"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only root can give a folder away.
        if (c.kind == owned_by_another && geteuid() != 0) continue;
        std::string home = fresh_home();
        ASSERT_FALSE(home.empty());
        ASSERT_EQ(vond_client_set_up_config_directory("Quellmoor"), 1);
        std::string dir = home + "/.Quellmoor";
        std::string folder = dir + "/char_configs";
        std::string target = c.kind == link_elsewhere ? home + "/elsewhere" : folder;
        ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
        int made = c.kind == link_elsewhere    ? symlink(target.c_str(), folder.c_str())
                   : c.kind == writable_by_all ? chmod(target.c_str(), 0777)
                                               : chown(target.c_str(), 12345, 12345);
        ASSERT_EQ(made, 0);
        write_text(target + "/Bob.cfg", "<single_config>\n  <name>Bob</name>\n</single_config>\n");
        std::map<std::string, std::string> before, after;
        snapshot(target, &before);

        rconfig_reset_all();
        EXPECT_EQ(RConfig::find_or_load("Bob"), nullptr);
        RConfig::setup_default_config(nullptr);
        RConfig *ayla = RConfig::create_new_config("Ayla", system_config().current_char_cfg);
        ayla->font_size = 20;
        EXPECT_EQ(save_system_config(), 1);

        snapshot(target, &after);
        EXPECT_EQ(after, before);
        EXPECT_TRUE(log.contains("Refusing config directory '" + folder + "'"));
        ASSERT_EQ(RConfig::find("Ayla"), ayla);
        EXPECT_EQ(ayla->font_size, 20);
        struct stat st;
        EXPECT_EQ(stat((dir + "/quellmoor.cfg").c_str(), &st), 0);
    }
}

} // namespace
