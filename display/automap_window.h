// vond_automap_window: the automap panel, a 20-pixel title bar (the area
// name, or "Combat!" during a fight) and a frame in the theme's colour around
// the drawing area, vond_automap_renderer. It stays on the animation list and
// drives the renderer's scroll and pulse and its own frame flash from the
// main window's tick. vond_automap_frame: the small floating frame that holds
// the panel when the map is not docked. GUI thread only.
#pragma once

#include <wx/frame.h>

#include "display/automap_renderer.h"
#include "display/embedded_window.h"
#include "display/kept_geometry.h"
#include "display/main_display.h"
#include "runtime/fixed_string.h"

class vond_automap_window : public vond_embedded_window, public vond_docked_panel {
  public:
    static constexpr int title_height = 20;

    // host answers the session state and the focus hand-back, and the
    // renderer's requests.
    vond_automap_window(wxWindow *parent, vond_display_host &host, wxWindowID id,
                        const wxString &name);

    void update(bool) override {}
    void render(vond_bitmap &target) override;
    bool animation_callback(int elapsed_ms) override;
    bool animation_active() const override;

    // Client size from the renderer's view size; the renderer below the title.
    void relayout();
    // Cell size n (made odd and bounded), e.g. from the menu or the stored
    // setting.
    void set_map_size(int n);
    void zoom_in();
    void zoom_out();
    int get_width() const;
    int get_height() const;
    void set_combat(const char *data);
    void clear_combat(const char *data);
    void set_area_name(const char *text);
    // On disconnect: no combat, no area name, an empty map.
    void reset();
    void theme_changed() { redraw(); }
    void ui_font_changed() { redraw(); }
    void font_changed() { redraw(); }
    // The title's UI font and the compass labels' text font (NULL: none);
    // kept, not owned. Both redraw.
    void set_fonts(const vond_glyph_font *ui_font, const vond_glyph_font *text_font);

    void focus_handler(wxFocusEvent &event);

    // Docked into the main output's text area.
    vond_embedded_window *docked_window() override { return this; }
    int docked_cell_size() override { return renderer->cell_size; }

    vond_automap_renderer *renderer; // a child window, owned by the toolkit
    vond_fixed_string area_name;
    int32_t combat = 0;

  private:
    vond_display_host &host;
    const vond_glyph_font *ui_font = nullptr;

    wxDECLARE_EVENT_TABLE();
};

class vond_automap_frame : public wxFrame {
  public:
    // Caption, system menu, minimise and close boxes, tool window floating
    // on its parent; no resize border, no maximise box.
    static constexpr long frame_style = wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX |
                                        wxCLIP_CHILDREN | wxFRAME_TOOL_WINDOW |
                                        wxFRAME_FLOAT_ON_PARENT;

    vond_automap_frame(wxWindow *parent, wxWindowID id, const wxString &title,
                       const wxPoint &position, const wxSize &size);

    // Gives the frame a client area of width by height and keeps it. GTK
    // maps a frame before it knows the window manager's decorations and
    // then keeps the outer size, which shrinks the client area: the kept
    // size is set again once the decorations are known.
    void keep_client_size(int width, int height);

    // The close box hides the map; the owner switches the map display off.
    // The frame itself is never destroyed by the player.
    void close_handler(wxCloseEvent &event);
    void (*on_close)(void *user) = nullptr;
    void *on_close_user = nullptr;

  private:
    vond_kept_geometry kept{*this, vond_kept_geometry::keep_always};

    wxDECLARE_EVENT_TABLE();
};
