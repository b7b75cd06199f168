// The window asks for attention: channel lines that arrive while another
// window has the focus set the urgency hint (WM_HINTS, as the X server holds
// it) and put their count in front of the title; the focus back clears both.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <sys/wait.h>

#include <regex>
#include <string>

#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"
#include "tests/support/x11_window_state.h"

namespace {

struct window_shown {
    bool urgent = false;
    std::string title;
};

// The urgency bit of the window's WM_HINTS and its _NET_WM_NAME, as the X
// server holds them now.
window_shown read_window(unsigned long id, const std::string &display) {
    window_shown shown;
    xlib_functions &x = x11_calls();
    Display *d = x.load() ? x.open_display(display.c_str()) : nullptr;
    if (!d) return shown;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char *data = nullptr;
    if (x.get_window_property(d, id, XA_WM_HINTS, 0, 9, False, XA_WM_HINTS, &type, &format, &items,
                              &left, &data) == Success &&
        data) {
        if (items >= 1) shown.urgent = (reinterpret_cast<long *>(data)[0] & XUrgencyHint) != 0;
        x.free(data);
    }
    data = nullptr;
    if (x.get_window_property(d, id, x.intern_atom(d, "_NET_WM_NAME", False), 0, 1024, False,
                              x.intern_atom(d, "UTF8_STRING", False), &type, &format, &items, &left,
                              &data) == Success &&
        data) {
        shown.title.assign(reinterpret_cast<char *>(data), items);
        x.free(data);
    }
    x.close_display(d);
    return shown;
}

class AttentionProgram : public program_under_window_manager {};

TEST_F(AttentionProgram, ChannelLinesWhileAwayAskForItAndTheFocusClearsIt) {
    test_game_server::settings s;
    s.script = "expect _rClient\n"
               "send ;slogin;Ayla\\n;elogin;Hello, Ayla.\\r\\n\n"
               "expect away\n";
    // A channel line every quarter second: some arrive once the focus is
    // elsewhere, however long moving it takes.
    for (int i = 0; i < 400; i++)
        s.script += "send ;schdiv;gossip;echdiv;\\r\\n\\e[1;35mBorin gossips, 'Tonight.'\\e[0m"
                    "\\r\\n;tchudiv;\nsleep 250\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server);
    const unsigned long window = wait_for_player_window().id;
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(type_line(window, "away"));

    const std::string other_output = folder + "/xmessage.out";
    pid_t other = spawn_with_env({"/usr/bin/xmessage", "-title", "elsewhere", "elsewhere"},
                                 {"DISPLAY=" + display}, other_output);
    ASSERT_GT(other, 0);
    // xmessage names no process on its window: xdotool finds it by title.
    const std::string found = folder + "/xdotool.out";
    pid_t search = spawn_with_env({"/usr/bin/xdotool", "search", "--sync", "--name", "^elsewhere$"},
                                  {"DISPLAY=" + display}, found);
    ASSERT_GT(search, 0);
    int status = 0;
    ASSERT_EQ(waitpid(search, &status, 0), search);
    x11_window_info elsewhere;
    elsewhere.id = std::stoul("0" + read_file(found));
    ASSERT_NE(elsewhere.id, 0u) << read_file(found);
    ASSERT_TRUE(activate(elsewhere.id));

    const std::regex counted(R"(^\(([1-9][0-9]*)\) Quellmoor - Player Ayla$)");
    window_shown shown;
    ASSERT_TRUE(wait_for([&] {
        shown = read_window(window, display);
        return shown.urgent && std::regex_match(shown.title, counted);
    })) << shown.title
        << (shown.urgent ? " (urgent)" : "");

    ASSERT_TRUE(activate(window));
    ASSERT_TRUE(wait_for([&] {
        shown = read_window(window, display);
        return !shown.urgent && shown.title == "Quellmoor - Player Ayla";
    })) << shown.title
        << (shown.urgent ? " (urgent)" : "");
    stop_process(other);
    leave(window);
}

} // namespace
