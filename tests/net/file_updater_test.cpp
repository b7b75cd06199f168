#include "net/file_updater.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runtime/file_size_signal.h"
#include "tests/net/python_http_server.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/hang_guard.h"
#include "tests/support/stepping_clock.h"
#include "tests/support/syscall_faults.h"
#include "tests/support/test_files.h"

namespace {

// Every file and folder below root with its contents, for before/after checks.
void list_tree(const std::string &root, const std::string &relative,
               std::map<std::string, std::string> *out) {
    DIR *dir = opendir((root + relative).c_str());
    if (!dir) return;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = relative + "/" + name;
        struct stat info;
        if (lstat((root + path).c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            (*out)[path + "/"] = "";
            list_tree(root, path, out);
        } else {
            (*out)[path] = read_file(root + path);
        }
    }
    closedir(dir);
}

std::string record(const std::string &hash, size_t size, const std::string &name) {
    return hash + " " + std::to_string(size) + " " + name + "\n";
}

// A web root with a sound pack list and files, a destination beside it.
struct update_fixture : ::testing::Test {
    void SetUp() override {
        messages_seen().clear();
        root = make_temp_folder("updater");
        mkdir((root + "/www").c_str(), 0700);
        mkdir((root + "/www/soundpack").c_str(), 0700);
        mkdir((root + "/www/soundpack/weather").c_str(), 0700);
        destination = root + "/home/cfg/soundpack";
        serve("door.ogg", "door sound");
        serve("weather/rain heavy.ogg", std::string(70000, 'r'));
        serve("bell.ogg", "ding");
    }
    void TearDown() override { remove_tree(root); }

    void serve(const std::string &name, const std::string &bytes) {
        write_test_file(root + "/www/soundpack/" + name, bytes);
        served[name] = bytes;
    }
    void publish(const std::string &list_bytes) {
        write_test_file(root + "/www/soundpack/list.gz", list_bytes);
    }
    std::string good_list() {
        return record("0123456789abcdef0001", served["door.ogg"].size(), "door.ogg") +
               "# comment\n" +
               record("0123456789abcdef0002", served["weather/rain heavy.ogg"].size(),
                      "weather/rain heavy.ogg") +
               record("0123456789abcdef0003", served["bell.ogg"].size(), "bell.ogg");
    }
    std::string manifest_path() { return destination + "/update_manifest.lst"; }

    int run(int port) {
        vond_file_updater updater;
        updater.port = port;
        updater.message_callback = [](void *, const char *text) {
            messages_seen().push_back(text);
        };
        if (on_file_progress) {
            updater.user_data = this;
            updater.file_progress_callback = [](void *self, double received, double expected) {
                static_cast<update_fixture *>(self)->on_file_progress(received, expected);
            };
        }
        EXPECT_EQ(updater.set_destination_path(destination.c_str()), 1);
        EXPECT_EQ(updater.set_temporary_file((destination + "/tmp/update.tmp").c_str()), 1);
        updater.load_current_manifest(manifest_path().c_str());
        int result = updater.run_update("127.0.0.1", "/soundpack", "list.gz");
        last_fetched = updater.files_updated;
        last_failed = updater.failed_downloads + updater.other_failures;
        return result;
    }
    static std::vector<std::string> &messages_seen() {
        static std::vector<std::string> messages;
        return messages;
    }
    int said(const std::string &text) {
        int n = 0;
        for (const std::string &message : messages_seen())
            n += message == text;
        return n;
    }

    // What tmp/ holds, each entry with its size.
    std::vector<std::string> left_in_tmp() {
        std::map<std::string, std::string> tree;
        list_tree(destination + "/tmp", "", &tree);
        std::vector<std::string> left;
        for (const auto &entry : tree)
            left.push_back(entry.first + " (" + std::to_string(entry.second.size()) + " bytes)");
        return left;
    }

