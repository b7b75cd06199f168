// vond_mw's menu commands that change settings: the toggles and radio groups
// (through the settings accessors, which keep the marks, panels, layout and
// report in step), the fonts, the window sizes and the automap.
#include <wx/fontdlg.h>

#include "client/client_fonts.h"
#include "client/main_window.h"
#include "client/main_window_session.h"
#include "client/rconfig.h"
#include "client/settings_application.h"
#include "client/settings_table.h"
#include "display/ansi_palette.h"
#include "display/automap_window.h"
#include "display/glyph_font.h"
#include "display/input_window.h"
#include "display/main_display.h"

namespace {

// Bounds value to low..high; the callers pass the font, input-height and channel-height limits.
int clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

} // namespace

// Returns 1 for a handled id and 0 for an unknown one; run_menu_command passes that up so
// on_menu_command can skip the event.
int vond_mw::run_settings_menu_command(int id) {
    switch (id) {
    case menu_id_default_preferences:
        RConfig::reset_to_defaults();
        return 1;
    case menu_id_default_color_background:
        RConfig::SetCurrentTheme(1);
        RConfig::SetCurrentBackgroundTheme(2);
        RConfig::SetThemeBgSetting(3);
        return 1;
    case menu_id_font_colors_default:
        set_font_colors(0);
        return 1;
    case menu_id_font_colors_zmud:
        set_font_colors(2);
        return 1;
    case menu_id_font_colors_gmud:
        set_font_colors(3);
        return 1;
    case menu_id_font_colors_bright:
        set_font_colors(1);
        return 1;
    case menu_id_bigger_font:
        bigger_font();
        return 1;
    case menu_id_smaller_font:
        smaller_font();
        return 1;
    case menu_id_change_font:
        change_font();
        return 1;
    case menu_id_change_button_font:
        change_button_font();
        return 1;
    case menu_id_automap_display:
        toggle_automap();
        return 1;
    case menu_id_automap_docked:
        toggle_docked_map();
        return 1;
    case menu_id_big_map:
        // The three fixed sizes go straight to the automap, since a zoom of 0 in set_map_size
        // means the size is used.
        set_map_size(13, 0);
        return 1;
    case menu_id_medium_map:
        set_map_size(9, 0);
        return 1;
    case menu_id_small_map:
        set_map_size(7, 0);
        return 1;
    case menu_id_increase_map_size:
        bigger_map();
        return 1;
    case menu_id_decrease_map_size:
        smaller_map();
        return 1;
    case menu_id_system_audio:
        RConfig::SetSystemAudio(!RConfig::GetSystemAudio());
        return 1;
    }
    // The table's check items toggle, its radio items set their value.
    int value = 0;
    // For a radio item the lookup also fills value with that item's own value.
    const setting_entry *entry = find_setting_by_menu_id(id, &value);
    if (!entry) return 0;
    // Check items flip the current value, so 1 becomes 0; radio items set the looked-up value.
    entry->set(entry->kind == setting_check ? !entry->get() : value);
    return 1;
}

void vond_mw::set_font_colors(int setting) {
    RConfig::SetFontColorsSetting(setting);
    set_menu_item_checked(font_colors_menu_item(setting), 1);
    select_ansi_palette(setting);
    // Indexed by setting & 3 in the same order as the menu cases above, so setting 2 prints the
    // third name; the mask keeps any setting within the four names.
    static const char *const names[] = {"default", "bright", "ZMud-style", "GMud-style"};
    const char *texts[] = {
        "\n", "\n", "Future text will now use ", names[setting & 3], " ansi colors.\n", "\n"};
    print_message(texts, 6);
}

void vond_mw::bigger_font() {
    set_text_font_size(text_font_size + 1);
}

void vond_mw::smaller_font() {
    const int size = text_font_size - 1;
    // At the bottom the size is pinned to 3 and the font is left as it is; for example, a current
    // size of 3 asks for 2 and stops here.
    if (size <= 2) {
        text_font_size = 3;
        return;
    }
    set_text_font_size(size);
}

void vond_mw::set_text_font_size(int size) {
    // A record saved with a size beyond this range reloads with the default,
    // and each step up costs more time and memory.
    size = clamp(size, font_size_min, font_size_max);
    // Returns without a font, or when both the stored size and the font already match the clamped
    // size; if only one of them differs, the size is still applied.
    if (!text_font || (size == text_font_size && text_font->GetPointSize() == size)) return;
    text_font_size = size;
    text_font->SetPointSize(size);
    apply_text_font();
}

