/*
 * A toolkit window that draws into its own backing bitmap through render and copies it to the
 * screen on paint. A shared singly linked list of windows gets animation ticks, walked so that
 * callbacks may unregister or destroy windows mid-walk. One panel at a time gets a two-pixel
 * yellow keyboard frame. start_flash and flash_tick provide a stepped countdown driven by those
 * ticks.
 */
#include "display/embedded_window.h"

#include "display/accessible_panel.h"

#include "runtime/debug_log.h"

#include <algorithm>
#include <wx/dcclient.h>

namespace {

// New windows are pushed at the front, so the most recently registered window is ticked first.
vond_embedded_window *animation_head = nullptr;

// State of the running tick_animations walk, kept where unregistering and
// destruction can see it: the window whose callback runs (cleared if it is
// destroyed) and the one the walk visits next (moved on if it leaves).
bool walking = false;
vond_embedded_window *walk_current = nullptr;
vond_embedded_window *walk_next = nullptr;

// Only one window carries the keyboard frame; its destructor clears this pointer.
vond_embedded_window *keyboard_focus = nullptr;
// Yellow reads against every theme's faces and the black text background.
const vond_rgb keyboard_frame{255, 220, 0};

int at_least_one(int v) {
    return v <= 0 ? 1 : v;
}
// Clamps to 1..max_dimension, so a zero or negative size still gives a 1 by 1 bitmap.
int bitmap_dimension(int v) {
    return std::min(at_least_one(v), vond_bitmap::max_dimension);
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(vond_embedded_window, wxWindow)
    EVT_PAINT(vond_embedded_window::paint_handler)
    EVT_SIZE(vond_embedded_window::size_handler)
    EVT_ERASE_BACKGROUND(vond_embedded_window::erase_background_handler)
wxEND_EVENT_TABLE()
    // clang-format on

    vond_embedded_window::vond_embedded_window(wxWindow *parent, wxWindowID id,
                                               const wxString &name, const wxPoint &position,
                                               const wxSize &size, long style)
    : wxWindow() {
    // Under GTK3 the toolkit would otherwise clear the window before we paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, position, size, style, name);
    backing.reset(
        new vond_bitmap(bitmap_dimension(size.GetWidth()), bitmap_dimension(size.GetHeight())));
}

vond_embedded_window::~vond_embedded_window() {
    // The describer may read the subclass, which is gone already.
    vond_accessible_detach(this);
    // unregister_animation moves walk_next past this window, and clearing walk_current stops a
    // running walk from unregistering a destroyed window.
    unregister_animation();
    if (walk_current == this) walk_current = nullptr;
    if (keyboard_focus == this) keyboard_focus = nullptr;
}

vond_embedded_window *vond_embedded_window::keyboard_panel() {
    return keyboard_focus;
}

void vond_embedded_window::set_keyboard_panel(vond_embedded_window *panel) {
    // Setting the same panel again does nothing; otherwise the old and new panel both redraw so
    // the frame moves.
    if (panel == keyboard_focus) return;
    vond_embedded_window *was = keyboard_focus;
    keyboard_focus = panel;
    if (was) was->redraw();
    if (panel) panel->redraw();
}

bool vond_embedded_window::animation_callback(int) {
    if (debug_log_level > 0)
        vond_client_debug_printf(
            "Error in vond_embedded_window::animation_callback(), this handler "
            "should never be called.\n");
    // Returning false makes tick_animations drop a window that has no animation of its own.
    return false;
}

void vond_embedded_window::resize_to(int x, int y, int width, int height, int size_flags) {
    width = at_least_one(width);
    height = at_least_one(height);
    bool replaced = false;
    // The backing bitmap is replaced only on a size change, and update learns whether it was.
    if (GetSize() != wxSize(width, height)) {
        backing.reset(new vond_bitmap(bitmap_dimension(width), bitmap_dimension(height)));
        replaced = true;
    }
    SetSize(x, y, width, height, size_flags);
    update(replaced);
}

void vond_embedded_window::set_size(int x, int y, int width, int height) {
    resize_to(x, y, width, height, wxSIZE_AUTO);
}

void vond_embedded_window::set_client_size(int width, int height) {
    resize_to(-1, -1, width, height, 0);
}

void vond_embedded_window::force_update() {
    update(true);
}

void vond_embedded_window::Refresh(bool eraseBackground, const wxRect *rect) {
    wxWindow::Refresh(eraseBackground, rect);
}

void vond_embedded_window::redraw() {
    Refresh(false);
}

void vond_embedded_window::register_animation() {
    if (on_animation_list) return;
    next_animating = animation_head;
    animation_head = this;
    on_animation_list = true;
}

void vond_embedded_window::unregister_animation() {
    if (!on_animation_list) return;
    // A walk about to visit this window skips to the following one, so it never reaches a window
    // taken off the list.
    if (walk_next == this) walk_next = next_animating;
    vond_embedded_window **link = &animation_head;
    while (*link && *link != this)
        link = &(*link)->next_animating;
    if (*link) *link = next_animating;
    next_animating = nullptr;
    on_animation_list = false;
}

bool vond_embedded_window::any_animating() {
    for (const vond_embedded_window *w = animation_head; w; w = w->next_animating)
        if (w->animation_active()) return true;
    return false;
}

void vond_embedded_window::tick_animations(int elapsed_ms) {
    if (walking) return; // a callback that ticks again would confuse the walk
    walking = true;
    for (vond_embedded_window *w = animation_head; w; w = walk_next) {
        // Read before the callback, because the callback may unregister w and clear its
        // next_animating.
        walk_next = w->next_animating;
        walk_current = w;
        bool keep = w->animation_callback(elapsed_ms);
        // walk_current is NULL when the callback destroyed the window, so only a living window is
        // unregistered.
        if (!keep && walk_current) walk_current->unregister_animation();
    }
    walk_current = nullptr;
    walk_next = nullptr;
    walking = false;
}

void vond_embedded_window::start_flash() {
    flash_shown_step = 0;
    flash_steps_left = flash_steps;
    flash_elapsed = 0;
    flash_interval = flash_step_ms;
    register_animation();
    // The shown step was just reset to 0, so any nonzero flash_steps redraws at once.
    if (flash_steps_left != flash_shown_step) {
        flash_shown_step = flash_steps_left;
        redraw();
    }
}

bool vond_embedded_window::flash_tick(int elapsed_ms) {
    if (flash_steps_left <= 0) return false;
    flash_elapsed += elapsed_ms;
    if (flash_elapsed >= flash_interval) {
        // A long pause moves one step only; the flash does not catch up.
        flash_elapsed = elapsed_ms < flash_interval ? flash_elapsed - flash_interval : 0;
        --flash_steps_left;
    }
    if (flash_steps_left != flash_shown_step) {
        flash_shown_step = flash_steps_left;
        redraw();
    }
    // Returning false once the count reaches 0 lets tick_animations unregister the window.
    return flash_steps_left > 0;
}

void vond_embedded_window::paint_handler(wxPaintEvent &) {
    paint_window();
}

void vond_embedded_window::paint_window() {
    if (!IsShown()) return;
    wxPaintDC dc(this);
    render(*backing);
    if (keyboard_focus == this) {
        // Two pixels wide: one alone is lost on a button's light bevel.
        const int w = backing->GetWidth(), h = backing->GetHeight();
        // The guard keeps the frame inside small bitmaps: a 2 by 2 backing gets only the outer
        // ring, a 3 by 3 one gets both.
        for (int i = 0; i < 2 && 2 * i < w && 2 * i < h; i++) {
            backing->DrawLine(i, i, w - 1 - i, i, keyboard_frame);
            backing->DrawLine(i, h - 1 - i, w - 1 - i, h - 1 - i, keyboard_frame);
            backing->DrawLine(i, i, i, h - 1 - i, keyboard_frame);
            backing->DrawLine(w - 1 - i, i, w - 1 - i, h - 1 - i, keyboard_frame);
        }
    }
    screen.paint(*backing, dc);
    // What is drawn changed, so may what a reader hears.
    vond_accessible_changed(this);
}

// Size and erase events are consumed without drawing; sizing goes through resize_to.
void vond_embedded_window::size_handler(wxSizeEvent &) {}

void vond_embedded_window::erase_background_handler(wxEraseEvent &) {}

void vond_embedded_window::show_tooltip(const wxString &text) {
    // The same text again does nothing, so the tooltip is not set anew on every call; empty text
    // removes it.
    if (text == tooltip_shown) return;
    tooltip_shown = text;
    if (text.empty())
        UnsetToolTip();
    else
        SetToolTip(text);
}