    std::string root, destination;
    std::map<std::string, std::string> served;
    int last_fetched = 0, last_failed = 0;
    // Called as each block of a file arrives (received is 0 as it starts).
    std::function<void(double received, double expected)> on_file_progress;
};

int occurrences(const std::string &text, const std::string &part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// Sets or clears a file's immutable flag (chattr +i; root only). 0, or the
// errno of the step that failed.
int set_immutable(const std::string &path, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno;
    int flags = 0;
    int error = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? 0 : errno;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    if (!error && ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) error = errno;
    close(fd);
    return error;
}

// The flag comes off when the test ends, however it ends, so that the
// folder can be removed.
struct immutable_file {
    explicit immutable_file(const std::string &path)
        : path(path), error(set_immutable(path, true)) {}
    ~immutable_file() {
        if (!error) set_immutable(path, false);
    }
    // The kernel's words for no right to the flag, or a file system without it.
    bool refused_here() const {
        return error == EPERM || error == ENOTTY || error == EOPNOTSUPP || error == EINVAL;
    }
    std::string path;
    int error;
};

const char *const manifest_header = "# This is an automatically generated file - do not modify\n"
                                    "# It contains a list of the files currently managed by the\n"
                                    "# updater.  Changing or deleting it may cause your next\n"
                                    "# update to download far more things than it needs.\n"
                                    "\n";

} // namespace

TEST_F(update_fixture, fills_the_folder_then_fetches_only_what_changed) {
    python_http_server server(root + "/www");
    ASSERT_NE(server.port, 0);
    publish(gzip_text(good_list()));
    ASSERT_EQ(run(server.port), 0);
    EXPECT_EQ(last_fetched, 3);
    for (const auto &file : served)
        EXPECT_EQ(read_file(destination + "/" + file.first), file.second) << file.first;
    // Newest first: the order of the downloads reversed.
    const char *header = "# This is an automatically generated file - do not modify\n"
                         "# It contains a list of the files currently managed by the\n"
                         "# updater.  Changing or deleting it may cause your next\n"
                         "# update to download far more things than it needs.\n"
                         "\n";
    EXPECT_EQ(read_file(manifest_path()),
              std::string(header) + "0123456789abcdef0003          4 bell.ogg\n"
                                    "0123456789abcdef0002      70000 weather/rain heavy.ogg\n"
                                    "0123456789abcdef0001         10 door.ogg\n");

    ASSERT_EQ(run(server.port), 0);
    EXPECT_EQ(last_fetched, 0);

    serve("bell.ogg", "dong");
    std::string list = good_list();
    list.replace(list.find("0003"), 4, "0004");
    publish(gzip_text(list));
    ASSERT_EQ(run(server.port), 0);
    EXPECT_EQ(last_fetched, 1);
    EXPECT_EQ(read_file(destination + "/bell.ogg"), "dong");

    // A file removed by hand is fetched again; a CRLF list reads the same.
    unlink((destination + "/door.ogg").c_str());
    std::string crlf;
    for (char c : list)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    publish(gzip_text(crlf));
    ASSERT_EQ(run(server.port), 0);
    EXPECT_EQ(last_fetched, 1);
    ASSERT_EQ(run(server.port), 0);
    EXPECT_EQ(last_fetched, 0);
}

TEST_F(update_fixture, hostile_names_never_leave_the_folder) {
    python_http_server server(root + "/www");
    ASSERT_NE(server.port, 0);
    const char *names[] = {"..\\..\\escaped\\deeper/x.ogg",
                           "../x.ogg",
                           "a/../../x.ogg",
                           "/../x.ogg",
                           ".//../x.ogg",
                           "tab\there.ogg",
                           "cr\rhere.ogg",
                           "x/..",
                           "/",
                           "./",
                           "//./"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        std::map<std::string, std::string> before, after;
        publish(gzip_text(record("0123456789abcdef", 4, name)));
        list_tree(root, "", &before);
        ASSERT_EQ(run(server.port), 0);
        EXPECT_EQ(last_fetched, 0);
        list_tree(root, "", &after);
        // Only the destination's own files may appear.
        for (const auto &entry : after) {
            bool allowed = before.count(entry.first) || entry.first.rfind("/home", 0) == 0;
            EXPECT_TRUE(allowed) << entry.first;
        }
        for (const auto &entry : before) {
            bool ours = entry.first.rfind("/home/", 0) == 0;
            EXPECT_TRUE(ours || after[entry.first] == entry.second) << entry.first;
        }
    }
    EXPECT_FALSE(std::ifstream(root + "/escaped").good());
    EXPECT_FALSE(std::ifstream(root + "/home/x.ogg").good());
}

// A leading '/', doubled '/' and "." components cannot leave the folder:
// such a name is fetched into the file it names inside it, asked for under
// the root without a doubled '/', and kept in the manifest as listed.
TEST_F(update_fixture, names_with_slashes_and_dots_are_fetched_inside_the_folder) {
    const std::string requests = root + "/requests.log";
    python_http_server server(root + "/www", requests);
    ASSERT_NE(server.port, 0);
    struct {
        const char *name, *local, *request;
    } cases[] = {
        {"/lead.ogg", "lead.ogg", "/soundpack/lead.ogg"},
        {"a//b.ogg", "a/b.ogg", "/soundpack/a//b.ogg"},
        {"./dot.ogg", "dot.ogg", "/soundpack/./dot.ogg"},
        {"//deep/./er//x.ogg", "deep/er/x.ogg", "/soundpack//deep/./er//x.ogg"},
    };
    std::string list;
    for (const auto &c : cases) {
        serve(c.local, std::string("bytes of ") + c.local);
        list += record("0123456789abcdef0123", served[c.local].size(), c.name);
    }
    publish(gzip_text(list));
    std::map<std::string, std::string> before, after;
    list_tree(root + "/www", "", &before);
    ASSERT_EQ(run(server.port), 0);
    EXPECT_EQ(last_fetched, 4);
    EXPECT_EQ(last_failed, 0);
    const std::string log = read_file(requests);
    const std::string manifest = read_file(manifest_path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_file(destination + "/" + c.local), served[c.local]);
        EXPECT_NE(log.find(std::string("\"GET ") + c.request + " HTTP/"), std::string::npos) << log;
        EXPECT_NE(manifest.find(std::string(" ") + c.name + "\n"), std::string::npos) << manifest;
    }
    // Nothing beside the destination changed.
    list_tree(root + "/www", "", &after);
    EXPECT_EQ(before, after);
    std::map<std::string, std::string> everything;
    list_tree(root, "", &everything);
    for (const auto &entry : everything)
        EXPECT_TRUE(entry.first.rfind("/home/cfg/soundpack/", 0) == 0 ||
                    entry.first.rfind("/www", 0) == 0 || entry.first == "/requests.log" ||
                    entry.first == "/home/" || entry.first == "/home/cfg/")
            << entry.first;
    // The next run finds them in place.
    ASSERT_EQ(run(server.port), 0);
    EXPECT_EQ(last_fetched, 0);
}

