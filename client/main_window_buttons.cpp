// vond_mw's button panels: the direction pad, the hint buttons and the F-key
// bar, the session's interfaces to them, made with the window (the layout places them).
#include "client/main_window.h"
#include "client/window_display_host.h"
#include "client/main_window_session.h"
#include "client/session_panels.h"
#include "display/direction_buttons.h"
#include "display/fkey_manager.h"
#include "display/hint_buttons.h"

namespace {

class hint_buttons_of_window : public hint_buttons_panel {
  public:
    void clear_buttons() override {
        if (vond_hint_buttons *h = hints()) h->clear_buttons();
    }
    void setup_button(const char *name, const char *payload) override {
        if (vond_hint_buttons *h = hints()) h->setup_button(name, payload);
    }
    void reset() override {
        if (vond_hint_buttons *h = hints()) h->reset_buttons();
    }
    // Only the client itself sets buttons by number (Connect and Quit).
    void set_button(int number, const char *label, const char *command) override {
        if (vond_hint_buttons *h = hints()) {
            h->set_client_button(number, label, command);
            h->layout();
        }
    }

  private:
    static vond_hint_buttons *hints() { return g_mw ? g_mw->hint_buttons : nullptr; }
};

class fkeys_of_window : public fkey_panel {
  public:
    void setup_button(const char *name, const char *payload) override {
        if (g_mw && g_mw->fkey_buttons) g_mw->fkey_buttons->setup_button(name, payload);
    }
    void set_active(int active) override {
        if (g_mw && g_mw->fkey_buttons) g_mw->fkey_buttons->set_active(active);
    }
};

class directions_of_window : public direction_buttons_panel {
  public:
    void enable_all() override {
        if (g_mw && g_mw->direction_buttons) g_mw->direction_buttons->enable_all();
    }
    void disable_all() override {
        if (g_mw && g_mw->direction_buttons) g_mw->direction_buttons->disable_all();
    }
    void set_exits(int mask) override {
        if (g_mw && g_mw->direction_buttons) g_mw->direction_buttons->set_exits(mask);
    }
};

hint_buttons_of_window hint_panel;
fkeys_of_window fkey_bar_panel;
directions_of_window direction_panel;

} // namespace

void vond_mw::create_button_panels() {
    direction_buttons = new vond_direction_buttons(this, *display_host);
    direction_buttons->init_buttons();
    hint_buttons = new vond_hint_buttons(this, *display_host);
    fkey_buttons = new vond_fkey_manager(this, *display_host);
}

void vond_mw::attach_button_panels() {
    if (!session_parts) return;
    session_panels &panels = session_parts->panels;
    panels.hint_buttons = &hint_panel;
    panels.fkeys = &fkey_bar_panel;
    panels.directions = &direction_panel;
}

void vond_mw::destroy_button_panels() {
    delete direction_buttons;
    delete hint_buttons;
    delete fkey_buttons;
    direction_buttons = nullptr;
    hint_buttons = nullptr;
    fkey_buttons = nullptr;
}

void vond_mw::rebuild_button_images() {
    if (direction_buttons) direction_buttons->rebuild_images();
    if (hint_buttons) hint_buttons->rebuild_images();
    if (fkey_buttons) fkey_buttons->rebuild_images();
}
