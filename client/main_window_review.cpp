// vond_mw's review of the text and what is spoken on demand: Alt+W moves
// the focus to the review and back, Alt+C shows the next channel's text in
// it, Alt+1 to Alt+0 speak the newest lines and Alt+V the vitals and the
// group, all without moving the main output or the input line's text.
#include <string>

#include <wx/menu.h>
#include <wx/textctrl.h>

#include "client/accessibility_menu.h"
#include "client/main_window.h"
#include "client/screen_reader_mode.h"
#include "client/text_review.h"
#include "display/accessible_panel.h"
#include "display/channel_window.h"
#include "display/group_display.h"
#include "display/main_display.h"
#include "display/stats_bar.h"

namespace {

const char *const review_game_name = "Review of the game text";

} // namespace

void vond_mw::attach_review_keys() {
    Bind(wxEVT_CHAR_HOOK, &vond_mw::on_review_key, this);
    Bind(wxEVT_MENU, &vond_mw::on_review_menu, this, menu_id_review_first, menu_id_review_last);
}

void vond_mw::detach_review() {
    Unbind(wxEVT_CHAR_HOOK, &vond_mw::on_review_key, this);
    Unbind(wxEVT_MENU, &vond_mw::on_review_menu, this, menu_id_review_first, menu_id_review_last);
    delete review;
    review = nullptr;
}

void vond_mw::on_review_key(wxKeyEvent &event) {
    switch (accessibility_key_of(event)) {
    case key_review_text:
        toggle_review();
        return;
    case key_review_source:
        next_review_source();
        return;
    case key_speak_vitals:
        speak_vitals();
        return;
    case key_quick_line:
        speak_quick_line(accessibility_quick_line_of(event));
        return;
    default:
        event.Skip();
    }
}

void vond_mw::on_review_menu(wxCommandEvent &event) {
    switch (event.GetId()) {
    case menu_id_review_text:
        toggle_review();
        break;
    case menu_id_review_source:
        next_review_source();
        break;
    case menu_id_speak_vitals:
        speak_vitals();
        break;
    default:
        event.Skip();
    }
}

void vond_mw::toggle_review() {
    if (!main_output) return;
    if (!review) review = new vond_text_review();
    if (!review->is_open()) {
        review->show(*main_output, *main_output, review_game_name);
    } else if (wxWindow::FindFocus() != review->view) {
        // Open, and the player went elsewhere: back to it.
        review->view->SetFocus();
    } else {
        review->hide();
        focus_input_window();
    }
}

void vond_mw::next_review_source() {
    if (!review || !review->is_open()) return;
    // The game text, then each channel in the window's order, then round.
    vond_channel_node *next = channel_window ? channel_window->channels : nullptr;
    if (review->source() != main_output) {
        while (next && next->pane != review->source())
            next = next->next;
        if (next) next = next->next;
    }
    if (!next) {
        review->show(*main_output, *main_output, review_game_name);
        speak_on_demand(review_game_name);
        return;
    }
    const std::string name = std::string("Review of channel ") + next->name;
    review->show(*main_output, *next->pane, name.c_str());
    speak_on_demand(name.c_str());
}

void vond_mw::follow_review() {
    if (!review || !review->is_open()) return;
    // A channel shown may have gone with its window or its tab.
    if (review->source() != main_output) {
        vond_channel_node *node = channel_window ? channel_window->channels : nullptr;
        while (node && node->pane != review->source())
            node = node->next;
        if (!node) review->forget(review->source());
    }
    review->follow();
}

void vond_mw::speak_on_demand(const char *text) {
    if (screen_reader) screen_reader->speak_now(text);
}

void vond_mw::speak_quick_line(int n) {
    if (!main_output || n < 1) return;
    const std::string lines = main_output->newest_lines(n);
    // The oldest of the n newest lines: the n-th from the end.
    size_t newline_count = 0;
    for (char c : lines)
        newline_count += c == '\n';
    if (newline_count + 1 < size_t(n)) return;
    speak_on_demand(lines.substr(0, lines.find('\n')).c_str());
}

void vond_mw::speak_vitals() {
    std::string text;
    if (stats_bar) {
        vond_accessible_state vitals;
        stats_bar->describe(vitals);
        text = vitals.value;
    }
    if (text.empty()) text = "No vitals yet";
    if (group_display) {
        vond_accessible_state group;
        group_display->describe(group);
        std::string members;
        for (const vond_accessible_entry &member : group.entries)
            members += (members.empty() ? "" : "; ") + member.name + " " + member.value;
        if (!members.empty()) text += "; group: " + members;
    }
    speak_on_demand(text.c_str());
}