// Two listed names of one file: the first listed is fetched and recorded, the
// later one skipped, on every run; the server serves both names one file. A
// name listed twice is fetched once, at the first listing's size.
TEST_F(update_fixture, a_file_listed_under_two_names_goes_to_the_first) {
    const std::string requests = root + "/requests.log";
    python_http_server server(root + "/www", requests);
    ASSERT_NE(server.port, 0);
    serve("a/b.ogg", std::string(100, 'b'));
    serve("x.ogg", "x ogg");
    serve("twice.ogg", std::string(100, 't'));
    publish(gzip_text(record("0123456789abcdef0001", 100, "a//b.ogg") +
                      record("0123456789abcdef0002", 200, "a/b.ogg") +
                      record("0123456789abcdef0003", 5, "/x.ogg") +
                      record("0123456789abcdef0004", 5, "x.ogg") +
                      record("0123456789abcdef0005", 100, "twice.ogg") +
                      record("0123456789abcdef0006", 200, "twice.ogg")));
    const std::string manifest = std::string(manifest_header) +
                                 "0123456789abcdef0005        100 twice.ogg\n"
                                 "0123456789abcdef0003          5 /x.ogg\n"
                                 "0123456789abcdef0001        100 a//b.ogg\n";
    for (int pass = 1; pass <= 2; pass++) {
        SCOPED_TRACE(pass);
        write_test_file(requests, "");
        ASSERT_EQ(run(server.port), 0);
        EXPECT_EQ(last_fetched, pass == 1 ? 3 : 0);
        EXPECT_EQ(last_failed, 0);
        const std::string log = read_file(requests);
        EXPECT_EQ(occurrences(log, "\"GET /soundpack/a//b.ogg "), pass == 1) << log;
        EXPECT_EQ(occurrences(log, "\"GET /soundpack/x.ogg "), pass == 1) << log;
        EXPECT_EQ(occurrences(log, "\"GET /soundpack/twice.ogg "), pass == 1) << log;
        EXPECT_EQ(occurrences(log, "\"GET "), pass == 1 ? 4 : 1) << log;
        EXPECT_EQ(said("Skipping file 'a/b.ogg' - same file as 'a//b.ogg'."), pass);
        EXPECT_EQ(said("Skipping file 'x.ogg' - same file as '/x.ogg'."), pass);
        EXPECT_EQ(said("Skipping file 'twice.ogg' - same file as 'twice.ogg'."), pass);
        EXPECT_EQ(read_file(manifest_path()), manifest);
        EXPECT_EQ(read_file(destination + "/a/b.ogg"), served["a/b.ogg"]);
        EXPECT_EQ(read_file(destination + "/x.ogg"), "x ogg");
        EXPECT_EQ(read_file(destination + "/twice.ogg"), served["twice.ogg"]);
    }
}

