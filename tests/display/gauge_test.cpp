/*
 * Tests vond_gauge's rendering and repaint rules on a 10 by 3 gauge with a pure green fill, so a
 * filled pixel is one whose green channel is 255. counting_gauge counts Refresh calls to show when
 * a repaint is asked for.
 */
#include "display/gauge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <wx/frame.h>

namespace {

class counting_gauge : public vond_gauge {
  public:
    explicit counting_gauge(wxWindow *parent) : vond_gauge(parent, wxID_ANY, "gauge") {}
    void Refresh(bool erase, const wxRect *rect) override {
        ++redraws;
        vond_gauge::Refresh(erase, rect);
    }
    int redraws = 0;
};

class gauge : public ::testing::Test {
  protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "gauge test");
        g = new counting_gauge(frame);
        g->set_size(0, 0, 10, 3);
        g->set_fill_colour(0, 255, 0);
        g->set_empty_colour(9, 9, 9);
    }
    void TearDown() override { delete frame; }
    // Count of filled pixels in the first row after a render at value.
    int filled_at(double value) {
        g->set_value_quietly(value);
        vond_bitmap out(10, 3);
        g->render(out);
        int filled = 0;
        for (int x = 0; x < 10; ++x)
            filled += out.pixel_at(x, 0)[1] == 255;
        // The bottom-right pixel must be filled exactly when the whole first row is, so the last
        // row agrees at the far end.
        EXPECT_EQ(out.pixel_at(9, 2)[1] == 255, filled == 10);
        return filled;
    }
    wxFrame *frame = nullptr;
    counting_gauge *g = nullptr;
};

TEST_F(gauge, fills_its_share_of_the_width_clamped) {
    // Values run from 0 to 100 over 10 pixels and the fill truncates: 25 gives 2.5, drawn as 2,
    // and 55 gives 5. Out-of-range values and NAN clamp to 10 or 0.
    struct row {
        double value;
        int filled;
    } rows[] = {{0, 0}, {25, 2}, {55, 5}, {100, 10}, {150, 10}, {-20, 0}, {1e300, 10}, {NAN, 0}};
    for (const row &r : rows)
        EXPECT_EQ(r.filled, filled_at(r.value)) << r.value;
}

TEST_F(gauge, repaints_only_when_the_value_differs_from_the_one_drawn) {
    vond_bitmap out(10, 3);
    g->set_value(40);
    g->render(out);
    const int after_first = g->redraws;
    EXPECT_GE(after_first, 1);
    g->set_value(40);
    // Setting the value that is already drawn and then calling refresh_if_changed causes no
    // repaint. set_value_quietly never repaints, and the refresh_if_changed after it repaints
    // once.
    g->refresh_if_changed();
    EXPECT_EQ(after_first, g->redraws);
    g->set_value_quietly(41);
    EXPECT_EQ(after_first, g->redraws);
    g->refresh_if_changed();
    EXPECT_EQ(after_first + 1, g->redraws);
}

} // namespace
