// A display host for the window tests: it answers from fields the test sets
// (by default as a window without a session: no focus moved, not playing,
// the main output following) and records every request.
#pragma once

#include "display/display_host.h"

#include <ostream>
#include <string>
#include <vector>

struct sent_line {
    std::string line;
    int echo;
    int origin;
    bool operator==(const sent_line &o) const {
        return line == o.line && echo == o.echo && origin == o.origin;
    }
};
inline void PrintTo(const sent_line &s, std::ostream *os) {
    *os << "{\"" << s.line << "\", " << s.echo << ", " << s.origin << "}";
}

class test_display_host : public vond_display_host {
  public:
    int transfer_focus_main(wxWindow *) override {
        ++focus_transfers;
        return focus_moves;
    }
    void open_url(const char *url) override { opened_urls.push_back(url); }
    void paste_into_input_line() override { ++pastes; }
    void refresh_status_bar() override { ++status_refreshes; }
    int is_playing() override { return playing; }
    void process_command_line(const char *line, int echo, int origin) override {
        sent.push_back({line, echo, origin});
    }
    void unlock_main_output() override {
        ++unlocks;
        following = 1;
    }
    int main_output_following() override { return following; }
    void store_automap_size(int size) override { stored_automap_sizes.push_back(size); }

    // Answers.
    int focus_moves = 0;
    int playing = 0;
    int following = 1;
    // Requests.
    int focus_transfers = 0;
    int pastes = 0;
    int status_refreshes = 0;
    int unlocks = 0;
    std::vector<std::string> opened_urls;
    std::vector<sent_line> sent;
    std::vector<int> stored_automap_sizes;
};
