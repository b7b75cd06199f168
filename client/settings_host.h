// What the settings application needs of the main window beyond its
// widgets: the work a changed setting leaves to the window (button images,
// the layout, the stats bar, the scroll bar) and bringing every window in
// step with a record. GUI thread only.
#pragma once

class vond_settings_host {
  public:
    virtual void rebuild_button_images() = 0;
    // The layout waits for the next tick.
    virtual void request_layout() = 0;
    virtual void apply_stats_bar_flags() = 0;
    // The map and the group display move to the new layout.
    virtual void layout_change() = 0;
    virtual void apply_scrollbar_setting() = 0;
    virtual void sync_all_settings() = 0;

  protected:
    ~vond_settings_host() = default;
};
