// Real X input on a shown text window: a drag with the mouse selects text
// that another client then reads from the primary selection, and wheel
// buttons scroll vertically while sideways wheel buttons do not. xdotool
// drives the pointer. These and the other "_private" tests run on an X
// server of their own (below).
#include "display/ansi_display.h"
#include "display/text_control.h"
#include "tests/display/text_view_support.h"
#include "tests/support/poll_until.h"
#include "tests/support/private_x_server.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <wx/frame.h>

namespace {

// The pointer and the primary selection belong to a whole X server, which
// the tests running beside this one share. The tests that move the pointer
// or read the selection back through another client therefore run in a
// child of this program on an X server of its own (a new one is tried when
// one fails to come up). The suites named *_private are the ones that run
// only in such a child; the two with a parent of their own are left out.
TEST(private_x_server, pointer_and_selection_tests) {
    EXPECT_TRUE(
        run_on_private_x("*_private.*-kept_geometry_framed_private.*:helper_child_private.*"));
}

class text_window_x11_private : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!getenv("QM_PRIVATE_X"))
            GTEST_SKIP() << "runs inside private_x_server.pointer_and_selection_tests";
        frame =
            new wxFrame(nullptr, wxID_ANY, "x11 text window", wxPoint(100, 100), wxSize(420, 200));
        display = make_text_display(frame, host, "display");
        ctrl = display->textctrl;
        int w = 0, h = 0;
        frame->GetClientSize(&w, &h);
        display->set_size(0, 0, w, h);
        for (int i = 0; i < 60; ++i)
            display->add_text(("row number " + std::to_string(i) + "\n").c_str());
        display->add_text("select these words please");
        display->refresh_display();
        frame->Show();
        ASSERT_TRUE(serve_until([&] { return ctrl->IsShownOnScreen(); }));
        settle();
    }
    void TearDown() override {
        delete frame;
        pump_events();
    }

    // Screen position of character column col on the bottom text row.
    wxPoint bottom_row(int col) const {
        wxPoint origin = ctrl->GetScreenPosition();
        int w = 0, h = 0;
        ctrl->GetClientSize(&w, &h);
        return wxPoint(origin.x + 1 + col * ctrl->glyph_width['a'] + ctrl->glyph_width['a'] / 2,
                       origin.y + h - ctrl->line_height / 2);
    }
    void xdotool(const std::vector<std::string> &args) {
        run_xdotool(args);
        settle();
    }
    // Serves the toolkit until done() holds; the 30 s only turn a hang into
    // a failure.
    static bool serve_until(const std::function<bool()> &done) {
        return poll_until(done, std::chrono::milliseconds(2), hang_limit, [] { pump_events(1); });
    }
    static void settle() { serve_events_sent_so_far(); }

    test_display_host host;
    wxFrame *frame = nullptr;
    vond_ansi_display *display = nullptr;
    vond_textctrl *ctrl = nullptr;
};

TEST_F(text_window_x11_private, mouse_drag_puts_the_selection_into_the_primary_selection) {
    wxPoint from = bottom_row(7), to = bottom_row(17);
    xdotool({"mousemove", std::to_string(from.x), std::to_string(from.y), "mousedown", "1",
             "mousemove", std::to_string(to.x - 3), std::to_string(to.y), "mousemove",
             std::to_string(to.x), std::to_string(to.y), "mouseup", "1"});
    // The drag is over once the release let the pointer go.
    EXPECT_TRUE(serve_until([&] { return ctrl->has_selection() && ctrl->mouse_captured == 0; }));
    EXPECT_EQ("these words", read_primary_with_xclip());
}

TEST_F(text_window_x11_private, wheel_scrolls_up_and_down_and_ignores_sideways_turns) {
    const int end = ctrl->get_last_line();
    wxPoint at = bottom_row(3);
    xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "4"});
    ASSERT_TRUE(serve_until([&] { return ctrl->view_line != end; }));
    EXPECT_EQ(end - 3, ctrl->view_line);
    EXPECT_FALSE(display->following);
    // Sideways both ways, then one more step up as a marker: once the marker
    // is seen, the sideways turns were handled before it.
    xdotool({"click", "6", "click", "7", "click", "4"});
    ASSERT_TRUE(serve_until([&] { return ctrl->view_line != end - 3; }));
    EXPECT_EQ(end - 6, ctrl->view_line);
    xdotool({"click", "5", "click", "5"});
    EXPECT_TRUE(serve_until([&] { return ctrl->view_line == end; }));
    EXPECT_TRUE(display->following);
}

} // namespace
