// The group display, the stats bar and the status bar as the game session
// sees them: adapters that plug the three windows into the session's panel
// set. Each holds its window, which outlives it. GUI thread only.
#pragma once

#include "client/session_panels.h"

class vond_group_display;
class vond_stats_bar;
class vond_status_bar;

// Called when a bar appears or goes, so the window makes room for it.
class bar_layout_listener {
  public:
    virtual ~bar_layout_listener() = default;
    virtual void bar_shown_or_hidden() = 0;
};

class group_display_panel : public group_panel {
  public:
    explicit group_display_panel(vond_group_display &display) : display(display) {}
    void parse_update(const char *data) override;
    void reset_and_hide() override;

  private:
    vond_group_display &display;
};

class stats_bar_display_panel : public stats_bar_panel {
  public:
    stats_bar_display_panel(vond_stats_bar &bar, bar_layout_listener &layout)
        : bar(bar), layout(layout) {}
    // The values into the bar (a new layout when its flags changed), redraw.
    void refresh() override;
    void show(int on) override;
    void reset() override;

  private:
    void copy_values();

    vond_stats_bar &bar;
    bar_layout_listener &layout;
};

class status_bar_display_panel : public status_bar_panel {
  public:
    // The sky setting is read from config.
    status_bar_display_panel(vond_status_bar &bar, bar_layout_listener &layout,
                             character_config_panel &config)
        : bar(bar), layout(layout), config(config) {}
    void add_ping_sample(int ms) override;
    void refresh() override;
    void update_sky_display(const char *text) override;
    void set_icons(const char *text) override;
    void show(int on) override;
    void show_sky(int on) override;
    // Reset and hidden; the sky display follows its setting.
    void reset_and_hide() override;

  private:
    vond_status_bar &bar;
    bar_layout_listener &layout;
    character_config_panel &config;
};
