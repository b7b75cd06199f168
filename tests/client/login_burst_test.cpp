// A burst of "login" tags from the real test server, some naming characters
// with files, some new, one not a plain file name, some repeated, with text
// between them: the window does its part once, for the last login, and the
// burst leaves behind what the same logins leave one at a time: the
// records, the files, the window's title, fonts, menus and panels, the
// settings report the server gets, the text shown and the log lines. What a
// burst remembers of the folders and names changes nothing the logins leave,
// whatever the folders hold; and a storm of new names costs the GUI thread
// one file-system call per name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/menu.h>

#include "client/client_fonts.h"
#include "client/main_window.h"
#include "client/main_window_session.h"
#include "client/rconfig.h"
#include "display/ansi_palette.h"
#include "display/glyph_font.h"
#include "display/input_window.h"
#include "display/main_display.h"
#include "display/stats_bar.h"
#include "display/status_bar.h"
#include "display/text_control.h"
#include "runtime/config_directory.h"
#include "runtime/debug_log.h"
#include "runtime/xml_writer.h"
#include "tests/client/test_game_server.h"
#include "tests/client/window_test_support.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/own_session.h"
#include "tests/support/poll_until.h"
#include "tests/support/saved_env.h"
#include "tests/support/stepping_clock.h"
#include "tests/support/test_files.h"

namespace {

// Bo asks for a face this machine lacks, Cy for another layout, palette,
// background and bars.
const char *const login_burst_bo_file = "<single_config>\n"
                                        "  <name>Bo</name>\n"
                                        "  <font>NoSuchFaceAtAll 11</font>\n"
                                        "  <font_size>11</font_size>\n"
                                        "  <button_font>NoSuchFaceAtAll 7</button_font>\n"
                                        "  <button_font_size>7</button_font_size>\n"
                                        "  <compact_mode>1</compact_mode>\n"
                                        "  <status_bar>0</status_bar>\n"
                                        "  <current_layout>0</current_layout>\n"
                                        "  <current_theme>70</current_theme>\n"
                                        "  <font_colors_setting>2</font_colors_setting>\n"
                                        "</single_config>\n";
const char *const login_burst_cy_file =
    "<single_config>\n"
    "  <name>Cy</name>\n"
    "  <font>Monospace 12</font>\n"
    "  <font_size>12</font_size>\n"
    "  <button_font>Sans 7</button_font>\n"
    "  <button_font_size>7</button_font_size>\n"
    "  <exp_display>0</exp_display>\n"
    "  <hpbar_enable>0</hpbar_enable>\n"
    "  <current_layout>1</current_layout>\n"
    "  <current_background_theme>60</current_background_theme>\n"
    "  <theme_bg_setting>5</theme_bg_setting>\n"
    "  <font_colors_setting>1</font_colors_setting>\n"
    "  <group_status_display>2</group_status_display>\n"
    "</single_config>\n";

const std::vector<std::string> login_burst_names = {
    "Bo",     "Flood0", "Flood1", "Flood2", "Flood3", "bad/name", "Cy",
    "Flood4", "Bo",     "Flood2", "Dee",    "Flood5", "Cy"};

// strace attached to the calling thread, noting every call that names a
// file, reads a status, lists a folder or asks for the user id. Marks are
// calls naming a path of their own, so the calls between two of them are
// the steps' own. Not attached: why() says why, and refused_here() whether
// the machine said no (strace missing, or tracing not allowed here).
class file_call_trace {
  public:
    explicit file_call_trace(const std::string &out) : out(out) {
        const pid_t thread = pid_t(syscall(SYS_gettid));
        // Where Yama restricts tracing to ancestors, strace is our child.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        const std::string target = std::to_string(thread), said = out + ".err";
        const char *argv[] = {
            "strace", "-qq",       "-e", "trace=%file,%stat,getdents64,geteuid,getuid",
            "-o",     out.c_str(), "-p", target.c_str(),
            nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, said.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        const own_session session;
        const int error = posix_spawnp(&tracer, "strace", &actions, session.get(),
                                       const_cast<char *const *>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            tracer = 0;
            refused = error == ENOENT;
            reason = refused ? "strace is not installed"
                             : std::string("strace did not start: ") + strerror(error);
            return;
        }
        const std::string status = "/proc/self/task/" + target + "/status";
        int exited = 0;
        poll_until([&] {
            if (waitpid(tracer, nullptr, WNOHANG) == tracer) exited = 1;
            return exited || tracer_of(status) == tracer;
        });
        if (exited) {
            tracer = 0;
            const std::string words = read_file(said);
            refused = words.find("Operation not permitted") != std::string::npos;
            reason = (refused ? "strace cannot trace this process here: "
                              : "strace ended without tracing: ") +
                     words;
        } else if (tracer_of(status) != tracer) {
            reason = "strace did not attach: " + read_file(said);
        }
    }
    ~file_call_trace() { stop(); }

    bool attached() const { return reason.empty(); }
    bool refused_here() const { return refused; }
    const std::string &why() const { return reason; }

    void mark(const std::string &name) { access(mark_path(name).c_str(), F_OK); }

    // Detaches; the calls between the marks from and to, one line each.
    std::vector<std::string> calls_between(const std::string &from, const std::string &to) {
        stop();
        std::ifstream in(out);
        std::vector<std::string> calls;
        int inside = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.find(mark_path(from)) != std::string::npos) {
                inside = 1;
            } else if (line.find(mark_path(to)) != std::string::npos) {
                inside = 0;
            } else if (inside && !line.empty() && line[0] != '-' && line[0] != '+') {
                calls.push_back(line);
            }
        }
        return calls;
    }

