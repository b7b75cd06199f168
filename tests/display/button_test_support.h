// Shared pieces of the button tests: a display host that records what buttons
// send, the buttons made with the UI fonts, and a bitmap drawn as a picture
// of letters so a pixel table reads like the image.
#pragma once

#include "display/command_button.h"
#include "display/direction_buttons.h"
#include "display/display_sounds.h"
#include "display/fkey_manager.h"
#include "display/glyph_font.h"
#include "display/hint_buttons.h"
#include "display/label_button.h"
#include "tests/support/test_display_host.h"
#include "tests/display/test_sound_player.h"

#include <map>
#include <string>
#include <vector>
#include <wx/app.h>

// The host of the buttons under test; reset by each recording_button_host.
inline test_display_host &button_record() {
    static test_display_host host;
    return host;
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

// Resets the recording host: clicks move the focus, nothing sent yet. The
// buttons' clicks sound on the mixer, as in the client.
class recording_button_host {
  public:
    recording_button_host() {
        button_record() = test_display_host();
        button_record().focus_moves = 1;
        set_display_sound_player(play_test_sound_on_mixer);
    }
    ~recording_button_host() { set_display_sound_player(nullptr); }
    recording_button_host(const recording_button_host &) = delete;
    recording_button_host &operator=(const recording_button_host &) = delete;
};

// Buttons and panels as the client makes them: on the recording host, with
// the test UI fonts.
inline vond_label_button *make_label_button(wxWindow *parent) {
    vond_label_button *b = new vond_label_button(parent, wxID_ANY);
    b->set_ui_font(&test_ui_font());
    return b;
}
inline vond_command_button *make_command_button(wxWindow *parent) {
    vond_command_button *b = new vond_command_button(parent, button_record());
    b->set_ui_font(&test_ui_font());
    return b;
}
inline vond_hint_buttons *make_hint_buttons(wxWindow *parent) {
    vond_hint_buttons *panel = new vond_hint_buttons(parent, button_record());
    panel->set_ui_font(&test_ui_font());
    return panel;
}
inline vond_direction_buttons *make_direction_buttons(wxWindow *parent) {
    vond_direction_buttons *panel = new vond_direction_buttons(parent, button_record());
    panel->set_ui_font(&test_ui_font());
    return panel;
}
inline vond_fkey_manager *make_fkey_manager(wxWindow *parent) {
    vond_fkey_manager *panel = new vond_fkey_manager(parent, button_record());
    panel->set_ui_fonts(&test_ui_font(), &test_ui_font_small());
    return panel;
}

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
