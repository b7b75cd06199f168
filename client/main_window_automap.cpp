// vond_mw's automap: the panel named "main automap", its floating frame, the
// session's interface to it, and its place in the window.
#include "client/main_window.h"
#include "client/main_window_session.h"
#include "client/rconfig.h"
#include "client/session_panels.h"
#include "display/automap_window.h"
#include "display/main_display.h"
#include "display/text_control.h"

namespace {

class automap_of_window : public automap_panel {
  public:
    void process_socket_data(const char *text, int length) override {
        if (vond_automap_renderer *r = renderer()) r->process_socket_data(text, length);
    }
    void walk_failed(const char *text, int) override {
        if (vond_automap_renderer *r = renderer()) r->walk_failed(text);
    }
    void set_area_name(const char *text) override {
        if (vond_automap_window *w = window()) w->set_area_name(text);
    }
    void set_combat(const char *data) override {
        if (vond_automap_window *w = window()) w->set_combat(data);
    }
    void clear_combat(const char *data) override {
        if (vond_automap_window *w = window()) w->clear_combat(data);
    }
    void set_exits(int mask) override {
        if (vond_automap_renderer *r = renderer()) {
            r->exit_mask = mask;
            r->redraw();
        }
    }
    void reset() override {
        if (vond_automap_window *w = window()) w->reset();
        if (g_mw) g_mw->place_automap();
    }

  private:
    static vond_automap_window *window() { return g_mw ? g_mw->automap : nullptr; }
    static vond_automap_renderer *renderer() {
        vond_automap_window *w = window();
        return w ? w->renderer : nullptr;
    }
};

automap_of_window automap_panel_of_window;

// The frame's close box switches the map display off, a setting change the
// next settings report carries.
void automap_frame_closed(void *) {
    current_config().automap_display = 0;
    if (!g_mw) return;
    g_mw->settings_dirty = 1;
    g_mw->place_automap();
}

} // namespace

void vond_mw::create_automap() {
    // Stands in for the full layout's automap placement until it exists: the
    // map docked into the main output's text area (the embedded layout),
    // shown there while playing.
    wxWindow *parent = main_output ? static_cast<wxWindow *>(main_output->textctrl) : this;
    if (!parent) parent = this;
    automap = new vond_automap_window(parent, wxID_ANY, "main automap");
    if (main_output) main_output->docked_automap = automap;
    automap_frame = new vond_automap_frame(this, wxID_ANY, "Quellmoor Map", wxDefaultPosition,
                                           wxSize(automap->get_width(), automap->get_height()));
    automap_frame->on_close = automap_frame_closed;
    automap_frame->Hide();
    place_automap();
}

void vond_mw::attach_automap_panel() {
    if (session_parts) session_parts->panels.automap = &automap_panel_of_window;
}

void vond_mw::place_automap() {
    // The character's record may have changed (a login): its cell size, made
    // drawable and stored back.
    if (automap && automap->renderer->cell_size != current_config().automap_size)
        automap->set_map_size(current_config().automap_size);
    // The main output's layout pass places (and shows or hides) the map.
    if (main_output) main_output->force_update();
}