// A manifest that records both names of one file (an older version fetched
// both, the same size) cannot tell whose bytes the file holds: the first
// name's file is fetched once more and the later name's entry dropped.
TEST_F(update_fixture, a_manifest_holding_both_names_of_a_file_is_set_right_once) {
    const std::string requests = root + "/requests.log";
    python_http_server server(root + "/www", requests);
    ASSERT_NE(server.port, 0);
    serve("x.ogg", "right");
    publish(gzip_text(record("0123456789abcdef0003", 5, "/x.ogg") +
                      record("0123456789abcdef0004", 5, "x.ogg")));
    write_test_file(destination + "/x.ogg", "wrong");
    write_test_file(manifest_path(), std::string(manifest_header) +
                                         "0123456789abcdef0004          5 x.ogg\n"
                                         "0123456789abcdef0003          5 /x.ogg\n");
    ASSERT_EQ(run(server.port), 0);
    EXPECT_EQ(last_fetched, 1);
    EXPECT_EQ(read_file(destination + "/x.ogg"), "right");
    const std::string manifest =
        std::string(manifest_header) + "0123456789abcdef0003          5 /x.ogg\n";
    EXPECT_EQ(read_file(manifest_path()), manifest);

    write_test_file(requests, "");
    ASSERT_EQ(run(server.port), 0);
    EXPECT_EQ(last_fetched, 0);
    EXPECT_EQ(occurrences(read_file(requests), "\"GET "), 1);
    EXPECT_EQ(read_file(manifest_path()), manifest);
}

TEST_F(update_fixture, broken_lists_fail_and_fetch_nothing) {
    python_http_server server(root + "/www");
    ASSERT_NE(server.port, 0);
    std::string compressed = gzip_text(good_list());
    const std::vector<std::pair<const char *, std::string>> lists = {
        {"not compressed", good_list()},
        {"stream cut short", compressed.substr(0, compressed.size() / 2)},
        {"syntax error in a middle line",
         gzip_text("0123456789 3 a.ogg\nbroken\n0123456789 3 b.ogg\n")},
        {"syntax error in the last line", gzip_text(good_list() + "0123456789 x last.ogg")},
        {"uppercase hash", gzip_text("ABCDEF0123 3 a.ogg\n")},
        {"negative size", gzip_text("0123456789 -3 a.ogg\n")},
    };
    for (const auto &list : lists) {
        SCOPED_TRACE(list.first);
        publish(list.second);
        EXPECT_EQ(run(server.port), vond_file_updater::update_list_failed);
        EXPECT_EQ(last_fetched, 0);
    }
    EXPECT_EQ(said("Error fetching update file 'list.gz' from remote server, aborting update."), 6);
    unlink((root + "/www/soundpack/list.gz").c_str());
    EXPECT_EQ(run(server.port), vond_file_updater::update_list_failed);
}

