// vond_stats_bar: the player's health, mana and movement as three bars with
// number labels, up to eight experience values as one layered bar, and the
// current enemy's health with its name. The "hp", "xpp" and "enemyhp" tags
// write its values; the main window sets its flags and border. GUI thread
// only.
#pragma once

#include "display/bar_base.h"
#include "runtime/fixed_string.h"

#include <cstdint>

struct vond_accessible_state;

class vond_stats_bar : public vond_bar_base {
  public:
    vond_stats_bar(wxWindow *parent, vond_display_host &host, wxWindowID id, const wxString &name);

    // The layout (mode 0).
    void update(bool size_changed) override;
    void render(vond_bitmap &target) override;
    virtual void set_mode(int new_mode) { mode = new_mode; }
    // Values back to their start; hidden.
    virtual void reset();
    void sort_exp_values();
    void layout();
    // The tooltip for a window position; NULL for none.
    const char *tooltip_at(int x, int y) const;
    // What a screen reader reads: each bar's value.
    void describe(vond_accessible_state &state) const;

    int32_t hp = -1, hp_max = 1, mana = -1, mana_max = 1, move = -1, move_max = 1;
    int32_t show_points = 0, show_exp = 0, show_enemy = 0;
    // Tenths of a percent, largest first; 0 ends the list.
    int32_t exp[8] = {};
    vond_fixed_string enemy_name;
    // -1: no enemy.
    int32_t enemy_percent = -1;
    // 0 long labels, 1 short, 2 values only, 3 none.
    int32_t label_style = 0;
    int32_t text_y = 0;
    int32_t hp_x = 0, mana_x = 0, move_x = 0;
    int32_t bar_height = 0;
    int32_t bar_width = 0;
    int32_t bars_y = 0;
    int32_t exp_x = 0;
    int32_t top_row_y = 0;
    int32_t enemy_text_y = 0;

  private:
    void mouse_event_handler(wxMouseEvent &event);

    wxDECLARE_EVENT_TABLE();
};

// One point bar's tick marks: a mark for every multiple of 100 below max at
// x + i * width / max; filled marks (i <= value) above and below the bar,
// white marks across its middle otherwise. Several multiples that share a
// pixel column draw that column once, so the cost follows the width, not max.
void draw_point_ticks(vond_bitmap &target, int value, int max, int x, int width, int bars_y,
                      int bar_height, const vond_rgb &edge, const vond_rgb &body);
