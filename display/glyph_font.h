// vond_glyph_font: a toolkit font that keeps one white-on-black bitmap per
// printable ASCII character (32 to 126), rendered once by the toolkit and
// rebuilt whenever the size or face changes. All custom-drawn text is put
// together from these glyphs; drawing needs no toolkit text calls.
#pragma once

#include "display/bitmap.h"

#include <memory>
#include <wx/font.h>

class vond_glyph_font : public wxFont {
  public:
    vond_glyph_font(int point_size, wxFontFamily family, wxFontStyle style, wxFontWeight weight,
                    bool underline = false, const wxString &face_name = wxEmptyString,
                    wxFontEncoding encoding = wxFONTENCODING_DEFAULT);
    ~vond_glyph_font() override;
    vond_glyph_font(const vond_glyph_font &) = delete;
    vond_glyph_font &operator=(const vond_glyph_font &) = delete;

    // Renders the glyphs of codes 32 to 126 anew.
    void build_glyphs();
    void SetPointSize(int size) override;
    // Face name, style, underline and weight of other, then its point size.
    void set_from_font(const wxFont &other);

    // Width and height of one glyph (0, 0 for codes without one); either
    // output may be NULL. Returns the height.
    int get_glyph_size(int code, int *width, int *height) const;
    // Sum of glyph widths (code & 0x7F) and the height of the last character
    // that has a glyph. NULL text: returns 0, outputs untouched.
    int measure_text(const char *text, int *width, int *height) const;
    // The glyph of code, or NULL.
    const vond_bitmap *get_glyph(int code) const {
        return code >= 0 && code < 128 ? glyph[code].get() : nullptr;
    }

  private:
    std::unique_ptr<vond_bitmap> glyph[128];
};