TEST_F(update_fixture, a_file_that_fails_keeps_the_old_one) {
    python_http_server server(root + "/www");
    ASSERT_NE(server.port, 0);
    publish(gzip_text(good_list()));
    ASSERT_EQ(run(server.port), 0);

    // Listed larger than served, missing on the server, too large to fetch.
    std::string list = record("1123456789abcdef0001", 11, "door.ogg") +
                       record("1123456789abcdef0003", 4, "gone.ogg") +
                       record("1123456789abcdef0005", (64u << 20) + 1, "huge.ogg");
    publish(gzip_text(list));
    ASSERT_EQ(run(server.port), 0);
    EXPECT_EQ(last_fetched, 0);
    EXPECT_EQ(last_failed, 2);
    EXPECT_EQ(read_file(destination + "/door.ogg"), "door sound");
    EXPECT_EQ(said("Unable to update file 'door.ogg' - download failed."), 1);
    EXPECT_EQ(said("Skipping file 'huge.ogg'."), 1);
    EXPECT_NE(read_file(manifest_path()).find("0123456789abcdef0001"), std::string::npos);
}

// A download that fails, however it fails, takes its temporary with it: cut
// bytes would hold their room on the disk until the next update.
TEST_F(update_fixture, a_failed_download_removes_its_temporary) {
    python_http_server server(root + "/www");
    ASSERT_NE(server.port, 0);
    const rlim_t file_size_limit = 8192;
    serve("big.ogg", std::string(3 * file_size_limit, 'b'));
    const std::string hash = "0123456789abcdef0001";
    struct {
        const char *what;
        std::string list;
        rlim_t file_size_limit; // 0: none
    } cases[] = {
        {"not on the server", record(hash, 4, "gone.ogg"), 0},
        {"served shorter than listed", record(hash, 11, "door.ogg"), 0},
        {"served longer than listed", record(hash, 9, "door.ogg"), 0},
        {"past the file-size limit", record(hash, 3 * file_size_limit, "big.ogg"), file_size_limit},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        remove_tree(root + "/home");
        publish(gzip_text(c.list));
        const auto update = [&] {
            if (run(server.port) != 0) return 11;
            return last_fetched == 0 && last_failed == 1 ? 0 : 12;
        };
        // The limit is the process's own: that case runs in a child.
        const int outcome = !c.file_size_limit ? update() : run_guarded([&] {
            vond_ignore_file_size_signal(); // as the program does from start-up
            const struct rlimit limit = {c.file_size_limit, c.file_size_limit};
            return setrlimit(RLIMIT_FSIZE, &limit) != 0 ? 10 : update();
        });
        EXPECT_EQ(outcome, 0);
        std::map<std::string, std::string> tree;
        list_tree(destination, "", &tree);
        std::vector<std::string> left;
        for (const auto &entry : tree)
            left.push_back(entry.first + " (" + std::to_string(entry.second.size()) + " bytes)");
        EXPECT_EQ(left, std::vector<std::string>{"/tmp/ (0 bytes)"});
    }
}

