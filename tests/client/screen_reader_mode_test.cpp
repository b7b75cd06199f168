/*
 * Drives screen_reader_mode against a local speech peer listening on a socket inside a temporary
 * folder, with a host that records what the player is told and which line listeners the mode
 * registers. Tests feed lines and commands straight into the mode and then compare the peer's
 * whole spoken list, polling until it matches, since speech reaches the peer apart from the calls.
 * Further tests switch the mode by key, by setting and by desktop state, check the outage notice,
 * the extras menu the mode attaches, and the mapping of Alt keys to accessibility actions.
 */
#include "client/screen_reader_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/menu.h>

#include "client/accessibility_menu.h"
#include "client/client_commands.h"
#include "client/extras_menu.h"
#include "client/menu_items.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/poll_until.h"
#include "tests/support/ssip_peer.h"

namespace {

// Keeps the listener pointers so tests can check that the mode registers itself only while on, and
// can feed channel lines through the registered channel listener.
class recording_reader_host : public screen_reader_host {
  public:
    void tell_player(const char *text) override { told.push_back(text); }
    void listen_to_main_output(vond_line_listener *l) override { listener = l; }
    void listen_to_channels(vond_line_listener *l) override { channels = l; }
    std::vector<std::string> told;
    vond_line_listener *listener = nullptr;
    vond_line_listener *channels = nullptr;
};

accessibility_settings with_mode(int mode, int echo = 0) {
    accessibility_settings s;
    s.screen_reader = mode;
    s.speak_echo = echo;
    return s;
}

// folder is declared before peer because the peer's socket path is built from it.
class ScreenReaderMode : public testing::Test {
  protected:
    ~ScreenReaderMode() override { remove_tree(folder); }
    // Compares the full list in order, so an extra, missing or reordered line keeps the poll
    // failing.
    bool heard(const std::vector<std::string> &lines) {
        return poll_until([&] { return peer.spoken() == lines; });
    }
    log_capture log{1};
    std::string folder = make_temp_folder("qm_reader_mode");
    ssip_peer peer{folder + "/ssip"};
    recording_reader_host host;
};

// While off, the mode registers no listener, and speak_now and check_speech neither connect to the
// peer nor tell the player anything.
TEST_F(ScreenReaderMode, OffCostsNothing) {
    screen_reader_mode mode(host, with_mode(screen_reader_off), peer.address().c_str(), 0);
    EXPECT_FALSE(mode.is_on());
    EXPECT_EQ(host.listener, nullptr);
    mode.speak_now("not spoken");
    mode.check_speech();
    EXPECT_EQ(peer.connections(), 0);
    EXPECT_TRUE(host.told.empty());
}

// On from the start, switched off by the key and on again: each switch is
// said in the main output and aloud, and the lines in between are not.
TEST_F(ScreenReaderMode, TheSwitchIsToldAndOnlyLinesWhileOnAreSpoken) {
    screen_reader_mode mode(host, with_mode(screen_reader_on), peer.address().c_str(), 0);
    ASSERT_EQ(host.listener, &mode);
    EXPECT_TRUE(host.told.empty());
    mode.line_shown("The gate creaks.");
    ASSERT_TRUE(heard({"The gate creaks."}));
    mode.switch_mode();
    // Switching off unregisters the mode from the main output, yet the off message is still
    // spoken.
    EXPECT_EQ(host.listener, nullptr);
    EXPECT_EQ(host.told, std::vector<std::string>{"Screen reader mode is off."});
    ASSERT_TRUE(heard({"The gate creaks.", "Screen reader mode is off."}));
    mode.line_shown("Unheard.");
    mode.switch_mode();
    // From off, the switch goes to on, not to follow.
    EXPECT_EQ(mode.settings().screen_reader, screen_reader_on);
    ASSERT_EQ(host.told.size(), 2u);
    EXPECT_EQ(host.told[1], "Screen reader mode is on: new text is spoken.");
    mode.speak_now("Now again.");
    // The exact list holds neither "Unheard.", shown while off, nor the told on-message.
    ASSERT_TRUE(heard({"The gate creaks.", "Screen reader mode is off.", "Now again."}));
}

TEST_F(ScreenReaderMode, FollowsTheDesktopOnlyWhenSetToFollow) {
    screen_reader_mode mode(host, with_mode(screen_reader_follow), peer.address().c_str(), 0);
    EXPECT_FALSE(mode.is_on());
    // Only under follow does the desktop state decide, e.g. 1 turns the mode on and 0 off.
    mode.desktop_screen_reader(1);
    EXPECT_TRUE(mode.is_on());
    mode.desktop_screen_reader(0);
    EXPECT_FALSE(mode.is_on());
    mode.set_screen_reader_setting(screen_reader_off);
    mode.desktop_screen_reader(1);
    EXPECT_FALSE(mode.is_on());
    mode.set_screen_reader_setting(screen_reader_follow);
    // Back on follow, the mode is on at once from the desktop's last value 1, given while it was
    // set off.
    EXPECT_TRUE(mode.is_on());
}

// The player's own command comes back as ">look<": not spoken unless asked.
// The rule under it is never spoken; the same text from the server later is
// the game's.
TEST_F(ScreenReaderMode, EchoedCommandsAreSpokenOnlyWhenAskedAndTheirRuleNever) {
    screen_reader_mode mode(host, with_mode(screen_reader_on), peer.address().c_str(), 0);
    // Expected below: after a command only its first echo and the following rule are dropped; the
    // same lines later, such as the second ">look<", are spoken, and blank lines never are.
    mode.command_sent("look", 1, 1);
    for (const char *line : {"", ">look<", command_separator_rule.c_str(), "A moor.", ">look<",
                             command_separator_rule.c_str()})
        mode.line_shown(line);
    // Typed while a prompt still stood open: the echo ends it first; the
    // answer may follow the rule on its line.
    mode.command_sent("north", 1, 1);
    // The rule with the answer glued on; only "A bog." after the rule is spoken.
    const std::string rule_and_answer = command_separator_rule + "A bog.";
    for (const char *line : {"HP 142>", ">north<", rule_and_answer.c_str(), ">north<"})
        mode.line_shown(line);
    // With echo speaking on, ">west<" is spoken but the rule after it still is not.
    mode.set_speak_echo(1);
    mode.command_sent("west", 1, 1);
    for (const char *line : {"", ">west<", command_separator_rule.c_str()})
        mode.line_shown(line);
    // Without the local echo only the rule comes.
    mode.command_sent("east", 1, 1);
    for (const char *line : {"", command_separator_rule.c_str(), "A road."})
        mode.line_shown(line);
    ASSERT_TRUE(heard({"A moor.", ">look<", command_separator_rule, "HP 142>", "A bog.", ">north<",
                       ">west<", "A road."}));
}

// A channel's line is spoken once with its name, also when the main output
// shows it too.
TEST_F(ScreenReaderMode, ChannelLinesAreSpokenOnceWithTheirChannel) {
    screen_reader_mode mode(host, with_mode(screen_reader_on), peer.address().c_str(), 0);
    ASSERT_NE(host.channels, nullptr);
    host.channels->line_shown("gossip: Tam says, 'Hail.'");
    // The first main line equal to the channel's text is dropped as already spoken; the second one
    // is spoken.
    mode.line_shown("Tam says, 'Hail.'");
    mode.line_shown("Tam says, 'Hail.'");
    ASSERT_TRUE(heard({"gossip: Tam says, 'Hail.'", "Tam says, 'Hail.'"}));
}

TEST_F(ScreenReaderMode, AMissingServiceIsToldOnceAnOutage) {
    peer.stop();
    screen_reader_mode mode(host, with_mode(screen_reader_on), peer.address().c_str(), 0);
    // The notice comes from check_speech, so it is polled for until the failed connection is
    // noticed.
    ASSERT_TRUE(poll_until([&] {
        mode.check_speech();
        return !host.told.empty();
    }));
    for (int i = 0; i < 5; i++)
        mode.check_speech();
    // Five more checks during the same outage add no second notice.
    ASSERT_EQ(host.told.size(), 1u);
    EXPECT_NE(host.told[0].find("Speech is not available"), std::string::npos);
    peer.start();
    mode.speak_now("Back.");
    ASSERT_TRUE(heard({"Back."}));
    mode.check_speech();
    peer.stop();
    // After the service came back, a new outage gives exactly one more notice, polled with speech
    // and checks together.
    ASSERT_TRUE(poll_until([&] {
        mode.speak_now("x");
        mode.check_speech();
        return host.told.size() == 2;
    }));
}

// The attached menu must sit just before "&Help" and take a mnemonic no other menu uses, case
// ignored through wxToupper.
TEST_F(ScreenReaderMode, ItsMenuStandsBeforeHelpWithAMnemonicOfItsOwn) {
    wxMenuBar *bar = build_main_menu_bar();
    screen_reader_mode mode(host, with_mode(screen_reader_off), peer.address().c_str(), 0);
    mode.attach_menu(bar, nullptr);
    const int count = int(bar->GetMenuCount());
    ASSERT_EQ(count, main_menu_count + 1);
    EXPECT_EQ(bar->GetMenuLabel(size_t(count - 2)), extras_menu_title);
    EXPECT_EQ(bar->GetMenuLabel(size_t(count - 1)), "&Help");
    std::vector<wxChar> mnemonics;
    for (int i = 0; i < count; i++) {
        const wxString label = bar->GetMenuLabel(size_t(i));
        const size_t at = label.find('&');
        ASSERT_NE(at, wxString::npos);
        // Every label must contain "&"; the character after it is taken as the mnemonic.
        mnemonics.push_back(wxToupper(label[at + 1]));
    }
    const wxChar own = mnemonics[size_t(count - 2)];
    EXPECT_EQ(std::count(mnemonics.begin(), mnemonics.end(), own), 1);
    // The keys are Alt with a letter, which no menu takes as its mnemonic.
    EXPECT_EQ(std::count(mnemonics.begin(), mnemonics.end(), wxChar('R')), 0);
    EXPECT_EQ(std::count(mnemonics.begin(), mnemonics.end(), wxChar('S')), 0);
    EXPECT_TRUE(bar->FindItem(menu_id_screen_reader_off)->IsChecked());
    // While attached, changing the setting updates the menu's check mark.
    mode.set_speak_echo(1);
    EXPECT_TRUE(bar->FindItem(menu_id_speak_echo)->IsChecked());
    // Detached before the bar is deleted, so the mode no longer refers to it.
    mode.detach_menu();
    delete bar;
}

TEST(AccessibilityKeys, OnlyAltWithTheirLetterIsTaken) {
    struct {
        int code;
        bool alt, control, shift;
        accessibility_key expected;
    } cases[] = {
        {'R', true, false, false, key_switch_screen_reader},
        {'S', true, false, false, key_silence_speech},
        {'R', false, false, false, key_none},
        {'S', false, true, false, key_none},
        {'R', true, false, true, key_none},
        {'W', true, false, false, key_review_text},
        {'C', true, false, false, key_review_source},
        {'V', true, false, false, key_speak_vitals},
        {'1', true, false, false, key_quick_line},
        {'0', true, false, false, key_quick_line},
        {'1', false, true, false, key_none},
        {'E', true, false, false, key_none}, // the Extra menu's mnemonic
    };
    // Each case builds a char-hook event with the key code and modifiers set by hand; any added
    // Control or Shift maps to key_none, and both '1' and '0' map to key_quick_line.
    for (const auto &c : cases) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = c.code;
        event.SetAltDown(c.alt);
        event.SetControlDown(c.control);
        event.SetShiftDown(c.shift);
        // The key code is printed as a character to name the failing case.
        EXPECT_EQ(accessibility_key_of(event), c.expected) << char(c.code);
    }
}

} // namespace
