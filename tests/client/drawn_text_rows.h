// What a text control put on the screen, read back from the pixels of its
// last paint: the bands of pixel rows that hold ink of one colour, so that a
// test measures the line pitch and glyph widths a player sees. The expected
// sizes come from the toolkit's own text extent of a font description.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <wx/gdicmn.h>
#include <wx/string.h>

class vond_ansi_display;
class vond_textctrl;

struct drawn_band {
    int top = 0;    // first pixel row with ink
    int bottom = 0; // last pixel row with ink
    int right = 0;  // one past the rightmost inked column
};

// Asks the (shown) control for a paint and serves the toolkit until one has
// reached the screen; false after 30 s, which only turns a hang into a
// failure.
bool paint_on_screen(vond_textctrl *ctrl);

// The bands of the control's last paint, top to bottom: runs of pixel rows
// in which some pixel (0xRRGGBB) passes ink.
std::vector<drawn_band> drawn_bands(const vond_textctrl &ctrl,
                                    const std::function<bool(uint32_t)> &ink);

// Pure green ink on black, of any strength (anti-aliased edges included):
// what text in ANSI green draws, and nothing in white or grey does.
bool green_ink(uint32_t pixel);

// The toolkit's extent of text in the font that description names (at its
// size); (0, 0) when the description does not parse.
wxSize toolkit_text_extent(const wxString &description, const wxString &text);

// Clears the (shown) display, gives it one line of green 'H's long enough to
// wrap into three rows, paints it and checks what reached the screen against
// glyphs of the toolkit's extent of 'H' in the font description names: one
// band per row, pitch pixels apart, and each row as many glyph cells wide as
// wrapping at that glyph width puts into it.
testing::AssertionResult output_drawn_in(vond_ansi_display *display, const wxString &description,
                                         int pitch);
