// Shared pieces of the button tests: display hooks that give the UI fonts and
// record what buttons send, and a bitmap drawn as a picture of letters so a
// pixel table reads like the image.
#pragma once

#include "display/display_hooks.h"
#include "display/glyph_font.h"

#include <map>
#include <string>
#include <vector>
#include <wx/app.h>

struct sent_line {
    std::string line;
    int echo;
    int origin;
    bool operator==(const sent_line &o) const {
        return line == o.line && echo == o.echo && origin == o.origin;
    }
};

// What the hooks saw; reset by each recording_button_hooks.
struct button_hook_record {
    std::vector<sent_line> sent;
    int focus_transfers = 0;
    int unlocks = 0;
    int playing = 0;
};

inline button_hook_record &button_record() {
    static button_hook_record record;
    return record;
}

inline vond_glyph_font &test_ui_font() {
    static vond_glyph_font *font =
        new vond_glyph_font(8, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    return *font;
}

inline vond_glyph_font &test_ui_font_small() {
    static vond_glyph_font *font =
        new vond_glyph_font(6, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    return *font;
}

// Installs the recording hooks; the built-in answers come back when it goes.
class recording_button_hooks {
  public:
    recording_button_hooks() {
        button_record() = button_hook_record();
        vond_display_hooks hooks = {};
        hooks.ui_font = [] { return &test_ui_font(); };
        hooks.ui_font_small = [] { return &test_ui_font_small(); };
        hooks.process_command_line = [](const char *line, int echo, int origin) {
            button_record().sent.push_back({line, echo, origin});
        };
        hooks.transfer_focus_main = [](wxWindow *) {
            ++button_record().focus_transfers;
            return 1;
        };
        hooks.unlock_main_output = [] { ++button_record().unlocks; };
        hooks.is_playing = [] { return button_record().playing; };
        vond_display_set_hooks(&hooks);
    }
    ~recording_button_hooks() { vond_display_set_hooks(nullptr); }
    recording_button_hooks(const recording_button_hooks &) = delete;
    recording_button_hooks &operator=(const recording_button_hooks &) = delete;
};

// The bitmap as rows of letters, one per pixel, from a legend of colours;
// a colour not in the legend shows as '?'.
inline std::vector<std::string> picture(const vond_bitmap &b,
                                        const std::map<char, vond_rgb> &legend) {
    std::vector<std::string> rows;
    for (int y = 0; y < b.GetHeight(); ++y) {
        std::string row;
        for (int x = 0; x < b.GetWidth(); ++x) {
            const uint8_t *p = b.pixel_at(x, y);
            char letter = '?';
            for (const auto &entry : legend)
                if (entry.second == vond_rgb{p[0], p[1], p[2]}) letter = entry.first;
            row += letter;
        }
        rows.push_back(row);
    }
    return rows;
}

inline void run_pending_events() {
    wxTheApp->ProcessPendingEvents();
}
