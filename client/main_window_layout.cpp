/*
 * Computes each child's pixel rectangle from the client size and the current record's settings,
 * and moves the automap and group display between parents. do_layout works from the edges inward:
 * the button column on the right, then the map and group column on the left in layouts 1 and 2,
 * then the bottom row. Above the bottom row it stacks the status bar, input line, find bar and
 * stats bar upward, puts the channel bar at the top, and gives the main output what is left.
 * place_automap and place_group_display pick each panel's parent and set what the main output
 * hosts; toggle_docked_map calls place_automap before do_layout, so the main output already knows
 * its docked map when layout forces its update. show_automap only changes visibility.
 */
#include "client/main_window_layout.h"

#include <wx/window.h>

#include "client/rconfig.h"
#include "display/automap_window.h"
#include "display/direction_buttons.h"
#include "display/find_bar.h"
#include "display/fkey_manager.h"
#include "display/group_display.h"
#include "display/hint_buttons.h"
#include "display/input_window.h"
#include "display/main_display.h"
#include "display/panel_manager.h"
#include "display/stats_bar.h"
#include "display/status_bar.h"
#include "display/text_control.h"

namespace {

// Keeps every width and height handed to a child at 1 or more; for example, hint buttons whose top
// is at 134 in a window 100 high get height 1, not -34.
int at_least_one(int value) {
    return value < 1 ? 1 : value;
}

// The panel switches and the side columns' fixed sizes.
const int side_margin = 2;
const int right_column_width = 101; // 97 wide buttons and a 4 pixel gap
const int button_column_x = 99;     // from the right edge
const int direction_pad_width = 97;
const int direction_pad_height = 130;
const int hint_top_below_pad = 134;
const int group_column_width = 160;
const int left_column_without_map = 164;
const int map_group_gap = 10;
const int bottom_bar_height = 46;
const int fkey_bar_width = 358;
const int status_bar_height = 21;
const int stats_bar_row_height = 21;

} // namespace

// True only with an automap present, layout 1 or 2, the map docked and its display on; do_layout
// uses this both to place the map and to start the main column after it.
int main_window_layout::docked_map_in_side_column(const children &c) {
    const int layout = RConfig::GetCurrentLayout();
    return c.automap && (layout == 1 || layout == 2) && RConfig::GetAutomapDocked() &&
           RConfig::GetAutomapDisplay();
}

