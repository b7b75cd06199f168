/*
 * Passes each shown line to an optional listener and, on each layout pass, refreshes the scroll
 * bar when needed, then places the docked automap and the group display at the top right of the
 * text control, with the group display under the map.
 */
#include "display/main_display.h"

#include "display/display_host.h"
#include "display/text_control.h"

vond_main_display::vond_main_display(wxWindow *parent, vond_display_host &host, wxWindowID id,
                                     const wxString &name)
    : vond_ansi_display(parent, host, id, name) {}

// With no listener attached, the line goes nowhere from here.
void vond_main_display::process_line(const char *line) {
    if (line_listener) line_listener->line_shown(line);
}

namespace {

// Keeps window sizes at 1 pixel or more, so a docked panel that reports 0 still gets a size.
int at_least_one(int v) {
    return v < 1 ? 1 : v;
}

} // namespace

void vond_main_display::update(bool size_changed) {
    const int setting = scrollbar_enable;
    if (scrollbar_shown != setting || size_changed) {
        set_scrollbar_shown(setting);
        layout();
    }
    int w = 0, h = 0;
    textctrl->GetSize(&w, &h);
    // These defaults apply when no map is docked: a column a fifth of the width, about 10 pixels
    // from the right and the top. For w = 500 it is 100 wide at x = 390.
    int group_width = w / 5;
    int x = w - w / 5 - 10;
    int y = 10;

    if (docked_automap) {
        vond_embedded_window *map = docked_automap->docked_window();
        const int s = docked_automap->docked_cell_size();
        int aw = 0, ah = 0;
        if (map) map->GetSize(&aw, &ah);
        // With a map, for w = 500, aw = 200 and s = 4, x is 292 and y is 8, and the group display
        // takes the map's width.
        x = w - aw - 2 * s;
        y = 2 * s;
        group_width = aw;
        if (map && map->GetParent() == textctrl) {
            map->set_size(x, 2 * s, at_least_one(aw), at_least_one(ah));
            if (host.is_playing()) {
                if (automap_display) {
                    map->Show();
                    y += ah + 10;
                } else {
                    map->Hide();
                }
            } else {
                map->Hide();
            }
        }
    }
    if (docked_group) {
        vond_embedded_window *group = docked_group->docked_window();
        if (group && group->GetParent() == textctrl) {
            if (group_status_display == 0 || docked_group->docked_member_count() == 0)
                group->Hide();
            group->set_size(x, y, at_least_one(group_width),
                            at_least_one(docked_group->docked_desired_height()));
        }
    }
}
