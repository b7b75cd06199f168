#include "runtime/config_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/runtime/log_capture.h"
#include "tests/support/saved_env.h"

namespace {

// Each test works in its own folder with its own HOME and a base name unique
// to the process, so "/tmp/<base>" never meets another test's.
class ConfigDirectory : public ::testing::Test {
  protected:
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
        {"group-writable", false,
         [](const std::string &path, const std::string &) {
             mkdir(path.c_str(), 0700);
             chmod(path.c_str(), 0770);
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