void vond_mw::change_font() {
    if (!text_font) return;
    wxFontData data;
    data.SetInitialFont(*text_font);
    wxFontDialog dialog(this, data);
    const int answer = dialog.ShowModal();
    // The tick ran inside the dialog: the window may be closing by now.
    if (answer != wxID_OK || exit_countdown > 0 || !text_font) return;
    wxFont chosen = dialog.GetFontData().GetChosenFont();
    if (!chosen.IsOk()) return;
    // The chosen size is clamped to the same limits that set_text_font_size uses.
    const int size = clamp(chosen.GetPointSize(), font_size_min, font_size_max);
    chosen.SetPointSize(size);
    // Only a face that font_face_available accepts replaces the whole font; otherwise just the
    // size is taken and the current face stays.
    if (font_face_available(chosen.GetFaceName()))
        text_font->set_from_font(chosen);
    else
        text_font->SetPointSize(size);
    text_font_size = size;
    apply_text_font();
}

void vond_mw::change_button_font() {
    if (!ui_font_small || !ui_font) return;
    wxFontData data;
    data.SetInitialFont(*ui_font_small);
    wxFontDialog dialog(this, data);
    const int answer = dialog.ShowModal();
    // Checked again after the modal loop, as in change_font.
    if (answer != wxID_OK || exit_countdown > 0 || !ui_font_small || !ui_font) return;
    wxFont chosen = dialog.GetFontData().GetChosenFont();
    if (!chosen.IsOk()) return;
    const int size = clamp(chosen.GetPointSize(), font_size_min, font_size_max);
    chosen.SetPointSize(size);
    // The regular UI font stays 2 points above the small one, so a choice of 10 gives 10 and 12.
    if (font_face_available(chosen.GetFaceName())) {
        ui_font_small->set_from_font(chosen);
        chosen.SetPointSize(size + 2);
        ui_font->set_from_font(chosen);
    } else {
        ui_font_small->SetPointSize(size);
        ui_font->SetPointSize(size + 2);
    }
    apply_button_font();
}

void vond_mw::apply_button_font() {
    settings_application->apply_button_font();
}

void vond_mw::smaller_input_window() {
    // Moves in steps of 12 within input_height_min..input_height_max, then lays out again so the
    // input line moves at once.
    RConfig::SetInputHeight(
        clamp(RConfig::GetInputHeight() - 12, input_height_min, input_height_max));
    do_layout();
    Refresh(true);
}

void vond_mw::bigger_input_window() {
    RConfig::SetInputHeight(
        clamp(RConfig::GetInputHeight() + 12, input_height_min, input_height_max));
    do_layout();
    Refresh(true);
}

void vond_mw::bigger_channel_window() {
    // Moves in steps of 5 percentage points of the space above the bars, clamped to the
    // channel-window limits.
    RConfig::SetChannelWindowHeight(clamp(RConfig::GetChannelWindowHeight() + 5,
                                          channel_window_height_min, channel_window_height_max));
    do_layout();
}

void vond_mw::smaller_channel_window() {
    RConfig::SetChannelWindowHeight(clamp(RConfig::GetChannelWindowHeight() - 5,
                                          channel_window_height_min, channel_window_height_max));
    do_layout();
}

void vond_mw::toggle_automap() {
    set_automap_display(!RConfig::GetAutomapDisplay());
}

void vond_mw::toggle_docked_map() {
    // Docking or undocking a hidden map first turns its display on, so the toggle always ends with
    // the map shown.
    if (!RConfig::GetAutomapDisplay()) {
        RConfig::SetAutomapDisplay(1);
        set_automap_display(1);
    }
    RConfig::SetAutomapDocked(!RConfig::GetAutomapDocked());
    set_menu_item_checked(menu_id_automap_docked, RConfig::GetAutomapDocked());
    // place_automap runs before do_layout so the map has its new parent, and the main output its
    // docked map, when layout places them.
    place_automap();
    do_layout();
    Refresh(true);
}

void vond_mw::set_map_size(int size, int zoom) {
    if (!automap) return;
    // A positive zoom zooms in one step, a negative one zooms out, and 0 sets size itself; size is
    // ignored otherwise, which is why bigger_map and smaller_map pass 0.
    if (zoom > 0)
        automap->zoom_in();
    else if (zoom < 0)
        automap->zoom_out();
    else
        automap->set_map_size(size);
    do_layout();
    Refresh(true);
}

void vond_mw::bigger_map() {
    set_map_size(0, 1);
}

void vond_mw::smaller_map() {
    set_map_size(0, -1);
}
