// The server's "config" tag against the real test server: each command's
// setting, menu mark, log line and settings report; the Help menu's lines on
// the wire; a batch of 1000 tags costing one layout and one report; and the
// font-size and input-size keys typed with xdotool.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/menu.h>

#include "client/client_fonts.h"
#include "client/main_window.h"
#include "client/rconfig.h"
#include "display/automap_window.h"
#include "display/glyph_font.h"
#include "display/hint_buttons.h"
#include "display/input_window.h"
#include "display/main_display.h"
#include "display/stats_bar.h"
#include "display/text_control.h"
#include "net/server_socket.h"
#include "runtime/time_util.h"
#include "tests/client/test_game_server.h"
#include "tests/client/window_test_support.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/private_x_server.h"
#include "tests/support/run_serving.h"
#include "tests/support/stepping_clock.h"

namespace {

class ConfigCommands : public testing::Test {
  protected:
    ConfigCommands() {
        set_system_audio(0);
        if (!text_font) create_client_fonts();
        trust_test_ca();
    }
    ~ConfigCommands() override {
        if (mw) mw->exit_countdown = 0;
        still.reset();
        close_test_window(mw);
    }
    // The loop's clock stands still from here: only the server ends a connect.
    void open_window(const wxString &title = "Quellmoor") {
        still = std::make_unique<still_clock>();
        mw = new vond_mw(title, wxDefaultPosition, wxSize(984, 728));
    }
    // The window logged in through server.
    void open_playing(const test_game_server &server) {
        ASSERT_TRUE(server.started());
        server.configure_client();
        open_window();
        ASSERT_TRUE(tick_until([&] { return mw->session_state == session_playing; }))
            << server.record();
    }
    // The 20 ms tick and the toolkit's events until done() holds (30 s at
    // most, only against a hang).
    bool tick_until(const std::function<bool()> &done, int ms = hang_limit_ms) {
        return tick_window_until(mw, done, ms);
    }
    void tick() {
        wxTimerEvent event(*mw->main_timer);
        mw->OnTimer(event);
    }
    std::string shown() const { return shown_lines(mw); }
    void choose(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        mw->GetEventHandler()->ProcessEvent(event);
    }

    std::unique_ptr<still_clock> still;
    vond_mw *mw = nullptr;
};

// The client's lines between "C:<from>" and the next "C:step" line.
std::vector<std::string> lines_after(const std::string &record, const std::string &from) {
    std::vector<std::string> out;
    std::istringstream in(record);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line == "C:" + from) {
            inside = true;
        } else if (inside && line.rfind("C:step", 0) == 0) {
            break;
        } else if (inside && line.rfind("C:", 0) == 0) {
            out.push_back(line.substr(2));
        }
    }
    return out;
}

struct config_case {
    const char *command;
    int32_t RConfig::*field; // null: no setting changes
    int value;
    int check_id; // 0: no mark
    const char *log;
    // Field of the report that must show the value; 0 for no report.
    int report_position;
};

const config_case config_cases[] = {
    {"AUTOMAP ENABLE", &RConfig::automap_display, 1, 69, nullptr, 14},
    {"automap enable", &RConfig::automap_display, 1, 69, nullptr, 0},
    {"automap flash", &RConfig::automap_display, 1, 69, nullptr, 0},
    {"automap disable", &RConfig::automap_display, 0, 69, nullptr, 14},
    {"hint_buttons disable", &RConfig::hint_button_enable, 0, 11, nullptr, 4},
    {"Hint_Buttons Flash", &RConfig::hint_button_enable, 1, 11, nullptr, 4},
    {"status_bar disable", &RConfig::hpbar_enable, 0, 16, nullptr, 9},
    {"fkey_buttons disable", &RConfig::fkey_button_display, 0, 13, nullptr, 5},
    {"fkey_buttons flash", &RConfig::fkey_button_display, 0, 13,
     "Error in vond_mw::parse_cmd_fkey_buttons(), bad command 'flash'.", 0},
    {"popup_buttons disable", &RConfig::popup_display, 0, 10, nullptr, 11},
    {"direction_buttons disable", &RConfig::direction_button_enable, 0, 12, nullptr, 3},
    {"exp_bar disable", &RConfig::exp_display, 0, 17, nullptr, 8},
    {"exp_bar flash", &RConfig::exp_display, 0, 17,
     "Error in vond_mw::parse_cmd_exp_bar(), bad command 'flash'.", 0},
    {"main_window flash", nullptr, 0, 0, nullptr, 0},
    {"main_window enable", nullptr, 0, 0,
     "Error in vond_mw::parse_cmd_main_display(), bad command 'enable'.", 0},
    {"input_window flash", nullptr, 0, 0, nullptr, 0},
    {"teleport home", nullptr, 0, 0,
     "Warning in vond_mw::config_cmd_process() - got unknown command 'teleport home'.", 0},
    {"hint_buttons", &RConfig::hint_button_enable, 1, 11, nullptr, 0},
};

} // namespace

