// The keys that walk the keyboard focus through the window's drawn panels
// (the text, the channels, the group, the bars, the map, every button),
// then the open popups' text, and back to the input line, for a player who cannot point at them. A
// panel reached so keeps the focus that a click would hand back to the input line; a click in it
// still hands it back. In such a panel Enter or Space presses a button as a click does, Up and Down
// pick a group member, and Escape returns to the input line. The keys are looked at only on a key
// press; nothing runs per frame or per line. GUI thread only.
#pragma once

#include <vector>

class wxWindow;
class wxKeyEvent;
class wxFocusEvent;
class wxMouseEvent;
class vond_embedded_window;
class vond_focus_target;

class panel_keys {
  public:
    // top: the window whose panels are walked, leaving out skip (the input
    // window) and other top-level windows; input takes the focus back.
    panel_keys(wxWindow &top, vond_focus_target &input, wxWindow *skip);
    ~panel_keys();
    panel_keys(const panel_keys &) = delete;
    panel_keys &operator=(const panel_keys &) = delete;

    // The shown panels in the window's order.
    std::vector<vond_embedded_window *> ring() const;
    // The next (step 1) or the previous (-1) panel after the one with the
    // focus; past either end, the input line.
    void step(int step);
    // Handles the key when it is one of these keys; false when not.
    bool key(const wxKeyEvent &event);

  private:
    void focus_panel(vond_embedded_window *panel);
    // The panel the keys focused lets go of its marks and bindings.
    void release();
    void back_to_input();
    void press_as_click(vond_embedded_window *panel);
    void on_key(wxKeyEvent &event);
    void on_kill_focus(wxFocusEvent &event);
    void on_click(wxMouseEvent &event);

    wxWindow &top;
    vond_focus_target &input;
    wxWindow *skip;
    // Set while a key's own click is on its way, which is not the player's.
    bool pressing = false;
};
