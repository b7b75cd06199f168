// The real quellmoor program run again and again with one HOME under a real
// window manager (openbox): the server's popup comes back where the player
// left it and as large, as the X server shows its frame, and the
// character's file keeps that frame's position and outer size; a session
// that never opens the popup leaves its record alone, a popup closed
// before a disconnect or an exit comes back as it was closed, and a saved
// size too small for a line of text gives way to the server's.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"
#include "tests/client/x11_test_window.h"

namespace {

// "W x H" of the popup's own window.
std::string size_text(const x11_rect &r) {
    return std::to_string(r.width) + " x " + std::to_string(r.height);
}

class PopupGeometryProgram : public program_under_window_manager {
  protected:
    // One session: logs in (the server makes the chat popup), opens the
    // popup with Control-1 when asked to, waits until its frame on the X
    // server is what expected() takes, lets the player act on the popup,
    // and leaves through the Logoff Warning's Exit Program. Answers the
    // frame's rectangle as the session left it (zero when the popup was not
    // opened or a step failed, which the test has reported). With window_size
    // given, the wait also takes the popup's own window to be that size.
    x11_rect session(const std::function<bool(const x11_rect &)> &expected,
                     const std::function<bool(unsigned long popup, x11_rect *)> &player = {},
                     const std::string &window_size = "") {
        // One server for the test's sessions: it plays its script afresh to
        // each connection.
        if (!chat) chat.reset(new test_game_server(chat_server()));
        const test_game_server &server = *chat;
        if (!server.started()) {
            ADD_FAILURE() << "the test server did not start";
            return x11_rect();
        }
        start_client(server);
        const unsigned long main_window = wait_for_player_window().id;
        if (!main_window) return x11_rect();
        x11_rect frame;
        if (expected) {
            const unsigned long popup =
                open_popup(server, main_window, expected, &frame, window_size);
            if (popup && player && !player(popup, &frame)) ADD_FAILURE() << x11_rect_text(frame);
        }
        leave(main_window);
        return frame;
    }

    // Each connection logs Ayla in and makes the chat popup, 44 by 9.
    static test_game_server::settings chat_server() {
        test_game_server::settings s;
        s.script = "expect _rClient\n"
                   "send ;slogin;Ayla\\n;elogin;"
                   ";swindow_create;chat\\nChat\\n44 9\\nchannels\\n;ewindow_create;"
                   "Welcome.\\r\\n\n";
        return s;
    }

    static int count(const std::string &text, const std::string &part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            n++;
        return n;
    }

    // Opens the chat popup of this connection with Control-1 and waits until
    // its frame on the X server is what expected() takes (and, with
    // window_size given, its own window that size); frame is the frame as
    // found. Answers the popup's window, 0 when it did not open (reported).
    unsigned long open_popup(const test_game_server &server, unsigned long main_window,
                             const std::function<bool(const x11_rect &)> &expected, x11_rect *frame,
                             const std::string &window_size = "") {
        // Pressed once: a second Control-1 would close the popup again.
        const int opens = count(sent(server), "rclwindow open chat\n");
        bool opened = false;
        if (activate(main_window)) {
            press({"ctrl+1"});
            opened = wait_for([&] { return count(sent(server), "rclwindow open chat\n") > opens; });
        }
        const unsigned long popup = opened ? wait_for_window("Chat").id : 0;
        if (!popup) {
            ADD_FAILURE() << "the popup did not open: " << sent(server);
            return 0;
        }
        // The window manager places and sizes the frame after the window
        // is mapped, and the program sizes its window inside the frame
        // once it knows the frame's edges: a loaded machine shows the
        // steps between, so only a settled frame and window count.
        x11_window_state state;
        const bool as_expected = wait_for_settled(
            popup,
            [&](const x11_window_state &s) {
                return s.viewable && expected(s.frame) &&
                       (window_size.empty() || size_text(s.window) == window_size);
            },
            &state);
        *frame = state.frame;
        client_size = size_text(state.window);
        EXPECT_TRUE(as_expected) << "the popup is " << state.text();
        return popup;
    }

