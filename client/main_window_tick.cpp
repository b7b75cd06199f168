#include "client/main_window_tick.h"

#include <cstdint>
#include <vector>

#include <wx/event.h>

#include "client/browser_url_queue.h"
#include "client/main_window.h"
#include "client/tick_scheduler.h"
#include "display/ansi_display.h"
#include "display/embedded_window.h"
#include "display/main_display.h"
#include "net/main_loop.h"
#include "net/server_socket.h"
#include "net/server_socket_writeable.h"

bool tick_work_pending(const vond_mw &mw) {
    if (focus_request || mw.pending_text_flag || browser_url_queued) return true;
    if (mw.exit_countdown > 0 || mw.layout_pending || mw.theme_pending) return true;
    if (mw.settings_dirty && mw.session_state == session_playing) return true;
    // The prompt is passed on after a few ticks; text over the budget waits
    // in the backlogs.
    if (mw.main_output && mw.main_output->has_partial_line()) return true;
    if (vond_ansi_display::all_backlog_bytes() > 0) return true;
    if (vond_embedded_window::any_animating()) return true;
    return vond_server_socket::wants_early_pass() != 0;
}

// Whether the connections' reads handed out any bytes since the last call:
// a wake for part of a TLS record hands out none.
static bool reads_took_data() {
    static int64_t last_reads = 0;
    int64_t reads = 0;
    for (vond_server_socket *socket = vond_server_socket::first_connection_socket(); socket;
         socket = vond_server_socket::next_connection_socket(socket))
        reads += static_cast<vond_server_socket_writeable *>(socket)->reads;
    const bool taken = reads != last_reads;
    last_reads = reads;
    return taken;
}

void schedule_next_tick(vond_mw &mw) {
    if (!mw.tick_driver) return;
    static std::vector<int> descriptors;
    vond_server_socket::read_descriptors(descriptors);
    const bool pending = tick_work_pending(mw);
    // The read count moves on every tick; the descriptors are asked only
    // after a data wake that took nothing in, not at every beat. One the
    // reads left signalling would wake a watch at once, again and again:
    // beat instead. Bytes that came after a read found the socket empty are
    // news, and the watch takes them at once.
    const bool taken = reads_took_data();
    const bool data_taken = taken || (!pending && mw.tick_driver->woke_for_data() &&
                                      vond_server_socket::descriptor_left_signalling());
    mw.tick_driver->after_tick(pending, vond_server_main_idle_wait_ms(), descriptors, data_taken);
}

bool event_may_leave_work(const wxEvent &event) {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_PAINT || type == wxEVT_ERASE_BACKGROUND || type == wxEVT_IDLE ||
        type == wxEVT_UPDATE_UI)
        return false;
    return !(type == wxEVT_TIMER && event.GetId() == main_timer_id);
}
