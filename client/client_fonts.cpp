#include "client/client_fonts.h"

#include <fontconfig/fontconfig.h>

#include <wx/font.h>
#include <wx/fontutil.h>

#include "display/glyph_font.h"

// Null until create_client_fonts runs.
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
    text_font = make_font(text_font_size, client_text_font_family);
    ui_font_small = make_font(6, client_ui_font_family);
    ui_font = make_font(8, client_ui_font_family);
}

int font_face_available(const wxString &family) {
    if (family.empty()) return 0;
    // Generic names are accepted without asking fontconfig, since they never match a face of that
    // exact family name.
    for (const char *generic : {"monospace", "sans-serif", "sans", "serif"})
        if (family.IsSameAs(generic, false)) return 1;
    const wxScopedCharBuffer name = family.utf8_str();
    FcPattern *pattern = FcPatternCreate();
    if (!pattern) return 0;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.data()));
    // Substitution and defaults are applied as for a real lookup; FcFontMatch then returns the
    // best face, which may be any face, so its family names are compared with the one asked for.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    int found = 0;
    if (match) {
        // A face may carry several family names (its localized ones).
        FcChar8 *resolved = nullptr;
        // Walks the match's family names by index until one equals family (case ignored) or
        // fontconfig has no more.
        for (int i = 0;
             !found && FcPatternGetString(match, FC_FAMILY, i, &resolved) == FcResultMatch; i++)
            found = wxString::FromUTF8(reinterpret_cast<const char *>(resolved))
                        .IsSameAs(family, false);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return found;
}

int font_from_description(const char *description, wxFont &font) {
    if (!description || !*description) return 0;
    const wxString text = wxString::FromUTF8(description);
    wxNativeFontInfo info;
    if (text.empty() || !info.FromString(text)) return 0;
    const wxFont parsed(info);
    if (!parsed.IsOk()) return 0;
    const wxString face = parsed.GetFaceName();
    // The description starts with its family: the face, then a blank, a
    // comma or nothing.
    if (face.empty() || text.length() < face.length() ||
        !text.Left(face.length()).IsSameAs(face, false))
        return 0;
    // For "DejaVu Sans Mono 10" with parsed face "DejaVu Sans Mono", the next character is a blank
    // and the text is accepted; if the face text were followed by a letter, the description names
    // a longer family and is rejected.
    if (text.length() > face.length() && text[face.length()] != ' ' && text[face.length()] != ',')
        return 0;
    if (!font_face_available(face)) return 0;
    font = parsed;
    return 1;
}

int font_keeps_stored_face(const wxFont &font, const char *stored, wxFontFamily family) {
    wxFont described;
    // Nothing to keep when no description is stored or when the stored one is usable here.
    if (!stored || !*stored || font_from_description(stored, described)) return 0;
    const wxFont stand_in(font.GetPointSize(), family, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    return stand_in.GetNativeFontInfoDesc() == font.GetNativeFontInfoDesc();
}
