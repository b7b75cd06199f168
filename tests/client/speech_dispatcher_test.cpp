// Speech through the real speech-dispatcher, started by the test with a
// silent voice; what it was given is read from its log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/speech_output.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/poll_until.h"
#include "tests/support/speech_daemon.h"

namespace {

class SpeechDispatcher : public testing::Test {
  protected:
    void SetUp() override {
        if (!speech_daemon::installed()) GTEST_SKIP() << "speech-dispatcher is not installed";
        ASSERT_TRUE(daemon.start()) << read_file(folder + "/stdout");
    }
    ~SpeechDispatcher() override {
        daemon.kill();
        remove_tree(folder);
    }
    bool heard(const std::vector<std::string> &lines) {
        return poll_until([&] { return daemon.spoken() == lines; });
    }
    log_capture log{1};
    std::string folder = make_temp_folder("qm_speechd");
    speech_daemon daemon{folder};
};

TEST_F(SpeechDispatcher, LinesReachTheDaemonInOrderAndComeBackAfterItIsKilled) {
    speech_output speech(daemon.address().c_str());
    speech.start();
    std::vector<std::string> lines = {"You stand in the Moor Gate.", "A raven croaks.",
                                      "Obvious exits: north, south."};
    for (const std::string &line : lines)
        speech.say(line.c_str());
    ASSERT_TRUE(heard(lines)) << testing::PrintToString(daemon.spoken());
    // Killed once it has answered for every line: a line it took and died
    // before answering for is given again to the next one.
    ASSERT_TRUE(poll_until([&] { return speech.lines_spoken() == lines.size(); }));
    daemon.kill();
    speech.say("While the service is gone.");
    ASSERT_TRUE(poll_until([&] { return speech.unavailable() == 1; }));
    ASSERT_TRUE(daemon.start());
    // The new daemon adds to the same log.
    lines.push_back("While the service is gone.");
    ASSERT_TRUE(heard(lines)) << testing::PrintToString(daemon.spoken());
    EXPECT_EQ(log.count("Speech is not available"), 1);
}

} // namespace
