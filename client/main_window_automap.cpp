// vond_mw's automap: the panel named "main automap", its floating frame, the
// session's interface to it, (the layout places it).
#include "client/main_window.h"
#include "client/window_display_host.h"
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

// The frame's close box switches the map display off.
void automap_frame_closed(void *) {
    if (g_mw) g_mw->set_automap_display(0);
}

} // namespace

void vond_mw::create_automap() {
    // place_automap moves it where the settings put it.
    automap = new vond_automap_window(this, *display_host, wxID_ANY, "main automap");
    automap_frame = new vond_automap_frame(this, wxID_ANY, "Quellmoor Map", wxDefaultPosition,
                                           wxSize(automap->get_width(), automap->get_height()));
    automap_frame->on_close = automap_frame_closed;
    automap_frame->Hide();
    place_automap();
}

void vond_mw::attach_automap_panel() {
    if (session_parts) session_parts->panels.automap = &automap_panel_of_window;
}