    // The player moves the popup's frame to (300, 400) and sizes its window
    // to 400 by 200; frame is the frame as it settles. False (reported) when
    // it never settles there.
    bool move_and_size(unsigned long popup, x11_rect *frame) {
        move_window(popup, 300, 400);
        size_window(popup, 400, 200);
        x11_window_state state;
        const bool moved = wait_for_settled(
            popup,
            [](const x11_window_state &s) {
                return s.viewable && size_text(s.window) == "400 x 200" && s.frame.x == 300 &&
                       s.frame.y == 400;
            },
            &state);
        *frame = state.frame;
        EXPECT_TRUE(moved) << "the popup is " << state.text();
        return moved;
    }

    // The window manager's close button on the popup.
    void close_popup(const test_game_server &server, unsigned long popup) {
        const int closes = count(sent(server), "rclwindow close chat\n");
        EXPECT_EQ(x11_request_close(popup, display.c_str()), 1);
        EXPECT_TRUE(wait_for([&] {
            return count(sent(server), "rclwindow close chat\n") > closes &&
                   !x11_window_viewable(popup, display.c_str());
        })) << sent(server);
    }

    // Popups / Reset Window Positions, the menu's last item, as a player
    // chooses it: the menu is reached from Maps, the menu after it ("&Popups"
    // shares its key with "&Preferences"), and the item is clicked once the
    // menu is shown (menus are windows named after the program). Each key
    // and the click come once, each when the step before it is seen on the
    // X server: the main window has the keyboard, Maps is open, Popups is.
    void reset_window_positions(unsigned long main_window) {
        if (!activate(main_window)) return;
        press({"alt+m"});
        const unsigned long maps = wait_for_window("quellmoor").id;
        if (!maps) {
            ADD_FAILURE() << "the Maps menu did not open";
            return;
        }
        press({"Left"});
        unsigned long menu = 0;
        wait_for([&] {
            menu = x11_wait_for_window(client, "quellmoor", 0, display.c_str()).id;
            return menu && menu != maps;
        });
        // The item is found from the menu's size once it has settled.
        x11_window_state shown;
        if (!menu || menu == maps ||
            !wait_for_settled(
                menu, [](const x11_window_state &s) { return s.viewable; }, &shown)) {
            ADD_FAILURE() << "the Popups menu did not open";
            return;
        }
        click(menu, shown.window.width / 2, shown.window.height - 14);
        EXPECT_TRUE(wait_for([&] { return !x11_window_viewable(menu, display.c_str()); }))
            << "the Reset Window Positions item did not answer";
    }

    // //disconnect, then connect: the character of title (Ayla) plays
    // again, with a new chat popup. False (reported) when a step did not
    // come.
    bool reconnect(const test_game_server &server, unsigned long main_window,
                   const std::string &title = "Quellmoor - Player Ayla") {
        const int logins = count(server.record(), "#authenticated");
        if (testing::AssertionResult typed = type_line(main_window, "//disconnect"); !typed) {
            ADD_FAILURE() << typed.message();
            return false;
        }
        if (!wait_for_window("Quellmoor").id) {
            ADD_FAILURE() << "no disconnect: " << server.record();
            return false;
        }
        if (testing::AssertionResult typed = type_line(main_window, "connect"); !typed) {
            ADD_FAILURE() << typed.message();
            return false;
        }
        if (!wait_for([&] { return count(server.record(), "#authenticated") > logins; }) ||
            !wait_for_window(title).id) {
            ADD_FAILURE() << "no new login: " << server.record();
            return false;
        }
        return true;
    }

    // The character's file (Ayla's), holding only the chat popup's record.
    void write_popup_record(const std::string &width, const std::string &height,
                            const std::string &name = "Ayla") {
        const std::string folder = home + "/.Quellmoor/char_configs";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/" + name + ".cfg")
            << "<single_config>\n<name>" << name
            << "</name>\n<popup_window_list>\n"
               "<single_popup_window><name>chat</name><x>48</x><y>48</y><width>"
            << width << "</width><height>" << height
            << "</height></single_popup_window>\n</popup_window_list>\n</single_config>\n";
    }

