// vond_accessible_panel: what a window shows, told to assistive technology
// (a screen reader reading the accessibility bus) through the toolkit's ATK
// object of the window. A custom-drawn panel attaches a describer that fills
// in its role, name, value and entries (a group's members, a bar's parts);
// it is asked only once a reader has asked for the panel, and changes reach
// the bus at most once a tick and only when they change what it said. Text
// from the server goes in as it came: bytes of 128 and above show as '.',
// so the toolkit only ever sees valid UTF-8. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

class wxWindow;

enum class vond_accessible_role {
    panel,
    push_button,
    text,
    label,
    list,
    list_item,
    status_bar,
    progress_bar,
    image,
    canvas,
};

struct vond_accessible_entry {
    vond_accessible_role role = vond_accessible_role::label;
    std::string name;
    std::string value;
};

struct vond_accessible_state {
    vond_accessible_role role = vond_accessible_role::panel;
    std::string name;
    // Read after the name: a bar's "142 of 150", the newest line.
    std::string value;
    std::vector<vond_accessible_entry> entries;
};

using vond_accessible_describer = std::function<void(vond_accessible_state &state)>;

// Gives window's accessible object what describe fills in. A window has one
// describer; a second replaces the first.
void vond_accessible_attach(wxWindow *window, vond_accessible_describer describe);
// Whether window has a describer: a panel a reader can name.
bool vond_accessible_attached(wxWindow *window);
// Moves the focus a reader follows to the next (step 1) or the previous
// (-1) entry of the panel (a group member), stopping at the ends; false
// when the panel has no entries or no reader has asked for it.
bool vond_accessible_step_entry(wxWindow *window, int step);
// No entry has that focus any more.
void vond_accessible_clear_entry_focus(wxWindow *window);
// Before the describer's owner goes: the window says nothing more.
void vond_accessible_detach(wxWindow *window);
// What window shows changed: a reader that has the panel hears it with the
// next tick. Costs a look-up when no reader ever asked for it.
void vond_accessible_changed(wxWindow *window);
// A fixed name and role for a toolkit control (the input line), whose own
// text the toolkit tells already.
void vond_accessible_name(wxWindow *window, const char *name);
// A top-level window that asks the player something, told as a dialog: the
// toolkit tells a dialog of its own as a frame, and a screen reader then
// reads neither "dialog" nor the question beside the focused button.
void vond_accessible_dialog(wxWindow *window);
// While hidden, a text control tells the bus its text as stars and its role
// as a password's, so a screen reader neither reads nor echoes what is typed
// (a password at the server's echo-off prompt).
void vond_accessible_hide_text(wxWindow *window, int hidden);