  private:
    static pid_t tracer_of(const std::string &status) {
        std::ifstream in(status);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("TracerPid:", 0) == 0) return pid_t(std::stoi(line.substr(10)));
        return 0;
    }
    static std::string mark_path(const std::string &name) { return "/qm-call-trace-" + name; }
    void stop() {
        if (!tracer) return;
        kill(tracer, SIGINT);
        waitpid(tracer, nullptr, 0);
        tracer = 0;
        prctl(PR_SET_PTRACER, 0, 0, 0, 0);
    }

    std::string out, reason;
    bool refused = false;
    pid_t tracer = 0;
};

// The calls counted by their name, for a failure message.
std::string count_by_call(const std::vector<std::string> &calls) {
    std::map<std::string, int> counts;
    for (const std::string &call : calls)
        counts[call.substr(0, call.find('('))]++;
    std::string text;
    for (const auto &c : counts)
        text += c.first + " " + std::to_string(c.second) + "\n";
    if (!calls.empty()) text += "first: " + calls.front() + "\nlast: " + calls.back() + "\n";
    return text;
}

// Every entry under dir, relative: a file with its bytes, a link with its
// target, anything else by its kind.
std::string folder_contents(const std::string &dir) {
    std::vector<std::string> entries;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir)) {
        std::string line = entry.path().string().substr(dir.size()) + ": ";
        if (entry.is_symlink()) {
            line += "-> " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            line += "\n" + bytes.str();
        } else {
            line += entry.is_directory() ? "folder" : "other";
        }
        entries.push_back(line);
    }
    std::sort(entries.begin(), entries.end());
    std::string all;
    for (const std::string &line : entries)
        all += line + "\n";
    return all;
}

class login_burst_text_writer : public vond_xml_writer {
  public:
    void write(const char *text) override { out += text; }
    std::string out;
};

// What a run leaves behind, each part comparable as text.
struct login_burst_outcome {
    std::string records, files, title, fonts, menus, panels, report, shown, log;
    int layouts = 0;
};

