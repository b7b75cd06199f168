// The parts of the configuration that reach the toolkit: the glyph fonts
// follow the current record, and a login brings the windows in step with the
// character's record.
#include <string>

#include <wx/font.h>

#include "client/client_fonts.h"
#include "client/login_burst_lookup.h"
#include "client/rconfig.h"
#include "client/settings_listener.h"
#include "display/clipboard.h"
#include "display/glyph_font.h"
#include "runtime/debug_log.h"
#include "runtime/fixed_string.h"

namespace {

void describe(const vond_glyph_font *font, vond_fixed_string &out) {
    out.clear();
    if (font) wx_string_to_ascii(font->GetNativeFontInfoDesc(), out);
}

// What apply_description last gave a font: the request and the face that
// resulted. A server may send login tags in floods, and rebuilding a font's
// glyphs costs milliseconds, so a request that changes nothing is skipped,
// and the glyphs of a login's face are built only when the windows follow
// (the last of a burst): until then the face waits in target.
struct applied_face {
    const vond_glyph_font *font = nullptr;
    std::string description;
    int points = -1;
    wxString result;
    // Shares the face's data as it was then: any change to the font since
    // gives it data of its own, so the same data means the same face, found
    // without asking the toolkit for a description.
    wxFont shared;
    // The face the font takes when the windows follow.
    wxFont target;
    bool pending = false;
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

// What vond_glyph_font::set_from_font gives a font, without its glyphs.
void take_face(wxFont &font, const wxFont &other) {
    font.SetFaceName(other.GetFaceName());
    font.SetStyle(other.GetStyle());
    font.SetUnderlined(other.GetUnderlined());
    font.SetWeight(other.GetWeight());
    font.SetPointSize(other.GetPointSize());
}

// font_from_description asks fontconfig whether the face exists; a burst of
// logins alternating between characters asks the same few descriptions
// again and again, so the last answers are kept until the windows follow
// (faces are not installed while a burst lasts; a later question finds the
// newest).
struct parsed_description {
    std::string description;
    int parsed = 0;
    wxFont font;
};
parsed_description parsed_kept[8];

int parse_description(const char *description, wxFont &out) {
    static unsigned next = 0;
    const std::string asked = description ? description : "";
    // An unused slot answers "" with 0, as font_from_description does.
    for (const parsed_description &p : parsed_kept)
        if (p.description == asked) {
            if (p.parsed) out = p.font;
            return p.parsed;
        }
    parsed_description &slot = parsed_kept[next++ % 8];
    slot.description = asked;
    slot.font = wxFont();
    slot.parsed = font_from_description(description, slot.font);
    if (slot.parsed) out = slot.font;
    return slot.parsed;
}

// Chooses for font the face described by description at points; it takes it
// at give_waiting_faces. A description that does not parse, or names a face
// this machine lacks, leaves the program's own family and applies only the
// size. 1 when the face changes.
int apply_description(vond_glyph_font *font, const char *description, int points,
                      wxFontFamily family) {
    if (!font) return 0;
    applied_face &memo = memo_for(font);
    const std::string asked = description ? description : "";
    const wxFont &now = memo.pending ? memo.target : static_cast<const wxFont &>(*font);
    // The font's own description also catches a change made elsewhere (the
    // font dialogs, the size keys) since the last request.
    if (memo.points == points && memo.description == asked) {
        if (memo.shared.IsOk() && memo.shared.GetRefData() == now.GetRefData()) return 0;
        if (memo.result == now.GetNativeFontInfoDesc()) {
            memo.shared = now;
            return 0;
        }
    }
    wxFont target = now;
    wxFont described;
    if (parse_description(description, described)) {
        described.SetPointSize(points);
        take_face(target, described);
    } else {
        if (description && *description && debug_log_level > 1)
            vond_client_debug_printf("RConfig::apply_font() - font '%s' not available, using the "
                                     "default face.\n",
                                     description);
        take_face(target, wxFont(points, family, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    }
    memo.target = target;
    memo.pending = true;
    memo.description = asked;
    memo.points = points;
    memo.result = memo.target.GetNativeFontInfoDesc();
    memo.shared = memo.target;
    return 1;
}

// The record's fonts chosen, the glyph fonts not yet changed.
int choose_record_fonts() {
    RConfig *current = system_config().current_char_cfg;
    if (!current) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Error in RConfig::apply_font(), null current_char_cfg.\n");
        return 0;
    }
    text_font_size = current->font_size;
    int changed = 0;
    if (apply_description(text_font, current->font, current->font_size, client_text_font_family))
        changed |= RConfig::font_change_text;
    if (apply_description(ui_font_small, current->button_font, current->button_font_size,
                          client_ui_font_family))
        changed |= RConfig::font_change_buttons;
    if (apply_description(ui_font, current->button_font, current->button_font_size + 2,
                          client_ui_font_family))
        changed |= RConfig::font_change_buttons;
    return changed;
}

// Each glyph font takes the face chosen for it, its glyphs built once.
void give_waiting_faces() {
    for (parsed_description &p : parsed_kept)
        p = parsed_description();
    for (applied_face &memo : applied) {
        if (!memo.pending) continue;
        memo.pending = false;
        vond_glyph_font *font = const_cast<vond_glyph_font *>(memo.font);
        if (font != text_font && font != ui_font_small && font != ui_font) continue;
        if (memo.target.GetNativeFontInfoDesc() != font->GetNativeFontInfoDesc())
            font->set_from_font(memo.target);
        memo.shared = *font;
        memo.target = wxFont();
    }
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
    const int changed = choose_record_fonts();
    give_waiting_faces();
    return changed;
}

const wxFont &rconfig_face_of(const vond_glyph_font &font) {
    for (const applied_face &memo : applied)
        if (memo.font == &font && memo.pending) return memo.target;
    return font;
}

int RConfig::select_record_for_login(const char *text) {
    rconfig_begin_login_burst();
    vond_system_config &system = system_config();
    RConfig *record = find_or_load(text);
    if (!record) record = create_new_config(text, system.current_char_cfg);
    system.current_char_cfg = record;
    const int changed = choose_record_fonts();
    if (vond_settings_listener *listener = settings_listener())
        listener->store_applied_fonts(changed);
    return changed;
}

void RConfig::windows_follow_login(int font_changes) {
    rconfig_end_login_burst();
    give_waiting_faces();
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
