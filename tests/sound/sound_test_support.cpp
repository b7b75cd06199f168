/*
 * Implements the sound test support. A gtest global environment makes one temporary root per
 * process, enters its start-up directory, points HOME, the debug log and the configuration
 * directory inside it, and removes the root at the end. The file helpers either run sox and oggenc
 * through the shell or edit bytes in place. new_log_text reads the debug log from a remembered
 * offset, and counted_source counts its live instances in a static.
 */
#include "tests/sound/sound_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "runtime/config_directory.h"
#include "runtime/debug_log.h"

namespace sound_test {

namespace {

std::string root_path;
std::string startup_path;
std::string config_path;
std::string log_path;
// This is the byte offset in the log file up to which new_log_text has already returned text.
long log_offset = 0;

// Returns 1 when the shell command exits with status 0 and 0 otherwise, matching the 1-means-ok
// convention of the helpers.
int run(const std::string &command) {
    return std::system(command.c_str()) == 0 ? 1 : 0;
}

// One root per process: the start-up directory is recorded at first use and
// the configuration directory is chosen once, so both are set up before any
// test runs.
class environment : public ::testing::Environment {
  public:
    void SetUp() override {
        // mkdtemp overwrites the XXXXXX in place, so the array must be writable; afterwards it
        // holds the created name.
        char pattern[] = "/tmp/qm_sound_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_path = pattern;
        startup_path = root_path + "/start";
        std::filesystem::create_directories(startup_path + "/soundpack");
        std::filesystem::create_directories(root_path + "/home");
        // The assert below expects the client's start-up directory to equal this path, so the
        // chdir must come before the client first asks for it.
        ASSERT_EQ(chdir(startup_path.c_str()), 0);
        setenv("HOME", (root_path + "/home").c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        log_path = root_path + "/log.txt";
        vond_client_set_debug_logfile_name(log_path.c_str());
        debug_log_level = 3;
        ASSERT_STREQ(vond_client_get_startup_directory(), startup_path.c_str());
        ASSERT_EQ(vond_client_set_up_config_directory("Quellmoor"), 1);
        // The configuration path is read back from the client rather than built here, so the tests
        // follow whatever name the client chose under the new HOME.
        config_path = vond_client_get_config_directory();
        std::filesystem::create_directories(config_path + "/soundpack/custom");
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::filesystem::remove_all(root_path, ignored);
    }
};

// Registration runs during static initialization, before main runs the tests; gtest takes
// ownership of the environment object.
const ::testing::Environment *const registered =
    ::testing::AddGlobalTestEnvironment(new environment);

} // namespace

const std::string &root() {
    return root_path;
}
const std::string &startup_dir() {
    return startup_path;
}
const std::string &config_dir() {
    return config_path;
}

int make_ogg(const std::string &path, double seconds, int channels, int rate) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ostringstream command;
    // The path is wrapped in single quotes for the shell; the -3 dB gain keeps the sine's peaks
    // below full scale.
    command << "sox -q -n -r " << rate << " -c " << channels << " '" << path << "' synth "
            << seconds << " sine 440 gain -3";
    return run(command.str());
}

int make_empty_ogg(const std::string &path, int channels) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ostringstream command;
    // oggenc reads /dev/null as raw 16-bit input at 44100 Hz with the given channel count, which
    // yields a stream with no samples.
    command << "oggenc -Q -r -R 44100 -C " << channels << " -B 16 -o '" << path << "' /dev/null";
    return run(command.str());
}

int truncate_file(const std::string &path, long keep) {
    std::error_code error;
    std::filesystem::resize_file(path, static_cast<uintmax_t>(keep), error);
    return error ? 0 : 1;
}

int corrupt_file(const std::string &path, long from, long to) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) return 0;
    // Each byte is read, XORed with 0x5a and written back at the same offset; the seek before each
    // get and put lets the fstream switch between reading and writing. Reaching EOF before `to`
    // returns 0, but the bytes already flipped stay changed.
    for (long i = from; i < to; i++) {
        file.seekg(i);
        int c = file.get();
        if (c == EOF) return 0;
        file.seekp(i);
        file.put(static_cast<char>(c ^ 0x5a));
    }
    return 1;
}

void write_text_file(const std::string &path, const std::string &text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary) << text;
}

std::string new_log_text() {
    std::ifstream file(log_path, std::ios::binary);
    // If the log does not exist yet, the read yields nothing and the offset stays where it was.
    file.seekg(log_offset);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The offset advances by the bytes returned, so the next call starts exactly where this one
    // stopped.
    log_offset += static_cast<long>(text.size());
    return text;
}

} // namespace sound_test

// Constructions minus destructions; tests expect 0 to show that the mixer deleted every source.
int counted_source::alive = 0;

counted_source::counted_source(int frames, int16_t left, int16_t right)
    : remaining(frames), left_value(left), right_value(right) {
    alive++;
}

counted_source::~counted_source() {
    alive--;
}

int counted_source::next_sample(int16_t *left, int16_t *right) {
    // Once the frames given to the constructor are used up, returns 0 without touching either
    // output.
    if (remaining <= 0) return 0;
    remaining--;
    *left = left_value;
    *right = right_value;
    return 1;
}
