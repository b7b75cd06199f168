/*
 * Builds the keeping menu items, keeps their settings in step with keeping.cfg, and carries play's
 * command history across characters and runs. A menu command changes values, re-ticks the items
 * and saves at once. character_logged_in saves the previous character's history before it loads
 * the new one's into set 2, and save writes both. load runs before append_items so that the ticks
 * show the stored values.
 */
#include "client/keeping.h"

#include <vector>

#include <wx/menu.h>

#include "client/kept_history.h"
#include "display/command_history.h"
#include "runtime/config_path.h"
#include "runtime/fixed_string.h"

namespace {

// The history set of play.
const int play_set = 2;

int settings_path(vond_fixed_string *path) {
    return vond_client_config_file_path(keeping_file_name, path);
}

} // namespace

void append_keeping_items(wxMenu *menu) {
    menu->AppendCheckItem(menu_id_log_every_session, "Lo&g Every Session", "");
    menu->AppendCheckItem(menu_id_keep_command_history, "&Keep Command History", "");
    wxMenu *attention = new wxMenu();
    // Radio items in one submenu: checking one clears the others, so tick_items only checks the
    // chosen one.
    attention->AppendRadioItem(menu_id_attention_never, "&Never", "");
    attention->AppendRadioItem(menu_id_attention_channels_and_tells, "On &Channel Lines and Tells",
                               "");
    attention->AppendRadioItem(menu_id_attention_any_text, "On &Any New Text", "");
    menu->AppendSubMenu(attention, "&Ask for Attention", "");
}

void window_keeping::load() {
    vond_fixed_string path;
    if (settings_path(&path)) load_keeping_settings(path.text(), &values);
}

void window_keeping::append_items(wxMenu *menu) {
    append_keeping_items(menu);
    tick_items(menu);
}

void window_keeping::tick_items(wxMenu *menu) {
    if (!menu) return;
    menu->Check(menu_id_log_every_session, values.log_every_session != 0);
    menu->Check(menu_id_keep_command_history, values.keep_command_history != 0);
    const int ids[] = {menu_id_attention_never, menu_id_attention_channels_and_tells,
                       menu_id_attention_any_text};
    // values.attention is used as an index into ids, so its values must be 0, 1 and 2 in this
    // order.
    menu->Check(ids[values.attention], true);
}

int window_keeping::run_menu_command(int id, wxMenu *menu) {
    switch (id) {
    case menu_id_log_every_session:
        // Toggles the stored value, not the menu's check state; tick_items then brings the menu in
        // line with it.
        values.log_every_session = !values.log_every_session;
        break;
    case menu_id_keep_command_history:
        values.keep_command_history = !values.keep_command_history;
        break;
    case menu_id_attention_never:
        values.attention = attention_never;
        break;
    case menu_id_attention_channels_and_tells:
        values.attention = attention_channels_and_tells;
        break;
    case menu_id_attention_any_text:
        values.attention = attention_any_text;
        break;
    default:
        return 0;
    }
    // When menu is NULL, tick_items does nothing and only the save happens.
    tick_items(menu);
    vond_fixed_string path;
    if (settings_path(&path)) save_keeping_settings(path.text(), values);
    return 1;
}

void window_keeping::character_logged_in(const char *name) {
    // A repeated login of the same character does nothing, so its history is neither saved nor
    // reloaded.
    if (!name || character == name) return;
    // Saved before character changes; after the switch, the lines would be filed under the new
    // name.
    save_history();
    character = name;
    // With keeping off, the name is still recorded, but play's history is left as it is.
    if (!values.keep_command_history || !history) return;
    std::string path;
    std::vector<std::string> kept;
    // When no path is found, kept stays empty and play's history is cleared.
    if (kept_history_path(name, &path)) load_kept_history(path.c_str(), name, &kept);
    std::vector<wxString> lines;
    for (const std::string &line : kept)
        lines.push_back(wxString(line.c_str()));
    history->replace_sent_lines(play_set, lines);
}

void window_keeping::save_history() {
    // Nothing is written before the first login, so lines typed with no character in play are
    // never filed.
    if (!values.keep_command_history || !history || character.empty()) return;
    std::string path;
    if (!kept_history_path(character.c_str(), &path)) return;
    std::vector<std::string> lines;
    for (const wxString &line : history->sent_lines(play_set))
        lines.push_back(std::string(line.ToAscii()));
    save_kept_history(path.c_str(), character.c_str(), lines);
}

// Settings first, then history; each save is skipped on its own when its path cannot be found.
void window_keeping::save() {
    vond_fixed_string path;
    if (settings_path(&path)) save_keeping_settings(path.text(), values);
    save_history();
}
