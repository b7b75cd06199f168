#include "runtime/browser_launch.h"

#include "runtime/file_size_signal.h"
#include "runtime/fixed_string.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/own_search_path.h"
#include "tests/support/poll_until.h"

#include <gmock/gmock.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool exists(const std::string &path) {
    return access(path.c_str(), F_OK) == 0;
}

void write_script(const std::string &path, const std::string &body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
}

// A folder of stub browsers, and PATH that folder alone for the test's life:
// a browser installed on the machine is never found. The tools the stubs use
// are linked into it.
class browser_stub : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = make_temp_folder("qm_browser");
        path = std::make_unique<own_search_path>(
            folder + "/bin", std::initializer_list<const char *>{"mv", "sleep", "touch"});
        ASSERT_TRUE(path->tools_linked);
        vond_set_browser_program(nullptr);
    }
    void TearDown() override {
        std::ofstream(folder + "/release");
        poll_until([] { return !vond_http_fork_child_running(); });
        path.reset();
        vond_set_browser_program(nullptr);
        remove_tree(folder);
    }
    // A "firefox" that records its arguments, its argument last and whole,
    // then waits for the release file. It gives up after 30 s only so that
    // a launch that waits for its browser fails instead of hanging.
    void install_waiting_firefox() {
        write_script(folder + "/bin/firefox",
                     "d=" + folder +
                         "\n"
                         "printf '%s' \"$#\" > \"$d/argc\"\n"
                         "printf '%s' \"$PATH\" > \"$d/path\"\n"
                         "printf '%s' \"$1\" > \"$d/arg.tmp\" && mv \"$d/arg.tmp\" \"$d/arg\"\n"
                         "i=0\n"
                         "while [ ! -e \"$d/release\" ] && [ $i -lt 600 ]; do\n"
                         "  sleep 0.05\n"
                         "  i=$((i+1))\n"
                         "done\n"
                         "touch \"$d/done\"\n");
    }

    std::string folder;
    std::unique_ptr<own_search_path> path;
};

// The signals the program ignores (SIGPIPE, SIGHUP from the main loop's set-up,
// SIGXFSZ from start-up) ignored here for one test, as the program does, and
// put back as they were.
class ignoring_as_the_program_does {
  public:
    ignoring_as_the_program_does() {
        for (int i = 0; i < 3; i++)
            sigaction(signals[i].number, nullptr, &saved[i]);
        signal(SIGPIPE, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        vond_ignore_file_size_signal();
    }
    ~ignoring_as_the_program_does() {
        for (int i = 0; i < 3; i++)
            sigaction(signals[i].number, &saved[i], nullptr);
    }
    static constexpr struct {
        int number;
        const char *name;
    } signals[3] = {{SIGPIPE, "PIPE"}, {SIGHUP, "HUP"}, {SIGXFSZ, "XFSZ"}};

  private:
    struct sigaction saved[3];
};

// A stand-in's shell notes the line of /proc/self/status that lists the
// signals it was started with ignored.
std::string script_noting_ignored_signals(const std::string &note) {
    return "while IFS= read -r line; do\n"
           "  case \"$line\" in SigIgn:*) printf '%s' \"${line#SigIgn:}\" > \"" +
           note +
           ".tmp\";; esac\n"
           "done < /proc/self/status\n"
           "mv \"" +
           note + ".tmp\" \"" + note + "\"\n";
}

// The signals of ignoring_as_the_program_does that a SigIgn mask (hex, as
// /proc/<pid>/status shows it) has ignored, by name.
std::string ignored_of_the_programs(const std::string &mask) {
    const unsigned long long bits = std::strtoull(mask.c_str(), nullptr, 16);
    std::string out;
    for (const auto &s : ignoring_as_the_program_does::signals)
        if (bits >> (s.number - 1) & 1) out += std::string(s.name) + " ";
    return out;
}

} // namespace

TEST(browser_launch, url_argument_keeps_http_adds_a_scheme_or_refuses) {
    struct {
        const char *url, *argument;
    } cases[] = {{"http://a.bc/x", "http://a.bc/x"},
                 {"HTTPS://a.bc", "HTTPS://a.bc"},
                 {"www.ab.cd", "http://www.ab.cd"},
                 {"ab.cd:8080/x", "http://ab.cd:8080/x"},
                 {"-new-window", "http://-new-window"},
                 {"--headless", "http://--headless"},
                 {"ftp://a.bc", nullptr},
                 {"javascript:alert(1)", nullptr},
                 {"file:///etc/passwd", nullptr},
                 {"mailto:x@a.bc", nullptr},
                 {"", nullptr},
                 {nullptr, nullptr}};
    for (auto &c : cases) {
        vond_fixed_string out;
        int ok = vond_browser_url_argument(c.url, out);
        EXPECT_EQ(c.argument != nullptr, ok == 1) << (c.url ? c.url : "NULL");
        if (c.argument) {
            EXPECT_STREQ(c.argument, out.text());
        }
    }
}

TEST_F(browser_stub, firefox_on_the_path_gets_the_url_unchanged_and_the_call_returns_at_once) {
    install_waiting_firefox();
    const std::string url = "http://a.bc/x?q=\"1\";`touch bad`$(touch bad)&y='z' w";
    ASSERT_EQ(1, vond_http_fork(url.c_str()));
    EXPECT_TRUE(vond_http_fork_child_running());
    ASSERT_TRUE(poll_until([&] { return exists(folder + "/arg"); }));
    EXPECT_EQ(url, read_file(folder + "/arg"));
    EXPECT_EQ("1", read_file(folder + "/argc"));
    // The browser searched the test's folder only.
    EXPECT_EQ(folder + "/bin", read_file(folder + "/path"));
    // The browser still runs: the launch did not wait for it.
    EXPECT_FALSE(exists(folder + "/done"));
    EXPECT_TRUE(vond_http_fork_child_running());

    std::ofstream(folder + "/release");
    EXPECT_TRUE(poll_until([] { return !vond_http_fork_child_running(); })) << "never reaped";
    EXPECT_TRUE(exists(folder + "/done"));
    EXPECT_FALSE(exists("bad"));
    EXPECT_FALSE(exists(folder + "/bad"));
}

