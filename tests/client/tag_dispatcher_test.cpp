/*
 * Exercises tag_dispatcher through a fixture that wires it to recording panels, a captured debug
 * log and a stepping clock. Each test feeds it tags and text and compares the ordered list of
 * panel calls that results. Panel tags are checked to forward their data, and stats tags are
 * checked to update the stats bar values, asking for a refresh only when something changed.
 * Session tags and events are checked for the session fields they write. Batches bracketed by
 * begin_socket_data and end_socket_data are checked for when the main output repaints and when a
 * login's window work runs, and a last test drives the dispatcher from raw bytes through
 * telnet_protocol_parser.
 */
#include "client/tag_dispatcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/game_settings.h"
#include "client/rconfig.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/stepping_clock.h"
#include "tests/client/recording_panels.h"

namespace {

typedef character_config_panel::setting setting;
// A recorded call reads as panel, call and, after a colon, its argument, as in
// "automap.map:m1\nm2"; the tests compare whole lists, so order matters.
typedef std::vector<std::string> calls;

class TagDispatcher : public testing::Test {
  protected:
    // Members initialise in declaration order, so the session integers and set exist before fields
    // and dispatcher are built from them; the tests then read and write those integers directly
    // and the dispatcher sees the changes, as Events and LoginStartsPlaying show.
    TagDispatcher()
        : fields{session_state, login_time, ping_sent_time, settings_dirty, channel_divert},
          dispatcher(set.panels, fields) {
        current_config(); // the settings of a new character
    }

    // The length excludes the terminating NUL that c_str supplies, so an empty string sends a
    // zero-length payload.
    void tag(const char *name, const std::string &data = "") {
        dispatcher.process_tagged_data(name, data.c_str(), int(data.size()));
    }
    // The calls made by one tag.
    calls calls_of(const char *name, const std::string &data = "") {
        // Clearing first keeps calls made by earlier steps of the test out of the result.
        set.calls.clear();
        tag(name, data);
        return set.calls.list;
    }
    // Called outside begin_socket_data/end_socket_data, so no channel.start, channel.end or
    // main.refresh surround the text unless a test adds them.
    void text(const std::string &chunk) {
        dispatcher.display_socket_data(chunk.data(), int(chunk.size()));
    }
    stats_bar_values &stats() { return set.stats_bar.values; }