TEST_F(ConfigCommands, EachCommandSetsMarksLogsAndReports) {
    debug_log_capture log;
    std::string script = "expect _rClient\nsend ;slogin;Ayla\\n;elogin;Welcome.\\r\\n\n";
    const int count = int(sizeof config_cases / sizeof config_cases[0]);
    for (int i = 0; i < count; i++)
        script += "expect step" + std::to_string(i) + "\nsend ;sconfig;" + config_cases[i].command +
                  ";econfig;mark" + std::to_string(i) + "\\r\\n\n";
    // An unknown command of 300 characters is logged cut short.
    const std::string long_word(300, 'x');
    script += "expect steplong\nsend ;sconfig;" + long_word + ";econfig;marklong\\r\\n\n";
    script += "expect stepdone\n";
    test_game_server::settings s;
    s.script = script;
    test_game_server server(s);
    ASSERT_NO_FATAL_FAILURE(open_playing(server));
    // Every panel on, the map hidden: the first commands change something.
    RConfig::SetAutomapDisplay(0);
    mw->set_automap_display(0);
    RConfig::SetHintButtonEnable(1);
    RConfig::SetHpbarEnable(1);
    RConfig::SetFkeyButtonDisplay(1);
    RConfig::SetPopupDisplay(1);
    RConfig::SetDirectionButtonEnable(1);
    RConfig::SetExpDisplay(1);
    ASSERT_TRUE(tick_until([&] {
        return server.record().find("C:rclstatus") != std::string::npos && !mw->settings_dirty;
    })) << server.record()
        << mw->settings_dirty;
    const int status_bar = current_config().status_bar;
    // A flash lasts 160 ticks and the steps after it take as many passes as
    // the machine makes them, so each flash is looked for right after its
    // command.
    const std::map<std::string, std::function<bool()>> flashing = {
        {"automap flash", [&] { return mw->automap->is_flashing(); }},
        {"main_window flash", [&] { return mw->main_output->is_flashing(); }},
        {"input_window flash", [&] { return mw->input_window->is_flashing(); }},
    };

    for (int i = 0; i < count; i++) {
        const config_case &c = config_cases[i];
        mw->process_command_line(("step" + std::to_string(i)).c_str(), 0, command_from_client);
        ASSERT_TRUE(tick_until([&] {
            return shown().find("|mark" + std::to_string(i) + "|") != std::string::npos;
        })) << c.command;
        tick(); // the settings work of the tick after
        if (c.field) {
            EXPECT_EQ(current_config().*c.field, c.value) << c.command;
            EXPECT_EQ(mw->menu_bar->IsChecked(c.check_id), c.value != 0) << c.command;
        }
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log)) << c.command << "\n" << log.text();
        }
        const auto flash = flashing.find(c.command);
        if (flash != flashing.end()) {
            EXPECT_TRUE(flash->second()) << c.command;
        }
    }
    EXPECT_EQ(current_config().status_bar, status_bar); // "status_bar" is the health bar

    mw->process_command_line("steplong", 0, command_from_client);
    ASSERT_TRUE(tick_until([&] { return shown().find("|marklong|") != std::string::npos; }));
    EXPECT_TRUE(log.contains("got unknown command '" + long_word.substr(0, 200) + "...'."));
    EXPECT_FALSE(log.contains(long_word.substr(0, 201)));
    // A target alone did nothing and logged nothing.
    EXPECT_FALSE(log.contains("bad command ''"));

    mw->process_command_line("stepdone", 0, command_from_client);
    ASSERT_TRUE(tick_until([&] { return server.record_has("C:stepdone"); })) << server.record();
    const std::string record = server.record();
    for (int i = 0; i < count; i++) {
        const config_case &c = config_cases[i];
        const std::vector<std::string> sent = lines_after(record, "step" + std::to_string(i));
        std::vector<std::string> reports;
        for (const std::string &line : sent)
            if (line.rfind("rclstatus ", 0) == 0) reports.push_back(line);
        if (!c.report_position) {
            EXPECT_TRUE(reports.empty()) << c.command << "\n" << record;
            continue;
        }
        ASSERT_EQ(reports.size(), 1u) << c.command << "\n" << record;
        EXPECT_EQ(reports[0][10 + c.report_position - 1], c.value ? '1' : '0')
            << c.command << ": " << reports[0];
    }
}

// The Help menu's commands go to the server while playing.
TEST_F(ConfigCommands, HelpAndVersionReachTheServer) {
    test_game_server::settings s;
    s.script = "expect _rClient\nsend ;slogin;Ayla\\n;elogin;Welcome.\\r\\n\nexpect version\n";
    test_game_server server(s);
    ASSERT_NO_FATAL_FAILURE(open_playing(server));
    choose(77);
    choose(78);
    choose(93);
    ASSERT_TRUE(tick_until([&] { return server.record_has("C:version"); })) << server.record();
    EXPECT_TRUE(server.record_has("C:help"));
    EXPECT_TRUE(server.record_has("C:help me"));
    EXPECT_EQ(shown().find("Unable to retrieve server version."), std::string::npos);
}

