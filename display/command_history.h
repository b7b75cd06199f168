// vond_command_history: the input line's three command histories, one per
// phase of a connection (0 before connecting, 1 connected, 2 playing), of 100
// slots each: slot 0 is always the empty line, slot 1 keeps the line being
// edited while browsing, slots 2..99 hold sent lines, newest in slot 2. Every
// set remembers its own browse position; browsing never leaves the slots.
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/string.h>

class vond_command_history {
  public:
    static constexpr int set_count = 3;
    static constexpr int slot_count = 100;

    // Empty slots 0 and 1 in every set, "connect" in slot 2 of set 0; set 0
    // current, every browse position 1.
    vond_command_history();

    // Keeps the current set's browse position and restores set n's. Sets
    // outside 0..2 are refused with a log line.
    void select_set(int n);
    int current_set() const { return set; }
    // The slot shown now; 1 is the line being edited.
    int browse_position() const { return position; }

    // Stores line as the newest entry unless it equals the newest already;
    // either way browsing starts again at the (now empty) edited line.
    void store(const wxString &line);

    // One step towards older entries. current is the text in the line, kept
    // in slot 1 when leaving it. 1 with *shown set when the line changes.
    int step_up(const wxString &current, wxString *shown);
    // One step towards newer entries; below the edited line the line is
    // emptied and the position stays at slot 0.
    int step_down(const wxString &current, wxString *shown);

    // Slot i of the current set, or NULL when absent or out of range.
    const wxString *slot(int i) const;

    // The sent lines of set n (slots 2..99), newest first.
    std::vector<wxString> sent_lines(int n) const;
    // Set n's sent lines become lines (newest first; those past slot 99 are
    // dropped) and its browsing starts again at an empty edited line.
    void replace_sent_lines(int n, const std::vector<wxString> &lines);
    // The newest slot of the current set older than slot after (2..99) whose
    // line holds text; 0 when none does.
    int find_older(const wxString &text, int after) const;

  private:
    std::unique_ptr<wxString> slots[set_count][slot_count];
    int32_t saved_position[set_count];
    int32_t position = 1;
    int32_t set = 0;
};