void main_window_layout::do_layout(const children &c, int last_width, int last_height) {
    vond_input_window *input_window = c.input_window;
    vond_main_display *main_output = c.main_output;
    vond_group_display *group_display = c.group_display;
    vond_stats_bar *stats_bar = c.stats_bar;
    vond_status_bar *status_bar = c.status_bar;
    vond_automap_window *automap = c.automap;
    vond_automap_frame *automap_frame = c.automap_frame;
    vond_fkey_manager *fkey_buttons = c.fkey_buttons;
    vond_direction_buttons *direction_buttons = c.direction_buttons;
    vond_hint_buttons *hint_buttons = c.hint_buttons;
    vond_panel_manager *popup_bar = c.popup_bar;
    vond_panel_manager *channel_bar = c.channel_bar;
    int W = 0, H = 0;
    window.GetClientSize(&W, &H);
    // A zero width or height means the window has no size yet, so the last size passed in stands
    // for both.
    if (!W || !H) {
        W = last_width;
        H = last_height;
    }
    // Negative sizes are kept out of the arithmetic below.
    if (W < 0) W = 0;
    if (H < 0) H = 0;
    const int layout = RConfig::GetCurrentLayout();
    const int side_layout = layout == 1 || layout == 2;
    const int map_w = automap ? automap->get_width() : 0;
    const int map_h = automap ? automap->get_height() : 0;

    // The floating map keeps its frame fitted to it.
    if (automap && automap_frame && !RConfig::GetAutomapDocked()) {
        // A floating map sits at its frame's origin, and the frame's client area is kept to the
        // map's size.
        automap->set_size(0, 0, at_least_one(map_w), at_least_one(map_h));
        automap_frame->keep_client_size(at_least_one(map_w), at_least_one(map_h));
    }

    // Right column: the direction pad over the hint buttons.
    const int directions_on = direction_buttons && RConfig::GetDirectionButtonEnable();
    const int hints_on = hint_buttons && RConfig::GetHintButtonEnable();
    int R = W;
    // R is the right edge of the main column, and the 101-pixel button column is taken if either
    // set of buttons shows; for example, W 800 gives R 699, with the buttons at x 701.
    if (directions_on || hints_on) R = W - right_column_width;
    if (direction_buttons) {
        if (directions_on)
            direction_buttons->set_geometry(W - button_column_x, side_margin, direction_pad_width,
                                            direction_pad_height);
        // Buttons that are switched off still get set_shown(0), so the next layout hides them.
        direction_buttons->set_shown(directions_on);
    }
    if (hint_buttons) {
        // Hints start under the pad when the pad shows, else at the top margin; in a window 600
        // high that gives a height of 466 or 598.
        const int top = directions_on ? hint_top_below_pad : side_margin;
        if (hints_on)
            hint_buttons->set_geometry(W - button_column_x, top, direction_pad_width,
                                       at_least_one(H - top));
        hint_buttons->set_shown(hints_on);
    }

    const int fkeys_on = fkey_buttons && RConfig::GetFkeyButtonDisplay();
    const int popups_on = popup_bar && RConfig::GetPopupDisplay();

    // Left column: the docked map and the group display.
    const int map_in_column = docked_map_in_side_column(c);
    const int group_on = group_display && RConfig::GetGroupStatusDisplay();
    if (side_layout) {
        int group_width = group_column_width;
        int group_top = side_margin;
        const int group_height = group_display ? group_display->get_desired_height() : 0;
        // Layout 1 stacks from the top left, map first and group below it; layout 2 stacks from
        // the bottom, where without a docked map the group ends above the bottom bar whenever that
        // bar shows.
        if (layout == 1) {
            if (map_in_column) {
                automap->set_size(side_margin, side_margin, at_least_one(map_w),
                                  at_least_one(map_h));
                // Example: a 200x150 map puts the group's top at 150 + 2 + 10 = 162, with the
                // group as wide as the map.
                group_top = map_h + side_margin + map_group_gap;
                group_width = map_w;
            }
        } else {
            int bottom =
                fkeys_on || popups_on ? H - bottom_bar_height - side_margin : H - side_margin;
            if (map_in_column) {
                automap->set_size(side_margin, H - side_margin - map_h, at_least_one(map_w),
                                  at_least_one(map_h));
                bottom = H - map_h - side_margin - map_group_gap;
                group_width = map_w;
            }
            // Layout 2 anchors the group by its bottom edge, so its top is that bottom less the
            // group's desired height.
            group_top = bottom - group_height;
        }
        if (group_on) {
            group_display->set_size(side_margin, group_top, at_least_one(group_width),
                                    at_least_one(group_height));
            group_display->redraw();
        }
    }
    int X = 0;
    // The main column starts right of the map (map width plus 4), at 164 when only the group
    // shows, or at 0 in layout 0.
    if (side_layout) X = map_in_column ? map_w + 4 : group_on ? left_column_without_map : 0;
    // If the left column reaches past R, R is pushed to X + 1 so the main width stays 1 rather
    // than going negative; for example, W 150 with hints gives R 49, which X 164 pushes to 165.
    if (X >= R) R = X + 1;
    const int main_width = at_least_one(R - X);

    // Bottom row: the F-key bar, then the popup bar to the right edge.
    int B = H;
    // Both bottom bars share one 46-pixel row; from here on B is the lowest edge still free in the
    // main column.
    if (fkeys_on || popups_on) B = H - bottom_bar_height;
    if (fkey_buttons) {
        if (fkeys_on) fkey_buttons->set_geometry(X, B, fkey_bar_width, bottom_bar_height);
        fkey_buttons->set_shown(fkeys_on);
    }
    // The popup bar follows the F-key bar, or starts at X without it, and runs to the window's
    // right edge; for example, X 204 with F-keys puts the popups at 562, 238 wide in an 800
    // window.
    const int next_x = fkeys_on ? X + fkey_bar_width : X;
    if (popup_bar) {
        if (popups_on)
            popup_bar->set_geometry(next_x, B, at_least_one(W - next_x), bottom_bar_height);
        popup_bar->set_shown(popups_on);
    }

    // The bars show only while playing, but their room is kept whenever
    // they are switched on: the input line stays where it is at login and
    // at disconnect.
    if (status_bar && RConfig::GetStatusBar()) {
        // Example: B 554 becomes 533.
        B -= status_bar_height;
        status_bar->set_size(X, B, main_width, status_bar_height);
        status_bar->redraw();
    }

    const int input_height = RConfig::GetInputHeight();
    // Y is the top of the input line, and each bar placed next moves it up by its own height.
    int Y = B - input_height;
    if (input_window) input_window->set_size(X, Y, main_width, at_least_one(input_height));
    // The find bar takes room only while it is open, directly above the input line.
    if (c.find_bar && c.find_bar->is_open()) {
        const int height = c.find_bar->bar_height();
        Y -= height;
        c.find_bar->SetSize(X, Y, main_width, height);
    }

    if (stats_bar) {
        stats_bar->border_mask = 15;
        stats_bar->show_points = RConfig::GetHpbarEnable();
        stats_bar->show_exp = RConfig::GetExpDisplay();
        stats_bar->show_enemy = RConfig::GetEnemyHpbarEnable();
        if (stats_bar->show_points || stats_bar->show_exp || stats_bar->show_enemy) {
            // The stats bar gets two rows only when both the points and enemy bars show; every
            // other combination fits one 21-pixel row.
            const int height = stats_bar->show_points && stats_bar->show_enemy
                                   ? 2 * stats_bar_row_height
                                   : stats_bar_row_height;
            Y -= height;
            stats_bar->set_size(X, Y, main_width, height);
            stats_bar->layout();
            stats_bar->redraw();
        }
    }

    int channel_height = 0;
    if (channel_bar) {
        if (c.playing && RConfig::GetChannelWindowEnable()) {
            // The channel bar's height is a percentage of the space above the stacked bars; for
            // example, Y 431 at 20 gives 431 * 20 / 100 = 86 with integer division.
            channel_height = at_least_one(Y * RConfig::GetChannelWindowHeight() / 100);
            channel_bar->set_geometry(X, 0, main_width, channel_height);
            channel_bar->set_shown(1);
        } else {
            // When not playing, or when the channel window is switched off, the bar is hidden and
            // channel_height stays 0, so the main output starts at the top.
            channel_bar->set_shown(0);
        }
    }

    if (main_output) {
        // The main output fills from the channel bar down to Y; with the numbers above that is 86
        // to 431, 345 high.
        main_output->set_size(X, channel_height, main_width, at_least_one(Y - channel_height));
        main_output->scroll_unlock();
        // In layout 0 the text area places the docked map and group display.
        if (!side_layout) main_output->force_update();
    }
}

