// view.cfg: read with defaults for what is missing or not understood, saved
// whole.
#include "client/view_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/debug_log_capture.h"
#include "tests/support/test_files.h"

namespace {

// Each test gets its own folder from mkdtemp, so runs never share a view.cfg, and TearDown removes
// the folder with everything in it.
class ViewSettings : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp fills in the trailing XXXXXX in place, so the template has to be a writable
        // array.
        char name[] = "/tmp/view_settings_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        path = folder + "/view.cfg";
    }
    void TearDown() override { (void)system(("rm -rf '" + folder + "'").c_str()); }
    // The saved file's whole text, or empty when it cannot be opened.
    std::string read() {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string folder, path;
};

// The rows run in order on one path: the null row writes nothing, so it reads a file that is not
// there yet. The rows show that only "live_view 1" turns it on, that the last live_view line wins,
// that 2 or a word counts as off, and that blank lines and a missing final newline do no harm.
TEST_F(ViewSettings, OffUnlessTheFileSaysOn) {
    struct row {
        const char *file;
        int live_view;
    } rows[] = {
        {nullptr, 0},
        {"live_view 1\n", 1},
        {"live_view 1\r\nlive_view 0\n", 0},
        {"live_view 2\n", 0},
        {"live_view yes\nsplit 1\n", 0},
        {"\n\nlive_view 1", 1},
    };
    for (const row &r : rows) {
        if (r.file) write_test_file(path, r.file);
        SCOPED_TRACE(r.file ? r.file : "(none)");
        EXPECT_EQ(r.live_view, read_view_settings(path.c_str()).live_view);
    }
}

TEST_F(ViewSettings, AnUnknownLineIsLogged) {
    write_test_file(path, "split 1\nlive_view 1\n");
    debug_log_capture log(1);
    EXPECT_EQ(1, read_view_settings(path.c_str()).live_view);
    EXPECT_NE(log.text().find("Ignored the line 'split 1'"), std::string::npos) << log.text();
}

// The junk line already in the file is not kept: the save rewrites the file with only its own
// line.
TEST_F(ViewSettings, SavedWholeAndReadBack) {
    write_test_file(path, "junk\nlive_view 0\n");
    view_settings s;
    s.live_view = 1;
    ASSERT_EQ(1, save_view_settings(path.c_str(), s));
    EXPECT_EQ("live_view 1\n", read());
    EXPECT_EQ(1, read_view_settings(path.c_str()).live_view);
    // Into a folder that is not there: refused with a log line, nothing made.
    debug_log_capture log(1);
    EXPECT_EQ(0, save_view_settings((folder + "/gone/view.cfg").c_str(), s));
    EXPECT_NE(log.text().find("Unable to save the view settings"), std::string::npos) << log.text();
}

} // namespace
