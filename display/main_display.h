// vond_main_display: the main output, the ANSI display that shows the game's
// text. When the main window docks the automap and the group display into
// the text area, every layout pass places them in the top-right corner of
// the text control, the automap first and the group display below it.
#pragma once

#include "display/ansi_display.h"
#include "display/line_listener.h"

class vond_fixed_string;

// What the main display needs of a panel docked into its text area. The
// automap window and the group display implement it.
class vond_docked_panel {
  public:
    virtual ~vond_docked_panel() = default;
    virtual vond_embedded_window *docked_window() = 0;
    // The automap's cell size in pixels.
    virtual int docked_cell_size() { return 0; }
    // The group display's desired height and whether it has members.
    virtual int docked_desired_height() { return 0; }
    virtual int docked_member_count() { return 0; }
};

class vond_main_display : public vond_ansi_display {
  public:
    vond_main_display(wxWindow *parent, vond_display_host &host, wxWindowID id,
                      const wxString &name);

    // The settings the layout pass reads, pushed when they change: the
    // scroll bar, and whether the docked map and group display may show.
    // Each takes effect with the next update.
    void set_scrollbar_enable(int on) { scrollbar_enable = on ? 1 : 0; }
    void set_automap_display(int on) { automap_display = on; }
    void set_group_status_display(int setting) { group_status_display = setting; }

    // The layout pass: the ANSI display's layout when the scroll-bar setting
    // changed or the size did, then the docked panels.
    void update(bool size_changed) override;
    void process_line(const char *line) override;

    // Set and cleared by the main window when it docks or undocks them.
    vond_docked_panel *docked_automap = nullptr;
    vond_docked_panel *docked_group = nullptr;
    // Hears every line shown; null while nobody listens.
    vond_line_listener *line_listener = nullptr;

  private:
    int32_t scrollbar_enable = 1;
    int32_t automap_display = 1;
    int32_t group_status_display = 1;
};

// Matches text against pattern, where '*' matches the shortest run after
// which the pattern goes on matching. The text of each inner '*' is appended
// to the next capture in turn; a final '*' takes the rest of the line (up to
// a line feed) as the current capture. NULL captures are skipped. 1 on match.
int vond_wildcard_match(const char *pattern, const char *text, vond_fixed_string *capture1,
                        vond_fixed_string *capture2, vond_fixed_string *capture3,
                        vond_fixed_string *capture4);