// A new version that arrived whole and then failed (its flush failing, or
// the rename onto an old file that may not be replaced) is removed from tmp/
// too, and the old file and its entry stay as they were.
TEST_F(update_fixture, a_whole_download_that_then_fails_removes_its_temporary) {
    python_http_server server(root + "/www");
    ASSERT_NE(server.port, 0);
    const std::string old_version(1000, 'o');
    serve("big.ogg", old_version);
    publish(gzip_text(record("0123456789abcdef0001", old_version.size(), "big.ogg")));
    ASSERT_EQ(run(server.port), 0);
    const std::string manifest = read_file(manifest_path());
    serve("big.ogg", std::string(200000, 'n'));
    publish(gzip_text(record("0123456789abcdef0002", 200000, "big.ogg")));

    const std::string big = destination + "/big.ogg";
    const auto update_fails_with = [&](const std::string &reason) {
        if (run(server.port) != 0) return 11;
        if (last_fetched != 0 || last_failed != 1) return 12;
        return said("Unable to update file 'big.ogg' - " + reason) == 1 ? 0 : 13;
    };
    const auto expect_nothing_left = [&] {
        EXPECT_EQ(left_in_tmp(), std::vector<std::string>{});
        EXPECT_EQ(read_file(big), old_version);
        EXPECT_EQ(read_file(manifest_path()), manifest);
    };
    {
        SCOPED_TRACE("the rename onto an immutable file fails");
        immutable_file locked(big);
        if (locked.refused_here())
            GTEST_SKIP() << "no immutable flag here (needs root on ext4 or alike): "
                         << strerror(locked.error);
        ASSERT_EQ(locked.error, 0) << strerror(locked.error);
        EXPECT_EQ(update_fails_with("cannot write new version."), 0);
        expect_nothing_left();
    }
    {
        SCOPED_TRACE("the flush fails");
        const int outcome = run_guarded(
            [&] { return make_flushes_fail() ? update_fails_with("download failed.") : 3; });
        if (outcome == 3) GTEST_SKIP() << "no seccomp filter in this environment";
        EXPECT_EQ(outcome, 0);
        expect_nothing_left();
    }
}

TEST_F(update_fixture, a_manifest_that_cannot_be_saved_ends_the_run) {
    python_http_server server(root + "/www");
    ASSERT_NE(server.port, 0);
    // A listed name that makes a folder of the manifest's temporary file.
    serve("update_manifest.lst.new/x.ogg", "ding");
    publish(gzip_text(good_list() +
                      record("0123456789abcdef0009", 4, "update_manifest.lst.new/x.ogg")));
    EXPECT_EQ(run(server.port), vond_file_updater::update_manifest_unsaved);
    EXPECT_EQ(said("Error - unable to save manifest file.  Bailing out."), 1);
    EXPECT_EQ(left_in_tmp(), std::vector<std::string>{});

    // Left behind, the folder stops every later run before anything is
    // fetched, with a line in the log, and stays as it is.
    log_capture log(1);
    unlink((destination + "/door.ogg").c_str());
    EXPECT_EQ(run(server.port), vond_file_updater::update_not_writeable);
    EXPECT_EQ(
        log.count(
            "Error in vond_file_updater::run_update(), '" + manifest_path() +
            ".new' is not a regular file, so the manifest cannot be saved.  Move it away to let "
            "updates run."),
        1);
    EXPECT_EQ(said("Error - unable to save manifest file.  Bailing out."), 1);
    EXPECT_FALSE(std::ifstream(destination + "/door.ogg").good());
    EXPECT_EQ(read_file(destination + "/update_manifest.lst.new/x.ogg"), "ding");
}

// A save that fails while a later file downloads stops the run there: that
// file is not moved into place and its temporary goes with it.
TEST_F(update_fixture, a_manifest_that_cannot_be_saved_mid_download_leaves_no_temporary) {
    python_http_server server(root + "/www");
    ASSERT_NE(server.port, 0);
    serve("update_manifest.lst.new/x.ogg", "ding");
    publish(gzip_text(record("0123456789abcdef0009", 4, "update_manifest.lst.new/x.ogg") +
                      good_list()));
    // The second download starts past the save cadence, so the first file's
    // entry is saved then, and that save fails.
    stepping_clock clock;
    int starts = 0;
    on_file_progress = [&](double received, double) {
        if (received == 0 && ++starts == 2) clock.advance_us(11 * 1000000);
    };
    EXPECT_EQ(run(server.port), vond_file_updater::update_manifest_unsaved);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(said("Error - unable to save manifest file.  Bailing out."), 1);
    EXPECT_EQ(left_in_tmp(), std::vector<std::string>{});
    EXPECT_FALSE(std::ifstream(destination + "/door.ogg").good());
}