class LoginBurst : public testing::Test {
  protected:
    LoginBurst() {
        set_system_audio(0);
        if (!text_font) create_client_fonts();
        trust_test_ca();
        original_text = text_font->GetNativeFontInfoDesc();
        original_ui_small = ui_font_small->GetNativeFontInfoDesc();
        original_ui = ui_font->GetNativeFontInfoDesc();
        original_text_size = text_font_size;
    }
    ~LoginBurst() override {
        if (mw) mw->exit_countdown = 0;
        close_test_window(mw);
        restore_fonts();
        rconfig_reset_all();
        // Later tests must not find these characters' files.
        for (const std::string &home : homes)
            std::filesystem::remove_all(home);
    }

    void restore_fonts() {
        const std::pair<vond_glyph_font *, wxString> fonts[] = {
            {text_font, original_text}, {ui_font_small, original_ui_small}, {ui_font, original_ui}};
        for (const auto &f : fonts) {
            wxFont font;
            if (f.second != f.first->GetNativeFontInfoDesc() && font.SetNativeFontInfo(f.second))
                f.first->set_from_font(font);
        }
        text_font_size = original_text_size;
    }

    // A fresh configuration directory holding Bo's and Cy's files, the
    // program's fonts as they were, a blank current record.
    void fresh_start() {
        char pattern[] = "/tmp/qm_login_burst_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        homes.push_back(pattern);
        setenv("HOME", pattern, 1);
        ASSERT_EQ(vond_client_set_up_config_directory("Quellmoor"), 1);
        dir = std::string(pattern) + "/.Quellmoor";
        write_test_file(dir + "/char_configs/Bo.cfg", login_burst_bo_file);
        write_test_file(dir + "/char_configs/Cy.cfg", login_burst_cy_file);
        restore_fonts();
        rconfig_reset_all();
        set_system_audio(0);
        rconfig_take_default_fonts();
        RConfig::setup_default_config(nullptr);
        strcpy(system_config().uuid, "burst-uuid-0123456789abcdef0123");
    }

