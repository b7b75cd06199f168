// The main window's menu bar against the item list players see, and the menu
// commands through real menu events: toggles and radio groups, help and About
// texts, font and window sizes at their limits, the web pages through a
// stand-in browser, and the save-log path (a UTF-8 folder, a full disk,
// targets that are not regular files, a player's files beside the log, a save
// killed before its rename).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/menu.h>

#include "client/client_fonts.h"
#include "client/game_settings.h"
#include "client/main_window.h"
#include "client/menu_items.h"
#include "client/rconfig.h"
#include "display/ansi_palette.h"
#include "display/glyph_font.h"
#include "display/main_display.h"
#include "display/text_control.h"
#include "runtime/browser_launch.h"
#include "runtime/config_directory.h"
#include "runtime/file_size_signal.h"
#include "runtime/time_util.h"
#include "tests/client/drawn_text_rows.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/hang_guard.h"
#include "tests/support/own_search_path.h"
#include "tests/support/poll_until.h"
#include "tests/support/syscall_faults.h"
#include "tests/support/test_files.h"

namespace {

// The menu bar as players see it: "-" a separator, "> label" opens a
// sub-menu and "<" closes it, "id label" an item with " (check)" or
// " (radio)" for its kind.
const std::vector<std::vector<std::string>> expected_menus = {
    {"&File", "1 &Connect", "2 &Disconnect", "-", "3 &Save Logfile", "-", "6 C&lear Scrollback",
     "-", "4 Save and &Quit"},
    {"&Preferences",
     "> Layout",
     "7 Embedded (radio)",
     "8 Left Top (radio)",
     "9 Left Bottom (radio)",
     "<",
     "-",
     "> Group Display",
     "19 Off (radio)",
     "21 Vertical (radio)",
     "20 Horizontal (radio)",
     "22 Bar Invert (check)",
     "<",
     "14 &Status Bar (check)",
     "15 S&ky Bar (check)",
     "16 HP Bar (check)",
     "18 Enemy HP Bar (check)",
     "17 E&xp Bar (check)",
     "25 Show &Color Flash Events (check)",
     "-",
     "23 Tabbed &Channel Window (check)",
     "24 D&uplicate Channel Sends in Main Window (check)",
     "-",
     "10 &Popup Buttons (check)",
     "13 &Function Key Buttons (check)",
     "12 &Direction Buttons (check)",
     "11 &Hint Buttons (check)",
     "-",
     "26 Select &Last Command (check)",
     "28 &Enable Local Echo (check)",
     "27 Command Separator (check)",
     "29 Move Using &Number Pad (check)",
     "-",
     "30 Main Scrollbar (check)",
     "31 Locking Scrollback (check)",
     "32 Enable URL Linking (check)",
     "-",
     "34 Enable Sounds (check)",
     "-",
     "35 Use Default Preferences"},
    {"&Themes",
     "> Button Colors",
     "45 Red (radio)",
     "46 Brown (radio)",
     "47 Yellow (radio)",
     "48 YGreen (radio)",
     "49 Green (radio)",
     "50 Cyan (radio)",
     "51 Blue (radio)",
     "52 Purple (radio)",
     "53 Grey (radio)",
     "<",
     "> Background Colors",
     "36 Red (radio)",
     "37 Brown (radio)",
     "38 Yellow (radio)",
     "39 YGreen (radio)",
     "40 Green (radio)",
     "41 Cyan (radio)",
     "42 Blue (radio)",
     "43 Purple (radio)",
     "44 Grey (radio)",
     "<",
     "> Background Styles",
     "54 None (radio)",
     "55 Solid (radio)",
     "56 Maze1 (radio)",
     "57 Maze2 (radio)",
     "58 Maze3 (radio)",
     "59 Bubbles (radio)",
     "<",
     "60 Default Color/Background",
     "-",
     "> Font Colors",
     "61 Default (radio)",
     "62 ZMud Font Colors (radio)",
     "63 GMud Font Colors (radio)",
     "64 Bright Font Colors (radio)",
     "<",
     "65 Bigger Font",
     "66 Smaller Font",
     "33 Compact Font (check)",
     "-",
     "67 Change &Font",
     "68 Change &Button/UI Font"},
    {"&Popups", "110 Not Connected"},
    {"&Maps", "83 &Online Maps", "-", "69 &Automap (check)", "70 Docked Map (check)", "-",
     "71 Big Map", "72 Medium Map", "73 Small Map", "-", "74 Increase Map Size",
     "75 Decrease Map Size"},
    {"Online &Info", "79 Quellmoor &Web Site", "80 Player &Forums", "82 &Help Search", "-",
     "83 &Maps", "86 &Quests", "85 S&pells and Skills", "84 &Shops and Stores", "-",
     "88 Game &Rules", "89 All &Commands", "90 S&ocials", "91 F.A.&Q.", "-", "92 Recent &Changes"},
    // The items beyond the game's own menus, in one menu before Help.
    {"&Extra",
     "300 Screen Reader Mode as the &Desktop (radio)",
     "301 Screen Reader Mode &On (radio)",
     "302 Screen Reader &Mode Off (radio)",
     "305 S&witch Screen Reader Mode (Alt+R)",
     "-",
     "303 Speak &Echoed Commands (check)",
     "304 &Silence Speech (Alt+S)",
     "-",
     "310 &Review the Text (Alt+W)",
     "311 Review the &Next Channel (Alt+C)",
     "312 Speak &Vitals and Group (Alt+V)",
     "320 Next &Panel (Alt+N)",
     "321 Prev&ious Panel (Alt+Shift+N)",
     "-",
     "1001 &Find in Output...\tCtrl+F",
     "1002 &Live View While Reading Back (check)",
     "-",
     "900 Lo&g Every Session (check)",
     "901 &Keep Command History (check)",
     "> &Ask for Attention",
     "902 &Never (radio)",
     "903 On &Channel Lines and Tells (radio)",
     "904 On &Any New Text (radio)",
     "<"},
    {"&Help", "76 &Keyboard Shortcuts", "77 &Basic Commands", "78 &More Commands", "-",
     "93 &About"},
};

// Walks one menu depth-first and appends one string per entry in the notation of expected_menus,
// so a whole menu, sub-menus included, becomes one flat list that EXPECT_EQ can compare. Each
// sub-menu's entries are bracketed by its "> label" line and a closing "<". help gathers the label
// of every entry, of any kind, that carries help text.
void describe_menu(wxMenu *menu, std::vector<std::string> &out, std::vector<std::string> &help) {
    for (wxMenuItem *item : menu->GetMenuItems()) {
        if (item->IsSeparator()) {
            out.push_back("-");
        } else if (item->IsSubMenu()) {
            // GetItemLabel keeps the mnemonic ampersand, which is why the expected strings read
            // "&File" rather than "File".
            out.push_back("> " + item->GetItemLabel().ToStdString());
            // Recursion passes the same out and help vectors, so nested entries land between the
            // "> label" and "<" lines in menu order.
            describe_menu(item->GetSubMenu(), out, help);
            out.push_back("<");
        } else {
            // The id comes first, so an item that keeps its label but changes its id still fails
            // the comparison.
            std::string text =
                std::to_string(item->GetId()) + " " + item->GetItemLabel().ToStdString();
            if (item->IsCheck()) text += " (check)";
            if (item->IsRadio()) text += " (radio)";
            out.push_back(text);
        }
        // Sits after the branch so separators and sub-menu entries are checked for help text too.
        if (!item->GetHelp().empty()) help.push_back(item->GetItemLabel().ToStdString());
    }
}

// Each test builds a fresh main window at 984 by 728 with default settings and an 8-point text
// font, so marks, sizes and printed text start from the same state in every test.
class MenuCommands : public testing::Test {
  protected:
    void SetUp() override {
        // Sound is switched to 0 for the test and back to 1 in TearDown.
        set_system_audio(0);
        // The client fonts are global and shared by every test; they are created only once.
        if (!text_font) create_client_fonts();
        // Resets any settings that an earlier test left in the shared configuration.
        current_config().set_defaults();
        // The size is set both in the global and on the font object, because
        // SizesStayWithinTheirRanges reads and checks both of them.
        text_font_size = 8;
        text_font->SetPointSize(8);
        mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
    }
    void TearDown() override {
        mw->exit_countdown = 0;
        // A menu command may already have scheduled the window for destruction, so Destroy is
        // called only when it has not.
        if (!wxTheApp->IsScheduledForDestruction(mw)) mw->Destroy();
        // Top-level windows handed to Destroy are deleted on idle, so this runs that deletion
        // before the next test builds its own window.
        wxTheApp->ProcessIdle();
        set_system_audio(1);
        // The browser program and the web addresses are process-wide, so they are cleared for the
        // tests that follow.
        vond_set_browser_program(nullptr);
        game_settings_set_web_addresses("", "");
    }
    // A menu choice as the toolkit delivers it: an event through the
    // window's event tables.
    void choose(int id) {
        // The event carries the item's id. ProcessEvent runs the handler synchronously, so the
        // check on the next line already sees its effect.
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(mw);
        mw->GetEventHandler()->ProcessEvent(event);
    }
    void tick(int count = 1) {
        // The event is built from the window's own timer, and OnTimer is called count times
        // directly, so no real time passes.
        wxTimerEvent event(*mw->main_timer);
        for (int i = 0; i < count; i++)
            mw->OnTimer(event);
    }
    bool checked(int id) { return mw->menu_bar->IsChecked(id); }
    // The main output's text, lines joined with '\n' as printed.
    std::string shown() const {
        // Each line is a start offset into the store's text plus a length. Lines are joined with
        // '\n' between them, so printing "\nabc\n" gives the lines "", "abc" and "", which read
        // back as "\nabc\n".
        const vond_text_line_store &s = mw->main_output->textctrl->lines();
        std::string out;
        for (int i = 0; i <= s.last_line(); ++i) {
            if (i) out += "\n";
            out += std::string(s.text_at(s.line(i)->start), s.line(i)->length);
        }
        return out;
    }
    void clear_output() {
        // The refresh comes after clear so the store is empty before the next command prints.
        mw->main_output->clear();
        mw->main_output->refresh_display();
    }