void main_window_layout::place_automap(const children &c) {
    vond_automap_window *automap = c.automap;
    vond_automap_frame *automap_frame = c.automap_frame;
    vond_main_display *main_output = c.main_output;
    if (!automap) return;
    // The character's record may have changed (a login): its cell size.
    if (automap->renderer->cell_size != RConfig::GetAutomapSize())
        automap->set_map_size(RConfig::GetAutomapSize());
    const int layout = RConfig::GetCurrentLayout();
    const int display = RConfig::GetAutomapDisplay();
    if (RConfig::GetAutomapDocked()) {
        const int side_layout = layout == 1 || layout == 2;
        // In layouts 1 and 2, or with no main output, the docked map becomes a child of the main
        // window; in layout 0 it becomes a child of the main output's text control.
        wxWindow *parent =
            side_layout || !main_output ? &window : static_cast<wxWindow *>(main_output->textctrl);
        if (automap->GetParent() != parent) automap->Reparent(parent);
        // Only in layout 0 does the main output carry the map, which its force_update then
        // positions.
        if (main_output) main_output->docked_automap = side_layout ? nullptr : automap;
        // The frame is hidden whenever the map is docked.
        if (automap_frame) automap_frame->Hide();
        // Back from the frame, which may have squeezed it: its own size.
        automap->set_client_size(automap->get_width(), automap->get_height());
        automap->Show(display != 0);
    } else {
        // Once the map floats, the main output no longer hosts it.
        if (main_output) main_output->docked_automap = nullptr;
        if (automap_frame) {
            if (automap->GetParent() != automap_frame) automap->Reparent(automap_frame);
            const int w = at_least_one(automap->get_width());
            const int h = at_least_one(automap->get_height());
            automap->set_size(0, 0, w, h);
            // Shown, then sized: GTK maps a frame without a resize border
            // at what it makes of a size given while hidden, not at that
            // size.
            automap_frame->Show(display != 0);
            automap_frame->keep_client_size(w, h);
            automap_frame->Refresh();
        }
        automap->Show(display != 0);
    }
    // Every placement ends with a main output update, docked or floating.
    if (main_output) main_output->force_update();
}

void main_window_layout::place_group_display(const children &c) {
    vond_group_display *group_display = c.group_display;
    vond_main_display *main_output = c.main_output;
    if (!group_display) return;
    const int layout = RConfig::GetCurrentLayout();
    // Uses the same parent rule as the map: the window for layouts 1 and 2 or when there is no
    // main output, the text control for layout 0; placement records which, 1 or 2.
    if ((layout == 1 || layout == 2) || !main_output) {
        if (group_display->GetParent() != &window) group_display->Reparent(&window);
        if (main_output) main_output->docked_group = nullptr;
        group_display->placement = 1;
    } else {
        if (group_display->GetParent() != main_output->textctrl)
            group_display->Reparent(main_output->textctrl);
        main_output->docked_group = group_display;
        group_display->placement = 2;
    }
}

void main_window_layout::show_automap(const children &c) {
    vond_automap_window *automap = c.automap;
    vond_automap_frame *automap_frame = c.automap_frame;
    vond_main_display *main_output = c.main_output;
    const int display = RConfig::GetAutomapDisplay();
    if (automap) automap->Show(display != 0);
    // The frame shows only for a displayed map that is not docked.
    if (automap_frame) automap_frame->Show(display && !RConfig::GetAutomapDocked());
    // In layout 0 the text area decides (the map shows only while playing).
    if (main_output) main_output->force_update();
}
