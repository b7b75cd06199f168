/*
 * Checks how client_command_dispatcher turns one command line into calls on its
 * client_command_target, using recording_target, which logs each action call as a string in calls
 * and gathers printed text and colour changes in printed. Each case builds a fresh target and
 * dispatcher, sets the target's connection and playing state first, then calls
 * process_command_line with the line, an echo flag and an origin, and compares what was recorded.
 * The dispatch table covers abbreviations, the three origins and the offline words. Other tests
 * cover echo framing, help texts, the debug level and the debug log file. The debug tests change
 * the process-wide debug_log_level and log file, which later tests in the process also see.
 */
#include "client/client_commands.h"

#include <gmock/gmock.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "display/command_origin.h"
#include "runtime/debug_log.h"
#include "tests/support/debug_log_capture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Records what the dispatcher asked for; printed text goes to one string
// with colour changes marked as {a,b} and resets as {reset}.
class recording_target : public client_command_target {
  public:
    // The state getters return plain fields, so each case can set connection, playing, echo,
    // separator and input style before it dispatches.
    int is_connected() override { return connected; }
    int is_playing() override { return playing; }
    void send_command(const char *line) override { log("send " + std::string(line)); }
    void connect(int port) override { log("connect " + std::to_string(port)); }
    void connect_text_mode(int port) override { log("ssl " + std::to_string(port)); }
    void disconnect(const char *reason) override { log("disconnect " + std::string(reason)); }
    void send_break() override { log("break"); }
    void send_ping() override { log("ping"); }
    void shutdown() override { log("shutdown"); }
    int local_echo() override { return echo_on; }
    int cmd_separator() override { return separator_on; }
    int input_is_normal_style() override { return normal_style; }
    void show_history() override { log("history"); }
    void reset_color() override { printed += "{reset}"; }
    // b is written as one character, so a call with (1, '3') shows as {1,3} in printed.
    void set_text_color(int a, int b) override {
        printed += "{" + std::to_string(a) + "," + std::string(1, (char)b) + "}";
    }
    // A null text adds nothing to printed.
    void print(const char *text) override {
        if (text) printed += text;
    }
    void refresh_main_output() override { refreshes++; }
    void clear_main_output() override { log("clear"); }
    void debug_fill() override { log("debugfill"); }
    void clear_channel_window() override { log("channel clear"); }
    void show_keyboard_help() override { log("keyboard help"); }
    void show_about() override { log("about"); }
    // Data goes inside brackets, so an empty data string shows as "tag sound []".
    void process_tag(const char *tag, const char *data) override {
        log("tag " + std::string(tag) + " [" + data + "]");
    }

    void log(const std::string &call) { calls.push_back(call); }

    std::vector<std::string> calls;
    std::string printed;
    int refreshes = 0;
    // Defaults are connected, not playing, with echo, separator and normal input style on, which
    // is the state most table rows use.
    int connected = 1;
    int playing = 0;
    int echo_on = 1;
    int separator_on = 1;
    int normal_style = 1;
};

// One table row: the line, the connected and playing state, the origin, and the one call it must
// produce.
struct dispatch_case {
    const char *line;
    int connected;
    int playing;
    int origin;
    const char *call; // "" when the line is dropped
};

} // namespace