    // The logins, each followed by a line of text, in one send (burst) or
    // one per step, the next sent only once the window shows the last.
    login_burst_outcome run(bool burst) {
        login_burst_outcome out;
        fresh_start();
        std::string script = "expect _rClient\nsend ;slogin;Ayla\\n;elogin;Welcome.\\r\\n\n"
                             "expect goburst\n";
        std::string all;
        for (size_t i = 0; i < login_burst_names.size(); i++) {
            const std::string piece = ";slogin;" + login_burst_names[i] + "\\n;elogin;Hello " +
                                      login_burst_names[i] + ".\\r\\n";
            if (burst)
                all += piece;
            else
                script += "send " + piece + "\nexpect step" + std::to_string(i) + "\n";
        }
        script += "send " + all + "Burst over.\\r\\n\nexpect finished\n";
        test_game_server::settings s;
        s.script = script;
        test_game_server server(s);
        EXPECT_TRUE(server.started());
        server.configure_client();
        // The loop's clock stands still until the login: only the server
        // ends the connect.
        auto still = std::make_unique<still_clock>();
        mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
        EXPECT_TRUE(tick_window_until(mw,
                                      [&] {
                                          return mw->session_state == session_playing &&
                                                 !mw->settings_dirty &&
                                                 server.record().find("C:rclstatus") !=
                                                     std::string::npos;
                                      }))
            << server.record() << mw->session_state << mw->settings_dirty;
        still.reset();

        const int layouts_before = mw->layout_count;
        {
            debug_log_capture log(3);
            mw->process_command_line("goburst", 0, command_from_client);
            if (!burst) {
                for (size_t i = 0; i < login_burst_names.size(); i++) {
                    const std::string hello = "|Hello " + login_burst_names[i] + ".|";
                    EXPECT_TRUE(tick_window_until(mw, [&] {
                        return shown_lines(mw).find(hello) != std::string::npos &&
                               !mw->settings_dirty;
                    })) << hello;
                    mw->process_command_line(("step" + std::to_string(i)).c_str(), 0,
                                             command_from_client);
                }
            }
            EXPECT_TRUE(tick_window_until(mw, [&] {
                return shown_lines(mw).find("|Burst over.|") != std::string::npos &&
                       !mw->settings_dirty && !mw->layout_pending && !mw->theme_pending;
            }));
            mw->process_command_line("finished", 0, command_from_client);
            EXPECT_TRUE(tick_window_until(mw, [&] { return server.record_has("C:finished"); }));
            out.layouts = mw->layout_count - layouts_before;
            std::istringstream lines(log.text());
            for (std::string line; std::getline(lines, line);)
                if (line.find("RConfig") != std::string::npos) out.log += line + "\n";
        }

        const vond_system_config &system = system_config();
        for (const RConfig *record : system.records) {
            login_burst_text_writer writer;
            record->write_xml(writer);
            out.records += writer.out;
        }
        // No name when the server never logged in (its failure is reported).
        const char *current = system.current_char_cfg->name;
        out.records += std::string("current: ") + (current ? current : "") + "\n";
        save_system_config();
        for (const auto &entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            out.files += entry.path().string().substr(dir.size()) + ":\n" + bytes.str();
        }
        out.title = mw->GetTitle().ToStdString();
        out.fonts = std::string(text_font->GetNativeFontInfoDesc().ToUTF8()) + " | " +
                    std::string(ui_font_small->GetNativeFontInfoDesc().ToUTF8()) + " | " +
                    std::string(ui_font->GetNativeFontInfoDesc().ToUTF8()) + " | " +
                    std::to_string(text_font_size);
        for (int id = 1; id < 200; id++) {
            wxMenuItem *item = mw->menu_bar->FindItem(id);
            if (item && item->IsCheckable())
                out.menus += std::to_string(id) + (item->IsChecked() ? "+ " : "- ");
        }
        auto rect = [](const wxRect &r) {
            return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
                   "x" + std::to_string(r.height) + " ";
        };
        out.panels = std::string("status ") + (mw->status_bar->IsShown() ? "shown " : "hidden ") +
                     "stats " + (mw->stats_bar->IsShown() ? "shown " : "hidden ") +
                     rect(mw->main_output->GetRect()) + rect(mw->input_window->GetRect()) +
                     rect(mw->status_bar->GetRect()) + rect(mw->stats_bar->GetRect()) +
                     "line height " + std::to_string(mw->main_output->textctrl->line_height) +
                     " palette " + std::to_string(current_ansi_palette - vond_ansi_palettes);
        const std::string record = server.record();
        const size_t report = record.rfind("C:rclstatus ");
        if (report != std::string::npos)
            out.report = record.substr(report, record.find('\n', report) - report);
        out.shown = shown_lines(mw);

        close_test_window(mw);
        mw = nullptr;
        return out;
    }

    vond_mw *mw = nullptr;
    std::string dir;
    std::vector<std::string> homes;
    wxString original_text, original_ui_small, original_ui;
    int original_text_size = 8;
    saved_env saved_home{"HOME"};
};

