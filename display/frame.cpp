/*
 * Keeps one icon bundle for the whole process, filled by add_app_icon, and hands it to each
 * vond_frame as it is built once at least one icon was added; frames built before that keep no
 * icons.
 */
#include "display/frame.h"

#include <wx/iconbndl.h>

namespace {

// Made on first use, so no toolkit object is built before main.
wxIconBundle &app_icons() {
    static wxIconBundle bundle;
    return bundle;
}
int icons_set = 0;

} // namespace

vond_frame::vond_frame(wxWindow *parent, wxWindowID id, const wxString &title,
                       const wxPoint &position, const wxSize &size, long style)
    : wxFrame(parent, id, title, position, size, style, title) {
    SetName("vond frame " + title);
    if (const wxIconBundle *icons = get_app_icons()) SetIcons(*icons);
}

const wxIconBundle *get_app_icons() {
    return icons_set ? &app_icons() : nullptr;
}

void add_app_icon(const wxIcon &icon) {
    app_icons().AddIcon(icon);
    icons_set = 1;
}