TEST(client_commands, dispatches_by_word_origin_and_state) {
    const dispatch_case cases[] = {
        // Abbreviations: the order of the table decides.
        {"//cl", 1, 0, command_typed, "clear"},
        {"//ch", 1, 0, command_typed, "channel clear"},
        {"//cc", 1, 0, command_typed, "channel clear"},
        {"//h", 1, 0, command_typed, "keyboard help"},
        {"//hi", 1, 0, command_typed, "history"},
        {"//ver", 1, 0, command_typed, "about"},
        {"//br", 1, 0, command_typed, "break"},
        {"//q", 1, 0, command_typed, "send //q"},
        {"//quit", 1, 0, command_typed, "shutdown"},
        {"//exit now", 1, 0, command_typed, "shutdown"},
        {"//DISC", 1, 0, command_typed, "disconnect Disconnecting."},
        {"//dis", 1, 0, command_typed, "send //dis"},
        {"//debugfill", 1, 0, command_typed, "debugfill"},
        {"//icons 3 5", 1, 0, command_typed, "tag icons [3 5]"},
        {"//soundtest", 1, 0, command_typed, "tag sound []"},
        {"//colorflash ff0000 00ff00 40", 1, 0, command_typed,
         "tag event [colorflash ff0000 00ff00 40]"},
        {"//nosuch thing", 1, 0, command_typed, "send //nosuch thing"},
        {"look", 1, 2, command_typed, "send look"},
        // The keep-alive word is the client's only while playing.
        {"rcping", 1, 0, command_typed, "send rcping"},
        {"rcping", 1, 1, command_typed, "ping"},
        {"//p", 1, 1, command_typed, "ping"},
        {"//ping", 1, 0, command_typed, "send //ping"},
        // The client's own fixed lines (menus, dialogs) run commands too.
        {"//disconnect", 1, 0, command_from_client, "disconnect Disconnecting."},
        // What the server defined is only ever sent.
        {"//quit", 1, 0, command_from_server, "send //quit"},
        {"//debugfilename /tmp/x", 1, 0, command_from_server, "send //debugfilename /tmp/x"},
        {"//disconnect", 1, 1, command_from_server, "send //disconnect"},
        {"rcping", 1, 1, command_from_server, "send rcping"},
        // Offline words.
        {"con 4000", 0, 0, command_typed, "connect 4000"},
        {"sta", 0, 0, command_typed, "connect 0"},
        {"log", 0, 0, command_typed, "connect 0"},
        {"restart x", 0, 0, command_typed, "connect 0"},
        {"ssl 4001", 0, 0, command_typed, "ssl 4001"},
        {"scon", 0, 0, command_typed, "ssl 0"},
        {"connect", 0, 0, command_from_client, "connect 0"},
        {"ex", 0, 0, command_typed, "shutdown"},
        {"qui", 0, 0, command_typed, "shutdown"},
        {"e", 0, 0, command_typed, ""},
        {"look", 0, 0, command_typed, ""},
        {"//quit", 0, 0, command_typed, "shutdown"},
        {"quit", 0, 0, command_from_server, ""},
        {"connect 4000", 0, 0, command_from_server, ""},
    };
    // A fresh target per row, so no call or state from an earlier row carries into the next.
    for (const dispatch_case &c : cases) {
        recording_target target;
        target.connected = c.connected;
        target.playing = c.playing;
        client_command_dispatcher dispatcher(target);
        // Echo flag 0, so only the action calls are compared.
        dispatcher.process_command_line(c.line, 0, c.origin);
        // An empty expected call means the line is dropped with no call at all; otherwise exactly
        // that one call must be recorded.
        if (!c.call[0]) {
            EXPECT_THAT(target.calls, IsEmpty()) << c.line << " origin " << c.origin;
        } else {
            EXPECT_THAT(target.calls, ElementsAre(c.call)) << c.line << " origin " << c.origin;
        }
    }
}

TEST(client_commands, echo_frames_the_line_and_adds_the_separator) {
    // The separator is a newline followed by 73 dashes.
    const std::string dashes = "\n" + std::string(73, '-');
    // With echo on, the line is framed by > and <, and two newlines precede it when a separator
    // follows. The separator is printed even without echo, but only for a non-empty line: "" with
    // echo and separator on gives one newline and no dashes.
    const struct {
        int local_echo, separator;
        const char *line;
        std::string printed;
    } cases[] = {
        {1, 1, "look", "{reset}\n\n{1,3}>{0,7}look{1,3}<{1,7}" + dashes + "{reset}"},
        {1, 0, "look", "{reset}\n{1,3}>{0,7}look{1,3}<{reset}"},
        {1, 1, "", "{reset}\n{1,3}>{0,7}{1,3}<{reset}"},
        {0, 1, "look", "{reset}{1,7}" + dashes + "{reset}"},
        {0, 1, "", "{reset}{reset}"},
    };
    for (const auto &c : cases) {
        recording_target target;
        target.echo_on = c.local_echo;
        target.separator_on = c.separator;
        client_command_dispatcher(target).process_command_line(c.line, 1, command_typed);
        EXPECT_EQ(target.printed, c.printed) << c.local_echo << c.separator << c.line;
        // Each echoed line costs exactly one refresh of the main output, whatever was printed.
        EXPECT_EQ(target.refreshes, 1);
    }
    // No echo when not asked, nor for a line typed in password style.
    recording_target quiet;
    // Echo flag 0: nothing is printed.
    client_command_dispatcher(quiet).process_command_line("look", 0, command_typed);
    // With normal_style 0 the line counts as password style, so it is not echoed even though the
    // echo flag is 1; both lines are still sent.
    quiet.normal_style = 0;
    client_command_dispatcher(quiet).process_command_line("secret", 1, command_typed);
    EXPECT_EQ(quiet.printed, "");
    EXPECT_THAT(quiet.calls, ElementsAre("send look", "send secret"));
}

