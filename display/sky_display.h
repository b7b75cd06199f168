// vond_sky_display: the small panel inside the status bar that paints the sky
// for the current minute of the game day: colour, dawn and dusk glows, 200
// stars, sun and moon. The sky turns once over twice the panel's width per
// day. GUI thread only.
#pragma once

#include "display/embedded_window.h"

#include <cstdint>

class vond_sky_display : public vond_embedded_window {
  public:
    static constexpr int star_count = 200;
    static constexpr int minutes_per_day = 1440;

    vond_sky_display(wxWindow *parent, wxWindowID id, const wxString &name);

    void update(bool) override { redraw(); }
    void render(vond_bitmap &target) override;
    bool animation_callback(int) override {
        redraw();
        return true;
    }
    // The minute is taken modulo one day.
    void set_state(int wording, int sky_visible, int overcast, int terrain, int minute);
    const wxString &tooltip() const { return tooltip_text; }

    int32_t wording = 0;
    int32_t sky_visible = 0;
    int32_t overcast = 0;
    int32_t terrain = 0;
    // 0 to 1439.
    int32_t minute = 0;
    double star_x[star_count];
    double star_y[star_count];
    int32_t star_r[star_count];
    int32_t star_g[star_count];
    int32_t star_b[star_count];

  private:
    wxString tooltip_text;
};
