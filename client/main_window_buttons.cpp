// vond_mw's button panels: the direction pad, the hint buttons and the F-key
// bar, made with the window (the layout places them).
#include "client/main_window.h"
#include "client/window_display_host.h"
#include "display/direction_buttons.h"
#include "display/fkey_manager.h"
#include "display/hint_buttons.h"

void vond_mw::create_button_panels() {
    direction_buttons = new vond_direction_buttons(this, *display_host);
    direction_buttons->init_buttons();
    hint_buttons = new vond_hint_buttons(this, *display_host);
    fkey_buttons = new vond_fkey_manager(this, *display_host);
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