// "Connect" and "Disconnect" run as the client's own commands: before a
// login, Disconnect drops the connection and Connect makes a new one.
TEST_F(ConfigCommands, ConnectAndDisconnectFromTheFileMenu) {
    test_game_server::settings s;
    s.script = "expect _rClient\nexpect never\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    server.configure_client();
    open_window();
    ASSERT_TRUE(tick_until([&] { return server.record_has("#authenticated"); })) << server.record();
    ASSERT_TRUE(tick_until([&] { return mw->is_connected() != 0; }));
    choose(1);
    EXPECT_NE(shown().find("|You are already connected to the server.|"), std::string::npos);
    choose(2);
    ASSERT_TRUE(tick_until([&] { return !mw->is_connected(); }));
    EXPECT_EQ(server.record().find("C://disconnect"), std::string::npos);
    choose(1);
    ASSERT_TRUE(tick_until([&] {
        const std::string r = server.record();
        return r.find("#authenticated") != r.rfind("#authenticated");
    })) << server.record();
    EXPECT_EQ(server.record().find("C:connect"), std::string::npos);
}

TEST_F(ConfigCommands, ABatchOfTagsCostsOneLayoutAndOneReport) {
    std::string batch;
    for (int i = 0; i < 1000; i++)
        batch += i % 2 ? ";sconfig;hint_buttons enable;econfig;"
                       : ";sconfig;hint_buttons disable;econfig;";
    test_game_server::settings s;
    s.script =
        "expect _rClient\nsend ;slogin;Ayla\\n;elogin;Welcome.\\r\\n\nexpect stepbatch\nsend " +
        batch + "after\\r\\n\nexpect stepend\n";
    test_game_server server(s);
    ASSERT_NO_FATAL_FAILURE(open_playing(server));
    RConfig::SetHintButtonEnable(0);
    ASSERT_TRUE(tick_until([&] {
        return server.record().find("C:rclstatus") != std::string::npos && !mw->settings_dirty;
    })) << server.record()
        << mw->settings_dirty;

    const int layouts = mw->layout_count;
    mw->process_command_line("stepbatch", 0, command_from_client);
    ASSERT_TRUE(tick_until([&] { return shown().find("|after|") != std::string::npos; }));
    tick();
    EXPECT_EQ(current_config().hint_button_enable, 1);
    EXPECT_TRUE(mw->menu_bar->IsChecked(11));
    EXPECT_EQ(mw->layout_count - layouts, 1);
    mw->process_command_line("stepend", 0, command_from_client);
    ASSERT_TRUE(tick_until([&] { return server.record_has("C:stepend"); }));
    int reports = 0;
    for (const std::string &line : lines_after(server.record(), "stepbatch"))
        reports += line.rfind("rclstatus ", 0) == 0;
    EXPECT_EQ(reports, 1) << server.record();
}

// Control = (the + key) and Control } typed on the keyboard reach the font
// and the input line's height, on an X server of this test's own: the
// keyboard focus belongs to a whole X server.
TEST(private_x_server, menu_key_tests) {
    EXPECT_TRUE(run_on_private_x("menu_keys_x11_private.*"));
}

class menu_keys_x11_private : public ConfigCommands {};

TEST_F(menu_keys_x11_private, FontAndInputKeysTypedOnTheKeyboard) {
    if (!getenv("QM_PRIVATE_X")) GTEST_SKIP() << "runs inside private_x_server.menu_key_tests";
    current_config().input_height = 48;
    const std::string title = "Quellmoor keys " + std::to_string(getpid());
    open_window(title);
    mw->Show();
    std::string id;
    ASSERT_TRUE(tick_until([&] {
        id = run_serving({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(getpid()),
                          "--name", "^Quellmoor keys"});
        return !id.empty();
    }));
    id = id.substr(0, id.find('\n'));
    // Nothing else takes the focus on this server: one press of each key,
    // each waited for (the limit only bounds a failure).
    const int size = text_font_size;
    mw->focus_input_window();
    run_serving({"xdotool", "windowfocus", "--sync", id});
    run_serving({"xdotool", "key", "ctrl+equal"});
    ASSERT_TRUE(tick_until([&] { return text_font_size > size; }));
    EXPECT_EQ(text_font_size, size + 1);
    EXPECT_EQ(text_font->GetPointSize(), size + 1);
    run_serving({"xdotool", "key", "ctrl+braceright"});
    EXPECT_TRUE(tick_until([&] { return current_config().input_height == 60; }));
    run_serving({"xdotool", "key", "ctrl+minus"});
    EXPECT_TRUE(tick_until([&] { return text_font_size == size; }));
}