    // The chat popup's record in the character's file (Ayla's) as x, y,
    // width and height.
    x11_rect saved(const std::string &name = "Ayla") {
        const std::string text = read_file(home + "/.Quellmoor/char_configs/" + name + ".cfg");
        const size_t at = text.find("<name>chat</name>");
        x11_rect r;
        if (at == std::string::npos ||
            sscanf(text.c_str() + at + strlen("<name>chat</name>"),
                   " <x>%d</x> <y>%d</y> <width>%d</width> <height>%d</height>", &r.x, &r.y,
                   &r.width, &r.height) != 4) {
            ADD_FAILURE() << "no record for the popup in\n" << text;
            return x11_rect();
        }
        return r;
    }

    // The popup's own window (its client area) as the last session found it.
    std::string client_size;
    std::unique_ptr<test_game_server> chat;
};

TEST_F(PopupGeometryProgram, PopupComesBackWhereAndAsLargeAsThePlayerLeftIt) {
    // A session that makes the popup but never opens it leaves the record
    // as it was made: the position of first use and no size of the player's.
    session(nullptr);
    EXPECT_EQ("0 x 0 at 48, 48", x11_rect_text(saved()));

    // First use: at (48, 48) in the size the server asked for.
    const x11_rect first =
        session([](const x11_rect &f) { return f.x == 48 && f.y == 48; }, {}, "264 x 123");
    ASSERT_GT(first.width, 0);
    // 44 columns of the 6 pixel wide text font by 9 and a half lines of 13.
    EXPECT_EQ("264 x 123", client_size);
    EXPECT_EQ(x11_rect_text(first), x11_rect_text(saved()));

    // The same frame and text area again; then the player moves and resizes it.
    const x11_rect second = session([&](const x11_rect &f) { return f == first; },
                                    [&](unsigned long popup, x11_rect *frame) {
                                        EXPECT_EQ("264 x 123", client_size);
                                        return move_and_size(popup, frame);
                                    },
                                    "264 x 123");
    EXPECT_EQ(x11_rect_text(second), x11_rect_text(saved()));

    // Where the player left it, however often it comes back.
    const x11_rect third = session([&](const x11_rect &f) { return f == second; }, {}, "400 x 200");
    EXPECT_EQ(x11_rect_text(second), x11_rect_text(third));
    EXPECT_EQ("400 x 200", client_size);
    EXPECT_EQ(x11_rect_text(second), x11_rect_text(saved()));
}

TEST_F(PopupGeometryProgram, APopupClosedBeforeASaveComesBackAsItWasClosed) {
    // The frame the popup is to come back in: first at (48, 48) in the size
    // the server asked for, later where the player put it, and after Reset
    // Window Positions the first again.
    x11_rect first, kept;
    std::string kept_size = "264 x 123";
    const auto as_kept = [&](const x11_rect &f) { return f == kept; };
    for (int run = 0; run < 3; run++) {
        SCOPED_TRACE("run " + std::to_string(run));
        if (!chat) chat.reset(new test_game_server(chat_server()));
        const test_game_server &server = *chat;
        ASSERT_TRUE(server.started());
        start_client(server);
        const unsigned long main_window = wait_for_player_window().id;
        ASSERT_NE(main_window, 0u);
        // Opened, closed, and gone with the disconnect: three times in the
        // first run, once in the others; then once left open across it.
        const int cycles = run == 0 ? 4 : 2;
        for (int cycle = 0; cycle < cycles; cycle++) {
            SCOPED_TRACE("cycle " + std::to_string(cycle));
            x11_rect frame;
            unsigned long popup = 0;
            if (run == 0 && cycle == 0) {
                popup = open_popup(
                    server, main_window, [](const x11_rect &f) { return f.x == 48 && f.y == 48; },
                    &kept, kept_size);
                ASSERT_GT(kept.width, 264);
                first = kept;
            } else {
                popup = open_popup(server, main_window, as_kept, &frame, kept_size);
            }
            ASSERT_NE(popup, 0u);
            if (run == 1 && cycle == 0) {
                // The player moves and sizes it, then closes it.
                ASSERT_TRUE(move_and_size(popup, &kept));
                kept_size = "400 x 200";
            }
            if (cycle + 1 < cycles) close_popup(server, popup);
            if (run == 2 && cycle == 0) {
                // Reset while it is closed: back to the first use's frame.
                reset_window_positions(main_window);
                kept = first;
                kept_size = "264 x 123";
            }
            ASSERT_TRUE(reconnect(server, main_window));
        }
        // The exit saves with the popup closed, then open, then closed.
        x11_rect frame;
        const unsigned long popup = open_popup(server, main_window, as_kept, &frame, kept_size);
        ASSERT_NE(popup, 0u);
        if (run != 1) close_popup(server, popup);
        leave(main_window);
        EXPECT_EQ(x11_rect_text(kept), x11_rect_text(saved()));
    }
}

// One run: the server logs in another character on each connection, each
// with a record of its own in its file, read when it logs in.
TEST_F(PopupGeometryProgram, ASavedSizeThatCannotHoldALineOpensInTheRequestedSize) {
    const struct {
        const char *width, *height;
        const char *client; // the popup's own window as the player sees it
    } cases[] = {
        // No size of the player's: the requested 44 by 9.
        {"0", "0", "264 x 123"},
        {"300", "0", "264 x 123"},
        {"-5", "-5", "264 x 123"},
        {"2147483647", "-2147483648", "264 x 123"},
        // A frame too small for one line of the 6 by 13 font.
        {"3", "26", "264 x 123"},
        {"266", "18", "264 x 123"},
        // A size that holds a line is the player's.
        {"202", "45", "200 x 20"},
        // A size beyond the display is cut to it: the frame fits the 1024
        // by 768 screen.
        {"2147483647", "2147483647", nullptr},
    };
    const int n = int(sizeof cases / sizeof cases[0]);
    for (int i = 0; i < n; i++)
        write_popup_record(cases[i].width, cases[i].height, "Ayla" + std::to_string(i + 1));
    test_game_server::settings s;
    s.script = "expect _rClient\n"
               "send ;slogin;Ayla{connection}\\n;elogin;"
               ";swindow_create;chat\\nChat\\n44 9\\nchannels\\n;ewindow_create;"
               "Welcome.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server);
    const unsigned long main_window = wait_for_window("Quellmoor - Player Ayla1").id;
    ASSERT_NE(main_window, 0u);
    x11_rect frames[n];
    for (int i = 0; i < n; i++) {
        const std::string name = "Ayla" + std::to_string(i + 1);
        SCOPED_TRACE(name + ": " + cases[i].width + " x " + cases[i].height);
        if (i > 0) {
            ASSERT_TRUE(reconnect(server, main_window, "Quellmoor - Player " + name));
        }
        const auto at_first_use = [](const x11_rect &f) { return f.x == 48 && f.y == 48; };
        const auto on_the_screen = [](const x11_rect &f) {
            return f.width > 266 && f.width <= 1024 && f.height <= 768;
        };
        const std::string size = cases[i].client ? cases[i].client : "";
        ASSERT_NE(open_popup(server, main_window,
                             cases[i].client ? std::function<bool(const x11_rect &)>(at_first_use)
                                             : on_the_screen,
                             &frames[i], size),
                  0u);
        if (cases[i].client) {
            EXPECT_EQ(cases[i].client, client_size);
        }
    }
    // The frame around the requested 44 by 9 under this window manager.
    EXPECT_GT(frames[0].width, 264);
    EXPECT_GT(frames[n - 1].height, 148);
    leave(main_window);
    // Each file keeps the frame its popup really had (one cut to the
    // display aside).
    for (int i = 0; i < n; i++) {
        if (!cases[i].client) continue;
        EXPECT_EQ(x11_rect_text(frames[i]), x11_rect_text(saved("Ayla" + std::to_string(i + 1))))
            << "Ayla" << i + 1;
    }
}

} // namespace
