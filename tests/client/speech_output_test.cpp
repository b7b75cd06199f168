#include "client/speech_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/log_capture.h"
#include "tests/support/poll_until.h"
#include "tests/support/ssip_peer.h"
#include "tests/support/stepping_clock.h"

namespace {

std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> lines;
    for (int i = from; i < to; i++)
        lines.push_back("line " + std::to_string(i));
    return lines;
}

class SpeechOutput : public testing::Test {
  protected:
    SpeechOutput() : folder(make_temp_folder("qm_speech")), socket_path(folder + "/ssip") {}
    ~SpeechOutput() override { remove_tree(folder); }

    bool heard(size_t count) {
        return poll_until([&] { return peer.spoken().size() >= count; });
    }

    log_capture log{1};
    std::string folder;
    std::string socket_path;
    ssip_peer peer{socket_path};
};

TEST_F(SpeechOutput, LinesAreSpokenOnceInOrderAsPlainText) {
    speech_output speech(peer.address().c_str());
    speech.say("said before the start is not kept");
    speech.start();
    std::vector<std::string> expected = numbered(0, 30);
    for (const std::string &line : expected) {
        speech.say(line.c_str());
        // Nothing to say in these.
        speech.say("");
        speech.say("   \t");
    }
    speech.say("a\ttab and a \x01 control byte, and \xff");
    expected.push_back("a tab and a   control byte, and \xef\xbf\xbd");
    ASSERT_TRUE(heard(expected.size()));
    EXPECT_EQ(peer.spoken(), expected);
    EXPECT_EQ(peer.connections(), 1);
    EXPECT_EQ(speech.unavailable(), 0);
}

TEST_F(SpeechOutput, NoConnectionUntilStarted) {
    {
        speech_output speech(peer.address().c_str());
        speech.say("never spoken");
    }
    EXPECT_EQ(peer.connections(), 0);
}

// The service still speaks the first two lines; a flood waits here, and past
// the bound the oldest go, with one line that says how many in their place.
TEST_F(SpeechOutput, AFloodKeepsTheNewestLinesAndSaysHowManyWereSkipped) {
    peer.hold_ends(true);
    speech_output speech(peer.address().c_str(), 50);
    speech.start();
    speech.say("line 0");
    speech.say("line 1");
    ASSERT_TRUE(heard(2));
    for (const std::string &line : numbered(2, 62))
        speech.say(line.c_str());
    EXPECT_EQ(speech.waiting(), 50u);
    peer.hold_ends(false);
    std::vector<std::string> expected = numbered(0, 2);
    expected.push_back("10 lines skipped");
    for (const std::string &line : numbered(12, 62))
        expected.push_back(line);
    ASSERT_TRUE(heard(expected.size()));
    EXPECT_EQ(peer.spoken(), expected);
}

// A flood wraps the waiting lines round their store more than once; the
// bursts after it, each no more than the bound, start at every place of it
// in turn. None of them loses, repeats or reorders a line.
TEST_F(SpeechOutput, BurstsAfterAFloodKeepTheirOrder) {
    const size_t limit = 3;
    peer.hold_ends(true);
    speech_output speech(peer.address().c_str(), limit);
    speech.start();
    speech.say("held a");
    speech.say("held b");
    ASSERT_TRUE(heard(2));
    for (const std::string &line : numbered(0, 8))
        speech.say(line.c_str());
    EXPECT_EQ(speech.waiting(), limit);
    peer.hold_ends(false);
    std::vector<std::string> expected{"held a", "held b", "5 lines skipped",
                                      "line 5", "line 6", "line 7"};
    int next = 8;
    for (int burst : {1, 2, 3, 2, 3, 1, 3}) {
        ASSERT_TRUE(heard(expected.size()));
        ASSERT_TRUE(poll_until([&] { return speech.waiting() == 0; }));
        for (const std::string &line : numbered(next, next + burst)) {
            speech.say(line.c_str());
            expected.push_back(line);
        }
        next += burst;
    }
    ASSERT_TRUE(heard(expected.size()));
    EXPECT_EQ(peer.spoken(), expected);
}