TEST(client_commands, echo_command_and_help_texts) {
    recording_target target;
    client_command_dispatcher dispatcher(target);
    // "//e" is taken as echo; the rest of the line is printed after a newline with its double
    // space kept.
    dispatcher.process_command_line("//e hello  there", 0, command_typed);
    EXPECT_EQ(target.printed, "\nhello  there");
    target.printed.clear();
    dispatcher.process_command_line("//echo", 0, command_typed);
    EXPECT_EQ(target.printed, "\n");
    target.printed.clear();
    // Without arguments colorflash prints its syntax help instead of passing an event tag on.
    dispatcher.process_command_line("//colorflash", 0, command_typed);
    EXPECT_EQ(target.printed,
              "{reset}\n\nSyntax\n//colorflash <startcolor> <endcolor> <duration> [<color> "
              "<duration>] ...\n\nFor example:\n//colorflash ff0000 ffff00 40 00ff00 40 00ffff 40 "
              "0000ff 40 000000 40\n");
    target.printed.clear();
    // "//c" alone prints the control command list and makes no action call.
    dispatcher.process_command_line("//c", 0, command_typed);
    EXPECT_THAT(target.calls, IsEmpty());
    // rfind at position 0 tests that printed starts with the heading.
    EXPECT_EQ(target.printed.rfind("{reset}\n\nRClient Control Commands ----", 0), 0u);
    EXPECT_NE(target.printed.find("\nconnect <port>           - connect on a specified port"
                                  "\nquit                     - quick program exit\n"),
              std::string::npos);
}

TEST(client_commands, debug_level_is_set_and_reported) {
    // The capture starts at level 1, which the message below reports as the old level; 7 is
    // accepted though the help text names 0 to 3.
    debug_log_capture log(1);
    recording_target target;
    client_command_dispatcher dispatcher(target);
    dispatcher.process_command_line("//debuglevel 7", 0, command_typed);
    EXPECT_EQ(debug_log_level, 7);
    EXPECT_EQ(target.printed, "\nDebug level changed from 1 to 7.\n\n");
    target.printed.clear();
    // A non-numeric argument leaves the level at 0.
    dispatcher.process_command_line("//debug nonsense", 0, command_typed);
    EXPECT_EQ(debug_log_level, 0);
    target.printed.clear();
    debug_log_level = 2;
    // With no argument the level is only reported and stays at 2.
    dispatcher.process_command_line("//debug", 0, command_typed);
    EXPECT_EQ(debug_log_level, 2);
    EXPECT_NE(target.printed.find("The current debug level is:     2\n"
                                  "The current debug filename is:  /tmp/qm_test_log"),
              std::string::npos);
    EXPECT_NE(target.printed.find("To change the debug level, you must give a number between 0 "
                                  "and 3.\n\n"),
              std::string::npos);
}

TEST(client_commands, debug_filename_moves_the_log_or_keeps_the_old_one) {
    debug_log_capture log(2);
    // mkdtemp replaces the XXXXXX in place, so folder_template then names the directory it made.
    char folder_template[] = "/tmp/qm_debugfile_XXXXXX";
    ASSERT_NE(mkdtemp(folder_template), nullptr);
    const std::string folder = folder_template;
    const std::string moved = folder + "/moved.log";
    recording_target target;
    client_command_dispatcher dispatcher(target);

    // "//debugf" is taken as debugfilename.
    dispatcher.process_command_line(("//debugf " + moved).c_str(), 0, command_typed);
    EXPECT_EQ(target.printed, "\nDebug logfile changed.\n\n");
    // This line must end up in the moved file, checked when it is read below.
    vond_client_debug_printf("into the moved log\n");
    EXPECT_STREQ(vond_client_get_debug_logfile_name(), moved.c_str());

    target.printed.clear();
    // A file that cannot be opened keeps both the old log and its name.
    dispatcher.process_command_line("//debugfilename /nonexistent-dir/x.log", 0, command_typed);
    EXPECT_EQ(target.printed, "\nUnable to open new logfile, old logfile not changed.\n\n");
    EXPECT_STREQ(vond_client_get_debug_logfile_name(), moved.c_str());
    vond_client_debug_printf("still the moved log\n");

    target.printed.clear();
    dispatcher.process_command_line("//debugfilename", 0, command_typed);
    EXPECT_NE(target.printed.find("You must give a filename to change the debug file.\n"),
              std::string::npos);

    FILE *f = fopen(moved.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[4096] = "";
    // Reads at most 4095 bytes and terminates at the count actually read.
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    buf[n] = 0;
    fclose(f);
    EXPECT_NE(std::string(buf).find("into the moved log\n"), std::string::npos);
    EXPECT_NE(std::string(buf).find("still the moved log\n"), std::string::npos);

    // Without an old file to return to.
    vond_client_debug_logfile_close();
    vond_client_set_debug_logfile_name(nullptr);
    target.printed.clear();
    dispatcher.process_command_line("//debugfilename /nonexistent-dir/y.log", 0, command_typed);
    EXPECT_EQ(target.printed,
              "\nUnable to open logfile.  Please try again with a different name/path.\n\n");
    unlink(moved.c_str());
    rmdir(folder.c_str());
}

TEST(client_commands, a_null_line_is_dropped) {
    recording_target target;
    // A null line returns 0 and reaches the target not at all.
    EXPECT_EQ(client_command_dispatcher(target).process_command_line(nullptr, 1, command_typed), 0);
    EXPECT_THAT(target.calls, IsEmpty());
}
