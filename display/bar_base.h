// vond_bar_base: the common base of the main window's two horizontal bars
// (status bar and stats bar): a border on the edges of a mask, the standard
// 16-step border flash and the focus hand-back. GUI thread only.
#pragma once

#include "display/embedded_window.h"

#include <cstdint>

class vond_display_host;
class vond_glyph_font;

class vond_bar_base : public vond_embedded_window {
  public:
    // host takes the focus hand-back.
    vond_bar_base(wxWindow *parent, vond_display_host &host, wxWindowID id, const wxString &name);

    bool animation_callback(int elapsed_ms) override;
    // The mask's edges in their normal colours; while flashing the top edge
    // joins and all are white on odd steps, black on even ones.
    void draw_border(vond_bitmap &target, int width, int height);
    void theme_changed();
    // The layout again with the new font, then a redraw.
    void ui_font_changed();
    // The font of the bar's texts (NULL: none drawn); kept, not owned. Lays
    // out anew.
    void set_ui_font(const vond_glyph_font *font);

    // The stats bar's layout mode; 0 for every bar the client shows.
    int32_t mode = 0;
    // 1 top, 2 right, 4 bottom, 8 left; 0 no border.
    int32_t border_mask = 0;

  protected:
    void focus_handler(wxFocusEvent &event);

    vond_display_host &host;
    const vond_glyph_font *ui_font = nullptr;

    wxDECLARE_EVENT_TABLE();
};
