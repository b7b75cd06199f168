/*
 * Draws each character from 32 to 126 with the toolkit in white on black and copies the result
 * into a vond_bitmap indexed by its code. Text is then measured from those bitmaps' sizes alone.
 * SetPointSize rebuilds the whole set, and set_from_font goes through it, so a copied font gets
 * fresh glyphs too.
 */
#include "display/glyph_font.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

vond_glyph_font::vond_glyph_font(int point_size, wxFontFamily family, wxFontStyle style,
                                 wxFontWeight weight, bool underline, const wxString &face_name,
                                 wxFontEncoding encoding)
    : wxFont(point_size, family, style, weight, underline, face_name, encoding) {
    build_glyphs();
}

vond_glyph_font::~vond_glyph_font() = default;

void vond_glyph_font::build_glyphs() {
    // The toolkit draws into its own bitmap; the coverage is then copied into
    // ours, so drawing later needs no toolkit calls.
    wxBitmap measure_bitmap(16, 16, 24);
    // The small bitmap only gives the DC something to select, so that GetTextExtent can measure
    // with this font.
    wxMemoryDC measure(measure_bitmap);
    measure.SetFont(*this);
    for (int c = 32; c <= 126; ++c) {
        wxString one(static_cast<wxChar>(c));
        wxCoord w = 0, h = 0;
        measure.GetTextExtent(one, &w, &h);
        std::unique_ptr<vond_bitmap> g;
        // Zero-sized characters and ones larger than vond_bitmap::max_dimension are never drawn
        // and go straight to the blank fallback.
        if (w > 0 && h > 0 && w <= vond_bitmap::max_dimension && h <= vond_bitmap::max_dimension) {
            wxBitmap drawn(w, h, 24);
            {
                wxMemoryDC dc(drawn);
                dc.SetBackground(*wxBLACK_BRUSH);
                dc.Clear();
                dc.SetFont(*this);
                dc.SetTextForeground(*wxWHITE);
                dc.SetTextBackground(*wxBLACK);
                dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
                dc.DrawText(one, 0, 0);
            }
            wxImage image = drawn.ConvertToImage();
            if (image.GetData() && image.GetWidth() == w && image.GetHeight() == h) {
                // The coverage, opaque, in one pass over the pixels (a size
                // change at 150 points copies some 2 million).
                image.SetMask(false);
                if (image.HasAlpha()) image.ClearAlpha();
                g.reset(new vond_bitmap(image));
            }
        }
        // When drawing or conversion failed, a black bitmap of the measured size stands in; it is
        // stored even when it is not Ok, and cleared only when it is.
        if (!g || !g->IsOk()) {
            g.reset(new vond_bitmap(w, h));
            if (g->IsOk()) g->Clear(vond_rgb_black);
        }
        // Codes below 32, and 127, are never filled and stay NULL.
        glyph[c] = std::move(g);
    }
    measure.SelectObject(wxNullBitmap);
}

void vond_glyph_font::SetPointSize(int size) {
    wxFont::SetPointSize(size);
    build_glyphs();
}

void vond_glyph_font::set_from_font(const wxFont &other) {
    SetFaceName(other.GetFaceName());
    SetStyle(other.GetStyle());
    SetUnderlined(other.GetUnderlined());
    SetWeight(other.GetWeight());
    // The point size goes last because SetPointSize is the setter that rebuilds the glyphs, so
    // they are rendered once with every other attribute already in place.
    SetPointSize(other.GetPointSize());
}

int vond_glyph_font::get_glyph_size(int code, int *width, int *height) const {
    int w = 0, h = 0;
    if (code >= 32 && code <= 126 && glyph[code]) {
        w = glyph[code]->GetWidth();
        h = glyph[code]->GetHeight();
    }
    if (width) *width = w;
    if (height) *height = h;
    return h;
}

int vond_glyph_font::measure_text(const char *text, int *width, int *height) const {
    if (!text) return 0;
    int w = 0, h = 0;
    for (const char *p = text; *p; ++p) {
        // Masking folds bytes above 127, signed or not, onto 0 to 127 (0xC1 reads as 'A'); control
        // codes have no glyph and add nothing.
        const vond_bitmap *g = glyph[*p & 0x7F].get();
        if (!g) continue;
        w += g->GetWidth();
        h = g->GetHeight();
    }
    if (width) *width = w;
    if (height) *height = h;
    return h;
}