TEST_F(LoginBurst, ABurstLeavesWhatTheLoginsOneAtATimeLeaveAndCostsTheWindowOneUpdate) {
    const login_burst_outcome one_at_a_time = run(false);
    ASSERT_FALSE(HasFailure());
    const login_burst_outcome burst = run(true);
    ASSERT_FALSE(HasFailure());

    EXPECT_EQ(burst.title, "Quellmoor - Player Cy");
    EXPECT_NE(burst.records.find("<name>Dee</name>"), std::string::npos);
    EXPECT_NE(burst.log.find("not available"), std::string::npos) << burst.log;
    EXPECT_NE(burst.files.find("/char_configs/Flood5.cfg"), std::string::npos);
    EXPECT_EQ(burst.files.find("bad"), std::string::npos);

    EXPECT_EQ(burst.records, one_at_a_time.records);
    EXPECT_EQ(burst.files, one_at_a_time.files);
    EXPECT_EQ(burst.title, one_at_a_time.title);
    EXPECT_EQ(burst.fonts, one_at_a_time.fonts);
    EXPECT_EQ(burst.menus, one_at_a_time.menus);
    EXPECT_EQ(burst.panels, one_at_a_time.panels);
    EXPECT_EQ(burst.report, one_at_a_time.report);
    EXPECT_EQ(burst.shown, one_at_a_time.shown);
    EXPECT_EQ(burst.log, one_at_a_time.log);

    // Thirteen logins one at a time lay the window out for each; in one
    // burst, as often as a single login does.
    EXPECT_GE(one_at_a_time.layouts, int(login_burst_names.size()));
    EXPECT_LE(burst.layouts, 2);
}

// What may stand in the folders, and logins that ask for the same names
// again once their records were forgotten (more than the 64 new characters a
// run keeps came between). Each case also shows that it does what it is
// meant to.
struct folder_case {
    const char *what;
    std::function<void(const std::string &dir)> lay_out;
    std::vector<std::string> names;
    std::function<bool(const std::string &dir)> shown;
};

