// The parts of the configuration that reach the toolkit: the glyph fonts
// follow the current record, and a login brings the windows in step with the
// character's record.
#include <wx/font.h>

#include "client/client_fonts.h"
#include "client/main_window.h"
#include "client/rconfig.h"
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

// Gives font the face described by description at points. A description
// that does not parse, or names a face this machine lacks, leaves the
// program's own family and applies only the size.
void apply_description(vond_glyph_font *font, const char *description, int points,
                       wxFontFamily family) {
    if (!font) return;
    wxFont described;
    if (font_from_description(description, described)) {
        described.SetPointSize(points);
        font->set_from_font(described);
        return;
    }
    if (description && *description && debug_log_level > 1)
        vond_client_debug_printf("RConfig::apply_font() - font '%s' not available, using the "
                                 "default face.\n",
                                 description);
    font->set_from_font(wxFont(points, family, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
}

} // namespace

void rconfig_take_default_fonts() {
    vond_fixed_string text, button;
    describe(text_font, text);
    describe(ui_font_small, button);
    rconfig_set_default_fonts(text.text(), text_font_size, button.text(),
                              ui_font_small ? ui_font_small->GetPointSize() : 6);
}

void RConfig::apply_font() {
    RConfig *current = system_config().current_char_cfg;
    if (!current) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Error in RConfig::apply_font(), null current_char_cfg.\n");
        return;
    }
    text_font_size = current->font_size;
    apply_description(text_font, current->font, current->font_size, client_text_font_family);
    apply_description(ui_font_small, current->button_font, current->button_font_size,
                      client_ui_font_family);
    apply_description(ui_font, current->button_font, current->button_font_size + 2,
                      client_ui_font_family);
}

void RConfig::select_for_login(const char *text) {
    vond_system_config &system = system_config();
    RConfig *record = find_or_load(text);
    if (!record) record = create_new_config(text, system.current_char_cfg);
    system.current_char_cfg = record;
    // The record's menu items, panels, themes and palette, then its fonts in
    // every window that draws with them.
    if (g_mw) g_mw->sync_all_settings();
    apply_font();
    if (g_mw) {
        g_mw->apply_text_font();
        g_mw->apply_button_font();
    }
}

void load_system_config() {
    rconfig_take_default_fonts();
    load_system_config_file();
    RConfig::apply_font();
    if (debug_log_level > 2) vond_client_debug_printf("load_system_config() - finished\n\n");
}
