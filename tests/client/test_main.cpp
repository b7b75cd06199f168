// Starts the toolkit (on the test's X display) before the client tests run,
// so main-window tests can create real windows.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    // Death tests re-run the binary rather than fork a process holding GTK.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Listing the tests (done at build time, without a display) needs no toolkit.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start the toolkit (no X display?)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
