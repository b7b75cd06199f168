// Main of the test programs that need the toolkit: windows and fonts talk to
// the X server that xvfb-run provides. Listing the tests (done at build time,
// without a display) needs no toolkit.
#include <gmock/gmock.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>

namespace {

class toolkit_test_app : public wxApp {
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

wxIMPLEMENT_APP_NO_MAIN(toolkit_test_app);

int main(int argc, char **argv) {
    ::testing::InitGoogleMock(&argc, argv);
    // Death tests re-run the binary rather than fork a process holding GTK.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // Started once: the X servers the tests run on do not reset when their
    // last client leaves, so one that refuses a connection is a fault to see.
    if (!wxEntryStart(argc, argv)) {
        const char *display = std::getenv("DISPLAY");
        std::fprintf(stderr, "The toolkit could not start on DISPLAY=%s (its words above).\n",
                     display ? display : "(not set)");
        return 1;
    }
    wxSetAssertHandler(fail_on_assert);
    wxTheApp->CallOnInit();
    int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
