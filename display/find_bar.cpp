#include "display/find_bar.h"

#include "display/accessible_panel.h"
#include "display/ansi_display.h"
#include "display/clipboard.h"
#include "display/text_control.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

namespace {

// The field takes a pattern of at most this many characters.
const int find_text_limit = 200;

// Counting the total goes on in slices of this size for about this long
// at a time, then lets the player's keys in.
const uint64_t count_slice_bytes = uint64_t(1) << 20;
const std::chrono::milliseconds count_turn(4);

// The theme fades a field's frame in over a fifth of a second when the field
// first shows, so the bar's first opening kept changing its row that long
// while every later one shows at once; the field shows at once every time.
void show_frame_at_once(wxTextCtrl *field) {
    GtkWidget *widget = static_cast<GtkWidget *>(field->GetHandle());
    if (!widget) return;
    GtkCssProvider *css = gtk_css_provider_new();
    if (gtk_css_provider_load_from_data(css, "entry { transition: none; }", -1, nullptr))
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                       GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

} // namespace

vond_find_bar::vond_find_bar(wxWindow *parent, vond_ansi_display &display)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "find bar"),
      display(display), finder(new vond_scrollback_search(display.textctrl->lines())) {
    Hide();
    SetBackgroundColour(*wxBLACK);
    wxStaticText *label = new wxStaticText(this, wxID_ANY, "Find:");
    label->SetForegroundColour(*wxWHITE);
    entry = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                           wxDefaultValidator, "find in output");
    entry->SetMaxLength(find_text_limit);
    show_frame_at_once(entry);
    vond_accessible_name(entry, "Find in output");
    // A fixed width: a status of a new length must not lay the window out
    // again and draw the output twice.
    status = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(160, -1),
                              wxST_NO_AUTORESIZE);
    status->SetForegroundColour(*wxWHITE);
    wxBoxSizer *row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
    row->Add(entry, 1, wxALIGN_CENTER_VERTICAL);
    row->Add(status, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
    SetSizer(row);
    entry->Bind(wxEVT_TEXT, &vond_find_bar::typed, this);
    entry->Bind(wxEVT_KEY_DOWN, &vond_find_bar::key_down, this);
    // Enter comes as a key first; the event the style adds is not wanted.
    entry->Bind(wxEVT_TEXT_ENTER, [](wxCommandEvent &) {});
    counter.reset(new wxTimer(this));
    Bind(wxEVT_TIMER, &vond_find_bar::count_on, this, counter->GetId());
}

vond_find_bar::~vond_find_bar() {
    counter->Stop();
}

int vond_find_bar::bar_height() const {
    return std::max(GetSizer()->GetMinSize().GetHeight(), 24);
}

wxString vond_find_bar::status_text() const {
    return status->GetLabel();
}

std::string vond_find_bar::selected_line() const {
    const vond_textctrl &text = *display.textctrl;
    if (!text.has_selection()) return std::string();
    const vond_text_line_store &store = text.lines();
    std::string out;
    // The selection's first line only, and only what a field can show.
    for (int line = text.sel_start_line; line <= text.sel_end_line; ++line) {
        const vond_textctrl_line_ref ln = store.line(line);
        if (!ln) break;
        int64_t from = line == text.sel_start_line ? text.sel_start_offset : 0;
        int64_t to = line == text.sel_end_line ? text.sel_end_offset : int64_t(ln->length) - 1;
        from = std::max<int64_t>(from, 0);
        to = std::min<int64_t>(to, int64_t(ln->length) - 1);
        for (int64_t k = from; k <= to && out.size() < size_t(find_text_limit); ++k) {
            const unsigned char c = static_cast<unsigned char>(*store.text_at(ln->start + k));
            if (c >= 32 && c < 127) out.push_back(static_cast<char>(c));
        }
        if (ln->ends_with_newline) break;
    }
    return out;
}

void vond_find_bar::open() {
    const std::string selected = selected_line();
    const bool was_open = is_open();
    if (!was_open) {
        Show();
        if (on_shown_or_hidden) on_shown_or_hidden();
    }
    if (!selected.empty() && selected != finder->pattern().text()) {
        entry->ChangeValue(wxString::FromAscii(selected.c_str()));
        finder->search(selected, count_at_once, seek_at_once);
        show_match(true);
        update_status();
    } else if (was_open) {
        show_match(true);
    }
    entry->SetFocus();
    entry->SelectAll();
}

void vond_find_bar::close() {
    if (!is_open()) return;
    finder->reset();
    counter->Stop();
    announce_when_counted = false;
    entry->ChangeValue("");
    set_status("", false);
    display.textctrl->clear_selection();
    Hide();
    if (on_shown_or_hidden) on_shown_or_hidden();
    display.scroll_unlock();
    if (on_closed) on_closed();
}

void vond_find_bar::typed(wxCommandEvent &) {
    char pattern[find_text_limit + 1];
    wx_string_to_ascii_buf(entry->GetValue(), pattern, sizeof pattern);
    if (finder->search(pattern, count_at_once, seek_at_once)) {
        show_match(true);
    } else {
        display.textctrl->clear_selection();
    }
    update_status();
}

