#include "runtime/config_directory.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/runtime/log_capture.h"
#include "tests/support/hang_guard.h"
#include "tests/support/saved_env.h"
#include "tests/support/test_users.h"

namespace {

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
// directory, one others can write to, or another user's link is skipped.
TEST_F(ConfigDirectory, CandidatesOthersOwnOrCanWriteAreRefused) {
    const uid_t other = 65534;
    struct refusal_case {
        const char *label;
        bool needs_root; // to give something to another user
        // Prepares the candidate at path; the next candidate is expected.
        void (*prepare)(const std::string &path, const std::string &spare);
        bool refused;
    };
    const refusal_case cases[] = {
        {"world-writable", false,
         [](const std::string &path, const std::string &) {
             mkdir(path.c_str(), 0700);
             chmod(path.c_str(), 0777);
         },
         true},
        {"group-writable, a group that is not ours", true,
         [](const std::string &path, const std::string &) {
             mkdir(path.c_str(), 0700);
             chmod(path.c_str(), 0770);
             EXPECT_EQ(chown(path.c_str(), geteuid(), other), 0);
         },
         true},
        {"another user's", true,
         [](const std::string &path, const std::string &) {
             mkdir(path.c_str(), 0700);
             EXPECT_EQ(chown(path.c_str(), other, other), 0);
         },
         true},
        {"another user's link to our directory", true,
         [](const std::string &path, const std::string &spare) {
             mkdir(spare.c_str(), 0700);
             EXPECT_EQ(symlink(spare.c_str(), path.c_str()), 0);
             EXPECT_EQ(lchown(path.c_str(), other, other), 0);
         },
         true},
        {"our own link to our directory", false,
         [](const std::string &path, const std::string &spare) {
             mkdir(spare.c_str(), 0700);
             EXPECT_EQ(symlink(spare.c_str(), path.c_str()), 0);
         },
         false},
        {"our own, owner-only", false,
         [](const std::string &path, const std::string &) { mkdir(path.c_str(), 0700); }, false},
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
            int refusals = log.count(refusal);
            ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
            EXPECT_EQ(vond_client_get_config_directory(), c.refused ? next : candidate);
            EXPECT_EQ(log.count(refusal), refusals + (c.refused ? 1 : 0));
            unlink(candidate.c_str());
        }
    }
    remove_tree(work + "/" + base);
}

// Group write is the user's own only in the user's private group: the
// primary group, named like the user, with no other member. Each player runs
// the checks as themselves on a 0770 folder of their own primary group, as
// the folder and as a subfolder.
TEST(ConfigDirectoryGroups, GroupWriteIsOursOnlyInTheUsersPrivateGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make players and groups";
    test_users users;
    struct group_case {
        const char *player;
        const char *group;
        bool accepted;
    };
    const group_case cases[] = {
        {"qmtest_alone", "qmtest_alone", true},
        {"qmtest_self", "qmtest_self", true},      // lists only its own user
        {"qmtest_listed", "qmtest_listed", false}, // lists another member
        {"qmtest_shared", "qmtest_shared", false}, // another user's primary group too
        {"qmtest_crew1", "qmtest_crew", false},    // not named like the user
    };
    ASSERT_TRUE(users.add_user("qmtest_alone", "qmtest_alone"));
    ASSERT_TRUE(users.add_user("qmtest_self", "qmtest_self"));
    ASSERT_TRUE(users.add_member("qmtest_self", "qmtest_self"));
    ASSERT_TRUE(users.add_user("qmtest_listed", "qmtest_listed"));
    ASSERT_TRUE(users.add_user("qmtest_peer", "qmtest_peer"));
    ASSERT_TRUE(users.add_member("qmtest_listed", "qmtest_peer"));
    ASSERT_TRUE(users.add_user("qmtest_shared", "qmtest_shared"));
    ASSERT_TRUE(users.add_user("qmtest_shared2", "qmtest_shared"));
    ASSERT_TRUE(users.add_user("qmtest_crew1", "qmtest_crew"));

    const std::string root = make_temp_folder("qm_groups");
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    for (const group_case &c : cases) {
        SCOPED_TRACE(c.player);
        uid_t uid = 0;
        gid_t gid = 0;
        ASSERT_TRUE(test_users::ids(c.player, &uid, &gid));
        const std::string mine = root + "/" + c.player;
        ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
        ASSERT_EQ(chown(mine.c_str(), uid, gid), 0);
        ASSERT_EQ(chmod(mine.c_str(), 0770), 0);
        // Bit 1: the folder passed; bit 2: it passed as a subfolder.
        const int passed = run_guarded([&] {
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) return 99;
            return vond_client_check_config_directory(mine.c_str()) +
                   2 * vond_client_check_config_subdirectory(mine.c_str());
        });
        EXPECT_EQ(passed, c.accepted ? 3 : 0);
        // A refused folder is not written to.
        if (!c.accepted) {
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
         here, "another user owns it or others can write to it"},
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

TEST_F(ConfigDirectory, OverlongHomeIsNotUsedCutShort) {
    std::string home = home_dir() + "/" + std::string(5990, 'h');
    setenv("HOME", home.c_str(), 1);
    ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
    EXPECT_EQ(vond_client_get_config_directory(), "." + base);
    // The report of the cut candidate is itself cut; the next one is tried.
    EXPECT_EQ(log.count("Checking config directory: "), 2);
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
