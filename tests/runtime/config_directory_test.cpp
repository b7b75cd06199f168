#include "runtime/config_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/runtime/log_capture.h"
#include "tests/support/hang_guard.h"
#include "tests/support/own_mounts.h"
#include "tests/support/saved_env.h"
#include "tests/support/test_files.h"
#include "tests/support/test_users.h"

namespace {

// A named entry of a folder's access list: tag 2 a user, 8 a group.
struct access_grant {
    unsigned tag;
    uint32_t id;
    unsigned perm;
};

// Gives path an access list as setfacl would: the owner rwx, the owning
// group group_perm, the named entries (in order of tag, then id), the mask,
// others nothing. The kernel sets the mode's group bits to the mask.
bool give_access_list(const std::string &path, unsigned group_perm,
                      const std::vector<access_grant> &named, unsigned mask) {
    std::string bytes;
    auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; i++)
            bytes += char((value >> (8 * i)) & 0xff);
    };
    auto entry = [&](unsigned tag, unsigned perm, uint32_t id) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    };
    put(2, 4);
    entry(0x01, 7, UINT32_MAX);
    for (const access_grant &g : named)
        if (g.tag == 0x02) entry(g.tag, g.perm, g.id);
    entry(0x04, group_perm, UINT32_MAX);
    for (const access_grant &g : named)
        if (g.tag == 0x08) entry(g.tag, g.perm, g.id);
    entry(0x10, mask, UINT32_MAX);
    entry(0x20, 0, UINT32_MAX);
    return setxattr(path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0;
}

