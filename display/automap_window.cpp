/*
 * Builds the automap panel around a renderer child. The panel's size is the renderer's view plus a
 * one-pixel frame and the title bar, and each change of cell size goes to the renderer first and
 * then to relayout, so the two windows agree. The tick forwards to the renderer's animate and to
 * the frame flash, and the panel counts as active while either runs. render paints only the title
 * and the frame; the renderer paints the map inside them. vond_automap_frame hides on a close that
 * can be vetoed and calls on_close instead of being destroyed.
 */
#include "display/automap_window.h"

#include "display/accessible_panel.h"
#include <algorithm>

#include "display/colour_themes.h"
#include "display/display_host.h"
#include "display/glyph_font.h"

// Any change to the flags in frame_style fails the build.
static_assert(vond_automap_frame::frame_style == 0x20401C0C, "automap frame style");

// clang-format off
wxBEGIN_EVENT_TABLE(vond_automap_window, vond_embedded_window)
    EVT_SET_FOCUS(vond_automap_window::focus_handler)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(vond_automap_frame, wxFrame)
    EVT_CLOSE(vond_automap_frame::close_handler)
wxEND_EVENT_TABLE()
    // clang-format on

    vond_automap_window::vond_automap_window(wxWindow *parent, vond_display_host &host,
                                             wxWindowID id, const wxString &name)
    : vond_embedded_window(parent, id, name, wxDefaultPosition, wxSize(1, 1), 0), host(host) {
    // The renderer must exist before relayout, which reads its view size.
    renderer = new vond_automap_renderer(this, host, id, name + " renderer");
    area_name.clear();
    combat = 0;
    relayout();
    // The lambda reads combat and area_name through this, so it gives their values at the time it
    // is called.
    auto describe = [this](vond_accessible_state &state) {
        state.role = vond_accessible_role::image;
        state.name = "Map";
        state.value = combat ? "Combat!" : area_name.text();
    };
    vond_accessible_attach(this, describe);
    vond_accessible_attach(renderer, describe);
    register_animation();
}

void vond_automap_window::relayout() {
    const int v = renderer->view_size;
    set_client_size(get_width(), get_height());
    // The renderer sits at x 1, below the title and its divider line at title_height + 1. At view
    // 165 the panel is 167 by 188.
    renderer->set_size(1, title_height + 2, v, v);
    redraw();
    renderer->redraw();
}

void vond_automap_window::set_map_size(int n) {
    // The renderer clamps n, so relayout uses the size actually in effect.
    renderer->set_cell_size(n);
    relayout();
}

void vond_automap_window::zoom_in() {
    renderer->zoom_in();
    relayout();
}

void vond_automap_window::zoom_out() {
    renderer->zoom_out();
    relayout();
}

// The map's own size, whatever a parent has made of the window: a frame
// squeezes its only child to its client area.
int vond_automap_window::get_width() const {
    return renderer->view_size + 2;
}

int vond_automap_window::get_height() const {
    return renderer->view_size + title_height + 3;
}

void vond_automap_window::set_combat(const char *) {
    combat = 1;
    redraw();
}

void vond_automap_window::clear_combat(const char *) {
    combat = 0;
    redraw();
}

void vond_automap_window::set_area_name(const char *text) {
    area_name.clear();
    area_name.append(text);
    redraw();
}

void vond_automap_window::reset() {
    combat = 0;
    area_name.clear();
    renderer->clear_map();
    redraw();
}

bool vond_automap_window::animation_callback(int elapsed_ms) {
    renderer->animate();
    flash_tick(elapsed_ms);
    return true;
}

bool vond_automap_window::animation_active() const {
    return renderer->animating || is_flashing();
}

void vond_automap_window::render(vond_bitmap &target) {
    const int width = target.GetWidth(), height = target.GetHeight();
    const vond_rgb black = {0, 0, 0}, white = {255, 255, 255};
    target.DrawFilledRectangle(1, 1, width - 2, title_height, black);
    if (const vond_glyph_font *font = ui_font) {
        int combat_width = 0, combat_height = 0;
        font->measure_text("Combat!", &combat_width, &combat_height);
        // The label is placed from the width of "Combat!", so the idle "  Map  " and the combat
        // label share one centred x, never below 5; the area name starts at x 4 instead.
        int x = std::max(width / 2 - combat_width / 2, 5);
        int y = (title_height - combat_height) / 2 + 1;
        if (!host.is_playing())
            target.DrawTextTransparent(*font, "  Map  ", x, y, white);
        else if (combat)
            target.DrawTextTransparent(*font, "Combat!", x, y, vond_rgb{255, 128, 128});
        else
            target.DrawTextTransparent(*font, area_name.text(), 4, y, white);
    }
    // During a flash, the outline and the title divider take the flash colour instead of the theme
    // slot.
    const vond_rgb frame = is_flashing() ? flash_frame_colour() : theme_color(slot_automap_frame);
    target.DrawOutline(frame, width, height);
    target.DrawLine(0, title_height + 1, width - 1, title_height + 1, frame);
}

void vond_automap_window::set_fonts(const vond_glyph_font *title_font,
                                    const vond_glyph_font *text_font) {
    ui_font = title_font;
    // The text font serves only the compass labels, so it goes to the renderer, and both windows
    // redraw.
    renderer->set_text_font(text_font);
    redraw();
    renderer->redraw();
}

void vond_automap_window::focus_handler(wxFocusEvent &event) {
    if (!host.transfer_focus_main(this)) event.Skip();
}

vond_automap_frame::vond_automap_frame(wxWindow *parent, wxWindowID id, const wxString &title,
                                       const wxPoint &position, const wxSize &size)
    : wxFrame(parent, id, title, position, size, frame_style) {
    SetBackgroundColour(*wxBLACK);
}

void vond_automap_frame::keep_client_size(int width, int height) {
    kept.keep_client_size(width, height);
}

void vond_automap_frame::close_handler(wxCloseEvent &event) {
    if (!event.CanVeto()) {
        // The toolkit insists (the main window is going): let it go.
        event.Skip();
        return;
    }
    // A veto keeps the frame alive; it is hidden, and on_close, if set, is called with
    // on_close_user after the hide.
    event.Veto();
    Hide();
    if (on_close) on_close(on_close_user);
}