    vond_mw *mw = nullptr;
};

const std::string separator = "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=";

} // namespace

// The bar's menu count must equal the table's. Each menu's own label is pushed first, so it is
// compared as the table row's first string.
TEST_F(MenuCommands, MenuBarHoldsEveryItemInOrder) {
    ASSERT_EQ(mw->GetMenuBar(), mw->menu_bar);
    ASSERT_EQ(int(mw->menu_bar->GetMenuCount()), int(expected_menus.size()));
    for (size_t m = 0; m < expected_menus.size(); m++) {
        std::vector<std::string> items, with_help;
        items.push_back(mw->menu_bar->GetMenuLabel(m).ToStdString());
        describe_menu(mw->menu_bar->GetMenu(m), items, with_help);
        EXPECT_EQ(items, expected_menus[m]);
        // gtest evaluates the streamed message only on failure, so with_help[0] is read only when
        // the vector is not empty.
        EXPECT_TRUE(with_help.empty()) << with_help[0];
    }
    // Item 110, the Popups menu's single "Not Connected" entry, stays disabled while offline.
    EXPECT_FALSE(mw->menu_bar->IsEnabled(110));
}

// A player who works the menus from the keyboard reaches each item added
// beyond the game's own with one letter: no two of one menu share it.
TEST_F(MenuCommands, EachExtraItemHasALetterOfItsOwn) {
    const int at = mw->menu_bar->FindMenu("Extra");
    ASSERT_NE(at, wxNOT_FOUND);
    // menus grows while it is walked, one sub-menu at a time. Indexing by m, not by iterator,
    // stays valid across push_back.
    std::vector<wxMenu *> menus = {mw->menu_bar->GetMenu(at)};
    for (size_t m = 0; m < menus.size(); m++) {
        // Each menu gets its own map, so a letter needs to be unique only among its siblings. A
        // sub-menu's letter is checked in its parent's menu.
        std::map<char, std::string> taken;
        for (wxMenuItem *item : menus[m]->GetMenuItems()) {
            if (item->IsSeparator()) continue;
            if (item->IsSubMenu()) menus.push_back(item->GetSubMenu());
            const std::string label = item->GetItemLabel().ToStdString();
            const size_t amp = label.find('&');
            // Every entry except a separator must carry an ampersand. ASSERT stops at the first
            // one that lacks it.
            ASSERT_NE(amp, std::string::npos) << label;
            // The character after the first ampersand, lowercased, so "&S" and "&s" count as the
            // same letter. "S&witch" gives 'w'.
            const char letter = char(tolower((unsigned char)label[amp + 1]));
            // emplace returns false for a letter already taken. taken[letter] in the message names
            // the earlier label.
            EXPECT_TRUE(taken.emplace(letter, label).second)
                << "'" << letter << "' of " << label << " is taken by " << taken[letter];
        }
    }
}

