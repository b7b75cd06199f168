// The input line under real X input: keys typed with xdotool reach the
// dispatcher, and the primary selection is read back with xclip.
#include "tests/support/run_serving.h"
#include "display/input_window.h"
#include "tests/display/recording_input_host.h"
#include "tests/support/poll_until.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>

extern char **environ;

namespace {

void pump_for(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        wxTheApp->Yield(true);
        usleep(2000);
    }
}

// Serves the toolkit until done() holds; the 30 s only turn a hang into a
// failure.
template <typename F> bool pump_until(F done) {
    return poll_until(done, std::chrono::microseconds(0), hang_limit, [] { pump_for(10); });
}

std::string primary_selection() {
    return run_serving({"xclip", "-o", "-selection", "primary"});
}

class input_line_typing : public ::testing::Test {
  protected:
    void SetUp() override {
        title = "input typing test " + std::to_string(getpid());
        frame = new wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(400, 80));
        window = new vond_input_window(frame, wxID_ANY, "main input window");
        window->set_size(0, 0, 400, 48);
        window->line_edit.set_host(&host);
        frame->Show();
        ASSERT_TRUE(pump_until([&] { return frame->IsShownOnScreen(); }));
    }
    void TearDown() override {
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }

    // The X id of the frame, found by its title.
    std::string x_window() {
        std::string ids;
        pump_until([&] {
            ids = run_serving({"xdotool", "search", "--name", "^" + title + "$"});
            return !ids.empty();
        });
        return ids.substr(0, ids.find('\n'));
    }

    std::string title;
    wxFrame *frame = nullptr;
    vond_input_window *window = nullptr;
    recording_input_host host;
};

} // namespace

// The keyboard focus and the primary selection belong to a whole X server:
// these run on a private one (see private_x_server), away from tests that
// take them meanwhile.
class input_line_typing_private : public input_line_typing {
  protected:
    void SetUp() override {
        if (!getenv("QM_PRIVATE_X")) GTEST_SKIP() << "runs on a private X server";
        input_line_typing::SetUp();
    }
    void TearDown() override {
        if (frame) input_line_typing::TearDown();
    }
};

TEST_F(input_line_typing_private, typed_line_and_enter_reach_the_dispatcher) {
    const std::string id = x_window();
    ASSERT_FALSE(id.empty());
    const std::string word = "look at token" + std::to_string(getpid() % 10000);
    window->SetFocus();
    run_serving({"xdotool", "windowfocus", "--sync", id});
    run_serving({"xdotool", "type", "--delay", "15", word});
    // Every key is in the line before Return sends it.
    ASSERT_TRUE(pump_until([&] { return window->line_edit.GetValue().ToStdString() == word; }))
        << window->line_edit.GetValue().ToStdString();
    run_serving({"xdotool", "key", "Return"});
    ASSERT_TRUE(pump_until([&] { return !host.lines.empty(); }));
    EXPECT_EQ(host.lines, std::vector<std::string>{word});
    EXPECT_EQ(host.calls.back(), "command " + word + " echo 1 origin 0");
    EXPECT_EQ(window->line_edit.GetValue(), "");
}

TEST_F(input_line_typing_private, a_hidden_line_never_reaches_the_primary_selection) {
    const std::string visible = "visible" + std::to_string(getpid());
    // The private X server has no other client to take the selection away:
    // one offer is read back as it is.
    window->line_edit.ChangeValue(visible);
    window->line_edit.SetSelection(-1, -1);
    ASSERT_EQ(primary_selection(), visible)
        << "a normal selection is offered, so the checks below can see one";

    window->line_edit.set_password_style();
    EXPECT_NE(primary_selection(), visible) << "the old offer goes with password style";
    const std::string secret = "secret" + std::to_string(getpid());
    window->line_edit.ChangeValue(secret);
    window->line_edit.SetSelection(-1, -1);
    EXPECT_NE(primary_selection(), secret);

    // Back in normal style selections are offered again.
    window->line_edit.set_normal_style();
    window->line_edit.ChangeValue(visible);
    window->line_edit.SetSelection(-1, -1);
    EXPECT_EQ(primary_selection(), visible);
}