// Runs body in a guarded child as uid with gid as its only group (as root
// when uid is 0) and hands back the text it returned. With users given, the
// child sees that file as /etc/passwd (in a mount namespace of its own), so
// no other program ever sees the user database changed.
std::string answer_as(uid_t uid, gid_t gid, const std::function<std::string()> &body,
                      const std::string &users = "") {
    int ends[2];
    if (pipe(ends) != 0) return "(no pipe)";
    const int status = run_guarded([&] {
        close(ends[0]);
        if (!users.empty() && (!enter_own_mount_namespace() ||
                               mount(users.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0))
            return 97;
        if (uid != 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
            return 99;
        const std::string text = body();
        return write(ends[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 98;
    });
    close(ends[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, size_t(got));
    close(ends[0]);
    return status == 0 ? text : "(child ended with " + std::to_string(status) + ") " + text;
}

// Removes everything below the folder open as fd, by names relative to it,
// so a tree deeper than any path the system takes goes too.
void remove_below(int fd) {
    DIR *listing = fdopendir(dup(fd));
    if (!listing) return;
    while (struct dirent *entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const int inner = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (inner >= 0) {
            remove_below(inner);
            close(inner);
            unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(fd, name.c_str(), 0);
        }
    }
    closedir(listing);
}

// A chain of 25 folders of 200-character names below top, which is made
// and removed whole: a start folder whose path passes 4096 bytes. The
// chain is made by names relative to each folder, as no path reaches it.
class deep_folder {
  public:
    explicit deep_folder(const std::string &top) : top(top) {
        const std::string name(200, 'd');
        fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
        path = top;
        for (int level = 0; level < 25 && fd >= 0; level++) {
            mkdirat(fd, name.c_str(), 0755);
            const int inner = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
            close(fd);
            fd = inner;
            path += "/" + name;
        }
    }
    ~deep_folder() {
        if (fd >= 0) close(fd);
        const int top_fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
        if (top_fd >= 0) {
            remove_below(top_fd);
            close(top_fd);
        }
        rmdir(top.c_str());
    }
    deep_folder(const deep_folder &) = delete;
    deep_folder &operator=(const deep_folder &) = delete;

    std::string top, path; // path: the deepest folder's
    int fd = -1;           // open on it
};

// The player's sentence names a long folder by its first and last 100
// characters.
std::string shortened(const std::string &name) {
    return name.size() <= 240 ? name : name.substr(0, 100) + "..." + name.substr(name.size() - 100);
}

// Each test works in its own folder with its own HOME and a base name unique
// to the process, so "/tmp/<base>" never meets another test's.
class ConfigDirectory : public ::testing::Test {
  public:
    void SetUp() override {
        char here[PATH_MAX];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        saved_cwd = here;
        // The start-up folder is recorded once per process, as the program does
        // before it moves; record it here, not in a folder the test deletes.
        vond_client_get_startup_directory();
        work = log.folder() + "/work";
        ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
        ASSERT_EQ(chdir(work.c_str()), 0);
        base = "qm_cfg_" + std::to_string(getpid());
        tmp_candidate = "/tmp/" + base;
    }
    void TearDown() override {
        ASSERT_EQ(chdir(saved_cwd.c_str()), 0);
        remove_tree(tmp_candidate);
    }
    // A plain file where a candidate directory would go makes it unusable.
    void block(const std::string &path) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    std::string home_dir() {
        std::string home = log.folder() + "/home";
        mkdir(home.c_str(), 0700);
        return home;
    }

    log_capture log{3};
    saved_env saved_home{"HOME"};
    std::string saved_cwd, work, base, tmp_candidate;
};

TEST_F(ConfigDirectory, WithoutHomeNothingIsTried) {
    unsetenv("HOME");
    EXPECT_EQ(vond_client_set_up_config_directory(base.c_str()), 0);
    EXPECT_EQ(log.count("please set HOME environment variable and restart."), 1);
    EXPECT_EQ(log.count("Checking config directory"), 0);
    struct stat st;
    EXPECT_NE(stat(tmp_candidate.c_str(), &st), 0);
    EXPECT_EQ(vond_client_set_up_config_directory(nullptr), 0);
}

TEST_F(ConfigDirectory, HomeCandidateIsChosenAndEntered) {
    std::string home = home_dir();
    setenv("HOME", home.c_str(), 1);
    ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
    std::string chosen = home + "/." + base;
    EXPECT_EQ(vond_client_get_config_directory(), chosen);
    struct stat st;
    ASSERT_EQ(stat(chosen.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(log.count("got final config directory '" + chosen + "'"), 1);

    std::string startup = vond_client_get_startup_directory();
    ASSERT_EQ(vond_client_cd_to_config_directory(), 1);
    char now[PATH_MAX];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_EQ(std::string(now), chosen);
    EXPECT_EQ(vond_client_get_startup_directory(), startup); // recorded once
}

TEST_F(ConfigDirectory, UnwritableCandidatesAreSkippedInOrder) {
    std::string home = home_dir();
    setenv("HOME", home.c_str(), 1);
    block(home + "/." + base);

    // The first fails, the second (relative to the working directory) wins.
    ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
    EXPECT_EQ(vond_client_get_config_directory(), "." + base);
    EXPECT_EQ(log.count("Checking config directory: " + home + "/." + base + " [FAIL]"), 1);

    // Choosing again is reported, then searched as before: now the third wins.
    const std::string again =
        "attempt to change config directory path after initial configuration.";
    int reported = log.count(again);
    remove_tree(work + "/." + base);
    block(work + "/." + base);
    ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
    EXPECT_EQ(log.count(again), reported + 1);
    EXPECT_EQ(vond_client_get_config_directory(), tmp_candidate);

    // Only the last, the bare base name, is left.
    remove_tree(tmp_candidate);
    block(tmp_candidate);
    ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
    EXPECT_EQ(vond_client_get_config_directory(), base);

    // None left: giving up keeps nothing new.
    remove_tree(work + "/" + base);
    block(work + "/" + base);
    EXPECT_EQ(vond_client_set_up_config_directory(base.c_str()), 0);
    EXPECT_EQ(log.count("Giving up.  Cannot create config directory."), 1);
}

// A candidate that already exists must be ours alone: another user's
// directory, one others can write to, or another user's link is skipped, and
// the log names the first thing wrong with it: owner, other-write, group,
// then the access list.
TEST_F(ConfigDirectory, CandidatesOthersOwnOrCanWriteAreRefused) {
    const uid_t other = 65534;
    struct refusal_case {
        const char *label;
        bool needs_root; // to give something to another user
        // Prepares the candidate at path; the next candidate is expected.
        void (*prepare)(const std::string &path, const std::string &spare);
        const char *why; // nullptr: used
    };
    const refusal_case cases[] = {
        {"world-writable", false,
         [](const std::string &path, const std::string &) {
             mkdir(path.c_str(), 0700);
             chmod(path.c_str(), 0777);
         },
         "anyone may write to it"},
        {"group-writable, a group that is not ours", true,
         [](const std::string &path, const std::string &) {
             mkdir(path.c_str(), 0700);
             chmod(path.c_str(), 0770);
             EXPECT_EQ(chown(path.c_str(), geteuid(), other), 0);
         },
         "its group includes other users"},
        {"world- and group-writable, a group that is not ours", true,
         [](const std::string &path, const std::string &) {
             mkdir(path.c_str(), 0700);
             chmod(path.c_str(), 0777);
             EXPECT_EQ(chown(path.c_str(), geteuid(), other), 0);
         },
         "anyone may write to it"},
        {"another user's", true,
         [](const std::string &path, const std::string &) {
             mkdir(path.c_str(), 0700);
             EXPECT_EQ(chown(path.c_str(), other, other), 0);
         },
         "another user owns it"},
        {"another user's, world-writable", true,
         [](const std::string &path, const std::string &) {
             mkdir(path.c_str(), 0700);
             chmod(path.c_str(), 0777);
             EXPECT_EQ(chown(path.c_str(), other, other), 0);
         },
         "another user owns it"},
        {"another user's link to our directory", true,
         [](const std::string &path, const std::string &spare) {
             mkdir(spare.c_str(), 0700);
             EXPECT_EQ(symlink(spare.c_str(), path.c_str()), 0);
             EXPECT_EQ(lchown(path.c_str(), other, other), 0);
         },
         "another user owns it"},
        {"owner-only, its access list lets another user write", false,
         [](const std::string &path, const std::string &) {
             mkdir(path.c_str(), 0700);
             EXPECT_TRUE(give_access_list(path, 0, {{0x02, other, 7}}, 7));
         },
         "its access list lets other users write to it"},
        // The mode reads 0770 (the mask), but the group itself may not write.
        {"a group that is not ours may read, its access list lets another user write", true,
         [](const std::string &path, const std::string &) {
             mkdir(path.c_str(), 0750);
             EXPECT_EQ(chown(path.c_str(), geteuid(), other), 0);
             EXPECT_TRUE(give_access_list(path, 5, {{0x02, other, 7}}, 7));
         },
         "its access list lets other users write to it"},
        {"our own link to our directory", false,
         [](const std::string &path, const std::string &spare) {
             mkdir(spare.c_str(), 0700);
             EXPECT_EQ(symlink(spare.c_str(), path.c_str()), 0);
         },
         nullptr},
        {"our own, owner-only", false,
         [](const std::string &path, const std::string &) { mkdir(path.c_str(), 0700); }, nullptr},
    };
    std::string home = home_dir();
    setenv("HOME", home.c_str(), 1);
    for (const refusal_case &c : cases) {
        if (c.needs_root && geteuid() != 0) continue;
        SCOPED_TRACE(c.label);
        // The home candidate, then the /tmp one with both relative ones taken.
        const std::string spare = log.folder() + "/spare";
        for (int tmp = 0; tmp < 2; tmp++) {
            const std::string candidate = tmp ? tmp_candidate : home + "/." + base;
            const std::string next = tmp ? base : "." + base;
            remove_tree(home + "/." + base);
            remove_tree(work + "/." + base);
            remove_tree(work + "/" + base);
            remove_tree(tmp_candidate);
            remove_tree(spare);
            if (tmp) {
                block(home + "/." + base);
                block(work + "/." + base);
            }
            c.prepare(candidate, spare);
            const std::string refusal = "Refusing config directory '" + candidate + "'";
            const std::string said = refusal + ": " + (c.why ? c.why : "") + ".\n";
            const int refusals = log.count(refusal), said_before = log.count(said);
            ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
            EXPECT_EQ(vond_client_get_config_directory(), c.why ? next : candidate);
            EXPECT_EQ(log.count(refusal), refusals + (c.why ? 1 : 0));
            if (c.why) {
                EXPECT_EQ(log.count(said), said_before + 1);
                const char *notice = vond_client_config_directory_notice();
                if (!tmp) {
                    EXPECT_EQ(notice ? std::string(notice) : "(no notice)",
                              "Your settings are kept in '" + work + "/." + base + "', not in '" +
                                  candidate + "': " + c.why +
                                  ". A restart of the machine may clear '/tmp'.");
                }
            }
            unlink(candidate.c_str());
        }
    }
    remove_tree(work + "/" + base);
}

// Group write is the user's own only in the user's private group: the
// primary group, named like the user, that no other user has as primary
// group and no entry of which lists another member; an access list may let
// no other user or group write. Each player runs the checks as themselves
// on a folder of their own, as the folder and as a subfolder.
TEST(ConfigDirectoryGroups, GroupWriteIsOursOnlyInTheUsersPrivateGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make players and groups";
    test_users users;
    const uint32_t nobody = 65534, nogroup = 65534, own_group = UINT32_MAX - 1;
    const char *const shared = "its group includes other users";
    const char *const listed = "its access list lets other users write to it";
    struct group_case {
        const char *label;
        const char *player;       // base names, as test_users takes them
        const char *folder_group; // nullptr: the player's primary group
        // With none the folder is 0770; else 0700 with this access list
        // (own_group: the player's primary group).
        std::vector<access_grant> grants;
        unsigned mask;
        const char *why; // nullptr: accepted
    };
    const group_case cases[] = {
        {"alone", "alone", nullptr, {}, 0, nullptr},
        {"lists only its own user", "self", nullptr, {}, 0, nullptr},
        {"lists another member", "listed", nullptr, {}, 0, shared},
        {"another user's primary group too", "shared", nullptr, {}, 0, shared},
        {"not named like the user", "crew1", nullptr, {}, 0, shared},
        {"named like the user, not the user's primary group", "np", "np", {}, 0, shared},
        {"a second entry of the gid lists another member", "dup", nullptr, {}, 0, shared},
        {"access list: another user may write", "alone", nullptr, {{0x02, nobody, 7}}, 7, listed},
        {"access list: another group may write", "alone", nullptr, {{0x08, nogroup, 7}}, 7, listed},
        {"access list: our private group may write",
         "alone",
         nullptr,
         {{0x08, own_group, 7}},
         7,
         nullptr},
        {"access list: another user masked to read",
         "alone",
         nullptr,
         {{0x02, nobody, 7}},
         5,
         nullptr},
    };
    ASSERT_TRUE(users.add_user("alone", "alone"));
    ASSERT_TRUE(users.add_user("self", "self"));
    ASSERT_TRUE(users.add_member("self", "self"));
    ASSERT_TRUE(users.add_user("listed", "listed"));
    ASSERT_TRUE(users.add_user("peer", "peer"));
    ASSERT_TRUE(users.add_member("listed", "peer"));
    ASSERT_TRUE(users.add_user("shared", "shared"));
    ASSERT_TRUE(users.add_user("shared2", "shared"));
    ASSERT_TRUE(users.add_user("crew1", "crew"));
    ASSERT_TRUE(users.add_user("np", "npx"));
    ASSERT_TRUE(users.add_group("np"));
    ASSERT_TRUE(users.add_user("dup", "dup"));
    uid_t uid = 0;
    gid_t gid = 0;
    ASSERT_TRUE(test_users::ids("dup", &uid, &gid));
    ASSERT_TRUE(users.add_group("dup2", "-o -g " + std::to_string(gid) + " -U nobody"));

    const std::string root = make_temp_folder("qm_groups");
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    int index = 0;
    for (const group_case &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(test_users::ids(c.player, &uid, &gid));
        gid_t folder_gid = gid;
        if (c.folder_group) {
            const struct group *named = getgrnam(test_users::name(c.folder_group).c_str());
            ASSERT_NE(named, nullptr);
            folder_gid = named->gr_gid;
        }
        const std::string mine = root + "/" + std::to_string(index++);
        ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
        ASSERT_EQ(chown(mine.c_str(), uid, folder_gid), 0);
        ASSERT_EQ(chmod(mine.c_str(), c.grants.empty() ? 0770 : 0700), 0);
        if (!c.grants.empty()) {
            std::vector<access_grant> grants = c.grants;
            for (access_grant &g : grants)
                if (g.id == own_group) g.id = gid;
            ASSERT_TRUE(give_access_list(mine, 0, grants, c.mask));
        }
        const std::string answer = answer_as(uid, gid, [&] {
            const char *why = "";
            const int top = vond_client_check_config_directory(mine.c_str());
            const int sub = vond_client_check_config_subdirectory(mine.c_str(), &why);
            return top && sub ? std::string("accepted")
                              : std::to_string(top) + std::to_string(sub) + " " + why;
        });
        EXPECT_EQ(answer, c.why ? std::string("00 ") + c.why : "accepted");
        // A refused folder is not written to.
        if (c.why) {
            EXPECT_TRUE(std::filesystem::is_empty(mine));
        }
    }
    remove_tree(root);
}

// Settings kept anywhere but the home folder's come with one sentence for
// the player: the folder used, in full, and why the home one was not.
TEST_F(ConfigDirectory, NoticeNamesTheFolderUsedAndWhyNotTheHomeOne) {
    const std::string home = home_dir();
    const std::string home_candidate = home + "/." + base;
    const std::string here = work + "/." + base;
    struct notice_case {
        const char *label;
        std::string home_value;
        void (*prepare)(ConfigDirectory &t, const std::string &home_candidate);
        std::string used; // empty: no notice
        const char *why;
    };
    const notice_case cases[] = {
        {"home refused", home,
         [](ConfigDirectory &, const std::string &c) {
             mkdir(c.c_str(), 0700);
             chmod(c.c_str(), 0707);
         },
         here, "anyone may write to it"},
        {"home missing", home + "/file/missing",
         [](ConfigDirectory &t, const std::string &) { t.block(t.home_dir() + "/file"); }, here,
         "it does not exist and cannot be made"},
        {"home a file", home, [](ConfigDirectory &t, const std::string &c) { t.block(c); }, here,
         "it is not a folder the client can write to"},
        {"only /tmp left", home,
         [](ConfigDirectory &t, const std::string &c) {
             t.block(c);
             t.block(t.work + "/." + t.base);
         },
         tmp_candidate, "it is not a folder the client can write to"},
        {"home usable", home, nullptr, "", nullptr},
    };
    for (const notice_case &c : cases) {
        SCOPED_TRACE(c.label);
        remove_tree(home_candidate);
        remove_tree(here);
        remove_tree(tmp_candidate);
        setenv("HOME", c.home_value.c_str(), 1);
        const std::string candidate = c.home_value + "/." + base;
        if (c.prepare) c.prepare(*this, candidate);
        const int said = log.count("Your settings are kept in ");
        ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
        const char *notice = vond_client_config_directory_notice();
        if (c.used.empty()) {
            EXPECT_EQ(notice, nullptr);
            EXPECT_EQ(log.count("Your settings are kept in "), said);
            continue;
        }
        ASSERT_NE(notice, nullptr);
        std::string expected = "Your settings are kept in '" + c.used + "', not in '" + candidate +
                               "': " + c.why + ".";
        if (c.used.compare(0, 5, "/tmp/") == 0)
            expected += " A restart of the machine may clear '/tmp'.";
        EXPECT_EQ(std::string(notice), expected);
        EXPECT_EQ(log.count(expected + "\n"), 1);
    }
    remove_tree(here);
}

// The walk over all users may not stop early and call the group private: a
// user not yet read may have it as primary group. An entry longer than the
// first buffer is read with a larger one; one too long to read at all ends
// the walk, and the group counts as shared.
TEST(ConfigDirectoryGroups, UsersTheWalkCannotReadMayShareTheGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make players and mount a user file";
    test_users users;
    ASSERT_TRUE(users.add_user("lone", "lone"));
    uid_t uid = 0;
    gid_t gid = 0;
    ASSERT_TRUE(test_users::ids("lone", &uid, &gid));
    const std::string root = make_temp_folder("qm_walk");
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    const std::string mine = root + "/mine";
    ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
    ASSERT_EQ(chown(mine.c_str(), uid, gid), 0);
    ASSERT_EQ(chmod(mine.c_str(), 0770), 0);
    const std::string users_file = root + "/passwd";
    struct walk_case {
        const char *label;
        size_t gecos; // the length of a long entry's comment
        bool sharer;  // a user of the player's group follows it
        const char *answer;
    };
    const walk_case cases[] = {
        {"a long entry, read whole", 20000, false, "accepted"},
        {"an entry too long to read, then a user of the group", size_t(2) << 20, true,
         "its group includes other users"},
    };
    for (const walk_case &c : cases) {
        SCOPED_TRACE(c.label);
        std::string text = read_file("/etc/passwd") + test_users::name("long") +
                           ":x:3999990:3999990:" + std::string(c.gecos, 'g') +
                           ":/nonexistent:/usr/sbin/nologin\n";
        if (c.sharer)
            text += test_users::name("sharer") + ":x:3999991:" + std::to_string(gid) +
                    "::/nonexistent:/usr/sbin/nologin\n";
        write_test_file(users_file, text);
        ASSERT_EQ(chmod(users_file.c_str(), 0644), 0);
        const std::string answer = answer_as(
            uid, gid,
            [&] {
                const char *why = "";
                return vond_client_check_config_subdirectory(mine.c_str(), &why)
                           ? std::string("accepted")
                           : std::string(why);
            },
            users_file);
        EXPECT_EQ(answer, c.answer);
    }
    remove_tree(root);
}

// A HOME too long for a path is not used, and the player's sentence names it
// by its ends, so that the reason is read.
TEST_F(ConfigDirectory, OverlongHomeIsNotUsedCutShort) {
    std::string home = home_dir() + "/" + std::string(6000, 'h');
    setenv("HOME", home.c_str(), 1);
    ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
    EXPECT_EQ(vond_client_get_config_directory(), "." + base);
    // The report of the cut candidate is itself cut; the next one is tried.
    EXPECT_EQ(log.count("Checking config directory: "), 2);
    const char *notice = vond_client_config_directory_notice();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(std::string(notice), "Your settings are kept in '" + work + "/." + base +
                                       "', not in '" + shortened(home + "/." + base) +
                                       "': its name is too long. A restart of the machine may "
                                       "clear '/tmp'.");
}

// HOME is joined to the folder's name with one slash, whether it is "/" or
// ends in one.
TEST_F(ConfigDirectory, HomeEndingInASlashIsNotDoubled) {
    const std::string home = home_dir();
    setenv("HOME", (home + "/").c_str(), 1);
    ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
    EXPECT_EQ(vond_client_get_config_directory(), home + "/." + base);

    // "/" itself, as a player who may not make a folder there.
    if (geteuid() != 0) return;
    const std::string open_root = make_temp_folder("qm_slash");
    ASSERT_EQ(chmod(open_root.c_str(), 0755), 0);
    const std::string start = open_root + "/start";
    ASSERT_EQ(mkdir(start.c_str(), 0755), 0);
    ASSERT_EQ(chown(start.c_str(), unprivileged_test_user, unprivileged_test_user), 0);
    const std::string told = answer_as(unprivileged_test_user, unprivileged_test_user, [&] {
        setenv("HOME", "/", 1);
        if (chdir(start.c_str()) != 0 || !vond_client_set_up_config_directory(base.c_str()))
            return std::string("(not set up)");
        const char *notice = vond_client_config_directory_notice();
        return notice ? std::string(notice) : "(no notice)";
    });
    EXPECT_EQ(told, "Your settings are kept in '" + start + "/." + base + "', not in '/." + base +
                        "': it does not exist and cannot be made. A restart of the machine may "
                        "clear '/tmp'.");
    remove_tree(open_root);
}

// Started from a folder whose path passes 4096 bytes, the sentence names it
// truly (by its ends); where its path cannot be had at all (a folder above
// it the player may not read), it says the settings are in the start folder.
TEST_F(ConfigDirectory, NoticeNamesAStartFolderPastThePathLimit) {
    const std::string missing_home = home_dir() + "/file/missing";
    block(home_dir() + "/file");
    setenv("HOME", missing_home.c_str(), 1);
    const std::string home_candidate = missing_home + "/." + base;
    deep_folder deep(make_temp_folder("qm_deep"));
    ASSERT_GE(deep.fd, 0);
    ASSERT_GT(deep.path.size(), 4096u);

    ASSERT_EQ(fchdir(deep.fd), 0);
    const int set_up = vond_client_set_up_config_directory(base.c_str());
    const char *notice = vond_client_config_directory_notice();
    const std::string told = notice ? notice : "(no notice)";
    ASSERT_EQ(chdir(work.c_str()), 0);
    ASSERT_EQ(set_up, 1);
    EXPECT_EQ(told, "Your settings are kept in '" + shortened(deep.path + "/." + base) +
                        "', not in '" + home_candidate +
                        "': it does not exist and cannot be made. A restart of the machine may "
                        "clear '/tmp'.");

    if (geteuid() != 0) return;
    ASSERT_EQ(unlinkat(deep.fd, ("." + base).c_str(), AT_REMOVEDIR), 0);
    ASSERT_EQ(fchown(deep.fd, unprivileged_test_user, unprivileged_test_user), 0);
    ASSERT_EQ(chmod(deep.top.c_str(), 0711), 0);
    const std::string told_player = answer_as(unprivileged_test_user, unprivileged_test_user, [&] {
        if (fchdir(deep.fd) != 0 || !vond_client_set_up_config_directory(base.c_str()))
            return std::string("(not set up)");
        const char *notice = vond_client_config_directory_notice();
        return notice ? std::string(notice) : "(no notice)";
    });
    EXPECT_EQ(told_player, "Your settings are kept in '." + base +
                               "' in the folder the client was started from, not in '" +
                               home_candidate + "': it does not exist and cannot be made.");
}

TEST_F(ConfigDirectory, CdReportsAMissingDirectory) {
    std::string home = home_dir();
    setenv("HOME", home.c_str(), 1);
    ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
    ASSERT_EQ(rmdir((home + "/." + base).c_str()), 0);
    EXPECT_EQ(vond_client_cd_to_config_directory(), 0);
    EXPECT_EQ(log.count("Error in vond_client_cd_to_config_directory(), target path does not "
                        "exist."),
              1);
}

} // namespace
