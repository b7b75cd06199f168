// The real quellmoor program in screen-reader mode while its speech service,
// a real speech-dispatcher of the test's own, is missing, killed or stopped
// in the middle of play. The player keeps playing: each command typed through
// the X server reaches the game server and the green line it answers with is
// drawn in the window. The player is told once (counted in the session log)
// and, once the service is back, speech is back with every line heard once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"
#include "tests/client/x11_screen_capture.h"
#include "tests/support/speech_daemon.h"

namespace {

const char unavailable_words[] = "Speech is not available";
const int bells = 40;

std::string bell_line(int k) {
    return "The bell rings " + std::to_string(k) + " times.";
}

// Green text of the game's colour, and nothing the window draws otherwise.
int green_pixels(const screen_image &image) {
    int n = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            const screen_rgb p = image.at(x, y);
            n += p[1] >= 100 && p[0] <= 80 && p[2] <= 80;
        }
    return n;
}

size_t count_of(const std::string &text, const std::string &piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        n++;
    return n;
}

class SpeechFaultsProgram : public program_under_window_manager {
  protected:
    void TearDown() override {
        server.reset();
        if (daemon) daemon->kill();
        program_under_window_manager::TearDown();
    }

    // Screen-reader mode on, the session log kept; the server answers each
    // "ring K" with the green bell line K.
    void start(test_game_server::settings &s) {
        ASSERT_TRUE(speech_daemon::installed())
            << "speech-dispatcher is not installed (tools/install_packages.sh)";
        daemon.reset(new speech_daemon(folder + "/speechd"));
        keep_on({"log_every_session"});
        std::ofstream(settings() + "accessibility.cfg") << "screen_reader on\nspeak_echo 0\n";
        s.script = "expect _rClient\nsend ;slogin;Ayla\\n;elogin;The Moor Gate.\\r\\n\n";
        for (int k = 1; k <= bells; k++)
            s.script += "expect ring " + std::to_string(k) + "\nsend \\e[32m" + bell_line(k) +
                        "\\e[0m\\r\\n\n";
    }

    // The game begins, with the service up or not yet; the first command is
    // answered, and heard when the service is up.
    void begin(bool service_up) {
        test_game_server::settings s;
        ASSERT_NO_FATAL_FAILURE(start(s));
        if (service_up) {
            ASSERT_TRUE(daemon->start());
        }
        server.reset(new test_game_server(s));
        ASSERT_TRUE(server->started());
        start_client(*server, {"SPEECHD_ADDRESS=" + daemon->address()});
        window = wait_for_player_window().id;
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(activate(window));
        ASSERT_TRUE(ring());
        if (service_up) {
            ASSERT_TRUE(heard(rung)) << spoken();
        }
    }

    // One command typed; the window answers when the server has it and the
    // line the server sends back is drawn.
    testing::AssertionResult ring() {
        const int before = green_pixels(x11_capture_window(window, display.c_str()));
        const std::string command = "ring " + std::to_string(++rung);
        testing::AssertionResult typed = type_line(window, command);
        if (!typed) return typed;
        if (!wait_for([&] { return server->record_has("C:" + command); }))
            return testing::AssertionFailure() << command << " never reached the server\n"
                                               << sent(*server);
        int now = before;
        if (!wait_for([&] {
                now = green_pixels(x11_capture_window(window, display.c_str()));
                return now > before;
            }))
            return testing::AssertionFailure()
                   << "the answer to " << command << " was not drawn: green pixels " << before
                   << ", then " << now;
        return testing::AssertionSuccess();
    }

    // Play goes on for a few lines once the player has been told, and the
    // player is not told again.
    void play_on() {
        for (int i = 0; i < 3; i++)
            ASSERT_TRUE(ring());
    }

    // Every session log the client wrote, one after another.
    std::string session_logs() {
        std::string all;
        std::error_code error;
        for (const auto &entry :
             std::filesystem::recursive_directory_iterator(home + "/.Quellmoor/logs", error))
            if (entry.is_regular_file()) all += read_file(entry.path().string());
        return all;
    }
    bool told() {
        return wait_for([&] { return count_of(session_logs(), unavailable_words) > 0; });
    }
    // The log is written once a second: the count is read once the last
    // bell is in it.
    size_t times_told() {
        EXPECT_TRUE(
            wait_for([&] { return session_logs().find(bell_line(rung)) != std::string::npos; }));
        return count_of(session_logs(), unavailable_words);
    }

