// vond_gauge: a minimal horizontal gauge that fills a share of its width,
// given in percent, in one colour and the rest in another. It repaints only
// when the value differs from the one last drawn.
#pragma once

#include "display/embedded_window.h"

class vond_gauge : public vond_embedded_window {
  public:
    vond_gauge(wxWindow *parent, wxWindowID id, const wxString &name);

    void update(bool size_changed) override;
    void render(vond_bitmap &target) override;

    // No repaint.
    void set_fill_colour(int r, int g, int b) { fill_colour = vond_rgb{r, g, b}; }
    void set_empty_colour(int r, int g, int b) { empty_colour = vond_rgb{r, g, b}; }
    // Stores the value and repaints when it differs from the one drawn.
    void set_value(double percent);
    void set_value_quietly(double percent) { value = percent; }
    void refresh_if_changed();

    double get_value() const { return value; }
    double get_drawn_value() const { return drawn_value; }

  private:
    double drawn_value = -1.0;
    double value = 0.0;
    vond_rgb fill_colour{0, 255, 0};
    vond_rgb empty_colour{0, 0, 0};
};
