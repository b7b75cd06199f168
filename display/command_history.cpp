/*
 * Holds three sets of owned string slots and one browse position per set. store pushes a line into
 * slot 2 and shifts older ones down, step_up and step_down move the position with slot 1 holding
 * the line being edited, and select_set saves and restores positions so each set resumes where it
 * was left.
 */
#include "display/command_history.h"

#include "runtime/debug_log.h"

vond_command_history::vond_command_history() {
    for (int s = 0; s < set_count; s++) {
        slots[s][0].reset(new wxString());
        slots[s][1].reset(new wxString());
        saved_position[s] = 1;
    }
    // Only set 0 starts with a sent line, so its first step up shows "connect".
    slots[0][2].reset(new wxString("connect"));
}

void vond_command_history::select_set(int n) {
    if (n < 0 || n >= set_count) {
        if (debug_log_level > 1)
            vond_client_debug_printf("Error in vond_line_edit::select_history_set(), bad set %d.\n",
                                     n);
        return;
    }
    if (n == set) return;
    saved_position[set] = position;
    set = n;
    position = saved_position[n];
}

const wxString *vond_command_history::slot(int i) const {
    if (i < 0 || i >= slot_count) return nullptr;
    return slots[set][i].get();
}

void vond_command_history::store(const wxString &line) {
    std::unique_ptr<wxString> *s = slots[set];
    // A line equal to the newest entry is not stored again, so repeating a command adds nothing.
    if (!s[2] || *s[2] != line) {
        // Shifting from the end drops whatever was in slot 99, so at most 98 sent lines are kept.
        for (int i = slot_count - 1; i > 2; i--)
            s[i] = std::move(s[i - 1]);
        s[2].reset(new wxString(line));
    }
    position = 1;
    if (!s[1]) {
        if (debug_log_level > 1)
            vond_client_debug_printf("Error in history_store(), entry 1 null?\n");
        return;
    }
    s[1]->clear();
}

int vond_command_history::step_up(const wxString &current, wxString *shown) {
    const int p = position;
    // The next older slot must exist: with sent lines only in slots 2 and 3, a step up from
    // position 3 finds slot 4 NULL and returns 0.
    if (p < 0 || p > slot_count - 2 || !slot(p) || !slot(p + 1)) return 0;
    if (p == 1) {
        if (!slots[set][1]) {
            if (debug_log_level > 1)
                vond_client_debug_printf("Error in history_up(), entry 1 null?\n");
            return 0;
        }
        *slots[set][1] = current;
    }
    position = p + 1;
    *shown = *slot(position);
    return 1;
}

int vond_command_history::step_down(const wxString &current, wxString *shown) {
    const int p = position;
    // Below the edited line there is only the empty line: stay on it rather
    // than walk off the front of the slots.
    if (p < 1) {
        position = 0;
        shown->clear();
        return 1;
    }
    if (p >= slot_count || !slot(p)) return 0;
    // Leaving slot 1 downward also keeps the typed text; the line then shows slot 0, the empty
    // line.
    if (p == 1) *slots[set][1] = current;
    position = p - 1;
    if (!slot(position)) return 0;
    *shown = *slot(position);
    return 1;
}

std::vector<wxString> vond_command_history::sent_lines(int n) const {
    std::vector<wxString> lines;
    if (n < 0 || n >= set_count) return lines;
    for (int i = 2; i < slot_count && slots[n][i]; i++)
        lines.push_back(*slots[n][i]);
    return lines;
}

void vond_command_history::replace_sent_lines(int n, const std::vector<wxString> &lines) {
    if (n < 0 || n >= set_count) return;
    for (int i = 2; i < slot_count; i++) {
        const size_t at = size_t(i - 2);
        // Slots past the given lines become NULL, which ends sent_lines and find_older at the
        // first gap.
        slots[n][i].reset(at < lines.size() ? new wxString(lines[at]) : nullptr);
    }
    slots[n][1].reset(new wxString());
    if (n == set)
        position = 1;
    else
        saved_position[n] = 1;
}

int vond_command_history::find_older(const wxString &text, int after) const {
    // An after below 1 starts at slot 2; otherwise the search continues past after, so feeding
    // each result back walks through older matches.
    for (int i = after < 1 ? 2 : after + 1; i < slot_count; i++) {
        const wxString *line = slot(i);
        if (!line) return 0;
        if (line->find(text) != wxString::npos) return i;
    }
    return 0;
}
