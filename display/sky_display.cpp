/*
 * Paints the sky from the state set_state stores: a colour for the minute of the day, an edge glow
 * around dawn and dusk, fixed stars that fade as the sky brightens, and a sun and moon. Stars are
 * placed once in the constructor. Every horizontal position lies on a circle twice the panel's
 * width, turned by the minute, and only its first width shows.
 */
#include "display/sky_display.h"

#include "display/accessible_panel.h"
#include "runtime/random.h"

#include <algorithm>
#include <cmath>

vond_sky_display::vond_sky_display(wxWindow *parent, wxWindowID id, const wxString &name)
    : vond_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE) {
    // The callback reads tooltip_text at query time, so it reports whatever set_state stored last.
    vond_accessible_attach(this, [this](vond_accessible_state &state) {
        state.role = vond_accessible_role::image;
        state.name = "Sky";
        state.value = std::string(tooltip_text.utf8_str());
    });
    for (int i = 0; i < star_count; i++) {
        star_x[i] = vond_random_double();
        star_y[i] = vond_random_double();
        const int a = 191 + vond_random_number(64);
        int r, g, b;
        // The low two bits are nonzero in three draws of four. The remaining stars are warm, with
        // red at the peak a and the other channels drawn lower.
        if (vond_random_u64() & 3) {
            // Three stars in four are bluish white.
            b = a;
            g = (3 * a + vond_random_number(a)) / 4;
            r = (vond_random_number(g) + 3 * g) / 4;
        } else {
            r = a;
            g = (3 * vond_random_number(a) + a) / 4;
            b = (g + 3 * vond_random_number(g)) / 4;
        }
        star_r[i] = r;
        star_g[i] = g;
        star_b[i] = b;
    }
    tooltip_text = "The current view of the sky is displayed here.";
    SetToolTip(tooltip_text);
}

void vond_sky_display::set_state(int new_wording, int visible, int new_overcast, int new_terrain,
                                 int new_minute) {
    wording = new_wording;
    sky_visible = visible;
    overcast = new_overcast;
    terrain = new_terrain;
    // The server's minute is not range-checked; any value names a time of day.
    minute = ((new_minute % minutes_per_day) + minutes_per_day) % minutes_per_day;
    if (!sky_visible)
        tooltip_text = "You can't see the sky from here.";
    else if (wording == 1)
        tooltip_text = overcast ? "You can see the overcast sky from here."
                                : "You can see the clear sky from here.";
    else
        tooltip_text = overcast ? "It is cloudy and overcast." : "The sky is clear.";
    SetToolTip(tooltip_text);
    redraw();
}

void vond_sky_display::render(vond_bitmap &target) {
    const int W = target.GetWidth();
    const int H = target.GetHeight();
    const vond_rgb edge_white{255, 255, 255};
    if (!sky_visible) {
        target.Clear(vond_rgb{0, 0, 0});
        target.DrawLine(0, 0, 0, H, vond_rgb{160, 160, 160});
        target.DrawLine(W - 1, 0, W - 1, H, vond_rgb{160, 160, 160});
        return;
    }
    const int m = minute;
    // turn is the circle's length in pixels and d how far it has turned; W = 100 at minute 720
    // gives turn = 200 and d = 100.
    const int64_t turn = 2 * int64_t(W);
    const int64_t d = turn * m / minutes_per_day;
    const bool dimmed = overcast || wording == 0;
    const int o = dimmed ? 208 : 255;

    int r = 0, g = 0, b = 0, t = o;
    // Blue rises linearly from minute 360 to its day level, red is a third and green two thirds of
    // it, and star brightness t falls as blue rises. For example, o = 255 at minute 397 gives B =
    // 9435, b = 125, r = 41, g = 83, t = 130.
    auto twilight = [&](int64_t B) {
        b = int(B / 75);
        r = int(B / 225);
        g = 2 * b / 3;
        t = o - b;
    };
    if (m < 360 || m >= 1200) {
        t = o;
    } else if (m < 435) {
        twilight(int64_t(o) * (m - 360));
    } else if (m < 1125) {
        r = o / 3, g = 2 * o / 3, b = o;
        t = 0;
    } else {
        twilight(int64_t(o) * (1200 - m));
    }
    const vond_rgb sky{r, g, b};
    target.Clear(sky);

    int E = -1;
    // E is folded back past 255, so the glow peaks at minute 405 and at minute 1140 and fades
    // toward 0 at both ends of each window.
    if (m >= 330 && m <= 479) E = (m - 330) * 510 / 150;
    if (m >= 1050 && m <= 1229) E = (1230 - m) * 510 / 180;
    if (E > 255) E = 510 - E;
    if (E >= 0) {
        const vond_rgb glow{std::max(E, r), std::max(E / 2, g), std::max(E / 3, b)};
        if (m < 720)
            target.DrawXGradientRectangle(0, 0, W / 8, H, glow, sky);
        else
            target.DrawXGradientRectangle(W - W / 8, 0, W - 1, H, sky, glow);
    }

    const int s = dimmed ? t / 2 : t;
    for (int i = 0; i < star_count; i++) {
        // A star sits at fraction star_x of the circle, shifted by d and wrapped once; positions
        // from W on are not drawn.
        int64_t x = int64_t(std::trunc(double(turn) * star_x[i])) + d;
        if (x > turn) x -= turn;
        if (x >= W) continue;
        const int y = int(std::trunc(2.0 * H * star_y[i]));
        // Each channel is the star's colour scaled by s / o, but never below the sky behind it.
        target.SetPixel(int(x), y, std::max(r, s * star_r[i] / o), std::max(g, s * star_g[i] / o),
                        std::max(b, s * star_b[i] / o));
    }

    const int R = H / 5;
    auto body = [&](int64_t x, const vond_rgb &rim, const vond_rgb &disc) {
        if (x > turn) x -= turn;
        target.DrawFilledCircle(int(x), H / 2, R + 1, rim);
        target.DrawFilledCircle(int(x), H / 2, R, disc);
    };
    // For W = 100 at minute 720, the sun lands at 100 + 142 = 242, which wraps to 42. The moon
    // lands at 142, past the panel.
    const int64_t sun_x = d + 2052 * int64_t(W) / minutes_per_day;
    const int64_t moon_x = d + 612 * int64_t(W) / minutes_per_day;
    if (dimmed) {
        body(sun_x, vond_rgb{208, 208, 208}, vond_rgb{224, 224, 224});
        body(moon_x, vond_rgb{128, 128, 128}, vond_rgb{192, 192, 192});
    } else {
        body(sun_x, vond_rgb{255, 255, 0}, vond_rgb{255, 255, 255});
        body(moon_x, vond_rgb{192, 192, 192}, vond_rgb{255, 255, 255});
    }

    target.DrawLine(0, 0, 0, H, edge_white);
    target.DrawLine(W - 1, 0, W - 1, H, edge_white);
}
