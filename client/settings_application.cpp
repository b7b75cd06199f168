#include "client/settings_application.h"

#include <string>

#include <wx/frame.h>

#include "client/client_fonts.h"
#include "client/popup_manager.h"
#include "client/rconfig.h"
#include "client/session_panels.h"
#include "client/session_state.h"
#include "client/settings_host.h"
#include "client/settings_table.h"
#include "display/automap_window.h"
#include "display/channel_window.h"
#include "display/clipboard.h"
#include "display/direction_buttons.h"
#include "display/fkey_manager.h"
#include "display/glyph_font.h"
#include "display/group_display.h"
#include "display/hint_buttons.h"
#include "display/input_window.h"
#include "display/main_display.h"
#include "display/stats_bar.h"
#include "display/status_bar.h"
#include "runtime/fixed_string.h"

void vond_settings_application::push_all() {
    push_settings();
    push_fonts();
}

void vond_settings_application::push_settings() {
    const int compact = RConfig::GetCompactMode();
    const int hotlinking = RConfig::GetUrlHotlinking();
    const int group = RConfig::GetGroupStatusDisplay();
    if (vond_main_display *output = window.main_output) {
        output->set_compact_mode(compact);
        output->set_url_hotlinking(hotlinking);
        output->set_scrollbar_enable(RConfig::GetMwScrollbarEnable());
        output->set_automap_display(RConfig::GetAutomapDisplay());
        output->set_group_status_display(group);
    }
    if (window.channel_window) window.channel_window->set_text_settings(compact, hotlinking);
    if (window.popup_manager) window.popup_manager->set_text_settings(compact, hotlinking);
    if (vond_group_display *display = window.group_display) {
        display->set_group_status_display(group);
        display->set_inverted_bars(RConfig::GetGroupStatusInvertedBars());
        display->set_layout(RConfig::GetCurrentLayout());
    }
}

void vond_settings_application::push_fonts() {
    // The text windows measure the font with their compact mode, so this
    // comes after push_settings.
    if (window.main_output) window.main_output->set_font(text_font);
    if (window.channel_window) {
        window.channel_window->change_font(text_font);
        window.channel_window->set_ui_font(ui_font);
    }
    if (window.popup_manager) window.popup_manager->set_ui_font(ui_font);
    if (window.automap) window.automap->set_fonts(ui_font, text_font);
    if (window.group_display) window.group_display->set_ui_font(ui_font);
    if (window.stats_bar) window.stats_bar->set_ui_font(ui_font);
    if (window.status_bar) window.status_bar->set_ui_font(ui_font);
    if (window.direction_buttons) window.direction_buttons->set_ui_font(ui_font);
    if (window.hint_buttons) window.hint_buttons->set_ui_font(ui_font);
    if (window.fkey_buttons) window.fkey_buttons->set_ui_fonts(ui_font, ui_font_small);
}

namespace {

// What a record stores for a glyph font: its own description when the font
// shows the face it asks for (or the stand-in for a face this machine lacks,
// so the player's choice survives), else the font's actual description. The
// face check asks fontconfig; a burst of logins asks it for the same few
// descriptions again and again, so the last answers per font are kept.
struct stored_face {
    std::string stored;
    wxString actual;
    // Shares the font's data as it was: the same data is the same face,
    // found without asking the toolkit for a description.
    wxFont font;
    std::string result;
};

struct stored_face_memo {
    stored_face kept[4];
    unsigned next = 0;
};

const std::string &description_to_store(const wxFont &font, const char *stored, wxFontFamily family,
                                        stored_face_memo &memo) {
    const std::string asked = stored ? stored : "";
    for (const stored_face &f : memo.kept)
        if (f.font.IsOk() && f.font.GetRefData() == font.GetRefData() && f.stored == asked)
            return f.result;
    const wxString actual = font.GetNativeFontInfoDesc();
    for (stored_face &f : memo.kept)
        if (!f.actual.empty() && f.actual == actual && f.stored == asked) {
            f.font = font;
            return f.result;
        }
    stored_face &f = memo.kept[memo.next++ % 4];
    f.font = font;
    if (font_keeps_stored_face(font, stored, family)) {
        f.result = asked;
    } else {
        vond_fixed_string description;
        wx_string_to_ascii(actual, description);
        f.result = description.text();
    }
    f.stored = asked;
    f.actual = actual;
    return f.result;
}

stored_face_memo text_face_memo;
stored_face_memo button_face_memo;

} // namespace