// A probe of the temporary whose close fails, as the path is set or as the
// downloads start, leaves nothing in tmp/, and the next update runs whole.
// The closes fail by a filter in a child, where only the updater runs.
TEST_F(update_fixture, a_probe_whose_close_fails_leaves_no_temporary) {
    python_http_server server(root + "/www");
    ASSERT_NE(server.port, 0);
    publish(gzip_text(good_list()));
    const int no_filter = 3;
    const int outcome = run_guarded([&] {
        vond_file_updater updater;
        updater.port = server.port;
        updater.message_callback = [](void *, const char *text) {
            messages_seen().push_back(text);
        };
        if (!updater.set_destination_path(destination.c_str())) return 10;
        updater.load_current_manifest(manifest_path().c_str());
        if (!inject_syscall_faults({{SYS_close, EIO}})) return no_filter;
        if (updater.set_temporary_file((destination + "/tmp/update.tmp").c_str()) != 0) return 11;
        if (!left_in_tmp().empty()) return 12;
        if (updater.run_update("127.0.0.1", "/soundpack", "list.gz") !=
            vond_file_updater::update_not_writeable)
            return 13;
        return said("Temporary file unwriteable.") == 1 ? 0 : 14;
    });
    if (outcome == no_filter) GTEST_SKIP() << "no seccomp filter in this environment";
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(left_in_tmp(), std::vector<std::string>{});
    ASSERT_EQ(run(server.port), 0);
    EXPECT_EQ(last_fetched, 3);
    EXPECT_EQ(last_failed, 0);
}

// A download whose close fails may not have all its data on the disk: it is
// neither moved into place nor recorded, tmp/ is left empty, the run goes on
// with the next file, and the next update fetches it.
TEST_F(update_fixture, a_download_whose_close_fails_is_not_kept) {
    python_http_server server(root + "/www");
    ASSERT_NE(server.port, 0);
    publish(gzip_text(good_list()));
    ASSERT_EQ(run(server.port), 0);
    const std::string manifest = read_file(manifest_path());
    serve("door.ogg", "new door");
    serve("bell.ogg", "dong");
    std::string list = good_list();
    list.replace(list.find("0001"), 4, "0011");
    list.replace(list.find("0003"), 4, "0013");
    publish(gzip_text(list));
    std::string after_bell = manifest;
    after_bell.replace(after_bell.find("0003"), 4, "0013");

    const int no_filter = 3, temporary_not_open = 4;
    const int outcome = run_guarded([&] {
        // As door.ogg starts, only the close of its temporary fails.
        int filtered = 0;
        on_file_progress = [&](double, double) {
            if (filtered) return;
            filtered = temporary_not_open;
            struct stat temporary, open_file;
            if (stat((destination + "/tmp/update.tmp").c_str(), &temporary) != 0) return;
            for (int fd = 0; fd < 1024; fd++)
                if (fstat(fd, &open_file) == 0 && open_file.st_dev == temporary.st_dev &&
                    open_file.st_ino == temporary.st_ino) {
                    filtered = inject_syscall_faults({{SYS_close, EIO, -1, 0, 0, unsigned(fd)}})
                                   ? 1
                                   : no_filter;
                    return;
                }
        };
        const int result = run(server.port);
        if (filtered != 1) return filtered;
        if (result != 0) return 11;
        if (last_fetched != 1 || last_failed != 1) return 12;
        return said("Unable to update file 'door.ogg' - download failed.") == 1 ? 0 : 13;
    });
    if (outcome == no_filter) GTEST_SKIP() << "no seccomp filter in this environment";
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(read_file(destination + "/door.ogg"), "door sound");
    EXPECT_EQ(read_file(destination + "/bell.ogg"), "dong");
    EXPECT_EQ(read_file(manifest_path()), after_bell);
    EXPECT_EQ(left_in_tmp(), std::vector<std::string>{});

    ASSERT_EQ(run(server.port), 0);
    EXPECT_EQ(last_fetched, 1);
    EXPECT_EQ(last_failed, 0);
    EXPECT_EQ(read_file(destination + "/door.ogg"), "new door");
    EXPECT_EQ(left_in_tmp(), std::vector<std::string>{});
}

