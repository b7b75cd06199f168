// The display tests need the toolkit started (fonts and windows talk to the X
// server, which xvfb-run provides). Listing the tests needs no display.
#include <gmock/gmock.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>

namespace {

class display_test_app : public wxApp {
  public:
    bool OnInit() override { return true; }
};

// A toolkit assertion fails the running test instead of opening a dialog
// that nobody under Xvfb would close.
void fail_on_assert(const wxString &file, int line, const wxString &func, const wxString &cond,
                    const wxString &msg) {
    ADD_FAILURE() << "toolkit assertion " << cond.ToStdString() << " in " << func.ToStdString()
                  << " (" << file.ToStdString() << ":" << line << "): " << msg.ToStdString();
}

} // namespace

wxIMPLEMENT_APP_NO_MAIN(display_test_app);

int main(int argc, char **argv) {
    ::testing::InitGoogleMock(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "The toolkit could not start (no X display?).\n");
        return 1;
    }
    wxSetAssertHandler(fail_on_assert);
    wxTheApp->CallOnInit();
    int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
