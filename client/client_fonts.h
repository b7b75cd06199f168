// The three process-wide glyph fonts, created at start-up and kept for the
// whole run: the text font of all text windows and the two UI fonts.
#pragma once

#include <cstdint>

#include <wx/font.h>
#include <wx/string.h>

class vond_glyph_font;

// Text windows (main output, channel panes, popups, input line).
extern vond_glyph_font *text_font;
// Point size of text_font; 8 at start, changed by the font commands.
extern int32_t text_font_size;
// 6-point UI font (F-key captions); stored as the configured button font.
extern vond_glyph_font *ui_font_small;
// 8-point UI font of the panels, bars, buttons and the automap title.
extern vond_glyph_font *ui_font;

// The program's own families of the text and UI fonts.
const wxFontFamily client_text_font_family = wxFONTFAMILY_MODERN;
const wxFontFamily client_ui_font_family = wxFONTFAMILY_TELETYPE;

// Creates the three fonts (text: modern family at text_font_size; UI: teletype
// family at 6 and 8 points). Called once, by start-up.
void create_client_fonts();

// 1 when the font system resolves family to a face of that family (or family
// is one of the generic names "monospace", "sans-serif", "sans" and "serif"):
// a description naming a face that is not installed would otherwise fall back
// silently to some proportional face.
int font_face_available(const wxString &family);

// 1 when description (a native font description) parses and names a face
// this machine has; font then holds that font at the described size. The
// toolkit itself quietly puts its normal face in place of a face it lacks,
// so the face it parsed must be the one the text names.
int font_from_description(const char *description, wxFont &font);

// 1 when the record should keep its stored description (stored) for font,
// which is in use now: stored gives no usable face here (a face this
// machine lacks, or another toolkit's form) and font is still the face of
// family that stood in for it. The file then keeps the player's face for
// the machine that has it; only the size follows.
int font_keeps_stored_face(const wxFont &font, const char *stored, wxFontFamily family);