// What stands at the updater's own names in the folder is never written
// through or waited on: a hard link to another file at the temporary or at
// the manifest's temporary, a FIFO at the temporary.
TEST_F(update_fixture, planted_links_and_fifos_at_its_temporaries_are_not_written_through) {
    python_http_server server(root + "/www");
    ASSERT_NE(server.port, 0);
    publish(gzip_text(good_list()));
    const std::string victim = root + "/victim";
    struct {
        const char *name;
        const char *at;
        int fifo;
    } cases[] = {
        {"hard link at the temporary", "tmp/update.tmp", 0},
        {"hard link at the manifest's temporary", "update_manifest.lst.new", 0},
        {"FIFO at the temporary", "tmp/update.tmp", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        remove_tree(root + "/home");
        write_test_file(victim, "someone else's");
        const std::string at = destination + "/" + c.at;
        write_test_file(destination + "/tmp/x", "");
        ASSERT_EQ(c.fifo ? mkfifo(at.c_str(), 0600) : link(victim.c_str(), at.c_str()), 0);
        EXPECT_EQ(run_guarded([&] { return run(server.port); }), 0);
        EXPECT_EQ(read_file(victim), "someone else's");
        for (const auto &file : served)
            EXPECT_EQ(read_file(destination + "/" + file.first), file.second) << file.first;
        struct stat info;
        if (lstat(at.c_str(), &info) == 0) {
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_nlink, 1u);
        }
    }
}

// A link at the temporary's folder would send every download elsewhere: the
// run stops with a line in the log and nothing lands in the other folder.
TEST_F(update_fixture, a_link_at_the_temporarys_folder_stops_the_run) {
    python_http_server server(root + "/www");
    ASSERT_NE(server.port, 0);
    publish(gzip_text(good_list()));
    const std::string elsewhere = root + "/elsewhere";
    mkdir(elsewhere.c_str(), 0700);
    write_test_file(destination + "/x", "");
    ASSERT_EQ(symlink(elsewhere.c_str(), (destination + "/tmp").c_str()), 0);
    log_capture log(1);
    vond_file_updater updater;
    updater.port = server.port;
    EXPECT_EQ(updater.set_destination_path(destination.c_str()), 1);
    EXPECT_EQ(updater.set_temporary_file((destination + "/tmp/update.tmp").c_str()), 0);
    updater.load_current_manifest(manifest_path().c_str());
    EXPECT_EQ(updater.run_update("127.0.0.1", "/soundpack", "list.gz"),
              vond_file_updater::update_not_writeable);
    EXPECT_EQ(log.count("Error in vond_file_updater::check_temporary_file(), '" + destination +
                        "/tmp' is not a folder, so nothing can be downloaded.  Move it away to "
                        "let updates run."),
              2);
    std::map<std::string, std::string> landed;
    list_tree(elsewhere, "", &landed);
    EXPECT_TRUE(landed.empty());
    EXPECT_FALSE(std::ifstream(destination + "/door.ogg").good());
}

TEST(file_updater, missing_paths_are_reported_before_any_connection) {
    vond_file_updater updater;
    EXPECT_EQ(updater.run_update("127.0.0.1", "/soundpack", "list.gz"),
              vond_file_updater::update_no_manifest_path);
    updater.manifest_path = strdup("/nonexistent/m.lst");
    EXPECT_EQ(updater.run_update("127.0.0.1", "/soundpack", "list.gz"),
              vond_file_updater::update_no_temporary_file);
    updater.temporary_path = strdup("/nonexistent/t.tmp");
    EXPECT_EQ(updater.run_update("127.0.0.1", "/soundpack", "list.gz"),
              vond_file_updater::update_no_destination);
}
