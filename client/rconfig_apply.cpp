// The parts of the configuration that reach the toolkit: the glyph fonts
// follow the current record, and a login brings the windows in step with the
// character's record.
#include <string>

#include <wx/font.h>

#include "client/client_fonts.h"
#include "client/rconfig.h"
#include "client/settings_listener.h"
#include "display/automap_renderer.h"
#include "display/clipboard.h"
#include "display/glyph_font.h"
#include "runtime/debug_log.h"
#include "runtime/fixed_string.h"

static_assert(automap_size_max == vond_automap_renderer::max_cell_size,
              "stored automap sizes stay within what the automap draws");

namespace {

void describe(const vond_glyph_font *font, vond_fixed_string &out) {
    out.clear();
    if (font) wx_string_to_ascii(font->GetNativeFontInfoDesc(), out);
}

// What apply_description last gave a font: the request and the face that
// resulted. A server may send login tags in floods, and rebuilding a font's
// glyphs costs milliseconds, so a request that changes nothing is skipped.
struct applied_face {
    const vond_glyph_font *font = nullptr;
    std::string description;
    int points = -1;
    wxString result;
    // Shares the font's data as it was then: any change to the font since
    // gives it data of its own, so the same data means the same face, found
    // without asking the toolkit for a description.
    wxFont shared;
};
applied_face applied[3];

applied_face &memo_for(const vond_glyph_font *font) {
    for (applied_face &a : applied)
        if (a.font == font) return a;
    for (applied_face &a : applied)
        if (!a.font) {
            a.font = font;
            return a;
        }
    applied[0] = applied_face();
    applied[0].font = font;
    return applied[0];
}

// Gives font the face described by description at points. A description
// that does not parse, or names a face this machine lacks, leaves the
// program's own family and applies only the size. 1 when the font changed.
int apply_description(vond_glyph_font *font, const char *description, int points,
                      wxFontFamily family) {
    if (!font) return 0;
    applied_face &memo = memo_for(font);
    const std::string asked = description ? description : "";
    // The font's own description also catches a change made elsewhere (the
    // font dialogs, the size keys) since the last request.
    if (memo.points == points && memo.description == asked) {
        if (memo.shared.IsOk() && memo.shared.GetRefData() == font->GetRefData()) return 0;
        if (memo.result == font->GetNativeFontInfoDesc()) {
            memo.shared = *font;
            return 0;
        }
    }
    wxFont described;
    if (font_from_description(description, described)) {
        described.SetPointSize(points);
        font->set_from_font(described);
    } else {
        if (description && *description && debug_log_level > 1)
            vond_client_debug_printf("RConfig::apply_font() - font '%s' not available, using the "
                                     "default face.\n",
                                     description);
        font->set_from_font(wxFont(points, family, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    }
    memo.description = asked;
    memo.points = points;
    memo.result = font->GetNativeFontInfoDesc();
    memo.shared = *font;
    return 1;
}

} // namespace

void rconfig_take_default_fonts() {
    vond_fixed_string text, button;
    describe(text_font, text);
    describe(ui_font_small, button);
    rconfig_set_default_fonts(text.text(), text_font_size, button.text(),
                              ui_font_small ? ui_font_small->GetPointSize() : 6);
}

int RConfig::apply_font() {
    RConfig *current = system_config().current_char_cfg;
    if (!current) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Error in RConfig::apply_font(), null current_char_cfg.\n");
        return 0;
    }
    text_font_size = current->font_size;
    int changed = 0;
    if (apply_description(text_font, current->font, current->font_size, client_text_font_family))
        changed |= font_change_text;
    if (apply_description(ui_font_small, current->button_font, current->button_font_size,
                          client_ui_font_family))
        changed |= font_change_buttons;
    if (apply_description(ui_font, current->button_font, current->button_font_size + 2,
                          client_ui_font_family))
        changed |= font_change_buttons;
    return changed;
}

int RConfig::select_record_for_login(const char *text) {
    vond_system_config &system = system_config();
    RConfig *record = find_or_load(text);
    if (!record) record = create_new_config(text, system.current_char_cfg);
    system.current_char_cfg = record;
    const int changed = apply_font();
    if (vond_settings_listener *listener = settings_listener())
        listener->store_applied_fonts(changed);
    return changed;
}

void RConfig::windows_follow_login(int font_changes) {
    // The record's menu items, panels, themes and palette, then its fonts in
    // every window that draws with them.
    vond_settings_listener *listener = settings_listener();
    if (!listener) return;
    listener->sync_all_settings();
    listener->fonts_applied(font_changes);
}

void RConfig::select_for_login(const char *text) {
    windows_follow_login(select_record_for_login(text));
}

void load_system_config() {
    rconfig_take_default_fonts();
    load_system_config_file();
    RConfig::apply_font();
    if (debug_log_level > 2) vond_client_debug_printf("load_system_config() - finished\n\n");
}