TEST_F(browser_stub, program_setting_and_argument_forms) {
    write_script(folder + "/bin/other-browser", "printf '%s\\n' \"$1\" >> " + folder + "/seen\n");
    vond_set_browser_program("other-browser");
    EXPECT_STREQ("other-browser", vond_get_browser_program());
    EXPECT_EQ(1, vond_http_fork("-private"));
    ASSERT_TRUE(poll_until([] { return !vond_http_fork_child_running(); }));
    EXPECT_EQ(1, vond_http_fork("www.ab.cd"));
    ASSERT_TRUE(poll_until([] { return !vond_http_fork_child_running(); }));
    EXPECT_EQ("http://-private\nhttp://www.ab.cd\n", read_file(folder + "/seen"));

    log_capture log(1);
    EXPECT_EQ(0, vond_http_fork("file:///etc/passwd"));
    EXPECT_EQ(0, vond_http_fork(nullptr));
    EXPECT_FALSE(vond_http_fork_child_running());
    EXPECT_EQ("http://-private\nhttp://www.ab.cd\n", read_file(folder + "/seen"));
    EXPECT_EQ(2, log.count("vond_http_fork() refused a URL that is not http or https.\n"));
}

TEST_F(browser_stub, missing_browser_fails_with_the_errno_of_the_start) {
    log_capture log(1);
    EXPECT_EQ(0, vond_http_fork("http://a.bc"));
    EXPECT_FALSE(vond_http_fork_child_running());
    EXPECT_EQ("vond_http_fork() failed with errno 2.\n", log.contents());

    write_script(folder + "/bin/firefox", "exit 0\n");
    chmod((folder + "/bin/firefox").c_str(), 0600); // present but not executable
    EXPECT_EQ(0, vond_http_fork("http://a.bc"));
    EXPECT_EQ(1, log.count("vond_http_fork() failed with errno 13.\n"));
}

TEST_F(browser_stub, boot_image_checks_and_fork_exec) {
    log_capture log(1);
    std::string image = folder + "/image";
    EXPECT_EQ(1, vond_is_boot_file_bad(image.c_str()));
    EXPECT_EQ(1, log.count("vond_is_boot_file_bad() - cannot open image file '" + image + "'.\n"));
    std::ofstream(image) << "#!/bin/sh\n";
    EXPECT_EQ(1, vond_is_boot_file_bad(image.c_str()));
    EXPECT_EQ(1, log.count("vond_is_boot_file_bad() - image '" + image +
                           "' is too small to be valid.\n"));

    write_script(image, "touch " + folder + "/ran\n# " + std::string(100, 'x') + "\n");
    chmod(image.c_str(), 0644);
    EXPECT_EQ(0, vond_is_boot_file_bad(image.c_str()));
    char *argv[] = {const_cast<char *>(image.c_str()), nullptr};
    EXPECT_EQ(1, vond_fork_exec(image.c_str(), argv));
    EXPECT_TRUE(poll_until([&] { return exists(folder + "/ran"); }));
    struct stat info;
    ASSERT_EQ(0, stat(image.c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777);

    std::string missing = folder + "/missing";
    EXPECT_EQ(0, vond_fork_exec(missing.c_str(), argv));
    EXPECT_EQ(0, vond_boot_exec(missing.c_str(), argv));
    EXPECT_THAT(
        log.contents(),
        ::testing::HasSubstr(
            "Error in vond_fork_exec(), chmod failed.  Return code -1, error code 2. Filename: " +
            missing));
    EXPECT_THAT(
        log.contents(),
        ::testing::HasSubstr(
            "Error in vond_boot_exec(), chmod failed.  Return code -1, error code 2. Filename: " +
            missing));
}

// An ignored signal stays ignored across exec: the browser and an image the
// program runs get the default for each signal the program ignores, so a
// browser under a file-size limit is not kept alive past it.
TEST_F(browser_stub, started_programs_get_the_signals_the_program_ignores_back_at_default) {
    ignoring_as_the_program_does ignoring;
    const std::string browser_note = folder + "/browser_ignores";
    const std::string image_note = folder + "/image_ignores";
    write_script(folder + "/bin/firefox", script_noting_ignored_signals(browser_note));
    const std::string image = folder + "/image";
    write_script(image, script_noting_ignored_signals(image_note));

    ASSERT_EQ(1, vond_http_fork("http://a.bc"));
    char *argv[] = {const_cast<char *>(image.c_str()), nullptr};
    ASSERT_EQ(1, vond_fork_exec(image.c_str(), argv));
    ASSERT_TRUE(poll_until([&] { return exists(browser_note) && exists(image_note); }));
    EXPECT_EQ("", ignored_of_the_programs(read_file(browser_note))) << read_file(browser_note);
    EXPECT_EQ("", ignored_of_the_programs(read_file(image_note))) << read_file(image_note);
    // What the stand-ins show is the launch's doing: this process ignores
    // all three.
    const std::string status = read_file("/proc/self/status");
    EXPECT_EQ("PIPE HUP XFSZ ", ignored_of_the_programs(status.substr(status.find("SigIgn:") + 7)));
}
