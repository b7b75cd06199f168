// vond_status_bar: the thin bar that shows, left to right, up to five status
// icons, the sky display, the in-game time of day, the mean ping time and,
// while the main output's scrollback is locked, a padlock that unlocks it
// when clicked. The "skystate" and "icons" tags and the "rcpong" answer to
// the keep-alive drive it. GUI thread only.
#pragma once

#include "display/bar_base.h"
#include "display/sky_display.h"
#include "runtime/fixed_string.h"
#include "runtime/named_colours.h"

#include <cstdint>

class vond_status_bar : public vond_bar_base {
  public:
    static constexpr int icon_count = 5;
    static constexpr int ping_samples = 4;

    // host answers the padlock (the main output's scroll lock).
    vond_status_bar(wxWindow *parent, vond_display_host &host, wxWindowID id, const wxString &name);

    void update(bool size_changed) override;
    void render(vond_bitmap &target) override;
    // No pings, no time, no icons; hidden. The caller shows the sky display
    // per its setting.
    virtual void reset();

    void add_ping_sample(int ms);
    // Icon i is on exactly when text has a '1' at i (before its end).
    void set_icons(const char *text);
    // The "skystate" tag: flags, terrain, minute, time-of-day text.
    void update_sky_display(const char *text);
    void layout();
    // What a pointer at window x would show; NULL for none.
    const char *tooltip_at(int x) const;
    // A mouse event at window x: a left press on the padlock unlocks.
    void handle_pointer(int x, bool left_down);

    int32_t ping = 0;
    int32_t sample_count = 0;
    int32_t next_sample = 0;
    int32_t samples[ping_samples] = {};
    int32_t text_y = 0;
    int32_t ping_x = 0, ping_right = 0;
    int32_t clock_left = 0, clock_right = 0;
    int32_t lock_left = 0, lock_right = 0;
    vond_fixed_string time_text;
    vond_rgb clock_colour{0, 0, 0};
    vond_sky_display *sky = nullptr;
    int32_t icons[icon_count] = {};

  private:
    void mouse_event_handler(wxMouseEvent &event);

    wxDECLARE_EVENT_TABLE();
};
