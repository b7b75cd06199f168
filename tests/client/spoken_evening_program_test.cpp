// The sample evening of tools/evening.script, played by the real test server
// to the real quellmoor program in screen-reader mode, with speech going to
// a real speech-dispatcher started by the test (a silent voice; what it was
// given is read from its log). Every line of game text the script sends, to
// the main output, a channel or a popup, is spoken once, in order, and
// nothing else after the login; the lines expected are read from the script
// itself.
//
// With QM_SPOKEN_EVENING_TABLE naming a file, the test writes the script's
// lines beside the spoken ones there.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"
#include "tests/support/speech_daemon.h"
#include "tools/test_server_script.h"

namespace {

// A line of game text the player should hear: as the script gives it, and
// as the player reads it.
struct expected_line {
    std::string script, heard;
};

std::string trim_right(std::string text) {
    while (!text.empty() && strchr(" \t\r", text.back()))
        text.pop_back();
    return text;
}

// What the script's game text reads as: colours and tags gone, ";;" a ';',
// a channel's lines (between "chdiv" and "chudiv") with the channel's name
// first, the text of a popup ("divert" or "append" up to "undivert" or
// "unappend") with the popup's title (from its "window_create") before its
// first line, blank lines passed over. A line without a line feed is a prompt, heard once the
// server waits after it (a sleep, an expect, the end of the script).
class evening_reader {
  public:
    std::vector<expected_line> read(const std::vector<test_server_command> &script) {
        for (size_t i = 0; i < script.size(); i++) {
            const test_server_command &c = script[i];
            if (c.what == test_server_command::send) {
                for (size_t at = 0; at < c.text.size();)
                    at = take(c.text, at);
                const bool server_waits =
                    i + 1 == script.size() || script[i + 1].what != test_server_command::send;
                if (server_waits) end_line(main_line);
            }
        }
        end_line(main_line);
        return lines;
    }

  private:
    struct partial {
        std::string script, text;
        std::string channel;
    };

    // One piece of the text from at; where the next begins.
    size_t take(const std::string &text, size_t at) {
        const char c = text[at];
        if (c == ';' && at + 1 < text.size() && text[at + 1] == ';') {
            add(";;", ";");
            return at + 2;
        }
        if (c == ';' && at + 1 < text.size() && (text[at + 1] == 's' || text[at + 1] == 't')) {
            const size_t name_end = text.find(';', at + 2);
            if (name_end == std::string::npos) return text.size();
            const std::string name = text.substr(at + 2, name_end - at - 2);
            if (text[at + 1] == 't') {
                if (name == "chudiv") channel.clear();
                if (name == "undivert" || name == "unappend") diverted = false;
                return name_end + 1;
            }
            const std::string end_tag = ";e" + name + ";";
            const size_t data_end = text.find(end_tag, name_end + 1);
            if (data_end == std::string::npos) return text.size();
            const std::string data = text.substr(name_end + 1, data_end - name_end - 1);
            if (name == "chdiv") channel = data;
            if (name == "window_create") {
                const size_t name_end = data.find('\n');
                const size_t title_end = data.find('\n', name_end + 1);
                if (name_end != std::string::npos && title_end != std::string::npos)
                    popup_titles[data.substr(0, name_end)] =
                        data.substr(name_end + 1, title_end - name_end - 1);
            }
            if (name == "divert" || name == "append") {
                diverted = true;
                popup_name = data;
                popup_title = popup_titles[data];
            }
            return data_end + end_tag.size();
        }
        if (c == '\x1b' && at + 1 < text.size() && text[at + 1] == '[') {
            size_t end = at + 2;
            while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e))
                end++;
            std::string raw = text.substr(at, end + 1 - at);
            add("\\e" + raw.substr(1), "");
            return end + 1;
        }
        if (c == '\n') {
            partial &line = current();
            line.script += "\\n";
            end_line(line);
            return at + 1;
        }
        if (c == '\r') {
            add("\\r", "");
            return at + 1;
        }
        add(std::string(1, c), std::string(1, c));
        return at + 1;
    }

    partial &current() {
        if (diverted) return popup_line;
        if (channel.empty()) return main_line;
        channel_line.channel = channel;
        return channel_line;
    }

    void add(const std::string &script_text, const std::string &heard) {
        partial &line = current();
        line.script += script_text;
        line.text += heard;
    }

    void end_line(partial &line) {
        if (&line == &popup_line && !popup_title.empty()) {
            lines.push_back({"(the title of popup \"" + popup_name + "\")", popup_title});
            popup_title.clear();
        }
        const std::string text = trim_right(line.text);
        if (text.find_first_not_of(" \t") != std::string::npos)
            lines.push_back(
                {line.script, line.channel.empty() ? text : line.channel + ": " + text});
        line.script.clear();
        line.text.clear();
    }

    std::string channel;
    bool diverted = false;
    // Each popup's title by its name; the one still to be heard.
    std::map<std::string, std::string> popup_titles;
    std::string popup_name, popup_title;
    partial main_line, channel_line, popup_line;
    std::vector<expected_line> lines;
};