// menu_label_from_text turns server text into a label that the toolkit shows literally. "&" is
// doubled so it is not read as a mnemonic, a tab becomes a space so no accelerator is parsed, and
// each control byte becomes a space: "\x07\x1b" gives the two spaces in "bell  [1m". The two bytes
// beyond ASCII in the fourth case give two dots, and nullptr gives an empty label.
TEST_F(MenuCommands, ServerTextBecomesAPlainLabel) {
    const struct {
        const char *text;
        const char *label;
    } cases[] = {
        {"Spells & Skills", "Spells && Skills"},
        {"Who\tCtrl+Q", "Who Ctrl+Q"},
        {"bell\x07\x1b[1m", "bell  [1m"},
        {"caf\xc3\xa9", "caf.."},
        {nullptr, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(menu_label_from_text(c.text).ToStdString(), c.label);
    // The second argument caps the label's length: 3 keeps "abc" out of "abcdef".
    EXPECT_EQ(menu_label_from_text("abcdef", 3).ToStdString(), "abc");
    // On a real item the label shows the text itself, with no accelerator.
    wxMenu *popups = mw->menu_bar->GetMenu(3);
    // Menu 3 is Popups. Id 94 is not among the bar's items in expected_menus, so the lookup below
    // finds only this new item.
    wxMenuItem *item = popups->Append(94, menu_label_from_text("Loot & Co\tCtrl+L"));
    // GetItemLabelText strips mnemonics, so the doubled "&&" shows as a single "&".
    EXPECT_EQ(item->GetItemLabelText().ToStdString(), "Loot & Co Ctrl+L");
    // A null accelerator confirms that the tab did not survive into an "Ctrl+L" shortcut.
    EXPECT_EQ(item->GetAccel(), nullptr);
    EXPECT_EQ(mw->menu_bar->FindItem(94), item);
}

// Pairs each check item with the setting field it flips. Each item is chosen twice, so the test
// ends with every setting as it found it, and every step checks both the field and the mark.
TEST_F(MenuCommands, TogglesFlipTheSettingAndItsMark) {
    const struct {
        int id;
        int32_t RConfig::*field;
    } toggles[] = {
        {10, &RConfig::popup_display},
        {11, &RConfig::hint_button_enable},
        {12, &RConfig::direction_button_enable},
        {13, &RConfig::fkey_button_display},
        {14, &RConfig::status_bar},
        {15, &RConfig::sky_bar},
        {16, &RConfig::hpbar_enable},
        {17, &RConfig::exp_display},
        {18, &RConfig::enemy_hpbar_enable},
        {22, &RConfig::group_status_inverted_bars},
        {23, &RConfig::channel_window_enable},
        {24, &RConfig::channel_window_dupe},
        {25, &RConfig::colorflash_enable},
        {26, &RConfig::cmd_pushthrough},
        {27, &RConfig::cmd_separator},
        {28, &RConfig::local_echo},
        {29, &RConfig::keypad_walking},
        {30, &RConfig::mw_scrollbar_enable},
        {31, &RConfig::locking_scrollback_enable},
        {32, &RConfig::url_hotlinking},
        {33, &RConfig::compact_mode},
    };
    for (const auto &t : toggles) {
        const int before = current_config().*t.field;
        EXPECT_EQ(checked(t.id), before != 0) << "item " << t.id;
        choose(t.id);
        // !before is a bool, so the field must become exactly 1 (or 0), not just any nonzero
        // value.
        EXPECT_EQ(current_config().*t.field, !before) << "item " << t.id;
        EXPECT_EQ(checked(t.id), !before) << "item " << t.id;
        choose(t.id);
        EXPECT_EQ(current_config().*t.field, before) << "item " << t.id;
        EXPECT_EQ(checked(t.id), before != 0) << "item " << t.id;
    }
}

TEST_F(MenuCommands, RadioItemsSetTheirValue) {
    const struct {
        int id;
        int32_t RConfig::*field;
        int value;
    } radios[] = {
        {8, &RConfig::current_layout, 1},
        {9, &RConfig::current_layout, 2},
        {7, &RConfig::current_layout, 0},
        {20, &RConfig::group_status_display, 2},
        {21, &RConfig::group_status_display, 1},
        {19, &RConfig::group_status_display, 0},
        {36, &RConfig::current_background_theme, 2},
        {44, &RConfig::current_background_theme, 90},
        {45, &RConfig::current_theme, 2},
        {48, &RConfig::current_theme, 50},
        {53, &RConfig::current_theme, 90},
        {58, &RConfig::theme_bg_setting, 5},
        {59, &RConfig::theme_bg_setting, 4},
        {54, &RConfig::theme_bg_setting, 0},
        {62, &RConfig::font_colors_setting, 2},
        {64, &RConfig::font_colors_setting, 1},
        {61, &RConfig::font_colors_setting, 0},
    };
    // Applied in table order, so each group ends on its last entry. Ids and values do not run in
    // step: item 20 sets 2 and item 21 sets 1, item 64 sets 1 and item 62 sets 2.
    for (const auto &r : radios) {
        choose(r.id);
        EXPECT_EQ(current_config().*r.field, r.value) << "item " << r.id;
        EXPECT_TRUE(checked(r.id)) << "item " << r.id;
    }
    // Item 60 resets three groups at once. Theme 1, background 2 and style 3 show as marks on
    // items 51, 36 and 57.
    choose(60);
    EXPECT_EQ(current_config().current_theme, 1);
    EXPECT_EQ(current_config().current_background_theme, 2);
    EXPECT_EQ(current_config().theme_bg_setting, 3);
    EXPECT_TRUE(checked(51) && checked(36) && checked(57));

    clear_output();
    // Item 63 selects palette index 3 and prints a one-line notice framed by two blank lines above
    // and below.
    choose(63);
    EXPECT_EQ(current_ansi_palette, &vond_ansi_palettes[3]);
    EXPECT_EQ(shown(), "\n\nFuture text will now use GMud-style ansi colors.\n\n");
}

TEST_F(MenuCommands, HelpAndAboutPrintTheirTexts) {
    // The full keyboard text, with the separator line above and below it. Item 76 and "//help"
    // must produce it byte for byte.
    const std::string keys =
        "\n\n" + separator +
        "\nKeyboard controls you can use with this client:\n"
        "\nPgUp/PgDn         - lock and scroll the screen (any other key to unlock)"
        "\nEscape            - erase current line"
        "\nControl C         - (break) erase current line and stop all aliases"
        "\nControl \\         - (abort) erase current line and stop all aliases"
        "\nControl K         - erase/kill current line"
        "\nControl M         - toggle automap window"
        "\nControl P         - toggle hitpoint display bar"
        "\nControl S         - freeze screen scrolling"
        "\nControl Z         - freeze screen scrolling"
        "\nControl Q         - unfreeze screen scrolling"
        "\nControl -         - decrease font size"
        "\nControl +         - increase font size"
        "\nControl [         - decrease automap size"
        "\nControl ]         - increase automap size"
        "\nControl {         - decrease input window size"
        "\nControl }         - increase input window size"
        "\nControl 1-9       - quick open/close of popup windows"
        "\nControl-Shift 1-9 - quick enable/disable of various features"
        "\nUp/Down           - look through previous commands"
        // The keys beyond the game's own, after its lines.
        "\nAlt R             - switch screen reader mode (new text is spoken)"
        "\nAlt S             - silence speech and skip what waits to be spoken"
        "\nAlt W             - review the text (a view to read at your own pace), and back"
        "\nAlt C             - in the review: the next channel's text, then the game's"
        "\nAlt 1-0           - speak the 1st to 10th newest line"
        "\nAlt V             - speak your vitals and your group"
        "\nAlt N             - move to the next panel (text, group, bars, map, buttons), then back"
        "\nAlt Shift N       - move to the panel before"
        "\nEnter or Space    - in a panel: press the button"
        "\nUp/Down           - in the group panel: the previous or next member"
        "\nEscape            - in a panel: back to the input line"
        "\nControl F         - find text in the output (Enter older, Shift+Enter newer)"
        "\nControl R         - search previous commands (Escape restores the line)\n" +
        separator + "\n";
    clear_output();
    choose(76);
    EXPECT_EQ(shown(), keys);
    // "//help" is the same text.
    clear_output();
    mw->process_command_line("//help", 0, command_typed);
    EXPECT_EQ(shown(), keys);

    // The config directory may be null; the expected text then shows an empty folder.
    const char *folder = vond_client_get_config_directory();
    // Offline, the About text ends with "Unable to retrieve server version." and no trailing
    // newline. Item 93 and "//version" print the same text.
    const std::string about = "\n\n" + separator + "\nQuellmoor Client Version: 1.098-gtk-rc4" +
                              "\nClient config directory:   " + (folder ? folder : "") + "\n\n" +
                              separator + "\n\nUnable to retrieve server version.";
    clear_output();
    choose(93);
    EXPECT_EQ(shown(), about);
    clear_output();
    mw->process_command_line("//version", 0, command_typed);
    EXPECT_EQ(shown(), about);

    clear_output();
    // Item 77 offline prints a notice in place of the in-game help.
    choose(77);
    EXPECT_EQ(shown(), "\n\n" + separator +
                           "\n\nYou must be connected to the server to view the in-game help."
                           "\n(The on-line help is the same, you could try there instead.)\n\n" +
                           separator + "\n");

    clear_output();
    choose(6);
    EXPECT_EQ(shown(), "\n\nScrollback cleared.\n\n");
    clear_output();
    // Item 2 offline prints a single framed line and no separator.
    choose(2);
    EXPECT_EQ(shown(), "\nYou are not connected to the server.\n");
}

TEST_F(MenuCommands, SizesStayWithinTheirRanges) {
    // At 149 points, Bigger Font reaches 150 and updates the global, the font object and the saved
    // setting. A second choice leaves all three at 150.
    text_font_size = 149;
    text_font->SetPointSize(149);
    choose(65);
    EXPECT_EQ(text_font_size, 150);
    EXPECT_EQ(text_font->GetPointSize(), 150);
    EXPECT_EQ(current_config().font_size, 150);
    choose(65);
    EXPECT_EQ(text_font_size, 150);
    EXPECT_EQ(text_font->GetPointSize(), 150);

    // At 4 points, Smaller Font reaches 3, and a second choice leaves it at 3.
    text_font_size = 4;
    text_font->SetPointSize(4);
    choose(66);
    EXPECT_EQ(text_font_size, 3);
    choose(66);
    EXPECT_EQ(text_font_size, 3);

    // Input height 790 grows to 800 and stays there, and 30 shrinks to 24 and stays there. So 800
    // and 24 are the bounds, whatever the step.
    current_config().input_height = 790;
    mw->bigger_input_window();
    EXPECT_EQ(current_config().input_height, 800);
    mw->bigger_input_window();
    EXPECT_EQ(current_config().input_height, 800);
    current_config().input_height = 30;
    mw->smaller_input_window();
    EXPECT_EQ(current_config().input_height, 24);
    mw->smaller_input_window();
    EXPECT_EQ(current_config().input_height, 24);
    // Channel window height 78 grows to 80, and 12 shrinks to 10.
    current_config().channel_window_height = 78;
    mw->bigger_channel_window();
    EXPECT_EQ(current_config().channel_window_height, 80);
    current_config().channel_window_height = 12;
    mw->smaller_channel_window();
    EXPECT_EQ(current_config().channel_window_height, 10);
}

TEST_F(MenuCommands, MapItemsFollowTheAutomap) {
    // The map is switched off first when the defaults show it, so the test starts from a hidden
    // map whatever the defaults say.
    if (current_config().automap_display) choose(69);
    EXPECT_FALSE(checked(69));
    for (int id = 71; id <= 75; id++)
        EXPECT_FALSE(mw->menu_bar->IsEnabled(id)) << id;
    // "Docked Map" with the map hidden shows it and toggles the docking.
    const int docked = current_config().automap_docked;
    // Item 70 with the map hidden both shows the map and flips docking. That also turns on the
    // Automap mark, item 69.
    choose(70);
    EXPECT_EQ(current_config().automap_display, 1);
    EXPECT_EQ(current_config().automap_docked, !docked);
    EXPECT_TRUE(checked(69));
    EXPECT_EQ(checked(70), !docked);
    for (int id = 71; id <= 75; id++)
        EXPECT_TRUE(mw->menu_bar->IsEnabled(id)) << id;
    // Item 73 (Small Map) sets cell size 7. Item 74 then only has to raise it.
    choose(73);
    EXPECT_EQ(current_config().automap_size, 7);
    choose(74);
    EXPECT_GT(current_config().automap_size, 7);
}

// Compact Font draws the main output's rows one pixel closer, glyphs as they
// were; a second choice draws them as before.
TEST_F(MenuCommands, CompactFontDrawsTheRowsOnePixelCloser) {
    // Shown so the main output actually draws its rows for output_drawn_in to inspect.
    mw->Show();
    const wxString description = text_font->GetNativeFontInfoDesc();
    // The expected row pitch is the toolkit's text height for "f" in the current font description.
    const int line_height = toolkit_text_extent(description, "f").y;
    ASSERT_FALSE(checked(33));
    EXPECT_TRUE(output_drawn_in(mw->main_output, description, line_height));
    // Compact mode draws one pixel closer (line_height - 1) with the same description. A second
    // choice of item 33 goes back to line_height.
    choose(33);
    EXPECT_TRUE(output_drawn_in(mw->main_output, description, line_height - 1));
    choose(33);
    EXPECT_TRUE(output_drawn_in(mw->main_output, description, line_height));
}

// A font description naming a face the system lacks keeps the program's own
// family instead of whatever face the toolkit falls back to.
TEST_F(MenuCommands, UnknownFontFaceKeepsTheDefaultFamily) {
    // An empty face name counts as unavailable.
    EXPECT_TRUE(font_face_available("DejaVu Sans Mono"));
    EXPECT_TRUE(font_face_available("monospace"));
    EXPECT_FALSE(font_face_available("No Such Face Quellmoor"));
    EXPECT_FALSE(font_face_available(""));
    // The toolkit parses an unknown face as its normal one ("Sans").
    const struct {
        // usable is 1 only when the description's face is installed. A semicolon-field
        // description, undecodable bytes, an empty string and nullptr all give 0.
        const char *description;
        int usable;
    } descriptions[] = {
        {"DejaVu Serif 11", 1},
        {"monospace Bold 9", 1},
        {"No Such Face Quellmoor 12", 0},
        {"Sansquellmoor 12", 0},
        {"0;-13;0;0;0;400;0;0;0;0;3;2;1;49;Courier New", 0},
        {"\xff\xfe 12", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto &d : descriptions) {
        wxFont font;
        EXPECT_EQ(font_from_description(d.description, font), d.usable)
            << (d.description ? d.description : "(null)");
    }

    RConfig &config = current_config();
    // config.font is a malloc'd string, so it is freed before being replaced with strdup.
    free(config.font);
    config.font = strdup("No Such Face Quellmoor 12");
    config.font_size = 12;
    // With an unknown face, apply_font keeps the size 12 but not the face. The face left behind is
    // one the system has, or empty.
    RConfig::apply_font();
    EXPECT_EQ(text_font->GetPointSize(), 12);
    EXPECT_NE(text_font->GetFaceName(), "No Such Face Quellmoor");
    EXPECT_TRUE(font_face_available(text_font->GetFaceName()) || text_font->GetFaceName().empty());

    free(config.font);
    config.font = strdup("DejaVu Serif 11");
    config.font_size = 11;
    RConfig::apply_font();
    EXPECT_EQ(text_font->GetFaceName(), "DejaVu Serif");
    EXPECT_EQ(text_font->GetPointSize(), 11);
    // Restores the 8-point font in the client family so later tests draw with the usual font.
    text_font->set_from_font(
        wxFont(8, client_text_font_family, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    text_font_size = 8;
}

namespace {

// A stand-in "firefox" that appends its arguments to a file, in a folder
// that is the whole search path: no browser of the machine can start.
class stand_in_browser {
  public:
    // Creates a private temporary folder holding an executable script named "firefox". Each run
    // appends "$#|$1", the argument count and the first argument, to the record file. One launch
    // with a single address adds "1|address".
    stand_in_browser() {
        char name[] = "/tmp/qm_browserXXXXXX";
        folder = mkdtemp(name);
        record = folder + "/args";
        const std::string script = folder + "/firefox";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << record
                              << "'\n";
        chmod(script.c_str(), 0755);
        // The own_search_path object restores the previous search path when it is destroyed. The
        // destructor resets it before removing the folder.
        path = std::make_unique<own_search_path>(folder);
        vond_set_browser_program(nullptr);
    }
    ~stand_in_browser() {
        path.reset();
        std::filesystem::remove_all(folder);
    }
    // Reads the whole record. A missing record, before any launch, gives an empty string.
    std::string lines() const {
        std::ifstream in(record);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Waits (30 s at most, only against a hang) until count launches wrote.
    std::string wait_lines(size_t count) const {
        // The script runs in its own process after the menu handler returns, so the record is
        // polled until it holds count newlines, one per launch.
        std::string text;
        poll_until(
            [&] {
                text = lines();
                return size_t(std::count(text.begin(), text.end(), '\n')) >= count;
            },
            std::chrono::milliseconds(1));
        return text;
    }

    std::string folder, record;
    std::unique_ptr<own_search_path> path;
};

} // namespace

TEST_F(MenuCommands, WebPagesOpenInTheBrowser) {
    stand_in_browser browser;
    // One base is given with a trailing slash and one without. The expected addresses show that
    // both gain exactly one slash before the page name.
    game_settings_set_web_addresses("https://www.quellmoor.test/",
                                    "http://pages.quellmoor.test:8080");
    const struct {
        int id;
        const char *url;
        const char *text;
    } pages[] = {
        {79, "https://www.quellmoor.test/?source=rclient",
         "Opening the main Quellmoor web page in your browser..."},
        {80, "https://www.quellmoor.test/forum",
         "Opening the Quellmoor Player Forums in your browser..."},
        {82, "http://pages.quellmoor.test:8080/help",
         "Opening the help page search engine in your browser..."},
        {83, "https://www.quellmoor.test/maps?source=rclient",
         "Opening the Quellmoor Maps page in your web browser..."},
        {84, "http://pages.quellmoor.test:8080/shops",
         "Opening the Quellmoor Stores and Shops page in your web browser..."},
        {86, "https://www.quellmoor.test/quests?source=rclient",
         "Opening the Quellmoor Quest Guides in your web browser..."},
        {92, "http://pages.quellmoor.test:8080/changes",
         "Opening the Quellmoor Changelog in your web browser..."},
    };
    std::string expected;
    for (size_t i = 0; i < sizeof pages / sizeof pages[0]; i++) {
        clear_output();
        choose(pages[i].id);
        EXPECT_EQ(shown(), std::string("\n\n") + pages[i].text + "\n");
        // Expected grows with each page, so each launch must add exactly one line with one
        // argument, and the lines must come in menu order.
        expected += std::string("1|") + pages[i].url + "\n";
        EXPECT_EQ(browser.wait_lines(i + 1), expected);
    }

    // Only http and https addresses are opened.
    game_settings_set_web_addresses("file:///etc/passwd", "");
    clear_output();
    choose(79);
    choose(88);
    EXPECT_EQ(shown(), "\nNo web address is configured for this page.\n"
                       "\n\nNo web address is configured for this page.\n");
    // The record must still hold only the seven launches above.
    EXPECT_EQ(browser.lines(), expected);
}

namespace {

std::string read_file(const std::string &path) {
    // Read in binary mode so bytes are compared exactly. A missing file reads as empty.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST_F(MenuCommands, LogsAreSavedIntoUtf8Folders) {
    char name[] = "/tmp/qm_logsXXXXXX";
    // A private temporary folder; the log folder inside it has a name made of multi-byte UTF-8
    // characters.
    const std::string base = mkdtemp(name);
    const std::string folder = base + "/Tagebuch \xc3\xbc \xe6\x97\xa5\xe8\xa8\x98";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    mw->print("\nthe dragon sleeps\n");

    const std::string html = folder + "/log.html";
    clear_output();
    mw->print("\nthe dragon sleeps\n");
    // Filter 0 writes HTML and returns 1 on success. The page must contain both the "<html" tag
    // and the printed line.
    EXPECT_EQ(mw->save_logfile(wxString::FromUTF8(html.c_str()), 0), 1);
    const std::string page = read_file(html);
    EXPECT_NE(page.find("<html"), std::string::npos);
    EXPECT_NE(page.find("the dragon sleeps"), std::string::npos);
    // Only the start of the path in the saved-to message is checked.
    EXPECT_NE(shown().find("HTML log saved to file '" + base + "/Tagebuch ue "), std::string::npos)
        << shown();

    // The plain-text filter writes plain text whatever the name says.
    const std::string plain = folder + "/plain.html";
    // Filter 1 writes plain text even to a name ending in .html, so no "<" may appear anywhere in
    // it.
    EXPECT_EQ(mw->save_logfile(wxString::FromUTF8(plain.c_str()), 1), 1);
    const std::string text = read_file(plain);
    EXPECT_EQ(text.find("<"), std::string::npos);
    EXPECT_NE(text.find("the dragon sleeps"), std::string::npos);
    EXPECT_NE(shown().find("Plain text log saved to file '"), std::string::npos);

    clear_output();
    // A path inside a folder that does not exist returns 0 and prints the framed error naming the
    // path.
    EXPECT_EQ(mw->save_logfile(wxString::FromUTF8((base + "/missing/x.txt").c_str()), 1), 0);
    EXPECT_EQ(shown(), "\n\nError - unable to open file '" + base +
                           "/missing/x.txt'.\nLogfile was not saved!\n\n");
    system(("rm -rf '" + base + "'").c_str());
}

// A disk that fills up mid-save (here: the file-size limit) is reported as
// not saved, the program lives on, and the log saved before is left whole,
// with no temporary beside it.
TEST_F(MenuCommands, LogBeyondTheFileSizeLimitLeavesTheOldLogWhole) {
    // The death test's child runs this body again from its start: it takes
    // the parent's folder, named in the environment, so the parent sees the
    // log the child saved over.
    const char *const folder_variable = "QM_TEST_FULL_DISK_LOG_FOLDER";
    std::string base;
    // The folder is created once by the parent, and the child reuses it through the variable, so
    // both work on the same big.txt.
    if (const char *inherited = getenv(folder_variable)) {
        base = inherited;
    } else {
        char name[] = "/tmp/qm_logsXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        base = name;
        setenv(folder_variable, name, 1);
    }
    const std::string path = base + "/big.txt";
    std::string old_log;
    // The earlier log is 100 identical lines. A byte-for-byte comparison after the failed save
    // shows it was not touched.
    for (int i = 0; i < 100; i++)
        old_log += "an earlier evening's log line, kept on disk byte for byte\n";
    { std::ofstream(path, std::ios::binary) << old_log; }
    // 400 printed lines make a log far larger than the 4096-byte limit set in the child, so the
    // save must fail partway through writing.
    for (int i = 0; i < 400; i++)
        mw->print("\na line of the scrollback that makes the log grow past its limit");
    // A write past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Exit code 7 is
    // reached only if the save returned 0 and printed the failure message without any saved
    // message.
    EXPECT_EXIT(
        {
            vond_ignore_file_size_signal(); // as the client does from start-up
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = 4096;
            setrlimit(RLIMIT_FSIZE, &limit);
            const int saved = mw->save_logfile(wxString::FromUTF8(path.c_str()), 1);
            const bool reported = shown().find("Logfile was not saved!") != std::string::npos &&
                                  shown().find("log saved to file") == std::string::npos;
            _exit(saved == 0 && reported ? 7 : 1);
        },
        testing::ExitedWithCode(7), "");
    // Unset so a later run of this test creates a folder of its own.
    unsetenv(folder_variable);
    const std::string now = read_file(path);
    // Only the size goes into the message, so a failure does not dump the log's bytes.
    EXPECT_TRUE(now == old_log) << "the old log became " << now.size() << " other bytes";
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(base))
        names.push_back(entry.path().filename().string());
    // Only big.txt may remain; any temporary the save created must be gone.
    EXPECT_EQ(names, std::vector<std::string>{"big.txt"});
    system(("rm -rf '" + base + "'").c_str());
}

namespace {

// Turns a save that waits on a FIFO into a failure instead of a hang: when
// the save has not returned within the hang limit, the FIFO is opened for
// reading, which lets the writer go on, and drained.
class fifo_hang_breaker {
  public:
    // A watcher thread waits until finish sets done. If poll_until gives up first, it marks the
    // save as hung and opens the FIFO's read end. A non-blocking read open of a FIFO succeeds
    // without a writer, and it lets a writer blocked in its own open continue.
    explicit fifo_hang_breaker(const std::string &fifo)
        : watcher([this, fifo] {
              if (poll_until([this] { return done.load(); })) return;
              hung = true;
              int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd < 0) return;
              // Blocking mode is restored so the drain waits for the writer's data. The loop ends
              // when read returns 0, meaning the writer closed, or returns an error.
              fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
              char buffer[4096];
              while (read(fd, buffer, sizeof buffer) > 0) {
              }
              close(fd);
          }) {}
    ~fifo_hang_breaker() { finish(); }
    // True when the save had to be let go.
    bool finish() {
        // done is set before the join, so a watcher still polling returns at once. hung is read
        // after the join, so its value is final. The destructor calls this again, and then only
        // hung is returned.
        done = true;
        if (watcher.joinable()) watcher.join();
        return hung;
    }

  private:
    std::atomic<bool> done{false}, hung{false};
    std::thread watcher;
};

} // namespace

// Only a regular file, a link to one or a new name takes a log. A FIFO
// (without a reader the open would wait for good), a link to one or a folder
// is refused at once with the usual message and left as it was.
TEST_F(MenuCommands, LogIsNotSavedOverAnythingButARegularFile) {
    // Builds a FIFO, a folder and a symlink to the FIFO in a private temporary folder. Each of the
    // three must be refused without blocking.
    char name[] = "/tmp/qm_logsXXXXXX";
    const std::string base = mkdtemp(name);
    const std::string fifo = base + "/fifo.txt", folder = base + "/folder.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(symlink(fifo.c_str(), (base + "/link_to_fifo.txt").c_str()), 0);
    for (const char *target : {"fifo.txt", "link_to_fifo.txt", "folder.txt"}) {
        SCOPED_TRACE(target);
        const std::string path = base + "/" + target;
        clear_output();
        // A fresh breaker per target. The FIFO and the link both lead to the same FIFO, so each
        // breaker watches that one.
        fifo_hang_breaker breaker(fifo);
        EXPECT_EQ(mw->save_logfile(wxString::FromUTF8(path.c_str()), 1), 0);
        // false means the save returned within the hang limit without the FIFO being opened for
        // reading.
        EXPECT_FALSE(breaker.finish()) << "the save waited on the FIFO";
        EXPECT_EQ(shown(),
                  "\n\nError - unable to open file '" + path + "'.\nLogfile was not saved!\n\n");
    }
    // lstat, not stat, so the link itself is checked and not followed to the FIFO.
    struct stat info;
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(lstat((base + "/link_to_fifo.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    // A link to a regular file stays a link; its target gets the log.
    mw->print("\nthe dragon sleeps\n");
    const std::string kept = base + "/kept.txt", link = base + "/link.txt";
    { std::ofstream(kept) << "old"; }
    // A link to a regular file is accepted. The log goes into kept.txt while link.txt itself stays
    // a symlink.
    ASSERT_EQ(symlink(kept.c_str(), link.c_str()), 0);
    EXPECT_EQ(mw->save_logfile(wxString::FromUTF8(link.c_str()), 1), 1);
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_NE(read_file(kept).find("the dragon sleeps"), std::string::npos);
    // No temporary is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(base),
                            std::filesystem::directory_iterator()),
              5);
    system(("rm -rf '" + base + "'").c_str());
}

namespace {

// A folder holding an evening's log and, beside it, the player's own files
// named the way editors and tools name their temporaries and backups.
class LogBesidePlayersFiles : public MenuCommands {
  protected:
    // The base SetUp runs first, because the window it builds is needed to print. The log and five
    // neighbour files are then laid in a fresh temporary folder.
    void SetUp() override {
        MenuCommands::SetUp();
        char name[] = "/tmp/qm_logsXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        base = name;
        log = base + "/evening.txt";
        lay("evening.txt", "an earlier evening's log, kept byte for byte\n");
        // Names of the kind a save could pick for its own temporary or backup. If a save used any
        // of them, the check would see the player's bytes or inode change.
        for (const char *player_file : {"evening.txt.new", "evening.txt.tmp", "evening.txt~",
                                        "evening.txt.bak", ".evening.txt.swp"})
            lay(player_file, std::string("the player's own ") + player_file + "\n");
        mw->print("\nthe dragon sleeps\n");
    }
    // The folder is removed before the base TearDown destroys the window.
    void TearDown() override {
        system(("rm -rf '" + base + "'").c_str());
        MenuCommands::TearDown();
    }
    // The stream is closed at the end of its scope, before stat. The recorded inode tells a file
    // replaced by rename from one rewritten in place, even when the bytes match.
    void lay(const std::string &name, const std::string &bytes) {
        { std::ofstream(base + "/" + name, std::ios::binary) << bytes; }
        struct stat info;
        ASSERT_EQ(stat((base + "/" + name).c_str(), &info), 0);
        laid[name] = {bytes, info.st_ino};
    }
    // Every file but the log, and the log when it was not saved over, holds
    // its bytes under its inode; nothing else is in the folder.
    void expect_folder_as_laid(bool log_saved) {
        const std::set<std::string> names = folder_names(base);
        std::set<std::string> expected;
        for (const auto &file : laid)
            expected.insert(file.first);
        EXPECT_EQ(names, expected);
        for (const auto &file : laid) {
            if (log_saved && file.first == "evening.txt") continue;
            SCOPED_TRACE(file.first);
            EXPECT_EQ(read_file(base + "/" + file.first), file.second.first);
            struct stat info;
            ASSERT_EQ(lstat((base + "/" + file.first).c_str(), &info), 0);
            EXPECT_EQ(info.st_ino, file.second.second);
        }
    }

    std::string base, log;
    std::map<std::string, std::pair<std::string, ino_t>> laid;
};

} // namespace

TEST_F(LogBesidePlayersFiles, SaveLeavesTheFilesBesideTheLogAsTheyWere) {
    // Filter 1 plain text; 1 means saved.
    EXPECT_EQ(mw->save_logfile(wxString::FromUTF8(log.c_str()), 1), 1);
    EXPECT_NE(read_file(log).find("the dragon sleeps"), std::string::npos);
    expect_folder_as_laid(true);
}

// Killed at its flush, after every byte is written: the folder, one the
// player picked and nothing sweeps, holds what it held before.
TEST_F(LogBesidePlayersFiles, SaveKilledBeforeItsRenameLeavesOnlyWhatWasThere) {
    // O_TMPFILE on the folder probes whether unnamed files can be made there. The probe is closed
    // at once, with nothing linked into the folder.
    const int probe = open(base.c_str(), O_TMPFILE | O_WRONLY, 0600);
    // The kernel's words for a file system without unnamed files.
    if (probe < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        GTEST_SKIP() << "this file system makes no unnamed files";
    ASSERT_GE(probe, 0) << strerror(errno);
    close(probe);
    // 3: no filter here; -1: killed at the flush.
    const int outcome = run_guarded([&] {
        // fsync is the call the fault is injected on, so the child is stopped after writing and
        // before the save's rename.
        if (!inject_syscall_faults({{SYS_fsync, 0}})) return 3;
        return mw->save_logfile(wxString::FromUTF8(log.c_str()), 1) ? 2 : 1;
    });
    if (outcome == 3) GTEST_SKIP() << "no seccomp filter in this environment";
    EXPECT_EQ(outcome, -1);
    // false, because the killed save must not have replaced the log. The old log and every
    // neighbour keep their bytes and inodes, and no new name appears.
    expect_folder_as_laid(false);
}