    int32_t session_state = 0;
    time_t login_time = 0;
    int64_t ping_sent_time = 0;
    int32_t settings_dirty = 0;
    int32_t channel_divert = 0;
    recording_panel_set set;
    session_fields fields;
    tag_dispatcher dispatcher;
    debug_log_capture log;
    // Starts at a fixed microsecond time so ping and login times come out exact; tests read it
    // with peek_us and move it with set_us.
    stepping_clock clock{0, 1700000000LL * 1000000};
};

// Each tag forwards its data unchanged to one panel call. Names of b or bf followed by a positive
// number, with or without trailing letters, reach hint or fkey setup with the tag name prepended.
// Tag names are case sensitive, and b0, bf0, a bare b and an over-large number find no handler.
TEST_F(TagDispatcher, PanelTagsReachTheirPanelWithTheData) {
    const struct {
        const char *tag;
        const char *data;
        calls expected;
    } cases[] = {
        {"map", "m1\nm2", {"automap.map:m1\nm2"}},
        {"walkfail", "3", {"automap.walkfail:3"}},
        {"areaname", "Dark Wood", {"automap.area:Dark Wood"}},
        {"combat", "x", {"automap.combat:x"}},
        {"group", "a 1 2 3 4 5 6\n", {"group.update:a 1 2 3 4 5 6\n"}},
        {"bclear", "", {"hint.clear"}},
        {"window_create", "n\nt\n8 2\ncmd\n", {"popup.create:n\nt\n8 2\ncmd\n"}},
        {"config", "statusbar flash", {"config.cmd:statusbar flash"}},
        {"skystate", "1 2 3", {"status.sky:1 2 3"}},
        {"icons", "10100", {"status.icons:10100"}},
        {"b12", "Look\nlook", {"hint.setup:b12|Look\nlook"}},
        {"b1t", "x", {"hint.setup:b1t|x"}},
        {"bf3", "Cast", {"fkey.setup:bf3|Cast"}},
        {"bf12x", "", {"fkey.setup:bf12x|"}},
        {"chdiv", "gossip", {"channel.divert:gossip"}},
        {"chudiv", "", {"channel.undivert"}},
        // No handler: logged only.
        {"bx", "", {}},
        {"bf0", "", {}},
        {"b0", "", {}},
        {"b", "", {}},
        {"b99999999999", "", {}},
        {"MAP", "", {}},
        {"login2", "", {}},
        {"", "", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(calls_of(c.tag, c.data), c.expected) << c.tag;
    EXPECT_TRUE(log.contains("no handler for tag 'bf0'."));
    EXPECT_TRUE(log.contains("no handler for tag 'MAP'."));
    // The chdiv case runs before chudiv in the table, so this shows the undivert clearing the
    // field the divert had set.
    EXPECT_EQ(channel_divert, 0);
}

TEST_F(TagDispatcher, HealthValues) {
    stats().hp_max = 500;
    // With only three numbers the values are stored, hp_max replacing 500, but no refresh is asked
    // for.
    EXPECT_EQ(calls_of("hp", "100 120 50"), calls{});
    EXPECT_EQ(stats().hp, 100);
    EXPECT_EQ(stats().hp_max, 120);
    EXPECT_EQ(stats().mana, 50);
    EXPECT_EQ(stats().mana_max, 1);
    EXPECT_EQ(stats().move, -1);

    // All six numbers ask for a refresh because they differ from what was stored; sending the same
    // six again on the next line asks for none.
    EXPECT_EQ(calls_of("hp", "100 120 50 60 70 80"), calls{"stats.refresh"});
    EXPECT_EQ(stats().move_max, 80);
    EXPECT_EQ(calls_of("hp", "100 120 50 60 70 80"), calls{});
    // Non-numbers read as 0, signs are kept.
    EXPECT_EQ(calls_of("hp", "-5 x 1 2 3 4"), calls{"stats.refresh"});
    EXPECT_EQ(stats().hp, -5);
    EXPECT_EQ(stats().hp_max, 0);

    // A number beyond 32 bits spoils the whole payload.
    EXPECT_EQ(calls_of("hp", "1 2 3 4 5 99999999999"), calls{});
    // -2147483649 is one below INT32_MIN, so this payload is rejected too and hp keeps the -5
    // stored before.
    EXPECT_EQ(calls_of("hp", "-2147483649 2 3 4 5 6"), calls{});
    EXPECT_EQ(stats().hp, -5);
    EXPECT_TRUE(log.contains("number out of range in 'hp' tag, ignored."));
    // The exact 32-bit limits are accepted at both ends.
    EXPECT_EQ(calls_of("hp", "2147483647 -2147483648 1 1 1 1"), calls{"stats.refresh"});
    EXPECT_EQ(stats().hp, INT32_MAX);
    EXPECT_EQ(stats().hp_max, INT32_MIN);
}

TEST_F(TagDispatcher, ExperienceValuesAreFilledAndSorted) {
    // Three values fill the first three slots, sorted from highest to lowest, and the other five
    // read 0.
    EXPECT_EQ(calls_of("xpp", "200 900 450"), calls{"stats.refresh"});
    const int32_t expected[8] = {900, 450, 200, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(stats().exp, expected, sizeof expected));
    // The same numbers in another order sort to the stored array, so nothing changed and no
    // refresh is made.
    EXPECT_EQ(calls_of("xpp", "450 200 900"), calls{}); // unchanged once sorted

    // With exp_display off the values are still stored, but no refresh follows.
    set.config.values[setting::exp_display] = 0;
    EXPECT_EQ(calls_of("xpp", "1"), calls{});
    EXPECT_EQ(stats().exp[0], 1);
    EXPECT_EQ(stats().exp[1], 0);

    // 4294967296 is 2^32, so the whole payload is ignored and exp[0] keeps 1.
    EXPECT_EQ(calls_of("xpp", "5 4294967296"), calls{});
    EXPECT_EQ(stats().exp[0], 1);
}

TEST_F(TagDispatcher, EnemyHealth) {
    // A percentage without a name is stored silently and the name stays at its placeholder.
    EXPECT_EQ(calls_of("enemyhp", "35"), calls{});
    EXPECT_EQ(stats().enemy_percent, 35);
    EXPECT_STREQ(stats().enemy_name.text(), "(no enemy)");

    // A new name gives a refresh and the bar is shown; repeating the same data only re-shows, and
    // a new percentage refreshes again.
    EXPECT_EQ(calls_of("enemyhp", "35 a big rat"), (calls{"stats.refresh", "stats.show:1"}));
    EXPECT_STREQ(stats().enemy_name.text(), "a big rat");
    EXPECT_EQ(calls_of("enemyhp", "35 a big rat"), (calls{"stats.show:1"}));
    EXPECT_EQ(calls_of("enemyhp", "20 a big rat"), (calls{"stats.refresh", "stats.show:1"}));

    set.config.values[setting::enemy_hpbar_enable] = 0;
    set.config.values[setting::hpbar_enable] = 0;
    set.config.values[setting::exp_display] = 0;
    // With these three display settings off the stats bar is hidden instead of shown.
    EXPECT_EQ(calls_of("enemyhp", "20 a big rat"), (calls{"stats.show:0"}));

    stats().show_enemy = 1;
    // ncombat reaches the automap and also clears the enemy percentage, name and show_enemy flag.
    EXPECT_EQ(calls_of("ncombat", ""), (calls{"automap.ncombat:"}));
    EXPECT_EQ(stats().enemy_percent, -1);
    EXPECT_STREQ(stats().enemy_name.text(), "(no enemy)");
    EXPECT_EQ(stats().show_enemy, 0);

    set.config.values[setting::enemy_hpbar_enable] = 1;
    EXPECT_EQ(calls_of("enemyhp", ""), (calls{"stats.refresh"}));

    // 3000000000 exceeds 32 bits, so the payload is dropped and the -1 from ncombat remains.
    EXPECT_EQ(calls_of("enemyhp", "3000000000 dragon"), calls{});
    EXPECT_EQ(stats().enemy_percent, -1);
}

// The first word, in any case, enables or disables the directions panel. Two letters give a mask
// of five bits each, the first letter high: "BC" gives 1*32+2 = 34 and "``" gives 31*32+31 = 1023.
// An unknown first word is logged but its mask is still applied, and malformed letters apply no
// mask.
TEST_F(TagDispatcher, DirectionsAndExitMask) {
    const struct {
        const char *data;
        calls expected;
    } cases[] = {
        {"on BC", {"dirs.enable", "dirs.exits:34", "automap.exits:34"}},
        {"ON AA", {"dirs.enable", "dirs.exits:0", "automap.exits:0"}},
        {"off ``", {"dirs.disable", "dirs.exits:1023", "automap.exits:1023"}},
        {"off", {"dirs.disable"}},
        {"sideways BC", {"dirs.exits:34", "automap.exits:34"}},
        // Letters outside 'A' to '`' and a single letter are malformed.
        {"on a`", {"dirs.enable"}},
        {"on @A", {"dirs.enable"}},
        {"on B", {"dirs.enable"}},
        {"on \xff\xff", {"dirs.enable"}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(calls_of("dirs", c.data), c.expected) << c.data;
    EXPECT_TRUE(log.contains("bad dirs string 'sideways BC'."));
    EXPECT_TRUE(log.contains("bad dirs string 'on a`'."));
}

TEST_F(TagDispatcher, Events) {
    // Sent 25000 microseconds before now, so the ping reads 25, in milliseconds.
    ping_sent_time = clock.peek_us() - 25000;
    EXPECT_EQ(calls_of("event", "rcpong"), (calls{"status.ping:25", "status.refresh"}));
    // Event names are matched case-sensitively for rcpong, while ColorFlash below is accepted in
    // mixed case.
    EXPECT_EQ(calls_of("event", "RCPONG"), calls{});
    EXPECT_TRUE(log.contains("got unhandled event 'RCPONG'."));

    // A zero send time, or one in the future, reports no ping.
    ping_sent_time = 0;
    EXPECT_EQ(calls_of("event", "rcpong"), calls{});
    ping_sent_time = clock.peek_us() + 5000;
    EXPECT_EQ(calls_of("event", "rcpong"), calls{});

    tag("event", "newcreate");
    EXPECT_EQ(session_state, 1);
    tag("event", "logoff");
    EXPECT_EQ(session_state, 3);

    EXPECT_EQ(calls_of("event", "ColorFlash red blue 5"), calls{"main.colorflash:red blue 5"});
    set.config.values[setting::colorflash_enable] = 0;
    EXPECT_EQ(calls_of("event", "colorflash red blue 5"), calls{});
}

TEST_F(TagDispatcher, LoginStartsPlaying) {
    // 1234 seconds plus 999 microseconds: login_time keeps whole seconds only, giving 1234.
    clock.set_us(1234 * 1000000LL + 999);
    set.config.values[setting::sky_bar] = 0;
    set.config.values[setting::exp_display] = 0;
    // The character name comes from the first line of the payload; sky_bar and exp_display being
    // off show up as status.show_sky:0 and show_exp 0.
    calls expected = {"config.select:Bob",   "window.title:Quellmoor - Player Bob",
                      "config.follow",       "input.history:2",
                      "window.show_automap", "fkey.active:1",
                      "status.show:1",       "status.show_sky:0",
                      "stats.show:1",        "input.normal",
                      "window.layout",       "window.refresh"};
    EXPECT_EQ(calls_of("login", "Bob\nrest of the data"), expected);
    EXPECT_EQ(session_state, 2);
    EXPECT_EQ(login_time, 1234);
    EXPECT_EQ(settings_dirty, 1);
    EXPECT_EQ(stats().show_points, 1);
    EXPECT_EQ(stats().show_exp, 0);
    EXPECT_EQ(stats().show_enemy, 1);

    session_state = 0;
    // An empty payload skips record selection, the title and config.follow but still runs the rest
    // and sets the session to playing.
    expected.erase(expected.begin(), expected.begin() + 3);
    EXPECT_EQ(calls_of("login", ""), expected);
    EXPECT_EQ(session_state, 2);
}

// Inside a batch of received data logins choose their records at once; the
// window follows the last of them once, before any other tag or echo change
// and at finish_login (the tick), not for plain text.
TEST_F(TagDispatcher, LoginsInABatchBringTheWindowToTheLastOnce) {
    // Window work for the last login of the batch, Cy; the earlier Ayla and Bo only chose their
    // records.
    const calls window_part = {"window.title:Quellmoor - Player Cy",
                               "config.follow",
                               "input.history:2",
                               "window.show_automap",
                               "fkey.active:1",
                               "status.show:1",
                               "status.show_sky:1",
                               "stats.show:1",
                               "input.normal",
                               "window.layout",
                               "window.refresh"};
    set.calls.clear();
    dispatcher.begin_socket_data();
    tag("login", "Ayla\n");
    // A name without a trailing newline is still taken whole.
    tag("login", "Bo");
    text("Hello.\n");
    tag("login", "Cy\n");
    dispatcher.end_socket_data();
    calls expected = {"channel.start",      "config.select:Ayla", "config.select:Bo",
                      "main.text:Hello.\n", "config.select:Cy",   "main.refresh",
                      "channel.end"};
    EXPECT_EQ(set.calls.list, expected);
    EXPECT_EQ(session_state, 2);
    EXPECT_EQ(settings_dirty, 1);
    set.calls.clear();
    dispatcher.finish_login();
    EXPECT_EQ(set.calls.list, window_part);
    set.calls.clear();
    // The window work is pending only once, so a second finish_login does nothing.
    dispatcher.finish_login();
    EXPECT_EQ(set.calls.list, calls{});

    // Another tag, or the server switching echo off, meets the window as the
    // login left it.
    const struct {
        std::function<void()> event;
        const char *call;
    } cases[] = {
        {[&] { tag("icons", "10100"); }, "status.icons:10100"},
        {[&] { dispatcher.input_echo_off(); }, "input.password"},
    };
    // Only the relative order of the login's calls and the event's call is compared; the other
    // calls in between are filtered out.
    for (const auto &c : cases) {
        set.calls.clear();
        dispatcher.begin_socket_data();
        tag("login", "Cy");
        c.event();
        dispatcher.end_socket_data();
        calls order;
        for (const std::string &call : set.calls.list)
            if (call == "config.select:Cy" || call == "config.follow" || call == "window.layout" ||
                call == c.call)
                order.push_back(call);
        EXPECT_EQ(order, (calls{"config.select:Cy", "config.follow", "window.layout", c.call}));
    }
}

TEST_F(TagDispatcher, UuidTagSetsTheInstallationUuid) {
    // A 40-character value is stored cut to 33 characters.
    tag("uuid", std::string(40, 'u'));
    EXPECT_EQ(std::string(client_uuid()), std::string(33, 'u'));
    // An empty value logs an error and falls back to a 32-character default starting with the
    // prefix tested here.
    tag("uuid", "");
    EXPECT_EQ(std::string(client_uuid()).substr(0, 4), "DFLT");
    EXPECT_EQ(strlen(client_uuid()), 32u);
    EXPECT_TRUE(log.contains("Error in set_uuid(), null string?"));
}

TEST_F(TagDispatcher, BatchesRepaintTheMainOutputOnlyWhenTextArrived) {
    set.calls.clear();
    dispatcher.begin_socket_data();
    dispatcher.end_socket_data();
    // An empty batch only brackets; main.refresh comes only after text arrived.
    EXPECT_EQ(set.calls.list, (calls{"channel.start", "channel.end"}));
    set.calls.clear();
    dispatcher.begin_socket_data();
    text("hi");
    dispatcher.end_socket_data();
    EXPECT_EQ(set.calls.list,
              (calls{"channel.start", "main.text:hi", "main.refresh", "channel.end"}));
}

TEST_F(TagDispatcher, DivertAndAppendRouteTextToPopups) {
    recording_display *info = set.popups.add("info");

    // divert suspends and clears the popup before text is written into it; undivert refreshes,
    // resumes and scrolls it.
    EXPECT_EQ(calls_of("divert", "info"), (calls{"popup[info].suspend", "popup[info].clear"}));
    text("into popup");
    EXPECT_EQ(info->shown, "into popup");
    EXPECT_EQ(calls_of("undivert"),
              (calls{"popup[info].refresh", "popup[info].resume", "popup[info].scroll:7"}));
    text("main again");
    EXPECT_EQ(set.main_output.shown, "main again");

    // append makes no calls and keeps the earlier popup text, so new text is added after it;
    // unappend scrolls to the end.
    EXPECT_EQ(calls_of("append", "info"), calls{});
    text(" more");
    EXPECT_EQ(info->shown, "into popup more");
    EXPECT_EQ(calls_of("unappend"), (calls{"popup[info].refresh", "popup[info].scroll_to_end"}));
    EXPECT_EQ(dispatcher.output_target(), &set.main_output);

    // An unknown popup: apology in the main output, text stays there.
    tag("append", "info");
    set.main_output.shown.clear();
    // An unknown popup name resets the target to the main output even though append was active,
    // and writes the apology there.
    tag("divert", "nosuch");
    EXPECT_EQ(dispatcher.output_target(), &set.main_output);
    EXPECT_EQ(set.main_output.shown, "\nSorry, no popup window by that name has been defined.\n\n");
    text("x");
    EXPECT_EQ(info->shown, "into popup more");
}

TEST_F(TagDispatcher, ChannelDiversion) {
    tag("chdiv", "gossip");
    set.calls.clear();
    text("chat");
    // With the channel window off, diverted text goes to the channel and also to the main output.
    EXPECT_EQ(set.calls.list, (calls{"channel.text:chat", "main.text:chat"}));

    set.config.values[setting::channel_window_enable] = 1;
    set.config.values[setting::channel_window_dupe] = 0;
    set.calls.clear();
    text("chat");
    EXPECT_EQ(set.calls.list, (calls{"channel.text:chat"}));

    set.config.values[setting::channel_window_dupe] = 1;
    set.popups.add("info");
    tag("append", "info");
    set.calls.clear();
    text("chat");
    // Duplicated text goes to the main output, never to a popup target.
    EXPECT_EQ(set.calls.list, (calls{"channel.text:chat", "main.text:chat"}));

    tag("chudiv");
    set.calls.clear();
    text("plain");
    EXPECT_EQ(set.calls.list, (calls{"popup[info].text:plain"}));
}

TEST_F(TagDispatcher, DestroyingPopupsResetsTheRouting) {
    set.popups.add("info");
    tag("divert", "info");
    tag("chdiv", "tells");
    set.calls.clear();
    dispatcher.destroy_popups();
    // The channel diversion is undone before popups are destroyed, and both the channel field and
    // the output target are reset.
    EXPECT_EQ(set.calls.list, (calls{"channel.undivert", "popup.destroy_all"}));
    EXPECT_EQ(channel_divert, 0);
    EXPECT_EQ(dispatcher.output_target(), &set.main_output);
    set.calls.clear();
    text("after");
    EXPECT_EQ(set.calls.list, (calls{"main.text:after"}));
}

TEST_F(TagDispatcher, ParserFeedsTheDispatcher) {
    telnet_protocol_parser parser(&dispatcher);
    set.popups.add("who");
    // One stream holding plain text, a divert pair, a data-less undivert tag, an hp tag with six
    // numbers, IAC DONT ECHO and a BEL; the popup calls show that the parser passes tags in order
    // between text chunks.
    const std::string stream = "Hi ;sdivert;who;edivert;list;tundivert;;shp;1 2 3 4 5 6;ehp;" +
                               std::string("\xff\xfe\x01") + "bye\x07";
    set.calls.clear();
    parser.process_tagged_rx_text(stream.data(), int(stream.size()));
    EXPECT_EQ(set.calls.list,
              (calls{"channel.start", "main.text:Hi ", "popup[who].suspend", "popup[who].clear",
                     "popup[who].text:list", "popup[who].refresh", "popup[who].resume",
                     "popup[who].scroll:7", "stats.refresh", "input.password", "window.bell",
                     "main.text:bye", "main.refresh", "channel.end"}));
}

} // namespace
