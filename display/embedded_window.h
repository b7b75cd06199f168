// vond_embedded_window: base of every custom-drawn widget. It renders the
// whole window into a private back buffer on paint and blits it in one piece
// through its screen image (which copies only the rows that changed),
// and it keeps the one global animation list that the main window's 20 ms
// timer advances through tick_animations. Also the standard flash: 16 steps
// of 200 ms, the frame black on even steps and white on odd ones.
#pragma once

#include "display/bitmap.h"
#include "display/screen_image.h"

#include <cstdint>
#include <memory>
#include <wx/window.h>

class vond_embedded_window : public wxWindow {
  public:
    static constexpr int flash_steps = 16;
    static constexpr int flash_step_ms = 200;

    // Each dimension of the initial back buffer is at least 1.
    vond_embedded_window(wxWindow *parent, wxWindowID id, const wxString &name,
                         const wxPoint &position, const wxSize &size, long style);
    ~vond_embedded_window() override;

    // Recompute layout-dependent state after a size or content change.
    virtual void update(bool size_changed) = 0;
    // Draw the whole window into target (the back buffer).
    virtual void render(vond_bitmap &target) = 0;
    // Advance an animation; false takes the window off the animation list.
    virtual bool animation_callback(int elapsed_ms);
    // Whether the next step changes anything; a window that stays on the
    // list with nothing to show (the automap) says false meanwhile.
    virtual bool animation_active() const { return true; }
    // Sizes of 0 or less become 1; the back buffer is replaced only when the
    // size really changes, and update() is told whether it was.
    virtual void set_size(int x, int y, int width, int height);
    virtual void set_client_size(int width, int height);
    virtual void force_update();

    void Refresh(bool eraseBackground = true, const wxRect *rect = NULL) override;
    // Asks for a repaint of the whole window without erasing the background.
    void redraw();

    void register_animation();
    void unregister_animation();
    bool is_animating() const { return on_animation_list; }
    // Called with 20 by the main window's timer. Survives callbacks that
    // register, unregister or destroy windows during the walk.
    static void tick_animations(int elapsed_ms);
    // Whether any window on the animation list has a step to show.
    static bool any_animating();

    // The standard flash. start_flash restarts a running one from 16.
    void start_flash();
    // One step of the standard flash as an animation_callback.
    bool flash_tick(int elapsed_ms);
    bool is_flashing() const { return flash_steps_left > 0; }
    // The frame colour while flashing: white on odd steps, black on even.
    vond_rgb flash_frame_colour() const {
        return (flash_steps_left & 1) ? vond_rgb{255, 255, 255} : vond_rgb{0, 0, 0};
    }
    int get_flash_steps_left() const { return flash_steps_left; }

    // The panel the player moved the keyboard focus to with the panel keys,
    // or null: it keeps the focus its own focus handler would hand back to
    // the input line, and shows a frame while it has it.
    static vond_embedded_window *keyboard_panel();
    static void set_keyboard_panel(vond_embedded_window *panel);

    vond_bitmap &backing_bitmap() { return *backing; }
    // What the last paint put on the screen.
    const vond_screen_image &screen_image() const { return screen; }

  protected:
    // Renders and blits when the window is shown; a hidden window paints
    // nothing. Needs a native paint in progress when shown.
    void paint_window();
    void paint_handler(wxPaintEvent &event);
    void size_handler(wxSizeEvent &event);
    void erase_background_handler(wxEraseEvent &event);
    // Makes text the window's tool tip, none when empty. The toolkit is told
    // only when the text changes, since every pointer motion asks.
    void show_tooltip(const wxString &text);

    std::unique_ptr<vond_bitmap> backing;
    // The back buffer in the screen's format; only changed rows are copied.
    vond_screen_image screen;
    vond_embedded_window *next_animating = nullptr;
    int32_t flash_shown_step = 0;
    int32_t flash_steps_left = 0;
    int32_t flash_elapsed = 0;
    int32_t flash_interval = flash_step_ms;

  private:
    void resize_to(int x, int y, int width, int height, int size_flags);

    bool on_animation_list = false;
    wxString tooltip_shown;
    wxDECLARE_EVENT_TABLE();
};
