// vond_find_bar: the bar above the input line that finds text in a text
// window's scrollback. A native text field (so a screen reader reads it)
// and a line that says where the match is ("3 of 41", "Not found"). The
// match is shown as the selection, and the view is locked where it shows;
// text that arrives meanwhile is counted but moves nothing. Enter steps to
// the next older match, Shift+Enter to the next newer one, Escape closes.
// GUI thread only.
#pragma once

#include "display/scrollback_search.h"

#include <functional>
#include <memory>
#include <string>
#include <wx/panel.h>

class vond_ansi_display;
class wxStaticText;
class wxTextCtrl;
class wxKeyEvent;
class wxCommandEvent;
class wxTimer;
class wxTimerEvent;

class vond_find_bar : public wxPanel {
  public:
    // display (kept; it outlives the bar) is the window searched.
    vond_find_bar(wxWindow *parent, vond_ansi_display &display);
    ~vond_find_bar() override;

    // Shows the bar with the focus in its field; a selection in the display
    // (one line of it) becomes the text searched.
    void open();
    // Hides it, drops the mark and returns the display to its newest text.
    void close();
    bool is_open() const { return IsShown(); }
    // Counts what arrived since the last call; called once a tick.
    void text_arrived();
    // Marks the match again after a layout, which unlocks and may rewrap.
    void show_match_again();

    int bar_height() const;
    wxString status_text() const;
    wxTextCtrl *field() const { return entry; }
    const vond_scrollback_search &search() const { return *finder; }

    // The window lays itself out again when the bar shows or hides.
    std::function<void()> on_shown_or_hidden;
    // Closed: the window gives the input line the focus back.
    std::function<void()> on_closed;
    // Each new status after the player's step ("3 of 41", "Not found"),
    // for speech.
    std::function<void(const std::string &)> on_status;
    // How much of the text a new pattern's total is counted in at once; the
    // rest is counted on a timer between the player's keys.
    uint64_t count_at_once = vond_search_first_count_bytes;
    // How far back the newest match is sought at once; further back it is
    // sought on the same timer.
    uint64_t seek_at_once = vond_search_first_count_bytes;

  private:
    void typed(wxCommandEvent &event);
    void key_down(wxKeyEvent &event);
    void step(bool older);
    // Counts on toward the total between the player's keys.
    void count_on(wxTimerEvent &event);
    void show_match(bool move_view);
    // Only what the player's own step brings is announced, not what the
    // arriving text changes.
    void set_status(const std::string &text, bool announce);
    void update_status(bool announce = true);
    std::string selected_line() const;

    vond_ansi_display &display;
    std::unique_ptr<vond_scrollback_search> finder;
    wxTextCtrl *entry = nullptr;
    wxStaticText *status = nullptr;
    std::string shown_status;
    std::unique_ptr<wxTimer> counter;
    // The player's step awaits its count: the total is spoken once known.
    bool announce_when_counted = false;
};
