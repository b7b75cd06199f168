#include "runtime/config_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "runtime/config_directory.h"
#include "runtime/fixed_string.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/saved_env.h"

namespace {

// The relative fallback: HOME's candidate is blocked by a plain file, so the
// directory is made in the start-up directory, and the paths handed out
// still begin with '/' after the process has moved elsewhere.
TEST(ConfigPath, RelativeFallbackBecomesAbsolute) {
    log_capture log(3);
    std::string startup = vond_client_get_startup_directory();
    ASSERT_EQ(startup[0], '/');
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(startup.c_str()), 0);
    saved_env saved_home("HOME");
    std::string base = "qm_path_" + std::to_string(getpid());
    setenv("HOME", log.folder().c_str(), 1);
    int fd = open((log.folder() + "/." + base).c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    close(fd);

    ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
    EXPECT_EQ(std::string(vond_client_get_config_directory()), "." + base);
    ASSERT_EQ(chdir(log.folder().c_str()), 0);
    vond_fixed_string path;
    ASSERT_EQ(vond_client_config_file_path("char_configs/a.cfg", &path), 1);
    EXPECT_EQ(std::string(path.text()), startup + "/." + base + "/char_configs/a.cfg");
    std::string too_long(6000, 'x');
    EXPECT_EQ(vond_client_config_file_path(too_long.c_str(), &path), 0);
    EXPECT_EQ(vond_client_config_file_path(nullptr, &path), 0);

    ASSERT_EQ(chdir(here), 0);
    remove_tree(startup + "/." + base);
}

} // namespace