std::vector<test_server_command> load_script(const std::string &path) {
    std::vector<test_server_command> script;
    std::string error;
    EXPECT_TRUE(load_test_server_script(path.c_str(), script, error)) << error;
    return script;
}

// The script's lines beside what was spoken, from the first line of game
// text on, one pair a line; "!" marks a pair that differs.
std::string side_by_side(const std::vector<expected_line> &expected,
                         const std::vector<std::string> &spoken) {
    size_t width = 0;
    for (const expected_line &line : expected)
        width = std::max(width, line.heard.size());
    std::ostringstream out;
    out << "  " << std::string("script").append(width - std::min(width, size_t(6)), ' ')
        << " | spoken\n";
    for (size_t i = 0; i < std::max(expected.size(), spoken.size()); i++) {
        const std::string want = i < expected.size() ? expected[i].heard : "";
        const std::string got = i < spoken.size() ? trim_right(spoken[i]) : "(nothing)";
        out << (want == got ? "  " : "! ") << want << std::string(width - want.size(), ' ') << " | "
            << got << "\n";
    }
    return out.str();
}

class SpokenEveningProgram : public program_under_window_manager {
  protected:
    void SetUp() override {
        program_under_window_manager::SetUp();
        if (HasFatalFailure()) return;
        if (!speech_daemon::installed()) GTEST_SKIP() << "speech-dispatcher is not installed";
        const std::string config = home + "/.Quellmoor";
        ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
        std::ofstream(config + "/accessibility.cfg") << "screen_reader on\nspeak_echo 0\n";
        daemon.reset(new speech_daemon(folder + "/speechd"));
        ASSERT_TRUE(daemon->start()) << read_file(folder + "/speechd/stdout");
    }
    void TearDown() override {
        stop_process(client);
        daemon.reset();
        program_under_window_manager::TearDown();
    }

    std::unique_ptr<speech_daemon> daemon;
};

TEST_F(SpokenEveningProgram, EveryLineOfTheEveningIsSpokenOnceInOrder) {
    std::vector<test_server_command> script = load_script(QM_SOURCE_DIR "/tools/evening.script");
    ASSERT_FALSE(script.empty());
    // Once the last prompt has been heard the player types "done" and one
    // more line comes: it ends the prompt's line, which must not be heard
    // again, and whatever the evening might still have spoken is before it.
    script.push_back({test_server_command::expect, "done", 0});
    script.push_back({test_server_command::send, "\r\nThe night is over.\r\n", 0});
    const std::vector<expected_line> expected = evening_reader().read(script);
    ASSERT_GE(expected.size(), 2u);

    test_game_server::settings s;
    s.script = read_file(QM_SOURCE_DIR "/tools/evening.script") +
               "\nexpect done\nsend \\r\\nThe night is over.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server, {"SPEECHD_ADDRESS=" + daemon->address()});
    const unsigned long window = wait_for_player_window().id;
    ASSERT_NE(window, 0u);

    // The spoken lines from the first of the script's on; what the client
    // said before (its connecting) is its own.
    std::vector<std::string> before, spoken;
    auto listen = [&] {
        const std::vector<std::string> all = daemon->spoken();
        auto first = std::find_if(all.begin(), all.end(), [&](const std::string &line) {
            return trim_right(line) == expected[0].heard;
        });
        before.assign(all.begin(), first);
        spoken.assign(first, all.end());
    };
    auto heard = [&](size_t n) {
        return wait_for([&] {
            listen();
            return spoken.size() >= n;
        });
    };
    EXPECT_TRUE(heard(expected.size() - 1)) << side_by_side(expected, spoken);
    ASSERT_TRUE(type_line(window, "done"));
    ASSERT_TRUE(wait_for([&] {
        listen();
        return std::any_of(spoken.begin(), spoken.end(), [&](const std::string &line) {
            return trim_right(line) == expected.back().heard;
        });
    })) << side_by_side(expected, spoken);

    std::vector<std::string> spoken_trimmed;
    for (const std::string &line : spoken)
        spoken_trimmed.push_back(trim_right(line));
    std::vector<std::string> wanted;
    for (const expected_line &line : expected)
        wanted.push_back(line.heard);
    EXPECT_TRUE(spoken_trimmed == wanted) << side_by_side(expected, spoken);
    for (const std::string &line : before)
        EXPECT_EQ(std::count(wanted.begin(), wanted.end(), trim_right(line)), 0)
            << "spoken before the login: " << line;

    if (const char *table = getenv("QM_SPOKEN_EVENING_TABLE")) {
        std::ofstream out(table);
        out << "Spoken by the client through speech-dispatcher (one run of " << QM_SOURCE_DIR
            << "/tools/evening.script):\n\n";
        for (const std::string &line : before)
            out << "(the client's own) | " << line << "\n";
        out << "\nscript (as sent) | spoken\n";
        for (size_t i = 0; i < std::max(expected.size(), spoken.size()); i++)
            out << (i < expected.size() ? expected[i].script : "(nothing)") << " | "
                << (i < spoken.size() ? spoken[i] : "(nothing)") << "\n";
    }
}

} // namespace
