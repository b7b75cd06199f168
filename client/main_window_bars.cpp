// vond_mw's group display, stats bar and status bar: creating them, plugging
// them into the session, and their places until the full layout exists.
// GUI thread only.
#include "client/bar_panels.h"
#include "client/main_window.h"
#include "client/main_window_session.h"
#include "display/group_display.h"
#include "display/main_display.h"
#include "display/stats_bar.h"
#include "display/status_bar.h"
#include "display/text_control.h"

namespace {

// Heights of the two bars in the main window.
const int status_bar_height = 21;
const int stats_bar_row_height = 21;

group_display_panel group_panel_adapter;
stats_bar_display_panel stats_bar_adapter;
status_bar_display_panel status_bar_adapter;
character_config_panel *no_config = nullptr;

void relayout_window() {
    if (g_mw) g_mw->place_text_windows();
}

} // namespace

void vond_mw::create_bars() {
    // Until the side columns exist the group display lives in the main
    // output's text area, which places it in its top-right corner.
    wxWindow *group_parent = main_output ? static_cast<wxWindow *>(main_output->textctrl) : this;
    group_display = new vond_group_display(group_parent, wxID_ANY, "main group display");
    if (main_output) {
        group_display->placement = 2;
        main_output->docked_group = group_display;
    }
    stats_bar = new vond_stats_bar(this, wxID_ANY, "main status display");
    stats_bar->border_mask = 15;
    status_bar = new vond_status_bar(this, wxID_ANY, "main status bar");
}

void vond_mw::attach_bar_panels() {
    group_panel_adapter.display = group_display;
    stats_bar_adapter.bar = stats_bar;
    stats_bar_adapter.relayout = relayout_window;
    status_bar_adapter.bar = status_bar;
    status_bar_adapter.relayout = relayout_window;
    status_bar_adapter.config = session_parts ? &session_parts->panels.config : &no_config;
    if (!session_parts) return;
    session_panels &panels = session_parts->panels;
    panels.group = &group_panel_adapter;
    panels.stats_bar = &stats_bar_adapter;
    panels.status_bar = &status_bar_adapter;
}

int vond_mw::place_status_bar(int width, int bottom) {
    if (!status_bar || !status_bar->IsShown()) return bottom;
    bottom -= status_bar_height;
    status_bar->set_size(0, bottom, width, status_bar_height);
    status_bar->redraw();
    return bottom;
}

int vond_mw::place_stats_bar(int width, int bottom) {
    if (!stats_bar || !stats_bar->IsShown()) return bottom;
    const int height = stats_bar->show_points && stats_bar->show_enemy ? 2 * stats_bar_row_height
                                                                       : stats_bar_row_height;
    bottom -= height;
    stats_bar->set_size(0, bottom, width, height);
    stats_bar->redraw();
    return bottom;
}

void vond_mw::refresh_status_bar() {
    if (status_bar) status_bar->redraw();
}