std::vector<std::string> with_floods(std::vector<std::string> head, int count,
                                     std::vector<std::string> tail) {
    for (int i = 0; i < count; i++)
        head.push_back("Flood" + std::to_string(i));
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

bool loaded_from_file(const char *name) {
    const RConfig *record = RConfig::find(name);
    return record && record->from_file;
}

TEST_F(LoginBurst, WhatABurstRemembersOfTheFoldersChangesNothingTheLoginsLeave) {
    const std::string eve_as_zed = "<single_config>\n  <name>Zed</name>\n"
                                   "  <compact_mode>1</compact_mode>\n</single_config>\n";
    const std::string old_style = "<single_config>\n  <name>Old</name>\n"
                                  "  <input_height>77</input_height>\n</single_config>\n";
    const folder_case cases[] = {
        {"new names, forgotten and asked again", [](const std::string &) {},
         with_floods({"Bo", "Dee"}, 70, {"Dee", "Flood1", "Cy", "Flood2", "Flood69"}),
         [](const std::string &) { return RConfig::find("Dee") && !RConfig::find("Flood0"); }},
        // Forgotten, Eve's record is saved over the file (kept aside first)
        // and the next login reads it back.
        {"a file holding another character's settings",
         [&](const std::string &dir) {
             write_test_file(dir + "/char_configs/Eve.cfg", eve_as_zed);
         },
         with_floods({"Eve", "Bo", "Eve"}, 70, {"Eve", "Flood0"}),
         [](const std::string &) { return loaded_from_file("Eve"); }},
        {"an old-style file beside the system file",
         [&](const std::string &dir) { write_test_file(dir + "/Old.cfg", old_style); },
         with_floods({"Flood0", "Old"}, 70, {"Old", "Flood0"}),
         [](const std::string &dir) {
             return loaded_from_file("Old") && !std::filesystem::exists(dir + "/Old.cfg");
         }},
        {"a link to nowhere and a FIFO at characters' files",
         [](const std::string &dir) {
             ASSERT_EQ(symlink("/nonexistent/Gone.cfg", (dir + "/char_configs/Gone.cfg").c_str()),
                       0);
             ASSERT_EQ(mkfifo((dir + "/char_configs/Pipe.cfg").c_str(), 0600), 0);
         },
         with_floods({"Gone", "Bo", "Pipe"}, 70, {"Gone", "Pipe", "Bo"}),
         [](const std::string &) { return RConfig::find("Gone") && RConfig::find("Pipe"); }},
        {"no character folder",
         [&](const std::string &dir) {
             std::filesystem::remove_all(dir + "/char_configs");
             write_test_file(dir + "/Old.cfg", old_style);
         },
         with_floods({"Bo", "Old"}, 70, {"Bo", "Old"}),
         [](const std::string &) { return !loaded_from_file("Bo") && loaded_from_file("Old"); }},
        // World-writable: a group-writable one may be the user's own private group.
        {"a character folder others may write to",
         [](const std::string &dir) { ASSERT_EQ(chmod((dir + "/char_configs").c_str(), 0777), 0); },
         with_floods({"Bo", "Cy"}, 70, {"Bo", "Cy", "Flood3"}),
         [](const std::string &) { return RConfig::find("Bo") && !loaded_from_file("Bo"); }},
    };
    for (const folder_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string outcome[2];
        for (int burst = 0; burst < 2; burst++) {
            fresh_start();
            c.lay_out(dir);
            int font_changes = 0;
            for (const std::string &name : c.names) {
                if (burst)
                    font_changes |= RConfig::select_record_for_login(name.c_str());
                else
                    RConfig::select_for_login(name.c_str());
            }
            if (burst) RConfig::windows_follow_login(font_changes);
            EXPECT_TRUE(c.shown(dir)) << (burst ? "in a burst" : "one at a time");
            std::string &out = outcome[burst];
            for (const RConfig *record : system_config().records) {
                login_burst_text_writer writer;
                record->write_xml(writer);
                out += writer.out + (record->from_file ? "from a file\n" : "new\n");
            }
            out += std::string("current: ") + current_config().name + "\n";
            out += "before the save:\n" + folder_contents(dir);
            save_system_config();
            out += "after it:\n" + folder_contents(dir);
            chmod((dir + "/char_configs").c_str(), 0700);
        }
        EXPECT_EQ(outcome[1], outcome[0]);
    }
}

TEST_F(LoginBurst, AStormOfNewNamesCostsOneFileSystemCallPerName) {
    fresh_start();
    test_game_server::settings s;
    s.script = "expect _rClient\nsend ;slogin;Ayla\\n;elogin;Welcome.\\r\\n\nexpect never\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    server.configure_client();
    auto still = std::make_unique<still_clock>(); // until the login, as above
    mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
    ASSERT_TRUE(tick_window_until(mw, [&] {
        return mw->session_state == session_playing && !mw->settings_dirty &&
               server.record().find("C:rclstatus") != std::string::npos;
    })) << server.record();
    still.reset();

    // Each name twice: the second time its record is long forgotten.
    const int names = 400;
    std::string storm;
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < names; i++)
            storm += ";slogin;Storm" + std::to_string(i) + "\n;elogin;";
    telnet_protocol_parser &parser = *mw->session_parts->manager.parser;

    file_call_trace trace(homes.back() + "/calls.txt");
    if (trace.refused_here()) GTEST_SKIP() << trace.why();
    ASSERT_TRUE(trace.attached()) << trace.why();
    trace.mark("begin");
    // In the pieces the packet link hands over, as one burst: the window
    // follows at its next tick.
    for (size_t at = 0; at < storm.size(); at += 65536)
        parser.process_tagged_rx_text(storm.data() + at,
                                      int(std::min(storm.size() - at, size_t(65536))));
    trace.mark("end");
    const std::vector<std::string> calls = trace.calls_between("begin", "end");

    // A name costs one status; the folders are looked over once.
    EXPECT_LE(calls.size(), size_t(names + 32)) << count_by_call(calls);
    EXPECT_TRUE(tick_window_until(mw, [&] {
        return mw->GetTitle().ToStdString() ==
               "Quellmoor - Player Storm" + std::to_string(names - 1);
    })) << mw->GetTitle().ToStdString();
    EXPECT_STREQ(system_config().current_char_cfg->name,
                 ("Storm" + std::to_string(names - 1)).c_str());
}

} // namespace