    int times_heard(const std::string &line) {
        int n = 0;
        for (const std::string &said : daemon->spoken())
            n += said.find(line) != std::string::npos;
        return n;
    }
    bool heard(int k) {
        return wait_for([&] { return times_heard(bell_line(k)) > 0; });
    }
    std::string spoken() {
        std::string all;
        for (const std::string &said : daemon->spoken())
            all += "  " + said + "\n";
        return all;
    }

    std::unique_ptr<speech_daemon> daemon;
    std::unique_ptr<test_game_server> server;
    unsigned long window = 0;
    int rung = 0;
};

TEST_F(SpeechFaultsProgram, WithNoServicePlayGoesOnAndSpeechComesWhenItStarts) {
    ASSERT_NO_FATAL_FAILURE(begin(false));
    ASSERT_TRUE(told()) << session_logs() << client_side();
    ASSERT_NO_FATAL_FAILURE(play_on());
    ASSERT_TRUE(daemon->start());
    ASSERT_TRUE(ring());
    ASSERT_TRUE(heard(rung)) << spoken();
    // What was said meanwhile waited for the service.
    for (int k = 1; k <= rung; k++)
        EXPECT_EQ(times_heard(bell_line(k)), 1) << k << "\n" << spoken();
    EXPECT_EQ(times_told(), 1u) << session_logs();
    leave(window);
}

TEST_F(SpeechFaultsProgram, AKilledServiceIsToldOnceAndANewOneSpeaks) {
    ASSERT_NO_FATAL_FAILURE(begin(true));

    daemon->kill();
    ASSERT_TRUE(ring());
    ASSERT_TRUE(told()) << session_logs() << client_side();
    ASSERT_NO_FATAL_FAILURE(play_on());

    ASSERT_TRUE(daemon->start());
    ASSERT_TRUE(ring());
    ASSERT_TRUE(heard(rung)) << spoken();
    EXPECT_EQ(times_heard(bell_line(rung)), 1) << spoken();
    EXPECT_EQ(times_told(), 1u) << session_logs();
    leave(window);
}

// Stopped until the player is told and for QM_SPEECH_STOP_SECONDS at least
// (0 by default), while lines keep coming; then continued.
TEST_F(SpeechFaultsProgram, AStoppedServiceHoldsNothingUpAndNothingIsSpokenTwice) {
    const char *seconds = getenv("QM_SPEECH_STOP_SECONDS");
    const auto stop_for = std::chrono::seconds(seconds ? atoi(seconds) : 0);
    ASSERT_NO_FATAL_FAILURE(begin(true));

    daemon->pause();
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(ring());
    ASSERT_TRUE(told()) << session_logs() << client_side();
    ASSERT_NO_FATAL_FAILURE(play_on());
    // Only the longer run by hand: a line every two seconds for the rest.
    while (std::chrono::steady_clock::now() - stopped < stop_for && rung < bells - 1) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ASSERT_TRUE(ring());
    }
    std::cout << "stopped for "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - stopped)
                     .count()
              << " ms, " << rung - 1 << " lines meanwhile\n";
    daemon->resume();

    ASSERT_TRUE(ring());
    ASSERT_TRUE(heard(rung)) << spoken();
    for (int k = 1; k <= rung; k++)
        EXPECT_EQ(times_heard(bell_line(k)), 1) << k << "\n" << spoken();
    // The player's own commands are not spoken: the mode speaks no echo,
    // and no rule under them.
    EXPECT_EQ(times_heard(">ring "), 0) << spoken();
    EXPECT_EQ(times_heard("-----"), 0) << spoken();
    const std::vector<std::string> said = daemon->spoken();
    EXPECT_EQ(std::set<std::string>(said.begin(), said.end()).size(), said.size()) << spoken();
    EXPECT_EQ(times_told(), 1u) << session_logs();
    std::cout << "spoken:\n" << spoken();
    leave(window);
}

} // namespace
