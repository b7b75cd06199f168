// A framed top-level window under a real window manager (openbox) on an X
// server of the test's own: the geometry kept for a window that is hidden is
// the frame the X server shows, even when the window manager resized the
// frame and the toolkit has not yet handled it (the player sizes a window and
// closes it at once), nor the late notice that the frame was mapped; and the
// window opened again comes back in that frame.
#include "display/kept_geometry.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <chrono>
#include <functional>
#include <string>

#include "tests/support/poll_until.h"
#include "tests/support/private_x_server.h"
#include "tests/support/toolkit_events.h"
#include "tests/support/window_manager.h"
#include "tests/support/x11_window_state.h"

namespace {

TEST(kept_geometry, framed_tests_under_a_window_manager) {
    EXPECT_TRUE(run_on_private_x("kept_geometry_framed_private.*", window_manager_stage()));
}

// A top-level window with its keeper, as a popup has one.
class kept_frame : public wxFrame {
  public:
    kept_frame() : wxFrame(nullptr, wxID_ANY, "kept geometry") {}
    vond_kept_geometry kept{*this, vond_kept_geometry::keep_until_placed};
};

// The X window of a shown top-level window, 0 when the toolkit has none.
unsigned long x_window_of(const wxTopLevelWindow &window) {
    using widget_window_fn = void *(*)(void *);
    using xid_fn = unsigned long (*)(void *);
    static const auto widget_window =
        reinterpret_cast<widget_window_fn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static const auto xid = reinterpret_cast<xid_fn>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
    void *gdk_window =
        widget_window && window.GetHandle() ? widget_window(window.GetHandle()) : nullptr;
    return gdk_window && xid ? xid(gdk_window) : 0;
}

// Sends the window the notice the X server gives it once the window manager
// has mapped it; false when it could not be sent.
bool send_map_notice(unsigned long id) {
    xlib_functions &x = x11_calls();
    Display *d = x.open_display(nullptr);
    if (!d) return false;
    XEvent event = {};
    event.xmap.type = MapNotify;
    event.xmap.event = id;
    event.xmap.window = id;
    const bool sent = x.send_event(d, id, False, StructureNotifyMask, &event) != 0;
    // Queued for the toolkit before anything it does next.
    x.sync(d, False);
    x.close_display(d);
    return sent;
}

x11_rect rect_of(const wxPoint &position, const wxSize &size) {
    x11_rect r;
    r.x = position.x;
    r.y = position.y;
    r.width = size.x;
    r.height = size.y;
    return r;
}

class kept_geometry_framed_private : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!getenv("QM_PRIVATE_X"))
            GTEST_SKIP() << "runs inside kept_geometry.framed_tests_under_a_window_manager";
        ASSERT_TRUE(x11_window_manager_running(nullptr));
    }
    // Serves the toolkit until done() holds; false only after a hang.
    static bool serve_until(const std::function<bool()> &done) {
        return poll_until(done, std::chrono::milliseconds(2), hang_limit,
                          [] { wxTheApp->Yield(true); });
    }
    // Handles all the X server has sent the toolkit so far.
    static void serve_pending() { serve_events_sent_so_far(); }
};

TEST_F(kept_geometry_framed_private,
       a_window_sized_and_hidden_before_the_toolkit_hears_of_it_keeps_the_new_frame) {
    kept_frame *window = new kept_frame;
    window->kept.keep_position(40, 50);
    window->kept.keep_client_size(300, 200);
    window->Show();
    ASSERT_TRUE(serve_until([&] { return window->kept.placed(); }));
    const unsigned long id = x_window_of(*window);
    ASSERT_NE(id, 0u);
    // The window manager has mapped the frame where and as large as it was
    // asked, and is done with it; then the toolkit hears all of that.
    x11_window_state placed;
    ASSERT_TRUE(x11_wait_for_settled_window(
        id, nullptr,
        [](const x11_window_state &s) {
            return s.viewable && s.framed && s.frame.x == 40 && s.frame.y == 50 &&
                   s.window.width == 300 && s.window.height == 200;
        },
        &placed))
        << placed.text();
    serve_pending();

    // The player drags the frame's corner: the window manager moves and
    // sizes the frame and the window, and the toolkit's loop does not run
    // before the window is hidden.
    xlib_functions &x = x11_calls();
    Display *d = x.open_display(nullptr);
    ASSERT_NE(d, nullptr);
    const int width = placed.window.width + 90, height = placed.window.height + 60;
    x.move_resize_window(d, id, placed.frame.x + 70, placed.frame.y + 40, unsigned(width),
                         unsigned(height));
    x.sync(d, False);
    x.close_display(d);
    x11_window_state resized;
    ASSERT_TRUE(x11_wait_for_settled_window(
        id, nullptr,
        [&](const x11_window_state &s) {
            return s.viewable && s.window.width == width && s.window.height == height &&
                   s.frame != placed.frame;
        },
        &resized))
        << resized.text();
    ASSERT_NE(x11_rect_text(rect_of(window->GetPosition(), window->GetSize())),
              x11_rect_text(resized.frame))
        << "the toolkit has handled the change already";

    // A window manager that mapped the frame late: its map notice is still
    // queued for the toolkit when the window is hidden (sent here, so that
    // it is late every time).
    ASSERT_TRUE(send_map_notice(id));

    window->kept.note_shown();
    window->Hide();
    EXPECT_EQ(x11_rect_text(resized.frame),
              x11_rect_text(rect_of(window->kept.position(), window->kept.outer_size())));
    // The toolkit hears of the change once the window is hidden: what is
    // kept stays.
    serve_pending();
    EXPECT_EQ(x11_rect_text(resized.frame),
              x11_rect_text(rect_of(window->kept.position(), window->kept.outer_size())));

    // Opened again as a popup's button opens it: it comes back as the player
    // left it.
    const wxPoint at = window->kept.position();
    window->Show();
    if (window->kept.placed()) window->Move(at);
    sync_toolkit_connection();
    x11_window_state reopened;
    EXPECT_TRUE(x11_wait_for_settled_window(
        id, nullptr,
        [&](const x11_window_state &s) {
            return s.viewable && s.framed && s.frame == resized.frame;
        },
        &reopened))
        << reopened.text() << ", left as " << x11_rect_text(resized.frame);
    window->Destroy();
    serve_pending();
}

} // namespace
