#include "runtime/config_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/runtime/log_capture.h"

namespace {

// Each test works in its own folder with its own HOME and a base name unique
// to the process, so "/tmp/<base>" never meets another test's.
class ConfigDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        char here[PATH_MAX];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        saved_cwd = here;
        const char *home = getenv("HOME");
        had_home = home != nullptr;
        if (home) saved_home = home;
        work = log.folder() + "/work";
        ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
        ASSERT_EQ(chdir(work.c_str()), 0);
        base = "qm_cfg_" + std::to_string(getpid());
        tmp_candidate = "/tmp/" + base;
    }
    void TearDown() override {
        ASSERT_EQ(chdir(saved_cwd.c_str()), 0);
        if (had_home)
            setenv("HOME", saved_home.c_str(), 1);
        else
            unsetenv("HOME");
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
    std::string saved_cwd, saved_home, work, base, tmp_candidate;
    bool had_home = false;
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
