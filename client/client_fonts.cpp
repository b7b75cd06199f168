#include "client/client_fonts.h"

#include <wx/font.h>

#include "display/glyph_font.h"

vond_glyph_font *text_font = nullptr;
int32_t text_font_size = 8;
vond_glyph_font *ui_font_small = nullptr;
vond_glyph_font *ui_font = nullptr;

namespace {

vond_glyph_font *make_font(int points, wxFontFamily family) {
    return new vond_glyph_font(points, family, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                               wxEmptyString, wxFONTENCODING_DEFAULT);
}

} // namespace

void create_client_fonts() {
    text_font = make_font(text_font_size, wxFONTFAMILY_MODERN);
    ui_font_small = make_font(6, wxFONTFAMILY_TELETYPE);
    ui_font = make_font(8, wxFONTFAMILY_TELETYPE);
}
