// An input-line host that records every call as a short text and answers
// from plain fields, so key tests can state exactly what a key did.
#pragma once

#include "display/input_line_host.h"

#include <map>
#include <string>
#include <vector>

// Each call either answers from a plain field or appends a short text to calls through log. The
// lock, unlock, set_setting, set_channel_following and clear_main_output_selection calls also
// change the field their matching getter reads, so later queries see the change.
class recording_input_host : public vond_input_line_host {
  public:
    void process_command_line(const char *line, int echo, int origin) override {
        // lines keeps just the raw command text, while calls also records echo and origin.
        lines.push_back(line);
        log("command " + std::string(line) + " echo " + std::to_string(echo) + " origin " +
            std::to_string(origin));
    }
    int is_playing() override { return playing; }
    // std::map::operator[] inserts a missing setting as 0, so an unset setting reads 0.
    int get_setting(vond_input_setting which) override { return settings[which]; }
    void set_setting(vond_input_setting which, int value) override {
        settings[which] = value;
        log("set " + std::to_string(which) + " " + std::to_string(value));
    }
    int is_main_output_following() override { return following; }
    void lock_scrolling() override {
        following = 0;
        log("lock");
    }
    void unlock_scrolling() override {
        following = 1;
        log("unlock");
    }
    void scroll_up_lines(int n) override { log("up " + std::to_string(n)); }
    void scroll_down_lines(int n) override { log("down " + std::to_string(n)); }
    void scroll_up_half_page() override { log("up half"); }
    void scroll_down_half_page() override { log("down half"); }
    int main_output_has_selection() override { return output_selection; }
    void clear_main_output_selection() override {
        output_selection = 0;
        log("clear output selection");
    }
    int is_channel_following() override { return channel_following; }
    void set_channel_following(int flag) override {
        channel_following = flag;
        log("channel follow " + std::to_string(flag));
    }
    void clear_channel_selection() override { log("clear channel selection"); }
    void send_break() override { log("break"); }
    void send_abort() override { log("abort"); }
    void toggle_popup_number(int n) override { log("popup " + std::to_string(n)); }
    void bigger_font() override { log("bigger font"); }
    void smaller_font() override { log("smaller font"); }
    void bigger_channel_window() override { log("bigger channel"); }
    void smaller_channel_window() override { log("smaller channel"); }
    void toggle_automap() override { log("automap"); }
    void bigger_map() override { log("bigger map"); }
    void smaller_map() override { log("smaller map"); }
    void bigger_input_window() override { log("bigger input"); }
    void smaller_input_window() override { log("smaller input"); }
    // Client messages go to printed, with a [begin] marker, and not to calls, so key tests can
    // check the log and the printed text apart.
    void begin_client_message() override { printed += "[begin]"; }
    void print(const char *text) override { printed += text; }

    void log(const std::string &call) { calls.push_back(call); }

    std::vector<std::string> calls;
    std::vector<std::string> lines;
    std::string printed;
    std::map<vond_input_setting, int> settings;
    // The host starts with no game being played, the main output and channel both following, and
    // no output selection.
    int playing = 0;
    int following = 1;
    int channel_following = 1;
    int output_selection = 0;
};
