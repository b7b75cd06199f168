#include "display/clipboard.h"
#include "display/window_utils.h"

#include "runtime/fixed_string.h"
#include "tests/support/debug_log_capture.h"
#include "tests/display/text_view_support.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <string>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/string.h>

namespace {

TEST(wx_string_to_ascii, transliterates_into_a_fixed_string_within_its_limit) {
    vond_fixed_string out;
    out.assign("> ");
    wx_string_to_ascii(wxString::FromUTF8("caf\xc3\xa9 na\xc3\xafve"), out);
    EXPECT_STREQ("> cafe naive", out.text());

    vond_fixed_string big;
    wx_string_to_ascii(wxString(std::string(7000, 'a')), big);
    EXPECT_EQ(std::string(5999, 'a'), big.text());
}

TEST(wx_string_to_ascii, buffer_form_is_cut_and_terminated) {
    char buffer[6];
    EXPECT_EQ(5, wx_string_to_ascii_buf(wxString::FromUTF8("\xc3\xa9t\xc3\xa9 ok"), buffer, 6));
    EXPECT_STREQ("ete o", buffer);
    EXPECT_EQ(0, wx_string_to_ascii_buf("x", buffer, 0));
    EXPECT_EQ(0, wx_string_to_ascii_buf("x", nullptr, 10));
}

// The primary selection is read back by another X client; these run on a
// private X server (private_x_server.pointer_and_selection_tests).
class clipboard_private : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!getenv("QM_PRIVATE_X")) GTEST_SKIP() << "runs on a private X server";
    }
};

// Text put into the primary selection reaches another X client in its 7-bit
// form, and text another client selects is read back the same way.
TEST_F(clipboard_private, primary_selection_round_trips_through_another_client_in_seven_bits) {
    set_clipboard_data(wxString::FromUTF8("caf\xc3\xa9 au lait"));
    EXPECT_EQ("cafe au lait", read_primary_with_xclip());
    ASSERT_TRUE(write_primary_with_xclip("d\xc3\xa9j\xc3\xa0 vu")) << "xclip never took it";
    wxString got;
    EXPECT_EQ(1, get_clipboard_data(got));
    EXPECT_EQ("deja vu", got);
    // Another client takes the selection with nothing in it: nothing is read.
    ASSERT_TRUE(write_primary_with_xclip("")) << "xclip never took it";
    got = "unchanged";
    get_clipboard_data(got);
    EXPECT_TRUE(got == "unchanged" || got.empty());
}

TEST_F(clipboard_private, long_selection_is_cut_to_the_clipboard_limit) {
    set_clipboard_data(wxString(std::string(600000, 'q')));
    EXPECT_EQ(std::string(clipboard_text_limit - 1, 'q'), read_primary_with_xclip());
}

TEST(window_utils, dialog_is_centred_on_its_parent_and_shown) {
    wxFrame *frame = new wxFrame(nullptr, wxID_ANY, "parent", wxPoint(100, 50), wxSize(600, 400));
    wxDialog *dialog = new wxDialog(frame, wxID_ANY, "dialog", wxDefaultPosition, wxSize(200, 100));
    wx_center_on_parent(frame, dialog);
    int x = 0, y = 0;
    dialog->GetPosition(&x, &y);
    int fx = 0, fy = 0, fw = 0, fh = 0, dw = 0, dh = 0;
    frame->GetPosition(&fx, &fy);
    frame->GetSize(&fw, &fh);
    dialog->GetSize(&dw, &dh);
    EXPECT_EQ((fw - dw) / 2 + fx, x);
    EXPECT_EQ((fh - dh) / 2 + fy, y);
    EXPECT_TRUE(dialog->IsShown());
    dialog->Destroy();
    delete frame;
    pump_events();
}

} // namespace
