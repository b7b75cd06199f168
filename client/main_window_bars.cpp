// vond_mw's group display, stats bar and status bar: made with the window
// (the layout places them). GUI thread only.
#include "client/main_window.h"
#include "client/window_display_host.h"
#include "display/group_display.h"
#include "display/main_display.h"
#include "display/stats_bar.h"
#include "display/status_bar.h"
#include "display/text_control.h"

void vond_mw::create_bars() {
    group_display = new vond_group_display(this, *display_host, wxID_ANY, "main group display");
    group_display->Hide();
    place_group_display();
    stats_bar = new vond_stats_bar(this, *display_host, wxID_ANY, "main status display");
    stats_bar->border_mask = 15;
    status_bar = new vond_status_bar(this, *display_host, wxID_ANY, "main status bar");
}

void vond_mw::refresh_status_bar() {
    if (status_bar) status_bar->redraw();
}
