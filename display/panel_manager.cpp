/*
 * Stores the rectangle or the show flag first, so that layout() and show() see the new values.
 */
#include "display/panel_manager.h"

void vond_panel_manager::set_geometry(int new_x, int new_y, int new_width, int new_height) {
    x = new_x;
    y = new_y;
    width = new_width;
    height = new_height;
    layout();
}

void vond_panel_manager::set_shown(int flag) {
    shown = flag;
    show(flag != 0);
}