void vond_find_bar::key_down(wxKeyEvent &event) {
    switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        step(!event.ShiftDown());
        return;
    case WXK_ESCAPE:
        close();
        return;
    default:
        event.Skip();
    }
}

void vond_find_bar::step(bool older) {
    if (older ? finder->older() : finder->newer()) show_match(true);
    update_status();
}

void vond_find_bar::count_on(wxTimerEvent &) {
    // What arrived or was cleared since is taken in first.
    text_arrived();
    const bool sought = !finder->answer_known();
    const auto until = std::chrono::steady_clock::now() + count_turn;
    while (!finder->count_more(count_slice_bytes) && std::chrono::steady_clock::now() < until) {
    }
    // The newest match, sought far back, answers the player's step.
    if (sought && finder->has_match()) show_match(true);
    update_status(false);
}

void vond_find_bar::text_arrived() {
    if (!is_open()) return;
    const bool had = finder->has_match();
    const uint64_t start = finder->match().start;
    finder->text_arrived();
    // A match that appeared, or moved because the history was cleared, is
    // marked where it stands; the view stays.
    if (finder->has_match() && (!had || finder->match().start != start)) show_match(false);
    if (!finder->has_match() && had) display.textctrl->clear_selection();
    update_status(false);
}

void vond_find_bar::show_match_again() {
    if (is_open() && finder->has_match()) show_match(true);
}

void vond_find_bar::show_match(bool move_view) {
    if (!finder->has_match()) return;
    vond_textctrl &text = *display.textctrl;
    const vond_text_line_store &store = text.lines();
    const vond_search_match &m = finder->match();
    const int64_t first = vond_line_at_offset(store, m.start);
    const int64_t last = vond_line_at_offset(store, m.end - 1);
    // Lines not laid out (suspended) have nowhere to show it.
    if (first < 0 || last < 0) return;
    text.sel_start_line = text.anchor_line = static_cast<int32_t>(first);
    text.sel_start_offset = text.anchor_offset =
        static_cast<int32_t>(m.start - store.line(first)->start);
    text.sel_end_line = text.drag_line = static_cast<int32_t>(last);
    text.sel_end_offset = text.drag_offset =
        static_cast<int32_t>(m.end - 1 - store.line(last)->start);
    text.selection_shown = 1;
    text.redraw();
    if (!move_view) return;
    // The view is locked, so text arriving does not carry the match away.
    if (display.following) {
        display.scroll_lock();
        // Locked on the newest text, the view would end on the line still
        // being written (empty, a prompt, the rule under a command), and
        // the next text to arrive would change its row under the player's
        // eyes: the view ends on the last finished line, unless the match
        // is on the one being written.
        const int lowest = text.top_anchored ? 0 : text.get_visible_line_count() - 1;
        if (last < store.last_line() && text.view_line > lowest) {
            text.set_view_line(text.view_line - 1);
            display.scroll_position = text.view_line;
            display.sync_scrollbar();
        }
    }
    const int visible = text.get_visible_line_count();
    const int newest = text.get_last_line();
    const int bottom = text.top_anchored ? text.view_line + visible - 1 : text.view_line;
    const int top = bottom - visible + 1;
    if (first >= top && last <= bottom) return;
    // The match's line goes to the middle of the view.
    int64_t target = first + visible / 2;
    target = std::min<int64_t>(target, newest);
    target = std::max<int64_t>(target, std::min(visible - 1, newest));
    if (text.top_anchored) target = std::max<int64_t>(target - visible + 1, 0);
    text.set_view_line(static_cast<int>(target));
    display.scroll_position = text.view_line;
    display.sync_scrollbar();
    display.redraw();
}

void vond_find_bar::set_status(const std::string &text, bool announce) {
    if (text == shown_status) return;
    shown_status = text;
    status->SetLabel(wxString::FromAscii(text.c_str()));
    if (announce && on_status && !text.empty()) on_status(text);
}

void vond_find_bar::update_status(bool announce) {
    if (!finder->answer_known()) {
        // Still sought: the status says nothing new until the answer is in.
        announce_when_counted = announce_when_counted || announce;
        if (!counter->IsRunning()) counter->StartOnce(1);
    } else if (finder->pattern().empty()) {
        announce_when_counted = false;
        set_status("", announce);
    } else if (!finder->has_match()) {
        announce = announce || announce_when_counted;
        announce_when_counted = false;
        set_status("Not found", announce);
    } else {
        char line[64];
        const unsigned long long position = finder->match_position();
        if (!finder->total_known()) {
            // Where the match is shows now; the total and its speech follow.
            announce_when_counted = announce_when_counted || announce;
            snprintf(line, sizeof line, "%llu of ...", position);
            set_status(line, false);
            if (!counter->IsRunning()) counter->StartOnce(1);
            return;
        }
        announce = announce || announce_when_counted;
        announce_when_counted = false;
        snprintf(line, sizeof line, "%llu of %llu", position,
                 static_cast<unsigned long long>(finder->match_total()));
        set_status(line, announce);
    }
}
