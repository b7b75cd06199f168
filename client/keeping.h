// What the window keeps beyond the records (keeping.cfg): its menu items,
// and the command history of play kept per character between runs. The
// window hands it the input line's history and calls it at login, at each
// settings save and from its menu. GUI thread.
#pragma once

#include <string>

#include "client/keeping_settings.h"

class vond_command_history;
class wxMenu;

// The menu ids of the items, clear of the window's own.
enum {
    menu_id_log_every_session = 900,
    menu_id_keep_command_history = 901,
    menu_id_attention_never = 902,
    menu_id_attention_channels_and_tells = 903,
    menu_id_attention_any_text = 904,
};

class window_keeping {
  public:
    // Reads keeping.cfg, once the configuration directory is set up.
    void load();
    // The history the input line browses (its set 2 is play's).
    void set_history(vond_command_history *lines) { history = lines; }
    const keeping_settings &settings() const { return values; }

    // The items, appended to menu, ticked as the settings are.
    void append_items(wxMenu *menu);
    // A menu item of these: the setting changes and is saved at once. 1 when
    // id is one of them.
    int run_menu_command(int id, wxMenu *menu);

    // name is in play: the history of the character before (kept) is saved,
    // and name's kept lines become play's history.
    void character_logged_in(const char *name);
    // With the settings: keeping.cfg, and the character's history.
    void save();

  private:
    void save_history();
    void tick_items(wxMenu *menu);

    keeping_settings values;
    vond_command_history *history = nullptr;
    // The character in play last, whose lines play's history holds.
    std::string character;
};

// The items as window_keeping::append_items adds them.
void append_keeping_items(wxMenu *menu);
