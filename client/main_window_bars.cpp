// vond_mw's group display, stats bar and status bar: creating them and
// plugging them into the session. GUI thread only.
#include "client/bar_panels.h"
#include "client/main_window.h"
#include "client/main_window_session.h"
#include "client/window_display_host.h"
#include "display/group_display.h"
#include "display/main_display.h"
#include "display/stats_bar.h"
#include "display/status_bar.h"
#include "display/text_control.h"

namespace {

group_display_panel group_panel_adapter;
stats_bar_display_panel stats_bar_adapter;
status_bar_display_panel status_bar_adapter;
character_config_panel *no_config = nullptr;

// A bar appeared or went: the next tick makes room for it.
void relayout_window() {
    if (g_mw) g_mw->request_layout();
}

} // namespace

void vond_mw::create_bars() {
    group_display = new vond_group_display(this, *display_host, wxID_ANY, "main group display");
    group_display->Hide();
    place_group_display();
    stats_bar = new vond_stats_bar(this, *display_host, wxID_ANY, "main status display");
    stats_bar->border_mask = 15;
    status_bar = new vond_status_bar(this, *display_host, wxID_ANY, "main status bar");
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

void vond_mw::refresh_status_bar() {
    if (status_bar) status_bar->redraw();
}
