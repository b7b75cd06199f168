// The group display, the stats bar and the status bar as the game session
// sees them: adapters that plug the three windows into the session's panel
// set. Each does nothing while it has no window. GUI thread only.
#pragma once

#include "client/session_panels.h"

class vond_group_display;
class vond_stats_bar;
class vond_status_bar;

class group_display_panel : public group_panel {
  public:
    void parse_update(const char *data) override;
    void reset_and_hide() override;

    vond_group_display *display = nullptr;
};

class stats_bar_display_panel : public stats_bar_panel {
  public:
    // The values into the bar (a new layout when its flags changed), redraw.
    void refresh() override;
    void show(int on) override;
    void reset() override;

    vond_stats_bar *bar = nullptr;
    // Called when the bar appears or goes, so the window makes room for it.
    void (*relayout)() = nullptr;

  private:
    void copy_values();
};

class status_bar_display_panel : public status_bar_panel {
  public:
    void add_ping_sample(int ms) override;
    void refresh() override;
    void update_sky_display(const char *text) override;
    void set_icons(const char *text) override;
    void show(int on) override;
    void show_sky(int on) override;
    // Reset and hidden; the sky display follows its setting.
    void reset_and_hide() override;

    vond_status_bar *bar = nullptr;
    // Where the sky setting is read.
    character_config_panel **config = nullptr;
    void (*relayout)() = nullptr;
};
