#include "client/speech_output.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/runtime/log_capture.h"
#include "tests/support/hang_guard.h"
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
    // A data line of its own "." would end the message.
    speech.say(".");
    speech.say("...and the door closes");
    expected.push_back("...and the door closes");
    ASSERT_TRUE(heard(expected.size()));
    EXPECT_EQ(peer.spoken(), expected);
    EXPECT_EQ(peer.connections(), 1);
    EXPECT_EQ(speech.unavailable(), 0);
}

// Each line must still count as ended, or the service would seem to hold
// its most lines for good after two.
TEST_F(SpeechOutput, LinesEndedBeforeTheServiceNamesThemAllGo) {
    peer.end_before_answer(true);
    speech_output speech(peer.address().c_str());
    speech.start();
    const std::vector<std::string> expected = numbered(0, 6);
    for (const std::string &line : expected)
        speech.say(line.c_str());
    ASSERT_TRUE(heard(expected.size()));
    EXPECT_EQ(peer.spoken(), expected);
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

// A service that takes the connection and never answers: the thread waits
// for the answer to its first command. Flushing every stream, as a save, a
// fork or the forced exit does, the window's calls and a normal exit all
// still end. In a child, so a hang fails the test with the step it hung at.
TEST_F(SpeechOutput, AServiceThatNeverAnswersHoldsUpNoStreamNoCallAndNoExit) {
    peer.stop();
    int steps[2];
    ASSERT_EQ(pipe(steps), 0);
    const int status = run_guarded([&] {
        close(steps[0]);
        auto step = [&](const char *what) {
            return write(steps[1], what, strlen(what)) == ssize_t(strlen(what));
        };
        const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un where = {};
        where.sun_family = AF_UNIX;
        strncpy(where.sun_path, socket_path.c_str(), sizeof where.sun_path - 1);
        if (bind(listener, reinterpret_cast<sockaddr *>(&where), sizeof where) ||
            listen(listener, 8))
            end_child_helper_failed("listening");
        std::atomic<int> asked{0};
        std::thread([&] {
            const int taken = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            char command[256];
            if (taken >= 0 && read(taken, command, sizeof command) > 0) asked = 1;
            // Kept open, never answered.
            while (taken >= 0 && read(taken, command, sizeof command) > 0) {
            }
        }).detach();
        // Left running, as the window leaves its speech thread at the end.
        speech_output *speech = new speech_output(peer.address().c_str());
        speech->start();
        speech->say("never answered");
        step("waiting for the first command; ");
        if (!poll_until([&] { return asked.load() != 0; })) return 2;
        step("fflush(NULL); ");
        if (fflush(nullptr) != 0) return 3;
        step("say, unavailable, stop; ");
        speech->say("said meanwhile");
        speech->unavailable();
        speech->stop();
        step("exit");
        exit(0);
    });
    close(steps[1]);
    std::string done;
    char chunk[256];
    for (ssize_t got; (got = read(steps[0], chunk, sizeof chunk)) > 0;)
        done.append(chunk, size_t(got));
    close(steps[0]);
    EXPECT_EQ(status, 0) << "the child (-1: killed, a hang) got this far: " << done;
}

} // namespace
