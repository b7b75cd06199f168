// vond_group_display: the members of the player's group, one row each with
// the name and bars for health, mana and movement. The server sends the whole
// list in a "group" tag whenever it changes. The row drawing is shared with
// the stats bar's group-row modes. GUI thread only.
#pragma once

#include "display/embedded_window.h"
#include "display/main_display.h"
#include "runtime/fixed_string.h"

#include <cstdint>
#include <memory>
#include <vector>

struct vond_accessible_state;

struct vond_group_member {
    int32_t hp = 0, hp_max = 0;
    int32_t mana = 0, mana_max = 0;
    int32_t move = 0, move_max = 0;
    // 0 normal row; 1 compact ('.' before the name); 2 compact, starts the
    // second block ('-' before the name).
    int32_t kind = 0;
    vond_fixed_string name;
};

class vond_display_host;
class vond_glyph_font;

// What member rows are drawn with: the UI font (NULL: no names), the group
// display setting (1 the bars stacked beside the name, else side by side
// under it) and whether the bars fill from the other end.
struct vond_member_row_style {
    const vond_glyph_font *font = nullptr;
    int32_t group_status_display = 1;
    int32_t inverted_bars = 1;
};

// One member row at (x, y), w wide and r high. mode 1: the display sits in
// the side column; other modes: embedded in the text area.
void draw_member_row(const vond_group_member &member, const vond_member_row_style &style,
                     vond_bitmap &target, int x, int y, int w, int r, int mode);
// One bar of length L and height H filled value / max (64-bit, clamped).
void draw_bar(vond_bitmap &target, int value, int max, int x, int y, int L, int H, int mode,
              int inverted, int side_by_side, const vond_rgb &body, const vond_rgb &top);

class vond_group_display : public vond_embedded_window, public vond_docked_panel {
  public:
    // A payload may carry over a thousand lines; rows past this many are not
    // shown, so the display never outgrows the window.
    static constexpr int max_rows = 24;

    // host takes the focus hand-back.
    vond_group_display(wxWindow *parent, vond_display_host &host, wxWindowID id,
                       const wxString &name);
    ~vond_group_display() override;

    void update(bool) override {}
    void render(vond_bitmap &target) override;
    // Hidden, no members.
    virtual void clear();

    // What a screen reader reads: one entry per member with their values.
    void describe(vond_accessible_state &state) const;

    // The "group" tag. 1 when the display changed height.
    int parse_update(const char *data);
    // One member line, or NULL (logged) when a number is bad.
    static std::unique_ptr<vond_group_member> parse_update_line(const char *line);
    int get_desired_height() const;
    // The desired height at the same x and width; in the left-bottom layout
    // the bottom edge stays. 1 when the height changed.
    int fit_height();
    // Row heights from the UI font, then fit and redraw.
    void update_row_heights();
    // The member under window row y, or -1.
    int member_at(int y) const;

    // The settings, pushed when they change. The font is kept, not owned;
    // setting it measures the row heights (update_row_heights). Group
    // display 0 keeps the display hidden when a "group" tag comes; the
    // others and the inverted bars take effect with the next redraw.
    void set_ui_font(const vond_glyph_font *font);
    void set_group_status_display(int setting) { style.group_status_display = setting; }
    void set_inverted_bars(int on) { style.inverted_bars = on; }
    // 0 embedded, 1 left top, 2 left bottom: in the left-bottom layout the
    // display keeps its bottom edge when its height changes.
    void set_layout(int layout) { current_layout = layout; }

    vond_embedded_window *docked_window() override { return this; }
    int docked_desired_height() override { return get_desired_height(); }
    int docked_member_count() override { return int(members.size()); }

    // 1 in the side column, 2 in the main output's text area; 0 until placed.
    int32_t placement = 0;
    std::vector<std::unique_ptr<vond_group_member>> members;
    int32_t tall_height = 24;
    int32_t short_height = 13;

  private:
    void focus_handler(wxFocusEvent &event);
    void mouse_event_handler(wxMouseEvent &event);

    vond_display_host &host;
    vond_member_row_style style;
    int32_t current_layout = 2;

    wxDECLARE_EVENT_TABLE();
};
