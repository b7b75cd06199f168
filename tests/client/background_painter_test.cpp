// The background patterns and their bitmap: repeatable builds, rows that do
// not depend on the rows above, the sizes of a rebuild (multiples of 256 that
// never grow), when the main window rebuilds at all, and the logo: whole in
// every layout, opening the same page as the menu.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "client/background_painter.h"
#include "client/client_fonts.h"
#include "client/game_settings.h"
#include "client/main_window.h"
#include "client/rconfig.h"
#include "display/bitmap.h"
#include "display/embedded_images.h"
#include "runtime/browser_launch.h"
#include "net/server_socket.h"
#include "tests/client/offline_host.h"
#include "tests/client/test_game_server.h"
#include "tests/client/window_test_support.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/own_search_path.h"

namespace {

const background_colours colours{{220, 220, 255}, {100, 100, 170}, {30, 30, 80}};

bool same_pixels(const vond_bitmap &a, const vond_bitmap &b, int rows) {
    return a.GetWidth() == b.GetWidth() &&
           !memcmp(a.pixel_data(), b.pixel_data(), size_t(a.stride()) * size_t(rows));
}

TEST(BackgroundPatterns, BuildsAreRepeatableAndRowsStandAlone) {
    for (int style : {0, 1, 2, 3, 4, 5}) {
        vond_bitmap first(1024, 768), second(1024, 768), short_one(1024, 10);
        paint_background(first, style, colours);
        paint_background(second, style, colours);
        EXPECT_TRUE(same_pixels(first, second, 768)) << style;
        // A short bitmap's rows match the tall one's: no row leans on those
        // above it (the bubbles reach over their 16-pixel rows, so only the
        // mazes are compared).
        paint_background(short_one, style, colours);
        if (style != 4) {
            EXPECT_TRUE(same_pixels(first, short_one, 5)) << style;
        }
    }
    // An unknown style paints Maze2.
    vond_bitmap maze2(300, 200), unknown(300, 200), maze1(300, 200);
    paint_background(maze2, 3, colours);
    paint_background(unknown, 7, colours);
    paint_background(maze1, 2, colours);
    EXPECT_TRUE(same_pixels(maze2, unknown, 200));
    EXPECT_FALSE(same_pixels(maze2, maze1, 200));
}

// FNV-1a over the pixel words (by value, so byte order does not matter).
uint64_t pixel_hash(const vond_bitmap &b) {
    uint64_t hash = 14695981039346656037ull;
    const size_t words = size_t(b.GetWidth()) * size_t(b.GetHeight());
    for (size_t i = 0; i < words; i++) {
        uint32_t word = 0;
        memcpy(&word, b.pixel_data() + i * 4, 4);
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (word >> shift) & 0xFF;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

// Each style's picture, pinned: any change to a pattern, however small,
// changes its hash. The size is no multiple of the cells, so the edges
// count as well.
TEST(BackgroundPatterns, EachStylePaintsItsPinnedPicture) {
    const struct {
        int style;
        uint64_t hash;
    } pinned[] = {
        {0, 0x680a5c0845e6e828ull}, // None: black
        {1, 0x37c351be40124f0cull}, // Solid: the dark colour
        {2, 0x978ef2cc251e4ca2ull}, // Maze1
        {3, 0x94473efd24fc52eaull}, // Maze2
        {4, 0xb330033be5643ad3ull}, // Bubbles
        {5, 0x621239d4b3c09b44ull}, // Maze3
        {7, 0x94473efd24fc52eaull}, // unknown: Maze2
    };
    for (const auto &p : pinned) {
        vond_bitmap picture(301, 203);
        paint_background(picture, p.style, colours);
        EXPECT_EQ(p.hash, pixel_hash(picture))
            << "style " << p.style << std::hex << " 0x" << pixel_hash(picture);
    }
}

TEST(BackgroundPatterns, RebuildSizesAreMultiplesOf256ThatNeverGrow) {
    const struct {
        int client, old_size, expected;
    } cases[] = {
        {984, -1, 1024},   {728, -1, 768},     {1024, -1, 1280},   {0, -1, 256},
        {500, 1024, 1024}, {1024, 1024, 1024}, {1100, 1024, 1280}, {2000000000, -1, 8192},
        {-5, -1, 256},     {300, 1000, 512},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.expected, background_dimension(c.client, c.old_size))
            << c.client << " " << c.old_size;
}

class BackgroundInWindow : public testing::Test {
  protected:
    BackgroundInWindow() {
        set_system_audio(0);
        if (!text_font) create_client_fonts();
        set_offline_host();
    }
    ~BackgroundInWindow() override {
        close_test_window(mw, 3000);
        current_config().theme_bg_setting = style;
        current_config().current_layout = layout;
        game_settings_set_web_addresses("", "");
    }
    // The client area as the window's repaint draws it.
    wxImage painted() {
        int w = 0, h = 0;
        mw->GetClientSize(&w, &h);
        wxBitmap canvas(w, h, 24);
        {
            wxMemoryDC dc(canvas);
            mw->paint_client_area(dc);
        }
        return canvas.ConvertToImage();
    }
    void press(int x, int y) {
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        event.m_x = x;
        event.m_y = y;
        event.m_leftDown = true;
        mw->mouse_handler(event);
    }
    vond_mw *mw = nullptr;
    int style = current_config().theme_bg_setting;
    int layout = current_config().current_layout;
};

TEST_F(BackgroundInWindow, RebuiltOnlyWhenOutgrownOrRestyled) {
    mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
    int w = 0, h = 0;
    mw->GetClientSize(&w, &h);
    ASSERT_NE(nullptr, mw->background_image);
    EXPECT_EQ(background_dimension(w, -1), mw->background_width);
    EXPECT_EQ(background_dimension(h, -1), mw->background_height);
    EXPECT_EQ(mw->background_width, mw->background_image->GetWidth());

    // A marked pixel shows whether the bitmap was painted again.
    const vond_rgb mark{1, 2, 3};
    auto marked = [&] {
        const uint8_t *p = mw->background_image->pixel_at(0, 0);
        return p[0] == 1 && p[1] == 2 && p[2] == 3;
    };
    mw->background_image->SetPixel(0, 0, mark);
    mw->SetClientSize(w - 200, h - 100);
    mw->do_layout();
    EXPECT_TRUE(marked());

    // A new style rebuilds, at the same size; a forced rebuild never grows.
    current_config().theme_bg_setting = style == 4 ? 2 : 4;
    mw->do_layout();
    EXPECT_FALSE(marked());
    const int width = mw->background_width;
    for (int i = 0; i < 3; i++)
        mw->rebuild_background(1);
    EXPECT_EQ(width, mw->background_width);
}

// With no address to show, the line under the logo stays: the logo, which
// overlaps that line, is whole inside the window in every layout.
TEST_F(BackgroundInWindow, LogoIsWholeOverAnEmptyAddress) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler());
    if (!logo_image) load_embedded_images();
    game_settings_set_web_addresses("", "");
    mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
    ASSERT_NE(nullptr, logo_image);
    const int lw = logo_image->GetWidth(), lh = logo_image->GetHeight();
    wxBitmap alone_canvas(lw, lh, 24);
    {
        wxMemoryDC dc(alone_canvas);
        dc.DrawBitmap(logo_image->to_wx_bitmap(), 0, 0, false);
    }
    const wxImage alone = alone_canvas.ConvertToImage();
    auto logo_at = [&](const wxImage &shot, int x, int y) {
        for (int row = 0; row < lh; row++)
            if (memcmp(shot.GetData() + (size_t(y + row) * shot.GetWidth() + x) * 3,
                       alone.GetData() + size_t(row) * lw * 3, size_t(lw) * 3))
                return false;
        return true;
    };
    for (int layout : {0, 1, 2}) {
        current_config().current_layout = layout;
        const wxImage shot = painted();
        // Centred over the empty text, which is no wider: flush with the edge.
        const int x = layout == 0 ? shot.GetWidth() - lw : 0;
        int found = -1;
        for (int y = 0; y + lh <= shot.GetHeight() && found < 0; y++)
            if (logo_at(shot, x, y)) found = y;
        EXPECT_GE(found, 0) << "layout " << layout;
        EXPECT_LE(mw->logo_rect[1] + mw->logo_rect[3], shot.GetHeight()) << "layout " << layout;
    }
}

// The logo opens the page of Help / Quellmoor Web Site, address and query
// alike; with no address it says so and starts nothing.
TEST_F(BackgroundInWindow, LogoOpensTheMainWebPageOrSaysThereIsNone) {
    char name[] = "/tmp/qm_logoXXXXXX";
    const std::string folder = mkdtemp(name), record = folder + "/launches";
    std::ofstream(folder + "/firefox") << "#!/bin/sh\necho \"$1\" >> '" << record << "'\n";
    chmod((folder + "/firefox").c_str(), 0755);
    own_search_path path(folder);
    vond_set_browser_program(nullptr);
    auto launches = [&] {
        std::ifstream in(record);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };

    game_settings_set_web_addresses("https://www.quellmoor.test/", "");
    current_config().current_layout = 2;
    mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
    painted();
    press(mw->logo_rect[0] + 1, mw->logo_rect[1] + 1);
    // The stand-in's line whole, with its line feed.
    EXPECT_TRUE(tick_window_until(mw, [&] {
        const std::string text = launches();
        return !text.empty() && text.back() == '\n';
    }));
    EXPECT_EQ("https://www.quellmoor.test/?source=rclient\n", launches());
    EXPECT_NE(std::string::npos,
              shown_lines(mw).find("Opening the main Quellmoor web page in your browser..."))
        << shown_lines(mw);

    game_settings_set_web_addresses("", "");
    press(mw->logo_rect[0] + 1, mw->logo_rect[1] + 1);
    // One tick: a failed launch's message would be printed by now.
    wxTimerEvent tick(*mw->main_timer);
    mw->OnTimer(tick);
    EXPECT_NE(std::string::npos,
              shown_lines(mw).find("No web address is configured for this page."))
        << shown_lines(mw);
    EXPECT_EQ(std::string::npos, shown_lines(mw).find("Sorry")) << shown_lines(mw);
    EXPECT_EQ("https://www.quellmoor.test/?source=rclient\n", launches());
    std::filesystem::remove_all(folder);
}

} // namespace
