// vond_mw's automap: the panel named "main automap" and its floating frame
// (the layout places it).
#include "client/main_window.h"
#include "client/window_display_host.h"
#include "display/automap_window.h"
#include "display/main_display.h"
#include "display/text_control.h"

namespace {

// The frame's close box switches the map display off.
void automap_frame_closed(void *window) {
    static_cast<vond_mw *>(window)->set_automap_display(0);
}

} // namespace

void vond_mw::create_automap() {
    // place_automap moves it where the settings put it.
    automap = new vond_automap_window(this, *display_host, wxID_ANY, "main automap");
    automap_frame = new vond_automap_frame(this, wxID_ANY, "Quellmoor Map", wxDefaultPosition,
                                           wxSize(automap->get_width(), automap->get_height()));
    automap_frame->on_close = automap_frame_closed;
    automap_frame->on_close_user = this;
    automap_frame->Hide();
    place_automap();
}
