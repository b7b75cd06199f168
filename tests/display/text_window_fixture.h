// A frame holding one ANSI display sized so that its text control is
// exactly `columns` glyphs wide (plus half a glyph) and `rows` lines high, in
// the monospace test font; and mouse events as the toolkit would send them.
#pragma once

#include "display/ansi_display.h"
#include "display/text_control.h"
#include "tests/display/text_view_support.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>
#include <wx/event.h>
#include <wx/frame.h>

class text_window : public ::testing::Test {
  protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "text window test", wxPoint(0, 0), wxSize(900, 700));
        display = make_text_display(frame, host, "display");
        ctrl = display->textctrl;
        glyph = ctrl->glyph_width['a'];
        h = ctrl->line_height;
        ASSERT_GT(glyph, 0);
        ASSERT_GT(h, 0);
        resize(20, 10);
    }
    void TearDown() override {
        delete frame;
        pump_events();
    }

    // The text area: columns glyphs and half a glyph wide, rows lines high.
    void resize(int columns, int rows) {
        width = columns * glyph + glyph / 2;
        height = rows * h;
        display->set_size(0, 0, width + 4 + display->get_scrollbar_width(), height + 4);
        int cw = 0, ch = 0;
        ctrl->GetClientSize(&cw, &ch);
        ASSERT_EQ(width, cw);
        ASSERT_EQ(height, ch);
    }

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        const vond_text_line_store &s = ctrl->lines();
        for (int i = 0; i <= s.last_line(); ++i)
            out.emplace_back(s.text_at(s.line(i)->start), s.line(i)->length);
        return out;
    }
    std::string all_text() const {
        std::string out;
        for (const std::string &l : lines())
            out += l + "|";
        return out;
    }

    // The middle of character column col on screen row row (0 = bottom).
    int x_of(int col) const { return 1 + col * glyph + glyph / 2; }
    int y_of_row(int row) const { return height - h / 2 - row * h; }

    static wxMouseEvent mouse(wxEventType type, int x, int y, bool left_down) {
        wxMouseEvent e(type);
        e.m_x = x;
        e.m_y = y;
        e.SetLeftDown(left_down);
        return e;
    }
    static wxMouseEvent wheel(int rotation, bool vertical = true) {
        wxMouseEvent e(wxEVT_MOUSEWHEEL);
        e.m_wheelRotation = rotation;
        e.m_wheelDelta = 120;
        e.m_wheelAxis = vertical ? wxMOUSE_WHEEL_VERTICAL : wxMOUSE_WHEEL_HORIZONTAL;
        return e;
    }
    void send(wxMouseEvent e) { ctrl->mouse_input_handler(e); }
    void add_lines(int count) {
        for (int i = 0; i < count; ++i)
            display->add_text(("line " + std::to_string(i) + "\n").c_str());
    }

    test_display_host host;
    wxFrame *frame = nullptr;
    vond_ansi_display *display = nullptr;
    vond_textctrl *ctrl = nullptr;
    int glyph = 0, h = 0, width = 0, height = 0;
};