void vond_settings_application::store_text_font() {
    if (!text_font) return;
    RConfig::SetFont(description_to_store(rconfig_face_of(*text_font), RConfig::GetFont(),
                                          client_text_font_family, text_face_memo)
                         .c_str(),
                     text_font_size);
}

void vond_settings_application::store_button_font() {
    if (!ui_font_small) return;
    const wxFont &face = rconfig_face_of(*ui_font_small);
    RConfig::SetButtonFont(description_to_store(face, RConfig::GetButtonFont(),
                                                client_ui_font_family, button_face_memo)
                               .c_str(),
                           face.GetPointSize());
}

void vond_settings_application::refit_text_font() {
    if (!text_font) return;
    // Each text control measures its glyph widths and line height (one pixel
    // less in compact mode) anew and re-wraps its text.
    if (vond_main_display *output = window.main_output) {
        output->change_font(text_font);
        output->refresh_display();
    }
    if (window.input_window) window.input_window->line_edit.change_font(*text_font);
    if (window.channel_window) window.channel_window->change_font(text_font);
    if (window.popup_manager) window.popup_manager->change_font(text_font);
    if (window.automap) window.automap->font_changed();
}

void vond_settings_application::refit_button_font() {
    if (!ui_font_small) return;
    window.host.rebuild_button_images();
    // Tabs and popup buttons are sized by the bar, not the font: without a
    // rebuild a same-sized button keeps its label in the old font.
    if (window.channel_bar) window.channel_bar->rebuild_images();
    if (window.popup_bar) window.popup_bar->rebuild_images();
    if (window.stats_bar) window.stats_bar->layout();
    if (window.status_bar) window.status_bar->layout();
    if (window.group_display) window.group_display->update_row_heights();
    if (window.automap) window.automap->ui_font_changed();
    window.host.request_layout();
    window.frame.Refresh(true);
}

void vond_settings_application::apply_text_font() {
    refit_text_font();
    store_text_font();
}

void vond_settings_application::apply_button_font() {
    store_button_font();
    refit_button_font();
}

void vond_settings_application::setting_changed(const setting_entry &entry, int value) {
    push_settings();
    const bool playing = window.session_state == session_playing;
    switch (entry.effect) {
    case effect_none:
        break;
    case effect_layout:
    case effect_channel:
        window.host.request_layout();
        break;
    case effect_status_bar:
        if (playing && session_status_bar) session_status_bar->show(value);
        window.host.request_layout();
        break;
    case effect_sky:
        if (playing && session_status_bar) session_status_bar->show_sky(value);
        window.host.request_layout();
        break;
    case effect_stats_flag:
        window.host.apply_stats_bar_flags();
        window.host.request_layout();
        break;
    case effect_group:
        if (vond_group_display *display = window.group_display) {
            if (entry.field == &RConfig::group_status_display) {
                if (!value) display->Hide();
                display->fit_height();
                window.host.request_layout();
            }
            display->redraw();
        }
        break;
    case effect_current_layout:
        window.host.layout_change();
        break;
    case effect_button_theme:
        if (window.theme_pending < 1) window.theme_pending = 1;
        break;
    case effect_background:
        window.theme_pending = 2;
        break;
    case effect_scrollbar:
        window.host.apply_scrollbar_setting();
        window.frame.Refresh(true);
        break;
    case effect_text_font:
        apply_text_font();
        break;
    }
    if (entry.report_position) window.settings_dirty = 1;
}

void vond_settings_application::settings_report_due() {
    window.settings_dirty = 1;
}

void vond_settings_application::sync_all_settings() {
    window.host.sync_all_settings();
}

void vond_settings_application::store_applied_fonts(int changed) {
    store_text_font();
    if (changed & RConfig::font_change_buttons) store_button_font();
}

void vond_settings_application::fonts_applied(int changed) {
    // Always: the text windows measure again for the record's compact mode,
    // which costs nothing when the measures stay. The buttons' images are
    // rebuilt only for another button font.
    refit_text_font();
    if (changed & RConfig::font_change_buttons) refit_button_font();
}

wxMenuBar *vond_settings_application::menu_bar() {
    return window.frame.GetMenuBar();
}
