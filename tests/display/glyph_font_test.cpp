/*
 * Tests vond_glyph_font, which pre-renders one bitmap per printable ASCII character, 32 to 126, at
 * the toolkit's text extent. It also tests the vond_bitmap routines that measure and draw strings
 * from those glyphs. The helpers build a monospaced font, measure a character through a wxMemoryDC
 * for comparison, and read a glyph's highest coverage from its green channel.
 */
#include "display/glyph_font.h"

#include <gmock/gmock.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

namespace {

// DejaVu Sans Mono is what Debian's fonts-dejavu-core installs.
std::unique_ptr<vond_glyph_font> mono(int points) {
    return std::unique_ptr<vond_glyph_font>(
        new vond_glyph_font(points, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
                            false, "DejaVu Sans Mono"));
}

wxSize toolkit_extent(const wxFont &font, char c) {
    // The bitmap only gives the memory DC something to select; the extent comes from the font.
    wxBitmap bitmap(16, 16, 24);
    wxMemoryDC dc(bitmap);
    dc.SetFont(font);
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(wxString(static_cast<wxChar>(c)), &w, &h);
    return wxSize(w, h);
}

int max_coverage(const vond_bitmap &glyph) {
    int most = 0;
    for (int y = 0; y < glyph.GetHeight(); ++y)
        for (int x = 0; x < glyph.GetWidth(); ++x)
            most = std::max<int>(most, glyph.pixel_at(x, y)[1]);
    return most;
}

} // namespace

TEST(glyph_font, glyphs_exist_for_printable_ascii_at_the_toolkit_extent) {
    auto font = mono(10);
    int w = -1, h = -1;
    // Codes 31 and 127 fall outside the glyph range. They give size 0 in both outputs and a null
    // glyph, and null output pointers are accepted.
    EXPECT_EQ(0, font->get_glyph_size(31, &w, &h));
    EXPECT_EQ(0, w);
    EXPECT_EQ(0, h);
    EXPECT_EQ(0, font->get_glyph_size(127, nullptr, nullptr));
    EXPECT_EQ(nullptr, font->get_glyph(31));
    EXPECT_EQ(nullptr, font->get_glyph(127));

    wxSize a = toolkit_extent(*font, 'A');
    // get_glyph_size returns the height and writes the width through its pointer.
    EXPECT_EQ(a.GetHeight(), font->get_glyph_size('A', &w, nullptr));
    EXPECT_EQ(a.GetWidth(), w);
    // A monospaced face: every glyph has the same size.
    for (int c = 32; c <= 126; ++c) {
        int cw, ch;
        font->get_glyph_size(c, &cw, &ch);
        ASSERT_EQ(a.GetWidth(), cw) << c;
        ASSERT_EQ(a.GetHeight(), ch) << c;
    }
    // White text on black: letters have coverage, the space has none.
    EXPECT_GT(max_coverage(*font->get_glyph('A')), 200);
    EXPECT_EQ(0, max_coverage(*font->get_glyph(' ')));
}

TEST(glyph_font, measure_text_sums_widths_and_takes_the_last_height) {
    auto font = mono(10);
    int aw, ah, bw, bh;
    font->get_glyph_size('a', &aw, &ah);
    font->get_glyph_size('b', &bw, &bh);
    int w = -1, h = -1;
    // Empty text measures 0 by 0.
    EXPECT_EQ(0, font->measure_text("", &w, &h));
    EXPECT_EQ(0, w);
    EXPECT_EQ(0, h);
    // "\x01" has no glyph and adds nothing, so the width is aw + bw and the returned height is
    // b's.
    EXPECT_EQ(bh, font->measure_text("ab\x01", &w, &h));
    EXPECT_EQ(aw + bw, w);
    w = h = 77;
    // Null text returns 0 and leaves the outputs untouched.
    EXPECT_EQ(0, font->measure_text(nullptr, &w, &h));
    EXPECT_EQ(77, w);
    int mw, mh;
    vond_bitmap::MeasureText(*font, "\xC1\xC1", &mw, &mh); // high bit dropped: "AA"
    EXPECT_EQ(2 * aw, mw);
    EXPECT_EQ(ah, mh);
}

TEST(glyph_font, new_point_size_rebuilds_every_glyph) {
    auto font = mono(8);
    int small_w, small_h;
    font->get_glyph_size('M', &small_w, &small_h);
    // SetPointSize rebuilds all glyphs, so every glyph size now matches the toolkit's extent at 20
    // points.
    font->SetPointSize(20);
    wxSize big = toolkit_extent(*font, 'M');
    EXPECT_GT(big.GetHeight(), small_h);
    for (int c = 32; c <= 126; ++c) {
        int w, h;
        font->get_glyph_size(c, &w, &h);
        ASSERT_EQ(big.GetWidth(), w) << c;
        ASSERT_EQ(big.GetHeight(), h) << c;
    }

    wxFont bold(12, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false,
                "DejaVu Sans Mono");
    // set_from_font takes the point size and weight from the wxFont and rebuilds the glyphs to
    // match.
    font->set_from_font(bold);
    EXPECT_EQ(12, font->GetPointSize());
    EXPECT_EQ(wxFONTWEIGHT_BOLD, font->GetWeight());
    EXPECT_EQ(toolkit_extent(bold, 'M').GetHeight(), font->get_glyph_size('M', nullptr, nullptr));
}

TEST(glyph_font, text_is_drawn_glyph_after_glyph) {
    auto font = mono(10);
    const vond_rgb text{250, 200, 10}, back{0, 0, 90};
    int gw, gh;
    font->get_glyph_size('A', &gw, &gh);
    vond_bitmap got(4 * gw, gh + 4), want(4 * gw, gh + 4);
    got.Clear(vond_rgb{1, 2, 3});
    want.Clear(vond_rgb{1, 2, 3});
    // The tab is skipped without advancing, and "\xC3" loses its high bit to become 'C'. DrawText
    // therefore equals three glyph draws, gw apart, starting at x = 3.
    got.DrawText(*font, "A\tB\xC3", 3, 2, text, back);
    want.DrawTextGlyph(*font->get_glyph('A'), 3, 2, text, back);
    want.DrawTextGlyph(*font->get_glyph('B'), 3 + gw, 2, text, back);
    want.DrawTextGlyph(*font->get_glyph('C'), 3 + 2 * gw, 2, text, back);
    EXPECT_EQ(0,
              memcmp(got.pixel_data(), want.pixel_data(), size_t(got.stride()) * got.GetHeight()));

    // A start half a glyph to the left of and one row above the bitmap is clipped, not rejected.
    got.DrawTextTransparent(*font, "xy", -gw / 2, -1, text);
    want.DrawTextGlyphTransparent(*font->get_glyph('x'), -gw / 2, -1, text);
    want.DrawTextGlyphTransparent(*font->get_glyph('y'), -gw / 2 + gw, -1, text);
    EXPECT_EQ(0,
              memcmp(got.pixel_data(), want.pixel_data(), size_t(got.stride()) * got.GetHeight()));

    // Starts exactly at the bottom or right edge draw nothing; past them too.
    vond_bitmap before(got);
    got.DrawText(*font, "ABC", 0, got.GetHeight(), text, back);
    got.DrawText(*font, "ABC", got.GetWidth(), 0, text, back);
    got.DrawText(*font, "ABC", got.GetWidth() + 1, 0, text, back);
    got.DrawText(*font, nullptr, 0, 0, text, back);
    EXPECT_EQ(
        0, memcmp(got.pixel_data(), before.pixel_data(), size_t(got.stride()) * got.GetHeight()));
}