TEST_F(SpeechOutput, SilenceStopsWhatIsSpokenAndEmptiesWhatWaits) {
    peer.hold_ends(true);
    speech_output speech(peer.address().c_str());
    speech.start();
    speech.say("long sentence");
    speech.say("another");
    ASSERT_TRUE(heard(2));
    for (const std::string &line : numbered(0, 5))
        speech.say(line.c_str());
    speech.silence();
    EXPECT_EQ(speech.waiting(), 0u);
    ASSERT_TRUE(poll_until([&] { return peer.cancels() == 1; }));
    // The service is free again at once: its cancelled lines count as ended.
    speech.say("after");
    ASSERT_TRUE(heard(3));
    EXPECT_EQ(peer.spoken(), (std::vector<std::string>{"long sentence", "another", "after"}));
}

TEST_F(SpeechOutput, AMissingServiceIsToldAndSpeechComesWithIt) {
    peer.stop();
    speech_output speech(peer.address().c_str());
    speech.start();
    speech.say("waits for the service");
    ASSERT_TRUE(poll_until([&] { return speech.unavailable() == 1; }));
    EXPECT_EQ(log.count("Speech is not available"), 1);
    peer.start();
    ASSERT_TRUE(heard(1));
    EXPECT_EQ(peer.spoken(), std::vector<std::string>{"waits for the service"});
    ASSERT_TRUE(poll_until([&] { return speech.connected() == 1; }));
    EXPECT_EQ(speech.unavailable(), 0);
}

TEST_F(SpeechOutput, AKilledServiceIsFoundAgainAndNoLineIsLostOrRepeated) {
    speech_output speech(peer.address().c_str());
    speech.start();
    speech.say("before");
    ASSERT_TRUE(heard(1));
    peer.stop();
    speech.say("during");
    ASSERT_TRUE(poll_until([&] { return speech.unavailable() == 1; }));
    speech.say("still during");
    peer.start();
    ASSERT_TRUE(poll_until([&] { return speech.waiting() == 0 && speech.connected(); }));
    speech.say("after");
    ASSERT_TRUE(poll_until([&] {
        std::vector<std::string> s = peer.spoken();
        return !s.empty() && s.back() == "after";
    }));
    EXPECT_EQ(peer.spoken(),
              (std::vector<std::string>{"before", "during", "still during", "after"}));
}

// Killed while it still speaks the lines it holds: no call of ours fails,
// so the service is asked whether it is still there.
TEST_F(SpeechOutput, AServiceKilledWhileItSpeaksIsNoticedWithoutANewLine) {
    peer.hold_ends(true);
    speech_output speech(peer.address().c_str());
    speech.start();
    speech.say("one");
    speech.say("two");
    speech.say("three");
    ASSERT_TRUE(heard(2));
    peer.stop();
    ASSERT_TRUE(poll_until([&] { return speech.unavailable() == 1; }));
    peer.hold_ends(false);
    peer.start();
    ASSERT_TRUE(heard(3));
    EXPECT_EQ(peer.spoken(), (std::vector<std::string>{"one", "two", "three"}));
}

// A stopped service leaves a call open for good; the clock the test drives
// decides when that counts as a failure.
TEST_F(SpeechOutput, AStoppedServiceCountsAsMissingOnceACallHangsAndComesBack) {
    stepping_clock clock;
    speech_output speech(peer.address().c_str());
    speech.start();
    speech.say("first");
    ASSERT_TRUE(heard(1));
    peer.set_frozen(true);
    speech.say("held up");
    ASSERT_TRUE(poll_until([&] {
        speech.unavailable();
        clock.advance_us(speech_output::stall_limit_us / 4);
        return speech.unavailable() == 1;
    }));
    // Saying more never waits for the service.
    for (const std::string &line : numbered(0, 200))
        speech.say(line.c_str());
    EXPECT_EQ(speech.waiting(), size_t(speech_output::default_queue_limit));
    peer.set_frozen(false);
    ASSERT_TRUE(poll_until([&] { return speech.waiting() == 0; }));
    EXPECT_EQ(speech.unavailable(), 0);
    ASSERT_TRUE(heard(2));
    EXPECT_EQ(peer.spoken()[1], "held up");
}

} // namespace
