#include "client/panel_keys.h"

#include <wx/event.h>
#include <wx/frame.h>
#include <wx/window.h>

#include "client/focus_transfer.h"
#include "display/accessible_panel.h"
#include "display/embedded_window.h"

namespace {

// A panel the walk stops at is one a reader can name: a drawn window that
// tells the accessibility bus what it shows. A window holding such panels
// (the text around its drawn lines) is passed for them.
void collect(wxWindow *window, wxWindow *skip, std::vector<vond_embedded_window *> &ring) {
    for (wxWindow *child : window->GetChildren()) {
        if (child == skip || child->IsTopLevel() || !child->IsShown()) continue;
        const size_t before = ring.size();
        collect(child, skip, ring);
        if (ring.size() != before) continue;
        // dynamic_cast: the toolkit's own cast macro downcasts before it checks.
        vond_embedded_window *panel = dynamic_cast<vond_embedded_window *>(child);
        int w = 0, h = 0;
        child->GetClientSize(&w, &h);
        if (panel && w > 0 && h > 0 && vond_accessible_attached(panel)) ring.push_back(panel);
    }
}

} // namespace

panel_keys::panel_keys(wxWindow &top, vond_focus_target &input, wxWindow *skip)
    : top(top), input(input), skip(skip) {}

panel_keys::~panel_keys() {
    release();
}

std::vector<vond_embedded_window *> panel_keys::ring() const {
    std::vector<vond_embedded_window *> panels;
    collect(&top, skip, panels);
    // Then the open windows of their own (the server's popups, the map
    // undocked), after the panels of the window.
    for (wxWindow *child : top.GetChildren())
        if (child->IsTopLevel() && child->IsShown() && dynamic_cast<wxFrame *>(child))
            collect(child, skip, panels);
    return panels;
}

void panel_keys::step(int step) {
    const std::vector<vond_embedded_window *> panels = ring();
    wxWindow *focus = wxWindow::FindFocus();
    int at = -1;
    for (size_t i = 0; i < panels.size(); i++)
        if (panels[i] == focus) at = int(i);
    // From the input line (or anywhere else) the walk starts at an end.
    const int next = at < 0 ? (step > 0 ? 0 : int(panels.size()) - 1) : at + step;
    if (next < 0 || next >= int(panels.size()))
        back_to_input();
    else
        focus_panel(panels[size_t(next)]);
}

bool panel_keys::key(const wxKeyEvent &event) {
    const int code = event.GetKeyCode();
    if ((code == 'N' || code == 'n') && event.GetModifiers() == wxMOD_ALT) {
        step(1);
        return true;
    }
    if ((code == 'N' || code == 'n') && event.GetModifiers() == (wxMOD_ALT | wxMOD_SHIFT)) {
        step(-1);
        return true;
    }
    // The rest only while a panel the keys reached has the focus: in the
    // input line these keys keep their meaning.
    vond_embedded_window *panel = vond_embedded_window::keyboard_panel();
    if (!panel || wxWindow::FindFocus() != panel || event.GetModifiers() != wxMOD_NONE)
        return false;
    switch (code) {
    case WXK_ESCAPE:
        back_to_input();
        return true;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_SPACE:
        press_as_click(panel);
        return true;
    case WXK_UP:
    case WXK_DOWN:
        vond_accessible_step_entry(panel, code == WXK_UP ? -1 : 1);
        return true;
    default:
        return false;
    }
}

void panel_keys::focus_panel(vond_embedded_window *panel) {
    release();
    // A click's hand-back still waiting for the tick would take it away.
    focus_request = 0;
    vond_embedded_window::set_keyboard_panel(panel);
    // A window of its own (a popup) hears the keys first: its panel passes
    // them on to the walk.
    panel->Bind(wxEVT_CHAR_HOOK, &panel_keys::on_key, this);
    panel->Bind(wxEVT_KILL_FOCUS, &panel_keys::on_kill_focus, this);
    panel->Bind(wxEVT_LEFT_DOWN, &panel_keys::on_click, this);
    panel->Bind(wxEVT_RIGHT_DOWN, &panel_keys::on_click, this);
    panel->Bind(wxEVT_MIDDLE_DOWN, &panel_keys::on_click, this);
    wxWindow *window = wxGetTopLevelParent(panel);
    if (window && window != wxGetTopLevelParent(wxWindow::FindFocus())) window->Raise();
    panel->SetFocus();
}

void panel_keys::release() {
    vond_embedded_window *panel = vond_embedded_window::keyboard_panel();
    if (!panel) return;
    vond_accessible_clear_entry_focus(panel);
    panel->Unbind(wxEVT_CHAR_HOOK, &panel_keys::on_key, this);
    panel->Unbind(wxEVT_KILL_FOCUS, &panel_keys::on_kill_focus, this);
    panel->Unbind(wxEVT_LEFT_DOWN, &panel_keys::on_click, this);
    panel->Unbind(wxEVT_RIGHT_DOWN, &panel_keys::on_click, this);
    panel->Unbind(wxEVT_MIDDLE_DOWN, &panel_keys::on_click, this);
    vond_embedded_window::set_keyboard_panel(nullptr);
}

void panel_keys::back_to_input() {
    const bool elsewhere = wxGetTopLevelParent(wxWindow::FindFocus()) != &top;
    release();
    if (elsewhere) top.Raise();
    input.focus_input_window();
}

void panel_keys::press_as_click(vond_embedded_window *panel) {
    // The button's own mouse path: a disabled one ignores it, a toggle
    // toggles, and what it sends goes as the click's would.
    int w = 0, h = 0;
    panel->GetClientSize(&w, &h);
    pressing = true;
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent click(type);
        click.SetEventObject(panel);
        click.SetId(panel->GetId());
        click.SetPosition(wxPoint(w / 2, h / 2));
        click.SetLeftDown(type == wxEVT_LEFT_DOWN);
        panel->GetEventHandler()->ProcessEvent(click);
    }
    pressing = false;
}

void panel_keys::on_key(wxKeyEvent &event) {
    if (!key(event)) event.Skip();
}

void panel_keys::on_kill_focus(wxFocusEvent &event) {
    event.Skip();
    if (event.GetEventObject() == vond_embedded_window::keyboard_panel()) release();
}

void panel_keys::on_click(wxMouseEvent &event) {
    event.Skip();
    if (pressing) return;
    // A click in the panel is a click as ever: the focus goes home.
    wxWindow *panel = vond_embedded_window::keyboard_panel();
    release();
    transfer_focus_main(panel);
}
