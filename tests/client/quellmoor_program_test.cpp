// Runs the real quellmoor program on the test's X display with its own HOME
// and closes its window the way a window manager does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/client_version.h"
#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"
#include "tests/client/x11_test_window.h"
#include "tests/client/x11_screen_capture.h"
#include "tests/net/python_http_server.h"
#include "tests/support/hang_guard.h"
#include "tests/support/own_mounts.h"
#include "tests/support/child_report.h"
#include "tests/support/failure_report.h"
#include "tests/support/own_session.h"
#include "tests/support/poll_until.h"
#include "tests/support/test_files.h"
#include "tests/support/test_users.h"

extern char **environ;

namespace {

const char *program_path = QM_BINARY_DIR "/client/quellmoor";

class QuellmoorProgram : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qm_program_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        home = folder + "/home";
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((folder + "/bin").c_str(), 0755), 0);
        report.reset(new failure_report([this] {
            return program_side("the client", child_state(pid, true),
                                {{"its standard output", folder + "/stdout"},
                                 {"its standard error", folder + "/stderr"},
                                 {"its debug log", home + "/.Quellmoor/rclient_log.txt", true},
                                 {"its debug log", folder + "/.Quellmoor/rclient_log.txt", true}});
        }));
    }
    void TearDown() override {
        report.reset();
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::filesystem::remove_all(folder);
    }

    // Starts the program with HOME set to home (or unset), an empty folder
    // of its own as the search path, standard output and error into files of
    // the test folder, and umask 022.
    void start(bool with_home) {
        std::vector<std::string> env{"PATH=" + folder + "/bin"};
        for (char **e = environ; *e; e++)
            if (strncmp(*e, "HOME=", 5) != 0 && strncmp(*e, "PATH=", 5) != 0) env.push_back(*e);
        if (with_home) env.push_back("HOME=" + home);
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        std::string name = "quellmoor";
        char *argv[] = {&name[0], nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (folder + "/stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (folder + "/stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        mode_t old_mask = umask(022);
        const own_session session;
        int error = posix_spawn(&pid, program_path, &actions, session.get(), argv, envp.data());
        umask(old_mask);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(error, 0) << strerror(error);
    }

    // The program's window titled "Quellmoor" on the test's display; id 0
    // when it never comes or the program ends first.
    x11_window_info window_while_running() {
        return x11_wait_for_window(pid, "Quellmoor", hang_limit_ms, nullptr,
                                   [&] { return child_has_ended(pid); });
    }
    // The exit status, or -1 when the program did not end in time.
    int wait_for_exit(int timeout_ms) {
        int status = 0;
        if (!poll_until([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                        std::chrono::milliseconds(10), std::chrono::milliseconds(timeout_ms)))
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string folder, home;
    pid_t pid = -1;
    std::unique_ptr<failure_report> report;
};

TEST_F(QuellmoorProgram, OpensWindowRunsInConfigDirectoryAndEndsWhenClosed) {
    start(true);
    x11_window_info window = window_while_running();
    ASSERT_NE(window.id, 0u) << read_file(folder + "/stdout") << read_file(folder + "/stderr");
    EXPECT_EQ(window.width, 984);
    EXPECT_EQ(window.height, 728);

    const std::string config = home + "/.Quellmoor";
    char cwd[PATH_MAX] = "";
    ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/cwd").c_str(), cwd, sizeof cwd - 1);
    ASSERT_GT(n, 0);
    cwd[n] = 0;
    EXPECT_EQ(std::string(cwd), config);

    EXPECT_EQ(wait_for_exit(300), -1) << "ended without being closed";
    ASSERT_EQ(x11_send_delete_window(window.id), 1);
    EXPECT_EQ(wait_for_exit(hang_limit_ms), 0) << read_file(folder + "/stderr");

    struct stat info;
    ASSERT_EQ(stat(config.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(stat((config + "/rclient_log.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // At the default log level neither boot nor exit is logged.
    std::string log = read_file(config + "/rclient_log.txt");
    EXPECT_EQ(log.find("BOOT START"), std::string::npos);
    EXPECT_EQ(log.find("PROGRAM EXIT"), std::string::npos);
}

TEST_F(QuellmoorProgram, WithoutHomeBootFailsWithStatusOne) {
    start(false);
    EXPECT_EQ(wait_for_exit(hang_limit_ms), 1);
    std::string out = read_file(folder + "/stdout");
    const std::string line = "Boot failed, unable to get at system config directory.\n";
    EXPECT_TRUE(out.compare(0, line.size(), line) == 0 || out.find("\n" + line) != out.npos) << out;
    // Nothing was created in the start-up directory.
    EXPECT_FALSE(std::filesystem::exists(folder + "/.Quellmoor"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Quellmoor"));
}

// A FIFO where the debug log goes, with no reader: the start does not wait
// for one. The window opens without a debug log, standard error says so once,
// and the FIFO stays as it was.
TEST_F(QuellmoorProgram, DebugLogThatIsAFifoIsLeftAloneAndTheWindowOpens) {
    const std::string config = home + "/.Quellmoor";
    const std::string log = config + "/rclient_log.txt";
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    start(true);
    x11_window_info window = window_while_running();
    ASSERT_NE(window.id, 0u) << "no window: the start waits on the FIFO\n"
                             << read_file(folder + "/stderr");
    ASSERT_EQ(x11_send_delete_window(window.id), 1);
    EXPECT_EQ(wait_for_exit(hang_limit_ms), 0) << read_file(folder + "/stderr");

    const std::string err = read_file(folder + "/stderr");
    const std::string line = "Quellmoor: the debug log '" + log +
                             "' is not a regular file; running without a debug log.\n";
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << err;
    struct stat info;
    ASSERT_EQ(lstat(log.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A home folder whose .Quellmoor belongs to someone else (root run with
// another user's HOME) is passed over: the program runs in ./.Quellmoor,
// says why on standard output, and keeps its debug log in the folder it runs in.
TEST_F(QuellmoorProgram, ConfigDirectoryOfAnotherUserIsPassedOver) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    const std::string theirs = home + "/.Quellmoor";
    ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(chown(theirs.c_str(), 12345, 12345), 0);
    start(true);
    x11_window_info window = window_while_running();
    ASSERT_NE(window.id, 0u) << read_file(folder + "/stdout") << read_file(folder + "/stderr");
    ASSERT_EQ(x11_send_delete_window(window.id), 1);
    EXPECT_EQ(wait_for_exit(hang_limit_ms), 0) << read_file(folder + "/stderr");

    const std::string out = read_file(folder + "/stdout");
    EXPECT_NE(out.find("Refusing config directory '" + theirs + "': another user owns it.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("logfile already open"), std::string::npos) << out;
    const std::string ours = folder + "/.Quellmoor";
    struct stat info;
    ASSERT_EQ(stat((ours + "/rclient_log.txt").c_str(), &info), 0) << out;
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_TRUE(std::filesystem::is_empty(theirs));
}

// What the player reads they lose with each refused folder.
const std::string characters_line = "Your characters' settings will not be read or kept there.";
const std::string sound_pack_line = "The sound pack will not be updated.";

int occurrences(const std::string &text, const std::string &part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// The real program under a window manager, run as a player the test makes
// (the tests run as root) and started from a folder of its own, as a desktop
// launcher starts it: which settings folder it uses, and what it tells the
// player when that is not the home one.
class SettingsFolderProgram : public program_under_window_manager {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to make players and groups";
        program_under_window_manager::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        start_folder = folder + "/start";
        ASSERT_EQ(mkdir(start_folder.c_str(), 0755), 0);
        const std::string ca = folder + "/ca.pem";
        write_test_file(ca, read_file(test_pki::instance().ca_file));
        ASSERT_EQ(chmod(ca.c_str(), 0644), 0);
        ca_env = {"SSL_CERT_FILE=" + ca, "SSL_CERT_DIR=" + folder};
        // What the player is told on standard output is looked for there
        // alone.
        limits.errors = folder + "/client.err";
    }
    void TearDown() override {
        if (!folder.empty()) program_under_window_manager::TearDown();
    }

    // The player "player" with a group of the same name, which also lists
    // other_member when given (base names, as test_users takes them). The
    // home and the start folder are theirs.
    void make_player(const std::string &other_member = "") {
        ASSERT_TRUE(users.add_user("player", "player"));
        if (!other_member.empty()) {
            ASSERT_TRUE(users.add_user(other_member, other_member));
            ASSERT_TRUE(users.add_member("player", other_member));
        }
        ASSERT_TRUE(test_users::ids("player", &limits.user, &limits.group));
        limits.directory = start_folder;
        ASSERT_EQ(chown(home.c_str(), limits.user, limits.group), 0);
        ASSERT_EQ(chown(start_folder.c_str(), limits.user, limits.group), 0);
    }
    // The player's ~/.Quellmoor at mode 0770, holding a system file with
    // uuid and sound off.
    void make_group_writable_settings(const std::string &uuid) {
        const std::string config = home + "/.Quellmoor";
        const std::string file = config + "/quellmoor.cfg";
        write_test_file(file, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                              "<system_config_list>\n  <uuid>" +
                                  uuid +
                                  "</uuid>\n  <system_audio_enable>0</system_audio_enable>\n"
                                  "</system_config_list>\n");
        ASSERT_EQ(chown(config.c_str(), limits.user, limits.group), 0);
        ASSERT_EQ(chmod(config.c_str(), 0770), 0);
        ASSERT_EQ(chown(file.c_str(), limits.user, limits.group), 0);
        ASSERT_EQ(chmod(file.c_str(), 0660), 0);
    }
    void start(const test_game_server &server, const std::string &home_value,
               const std::vector<std::string> &extra_env = {}) {
        std::vector<std::string> env = ca_env;
        env.push_back("HOME=" + home_value);
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        start_client(server, env, limits);
    }
    // The main output as the player copies it, once it shows expected (or
    // as it last showed): a drag of the mouse across the whole of it (right
    // of the logo, above the input line, in the window's first layout)
    // selects its text, which becomes the X primary selection. Runs of
    // blanks and line breaks read as one blank, wherever lines were wrapped.
    std::string selected_main_output(unsigned long window, const std::string &expected,
                                     int ms = hang_limit_ms) {
        const std::string path = folder + "/selection";
        std::string text;
        const auto shows_it = [&] {
            if (!activate(window)) return false;
            point(window, 200, 40);
            button(1, true, false);
            point(window, 700, 300);
            point(window, 850, 560);
            button(1, false, true);
            // xclip writes the whole selection, then ends.
            const std::string read = "env DISPLAY=" + display + " xclip -o -selection primary > " +
                                     path + " 2>/dev/null";
            text = system(read.c_str()) == 0 ? single_spaced(read_file(path)) : "";
            return text.find(single_spaced(expected)) != std::string::npos;
        };
        // What the player is told goes to standard output in the same step:
        // the text is selected once it is there, and again only while the
        // main output has yet to show it.
        wait_for([&] { return output().find(expected) != std::string::npos; }, ms);
        wait_for(shows_it, ms);
        return text;
    }
    static std::string single_spaced(const std::string &text) {
        std::string out;
        for (char c : text) {
            const bool blank = c == ' ' || c == '\n' || c == '\r';
            if (!blank)
                out += c;
            else if (!out.empty() && out.back() != ' ')
                out += ' ';
        }
        return out;
    }
    // Closes the window the way the window manager's close button does;
    // the exit status, or -1 when the client did not end.
    int close_and_wait(unsigned long window) {
        EXPECT_EQ(x11_request_close(window, display.c_str()), 1);
        return wait_for_exit();
    }
    // Standard output alone.
    std::string output() const { return read_file(folder + "/client.out"); }
    // Both, for a failure's message.
    std::string printed() const {
        return "standard output:\n" + output() + "standard error:\n" +
               read_file(folder + "/client.err");
    }
    // The main window once the X server shows it; 0 (reported) when it never
    // comes.
    unsigned long main_window() {
        const unsigned long id = wait_for_window("Quellmoor").id;
        if (!id) ADD_FAILURE() << printed();
        return id;
    }
    // What the player is told when the settings went to ./.Quellmoor of the
    // start folder (under /tmp, as every test folder is).
    std::string told_start_folder(const std::string &home_value, const std::string &why) const {
        return "Your settings are kept in '" + start_folder + "/.Quellmoor', not in '" +
               home_value + "/.Quellmoor': " + why + ". A restart of the machine may clear '/tmp'.";
    }
    // The player read the sentence once in the main output (shown), and
    // standard output and the debug log in the folder used say it once too.
    void expect_told_once(const std::string &shown, const std::string &sentence,
                          const std::string &used) const {
        EXPECT_EQ(occurrences(shown, single_spaced(sentence)), 1) << shown;
        EXPECT_EQ(occurrences(output(), sentence + "\n"), 1) << output();
        EXPECT_EQ(occurrences(read_file(used + "/rclient_log.txt"), sentence + "\n"), 1)
            << read_file(used + "/rclient_log.txt");
    }

    test_users users;
    spawn_limits limits;
    std::string start_folder;
    std::vector<std::string> ca_env;
};

test_game_server::settings identification_only() {
    test_game_server::settings s;
    s.script = "expect _rClient\n";
    return s;
}

// A ~/.Quellmoor at 0770 of the player's own private group (umask 002) is
// the settings folder: its settings are read (the uuid goes out on the
// wire), nothing is made in the start folder and nothing is said.
TEST_F(SettingsFolderProgram, PrivateGroupFolderIsUsedAndItsSettingsRead) {
    const std::string uuid = "private-group-uuid-0123456789abc";
    ASSERT_NO_FATAL_FAILURE(make_player());
    ASSERT_NO_FATAL_FAILURE(make_group_writable_settings(uuid));
    test_game_server server(identification_only());
    ASSERT_TRUE(server.started());
    ASSERT_NO_FATAL_FAILURE(start(server, home));
    ASSERT_TRUE(wait_for([&] {
        return server.record_has("C:_rClient " + uuid + " " QUELLMOOR_CLIENT_VERSION);
    })) << server.record()
        << printed();
    const unsigned long window = main_window();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(close_and_wait(window), 0) << printed();

    EXPECT_EQ(output().find("Your settings are kept in"), std::string::npos) << output();
    EXPECT_EQ(output().find("Refusing config directory"), std::string::npos) << output();
    EXPECT_FALSE(std::filesystem::exists(start_folder + "/.Quellmoor"));
    EXPECT_TRUE(std::filesystem::exists(home + "/.Quellmoor/rclient_log.txt"));
}

// The same 0770 folder, its group listing another member, is refused: the
// client keeps its settings in ./.Quellmoor of the start folder, does not
// read the refused one's, and says where and why.
TEST_F(SettingsFolderProgram, SharedGroupFolderIsRefusedAndThePlayerToldWhere) {
    ASSERT_NO_FATAL_FAILURE(make_player("peer"));
    ASSERT_NO_FATAL_FAILURE(make_group_writable_settings("shared-group-uuid-0123456789abcd"));
    test_game_server server(identification_only());
    ASSERT_TRUE(server.started());
    ASSERT_NO_FATAL_FAILURE(start(server, home));
    const unsigned long window = main_window();
    ASSERT_NE(window, 0u);
    const std::string used = start_folder + "/.Quellmoor";
    const std::string sentence = told_start_folder(home, "its group includes other users");
    const std::string shown = selected_main_output(window, sentence);
    ASSERT_TRUE(wait_for([&] {
        return server.record().find("C:_rClient DFLT") != std::string::npos;
    })) << server.record();
    EXPECT_EQ(close_and_wait(window), 0) << printed();

    expect_told_once(shown, sentence, used);
}

// HOME names a folder that does not exist and cannot be made: the settings
// go to ./.Quellmoor of the start folder and the player is told so.
TEST_F(SettingsFolderProgram, MissingHomeNamesTheStartFoldersSettings) {
    ASSERT_NO_FATAL_FAILURE(make_player());
    test_game_server server(identification_only());
    ASSERT_TRUE(server.started());
    const std::string missing = folder + "/missing";
    ASSERT_NO_FATAL_FAILURE(start(server, missing));
    const unsigned long window = main_window();
    ASSERT_NE(window, 0u);
    const std::string used = start_folder + "/.Quellmoor";
    const std::string sentence = told_start_folder(missing, "it does not exist and cannot be made");
    const std::string shown = selected_main_output(window, sentence);
    EXPECT_EQ(close_and_wait(window), 0) << printed();

    expect_told_once(shown, sentence, used);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// How often text says that the folder at path is not used, with a reason
// holding reason_part and then consequence (a run of blanks reads as one).
int times_told(const std::string &text, const std::string &path, const std::string &reason_part,
               const std::string &consequence) {
    const std::string head = "The folder '" + path + "' is not used: ";
    int n = 0;
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        const size_t reason = at + head.size();
        const size_t end = text.find(". " + consequence, reason);
        // The reason is one short clause, not the rest of the text.
        if (end == std::string::npos || end - reason > 200) continue;
        if (text.substr(reason, end - reason).find(reason_part) != std::string::npos) n++;
    }
    return n;
}

// The player's ~/.Quellmoor (0700, theirs) holds a char_configs and a
// soundpack that are not theirs alone. Neither gets anything: no sound file,
// lock, manifest or tmp/ though the web server lists a sound; no character
// file though Ayla logs in and her record is saved at exit. Each refusal is
// told once, on standard output and in the main output, by its folder, its
// reason and what is lost.
class RefusedSubfolderProgram : public SettingsFolderProgram {
  protected:
    // The player's ~/.Quellmoor (0700) with char_configs given to
    // user:group at mode, holding Ayla's file (the player's, 0600).
    void lay_out_characters(uid_t user, gid_t group, mode_t mode) {
        ASSERT_EQ(mkdir(config().c_str(), 0700), 0);
        ASSERT_EQ(chown(config().c_str(), limits.user, limits.group), 0);
        write_test_file(ayla_file(), ayla);
        ASSERT_EQ(chown(ayla_file().c_str(), limits.user, limits.group), 0);
        ASSERT_EQ(chmod(ayla_file().c_str(), 0600), 0);
        ASSERT_EQ(chown(characters().c_str(), user, group), 0);
        ASSERT_EQ(chmod(characters().c_str(), mode), 0);
    }
    // A server at which Ayla logs in, then the script's then.
    static test_game_server::settings ayla_logs_in(const std::string &then) {
        test_game_server::settings login;
        login.script = "expect _rClient\nsend ;slogin;Ayla\\n;elogin;Hello, Ayla.\\r\\n\n" + then;
        return login;
    }
    // Both folders given to user:group at mode; reason is part of what the
    // player reads ("" for any reason).
    void expect_nothing_kept_and_told_once(uid_t user, gid_t group, mode_t mode,
                                           const std::string &reason) {
        const std::string www = folder + "/www/soundpack";
        write_test_file(www + "/small1.ogg", "not really ogg, but bytes");
        write_test_file(www + "/file_manifest_audio.txt.gz",
                        gzip_text("0123456789abcdef0001 25 small1.ogg\n"));
        python_http_server web(folder + "/www");
        ASSERT_NE(web.port, 0);
        const std::string characters = this->characters();
        const std::string pack = config() + "/soundpack";
        ASSERT_NO_FATAL_FAILURE(lay_out_characters(user, group, mode));
        ASSERT_EQ(mkdir(pack.c_str(), 0700), 0);
        ASSERT_EQ(chown(pack.c_str(), user, group), 0);
        ASSERT_EQ(chmod(pack.c_str(), mode), 0);
        test_game_server server(ayla_logs_in(""));
        ASSERT_TRUE(server.started());
        ASSERT_NO_FATAL_FAILURE(start(
            server, home,
            {"QUELLMOOR_WEB_HOST=127.0.0.1", "QUELLMOOR_WEB_PORT=" + std::to_string(web.port)}));
        const unsigned long window = wait_for_window("Quellmoor - Player Ayla").id;
        ASSERT_NE(window, 0u) << printed() << server.record();
        selected_main_output(window, sound_pack_line, hang_guard_ms);
        const std::string shown = selected_main_output(window, characters_line, hang_guard_ms);
        ASSERT_NO_FATAL_FAILURE(leave(window));

        EXPECT_EQ(times_told(shown, characters, reason, characters_line), 1) << shown;
        EXPECT_EQ(times_told(shown, pack, reason, sound_pack_line), 1) << shown;
        EXPECT_EQ(times_told(output(), characters, reason, characters_line + "\n"), 1) << output();
        EXPECT_EQ(times_told(output(), pack, reason, sound_pack_line + "\n"), 1) << output();
        EXPECT_EQ(folder_names(pack), std::set<std::string>{});
        EXPECT_EQ(folder_names(characters), std::set<std::string>{"Ayla.cfg"});
        EXPECT_EQ(read_file(ayla_file()), ayla);
    }
    // Only against a hang: a client made to share a core with busy loops
    // may take long to start and log in.
    static constexpr int hang_guard_ms = 120000;

    // The player's settings folder, its char_configs and Ayla's file there.
    std::string config() const { return home + "/.Quellmoor"; }
    std::string characters() const { return config() + "/char_configs"; }
    std::string ayla_file() const { return characters() + "/Ayla.cfg"; }
    const std::string ayla = "<single_config>\n  <name>Ayla</name>\n  "
                             "<font_size>21</font_size>\n</single_config>\n";
};

TEST_F(RefusedSubfolderProgram, AnotherUsersFoldersAtMode0777) {
    ASSERT_NO_FATAL_FAILURE(make_player());
    expect_nothing_kept_and_told_once(12345, 12345, 0777, "another user owns it");
}

TEST_F(RefusedSubfolderProgram, ThePlayersFoldersOfASharedGroupAtMode0770) {
    ASSERT_NO_FATAL_FAILURE(make_player("peer"));
    expect_nothing_kept_and_told_once(limits.user, limits.group, 0770, "");
}

// The player mends the refused folder while the client runs, as the sentence
// invites: the folder is theirs again, mode 0700. The saves that follow (the
// server's uuid, the exit) leave Ayla's file as it is, since this run never
// read it; her settings stay in memory, the debug log says why, and the
// main output that they are lost.
TEST_F(RefusedSubfolderProgram, FolderMendedWhileRunningKeepsTheFileItDidNotRead) {
    ASSERT_NO_FATAL_FAILURE(make_player());
    ASSERT_NO_FATAL_FAILURE(lay_out_characters(12345, 12345, 0777));
    const std::string uuid = "mended-folder-uuid-0123456789abcd";
    test_game_server server(ayla_logs_in("expect mended\nsend ;suuid;" + uuid + ";euuid;\n"));
    ASSERT_TRUE(server.started());
    ASSERT_NO_FATAL_FAILURE(start(server, home));
    // The title follows the record chosen with the folder refused.
    const unsigned long window = wait_for_player_window().id;
    ASSERT_NE(window, 0u);
    EXPECT_EQ(times_told(output(), characters(), "another user owns it", characters_line + "\n"), 1)
        << printed();

    ASSERT_EQ(chown(characters().c_str(), limits.user, limits.group), 0);
    ASSERT_EQ(chmod(characters().c_str(), 0700), 0);
    ASSERT_TRUE(type_line(window, "mended"));
    // The character files are saved before the system file takes its place.
    ASSERT_TRUE(wait_for([&] {
        return read_file(config() + "/quellmoor.cfg").find("<uuid>" + uuid) != std::string::npos;
    })) << server.record()
        << printed();
    EXPECT_EQ(read_file(ayla_file()), ayla);
    const std::string unsaved = "The file '" + ayla_file() +
                                "' is not saved: it was not read in this run, so it is left as it "
                                "is. Ayla's settings from this run will not be kept.";
    EXPECT_EQ(
        occurrences(selected_main_output(window, unsaved, hang_guard_ms), single_spaced(unsaved)),
        1)
        << printed();
    ASSERT_NO_FATAL_FAILURE(leave(window));

    EXPECT_EQ(read_file(ayla_file()), ayla);
    EXPECT_EQ(folder_names(characters()), std::set<std::string>{"Ayla.cfg"});
    const std::string log = read_file(config() + "/rclient_log.txt");
    EXPECT_NE(
        log.find("Unable to save config file '" + ayla_file() + "' - it was not read in this run"),
        std::string::npos)
        << log;
}

// A launcher may start the client with standard input, output or error
// closed. What the client opens never takes their numbers: those closed are
// /dev/null, open for the way they are used (a program the client starts
// inherits them), and none is a socket while Ayla plays, though the client
// writes to standard output at once (her char_configs is another user's).
// The window comes, she logs in, and the client ends with status 0.
struct closed_descriptors {
    const char *name;
    std::vector<int> closed;
};

void PrintTo(const closed_descriptors &c, std::ostream *out) {
    *out << c.name;
}

class ClosedDescriptorsProgram : public RefusedSubfolderProgram,
                                 public testing::WithParamInterface<closed_descriptors> {};

TEST_P(ClosedDescriptorsProgram, NothingTheClientOpensTakesTheirPlace) {
    ASSERT_NO_FATAL_FAILURE(make_player());
    ASSERT_NO_FATAL_FAILURE(lay_out_characters(12345, 12345, 0777));
    limits.closed = GetParam().closed;
    test_game_server server(ayla_logs_in(""));
    ASSERT_TRUE(server.started());
    ASSERT_NO_FATAL_FAILURE(start(server, home));
    const unsigned long window = wait_for_window("Quellmoor - Player Ayla").id;
    // What stands at 0, 1 and 2 (a socket reads "socket:[...]"), and how
    // each is open (the access mode of its flags, O_RDONLY, O_WRONLY or
    // O_RDWR; -1 when unknown).
    std::vector<std::string> standard;
    std::vector<int> modes;
    for (int fd = 0; fd <= 2; fd++) {
        std::error_code error;
        const std::string proc = "/proc/" + std::to_string(client);
        standard.push_back(
            std::filesystem::read_symlink(proc + "/fd/" + std::to_string(fd), error).string());
        const std::string info = read_file(proc + "/fdinfo/" + std::to_string(fd));
        const size_t flags = info.find("flags:");
        modes.push_back(flags == std::string::npos
                            ? -1
                            : int(std::stoul(info.substr(flags + 6), nullptr, 8) & O_ACCMODE));
    }
    const std::string seen = "standard descriptors: '" + standard[0] + "' (mode " +
                             std::to_string(modes[0]) + "), '" + standard[1] + "' (mode " +
                             std::to_string(modes[1]) + "), '" + standard[2] + "' (mode " +
                             std::to_string(modes[2]) + ")\n";
    ASSERT_NE(window, 0u) << "no window; " << seen << printed() << server.record();

    const std::vector<int> &closed = GetParam().closed;
    for (int fd = 0; fd <= 2; fd++) {
        EXPECT_NE(standard[fd].rfind("socket:", 0), 0u) << seen;
        if (std::find(closed.begin(), closed.end(), fd) != closed.end()) {
            EXPECT_EQ(standard[fd], "/dev/null") << seen;
            // Standard input can be read, output and error written.
            EXPECT_TRUE(modes[fd] == O_RDWR || modes[fd] == (fd == 0 ? O_RDONLY : O_WRONLY))
                << "descriptor " << fd << "; " << seen;
        }
    }
    ASSERT_NO_FATAL_FAILURE(leave(window));
}

INSTANTIATE_TEST_SUITE_P(Launchers, ClosedDescriptorsProgram,
                         testing::Values(closed_descriptors{"StandardOutput", {1}},
                                         closed_descriptors{"StandardInput", {0}},
                                         closed_descriptors{"StandardError", {2}},
                                         closed_descriptors{"AllThree", {0, 1, 2}}),
                         [](const testing::TestParamInfo<closed_descriptors> &info) {
                             return std::string(info.param.name);
                         });

// Where /dev/null cannot be opened (here: an empty /dev, in a mount
// namespace of the child's), a closed standard descriptor can be given no
// safe place: the client ends at once with status 1 and says why on
// standard error, so that its launcher is not told it started.
TEST(NoDevNullProgram, AClosedDescriptorEndsTheClientWithStatusOneAndItsReason) {
    const std::string folder = make_temp_folder("qm_no_dev_null");
    const std::string out = folder + "/stdout", err = folder + "/stderr";
    const int no_namespace = 77;
    for (const int closed : {0, 1}) {
        SCOPED_TRACE("descriptor " + std::to_string(closed) + " closed");
        const int status = run_guarded([&] {
            if (!enter_own_mount_namespace() || !mount_own_tmpfs("qm_no_dev", "/dev", "size=16k"))
                return no_namespace;
            const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out_fd < 0 || err_fd < 0 || dup2(out_fd, 1) != 1 || dup2(err_fd, 2) != 2)
                end_child_helper_failed("laying out the client's output");
            close(out_fd);
            close(err_fd);
            close(closed);
            execl(program_path, "quellmoor", nullptr);
            end_child_helper_failed("starting the client");
        });
        if (status == no_namespace)
            GTEST_SKIP() << "no mount namespace of its own can be made here";
        EXPECT_EQ(status, 1) << "standard output:\n"
                             << read_file(out) << "standard error:\n"
                             << read_file(err);
        EXPECT_EQ(read_file(err), "Quellmoor: a closed standard input, output or error cannot be "
                                  "opened on /dev/null (No such file or directory).\n");
        EXPECT_EQ(read_file(out), "");
    }
    remove_tree(folder);
}

} // namespace
