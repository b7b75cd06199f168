/*
 * Receives the telnet parser's callbacks for the main window. begin_socket_data and
 * end_socket_data bracket a batch; display_socket_data routes plain text using popup_target and
 * fields.channel_divert, and process_tagged_data matches the tag name against a fixed chain of
 * names before trying button names. A login defers its window part while a batch is open, and
 * every other tag, echo change and bell first calls finish_login. Numeric payloads go through
 * vond_read_decimal; a value out of range is logged at debug level above 1 and the tag is dropped.
 */
#include "client/tag_dispatcher.h"

#include <climits>
#include <cstring>

#include "client/rconfig.h"
#include "runtime/clock.h"
#include "runtime/command_words.h"
#include "runtime/decimal_number.h"
#include "runtime/debug_log.h"
#include "sound/sound_switch.h"
#include "sound/soundpack.h"

namespace {

typedef character_config_panel::setting setting;

// Only space, tab and newline separate words, so a carriage return stays part of the word it
// follows.
inline bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
inline bool is_word_end(char c) {
    return c == 0 || is_blank(c);
}

// The first word of text, or NULL when there is none.
const char *first_word(const char *text) {
    while (is_blank(*text))
        text++;
    return *text ? text : nullptr;
}

// The word equals word exactly, with case.
bool word_is(const char *text, const char *word) {
    // Example: for word rcpong, the text "rcpong 12" matches, but "rcpongs" does not, because the
    // byte after the word must be blank or the end.
    size_t n = strlen(word);
    return strncmp(text, word, n) == 0 && is_word_end(text[n]);
}

// A signed decimal number at the start of word, as the server writes them:
// a word that does not start with one reads as 0. 0 when the number does not
// fit in 32 bits.
int read_number(const char *word, int32_t *out) {
    int64_t value = 0;
    const vond_decimal_result r = vond_read_decimal(word, INT32_MIN, INT32_MAX, &value);
    // Any result other than a number in range or no number at all makes this return 0, leaving
    // *out unchanged.
    if (r != vond_decimal_ok && r != vond_decimal_none) return 0;
    *out = int32_t(value);
    return 1;
}

// Reads up to count blank-separated numbers; the number read, or -1 when one
// is out of range.
int read_numbers(const char *data, int32_t *values, int count) {
    int read = 0;
    // Stops after count words and ignores the rest. Example: "10 20 x" with count 6 fills 10, 20,
    // 0 and returns 3.
    for (const char *word = first_word(data); word && read < count; word = next_arg(word)) {
        if (!read_number(word, &values[read])) return -1;
        read++;
    }
    return read;
}

// The leading decimal number of text when it is one above 0, else 0.
int32_t leading_positive_number(const char *text) {
    // A sign is refused by the digit test, so "b-3" is not a button. Example: tag "b3" gives 3,
    // while "b0" gives 0 and is not a button.
    if (*text < '0' || *text > '9') return 0;
    int32_t value = 0;
    return read_number(text, &value) && value > 0 ? value : 0;
}

void warn_out_of_range(const char *tag) {
    if (debug_log_level > 1)
        vond_client_debug_printf(
            "Warning in vond_mw::process_tagged_data(), number out of range in "
            "'%s' tag, ignored.\n",
            tag);
}

} // namespace

tag_dispatcher::tag_dispatcher(session_panels &panels, const session_fields &fields)
    : panels(panels), fields(fields) {}

void tag_dispatcher::begin_socket_data() {
    // While in_batch is set, handle_login leaves finish_login for later. Clearing text_added lets
    // end_socket_data refresh the main output once for the whole batch, and only if text came.
    in_batch = 1;
    panels.main_output->clear_text_added();
    panels.channel->start_text_batch();
}

void tag_dispatcher::end_socket_data() {
    in_batch = 0;
    if (panels.main_output->text_added()) panels.main_output->refresh_display();
    panels.channel->end_text_batch();
}

void tag_dispatcher::display_socket_data(const char *text, int length) {
    // With channel divert on, text goes to the channel window. It is copied to the main output as
    // well when the channel window setting is off or dupe is on; with the window enabled and dupe
    // off, only the channel window gets it.
    panels.window->text_arrived(text, length, fields.channel_divert);
    if (!fields.channel_divert) {
        output_target()->display_socket_data(text, length);
        return;
    }
    panels.channel->display_socket_data(text, length);
    if (!panels.config->get(setting::channel_window_enable) ||
        panels.config->get(setting::channel_window_dupe))
        panels.main_output->display_socket_data(text, length);
}

void tag_dispatcher::input_echo_off() {
    finish_login();
    panels.input_line->set_password_style();
}

void tag_dispatcher::input_echo_on() {
    finish_login();
    panels.input_line->set_normal_style();
}

void tag_dispatcher::ring_bell() {
    finish_login();
    panels.window->ring_bell();
}

void tag_dispatcher::process_tagged_data(const char *tag, const char *data, int length) {
    if (!tag) return;
    // A missing payload becomes an empty string, so every handler can read data and first_word
    // simply finds no word.
    if (!data) {
        data = "";
        length = 0;
    }
    if (!strcmp(tag, "login")) {
        handle_login(data);
        return;
    }
    // Every other tag meets the window as the last login left it.
    finish_login();
    if (!strcmp(tag, "map")) {
        panels.automap->process_socket_data(data, length);
    } else if (!strcmp(tag, "walkfail")) {
        panels.automap->walk_failed(data, length);
    } else if (!strcmp(tag, "dirs")) {
        handle_dirs(data);
    } else if (!strcmp(tag, "areaname")) {
        panels.automap->set_area_name(data);
    } else if (!strcmp(tag, "combat")) {
        panels.automap->set_combat(data);
    } else if (!strcmp(tag, "ncombat")) {
        panels.automap->clear_combat(data);
        // Passing empty data takes handle_enemyhp's no-enemy path, resetting the enemy bar when
        // combat ends.
        handle_enemyhp("");
    } else if (!strcmp(tag, "uuid")) {
        set_uuid(data);
    } else if (!strcmp(tag, "enemyhp")) {
        handle_enemyhp(data);
    } else if (!strcmp(tag, "group")) {
        panels.group->parse_update(data);
    } else if (!strcmp(tag, "xpp")) {
        handle_xpp(data);
    } else if (!strcmp(tag, "event")) {
        handle_event(data);
    } else if (!strcmp(tag, "hp")) {
        handle_hp(data);
    } else if (!strcmp(tag, "sound")) {
        // While the sound switch is off, sound tags are dropped unread.
        if (vond_sound_is_switched_on()) vond_soundpack::parse_audio_tag(data);
    } else if (!strcmp(tag, "bclear")) {
        panels.hint_buttons->clear_buttons();
    } else if (!strcmp(tag, "window_create")) {
        panels.popups->create_window(data);
    } else if (!strcmp(tag, "append")) {
        handle_divert(data, 0);
    } else if (!strcmp(tag, "unappend")) {
        handle_unappend();
    } else if (!strcmp(tag, "chdiv")) {
        panels.channel->set_divert_channel(data);
        // From here on, display_socket_data sends plain text to the channel window until chudiv or
        // reset_output_routing clears the flag.
        fields.channel_divert = 1;
    } else if (!strcmp(tag, "chudiv")) {
        panels.channel->clear_divert_channel();
        fields.channel_divert = 0;
    } else if (!strcmp(tag, "divert")) {
        handle_divert(data, 1);
    } else if (!strcmp(tag, "undivert")) {
        handle_undivert();
    } else if (!strcmp(tag, "config")) {
        panels.config->config_cmd_process(data);
    } else if (!strcmp(tag, "skystate")) {
        panels.status_bar->update_sky_display(data);
    } else if (!strcmp(tag, "icons")) {
        panels.status_bar->set_icons(data);
    } else if (!handle_button_tag(tag, data)) {
        if (debug_log_level > 1)
            vond_client_debug_printf(
                "Warning in vond_mw::process_tagged_data(), no handler for tag '%s'.\n", tag);
    }
}

int tag_dispatcher::handle_button_tag(const char *tag, const char *data) {
    if (tag[0] != 'b') return 0;
    // Example: "bf2" goes to the F-keys and "b5" to the hint buttons. "bf" alone fails both number
    // tests and returns 0.
    if (tag[1] == 'f' && leading_positive_number(tag + 2)) {
        panels.fkeys->setup_button(tag, data);
        return 1;
    }
    if (leading_positive_number(tag + 1)) {
        panels.hint_buttons->setup_button(tag, data);
        return 1;
    }
    return 0;
}

void tag_dispatcher::handle_login(const char *data) {
    // The name is the payload up to its first newline. Font change bits are OR-ed, so a burst of
    // logins keeps those of every record chosen before finish_login runs. An empty payload skips
    // the record and title but still updates the session fields.
    if (*data) {
        vond_fixed_string name;
        for (const char *p = data; *p && *p != '\n'; p++)
            name.append_char(*p);
        login_title.clear();
        login_title.append("Quellmoor - Player ");
        login_title.append(name.text());
        login_name.clear();
        login_name.append(name.text());
        login_font_changes |= panels.config->select_record_for_login(name.text());
        login_record_waiting = 1;
    }
    fields.session_state = 2;
    fields.login_time = time_t(vond_clock_wall_us() / 1000000);
    fields.settings_dirty = 1;
    login_waiting = 1;
    // Outside a batch, the window part is done at once.
    if (!in_batch) finish_login();
}

void tag_dispatcher::finish_login() {
    if (!login_waiting) return;
    login_waiting = 0;
    // Copied because login_record_waiting is zeroed inside the branch but still decides
    // character_logged_in below.
    const int named = login_record_waiting;
    if (login_record_waiting) {
        panels.window->set_title(login_title.text());
        const int font_changes = login_font_changes;
        login_record_waiting = 0;
        login_font_changes = 0;
        panels.config->follow_record(font_changes);
    }
    character_config_panel &config = *panels.config;
    panels.input_line->set_history_set(2);
    if (named) panels.window->character_logged_in(login_name.text());
    panels.window->show_automap();
    panels.fkeys->set_active(1);
    panels.status_bar->show(config.get(setting::status_bar));
    panels.status_bar->show_sky(config.get(setting::sky_bar));
    int health = config.get(setting::hpbar_enable);
    int exp = config.get(setting::exp_display);
    int enemy = config.get(setting::enemy_hpbar_enable);
    stats_bar_values &values = panels.stats_bar->values;
    values.show_enemy = enemy;
    values.show_exp = exp;
    values.show_points = health;
    // The stats bar is shown when any of its three parts is on. For example, with health and enemy
    // off and exp on, it shows with only the exp part.
    panels.stats_bar->show(health || exp || enemy);
    panels.input_line->set_normal_style();
    // Layout and refresh come last, so the changes above cost one window update.
    panels.window->do_layout();
    panels.window->refresh_all();
}

void tag_dispatcher::handle_event(const char *data) {
    const char *word = first_word(data);
    // The colorflash text after the keyword goes to the current output target, as an empty string
    // when none follows; nothing is parsed while the setting is off.
    if (word && word_equals(word, "colorflash")) {
        if (panels.config->get(setting::colorflash_enable)) {
            const char *rest = next_arg(word);
            output_target()->parse_colorflash(rest ? rest : "");
        }
    } else if (word && word_is(word, "rcpong")) {
        // A pong without an outstanding ping, or from before it, would show a
        // meaningless time.
        int64_t elapsed = vond_clock_wall_us() - fields.ping_sent_time;
        if (fields.ping_sent_time <= 0 || elapsed < 0 || elapsed / 1000 > INT32_MAX) {
            if (debug_log_level > 1)
                vond_client_debug_printf("Warning in vond_mw::process_tagged_data(), rcpong "
                                         "without a ping, ignored.\n");
            return;
        }
        // Example: a ping sent 250,000 microseconds ago gives a 250 ms sample. The INT32_MAX test
        // above keeps this int conversion in range.
        panels.status_bar->add_ping_sample(int(elapsed / 1000));
        panels.status_bar->refresh();
    } else if (word && word_is(word, "newcreate")) {
        fields.session_state = 1;
    } else if (word && word_is(word, "logoff")) {
        fields.session_state = 3;
    } else if (debug_log_level > 1) {
        vond_client_debug_printf(
            "Warning in vond_mw::process_tagged_data(), got unhandled event '%s'.\n", data);
    }
}

void tag_dispatcher::handle_hp(const char *data) {
    int32_t numbers[6];
    // Fields go in the order hp, hp_max, mana, mana_max, move, move_max. With a value out of range
    // nothing is stored.
    int count = read_numbers(data, numbers, 6);
    if (count < 0) {
        warn_out_of_range("hp");
        return;
    }
    stats_bar_values &values = panels.stats_bar->values;
    int32_t *fields_in_order[6] = {&values.hp,       &values.hp_max, &values.mana,
                                   &values.mana_max, &values.move,   &values.move_max};
    int changed = 0;
    for (int i = 0; i < count; i++) {
        if (*fields_in_order[i] != numbers[i]) changed = 1;
        *fields_in_order[i] = numbers[i];
    }
    // A partial list such as "50 100" updates hp and hp_max but refreshes nothing; only a full
    // six-value list with a change refreshes the bar.
    if (count == 6 && changed) panels.stats_bar->refresh();
}

void tag_dispatcher::handle_enemyhp(const char *data) {
    stats_bar_values &values = panels.stats_bar->values;
    const char *word = first_word(data);
    // No word means no enemy. The percent becomes -1, and the bar is refreshed if the enemy bar
    // setting is on, otherwise its enemy part is hidden.
    if (!word) {
        values.enemy_percent = -1;
        values.enemy_name.assign("(no enemy)");
        if (panels.config->get(setting::enemy_hpbar_enable))
            panels.stats_bar->refresh();
        else
            values.show_enemy = 0;
        return;
    }
    int32_t percent = 0;
    if (!read_number(word, &percent)) {
        warn_out_of_range("enemyhp");
        return;
    }
    int health_changed = percent != values.enemy_percent;
    values.enemy_percent = percent;
    const char *name = next_arg(word);
    // A percent with no name after it is stored without any refresh or show change.
    if (!name) return;
    if (strncmp(name, values.enemy_name.text(), vond_fixed_string::capacity - 1) != 0) {
        values.enemy_name.assign(name);
        panels.stats_bar->refresh();
    } else if (health_changed) {
        panels.stats_bar->refresh();
    }
    character_config_panel &config = *panels.config;
    // The bar is shown if any of the three settings is on, even when nothing above refreshed it.
    panels.stats_bar->show(config.get(setting::enemy_hpbar_enable) ||
                           config.get(setting::hpbar_enable) || config.get(setting::exp_display));
}

void tag_dispatcher::handle_xpp(const char *data) {
    // Zeroed so that a list shorter than eight leaves the remaining values at 0 rather than stale
    // ones.
    int32_t numbers[8] = {};
    if (read_numbers(data, numbers, 8) < 0) {
        warn_out_of_range("xpp");
        return;
    }
    stats_bar_values &values = panels.stats_bar->values;
    int32_t before[8];
    memcpy(before, values.exp, sizeof before);
    memcpy(values.exp, numbers, sizeof numbers);
    values.sort_exp_values();
    // The comparison is made after sorting, so the refresh depends on the sorted values differing
    // from the stored ones, and only while exp display is on.
    if (memcmp(before, values.exp, sizeof before) != 0 && panels.config->get(setting::exp_display))
        panels.stats_bar->refresh();
}

void tag_dispatcher::handle_dirs(const char *data) {
    const char *word = first_word(data);
    if (word && word_equals(word, "on")) {
        panels.directions->enable_all();
    } else if (word && word_equals(word, "off")) {
        panels.directions->disable_all();
    } else if (debug_log_level > 1) {
        vond_client_debug_printf(
            "Warning in vond_mw::process_tagged_data(), bad dirs string '%s'.\n", data);
    }
    // A bad first word is logged, but an exits word after it is still applied.
    const char *exits = word ? next_arg(word) : nullptr;
    if (!exits) return;
    // Two letters of five bits each: 'A' is 0, the byte after 'Z'+5 ('`') 31.
    unsigned high = uint8_t(exits[0]) - unsigned('A');
    // Example: "BC" gives high 1 and low 2, so the mask is 1<<5|2 = 34. A one-letter word gives
    // low 32 and is rejected, and a byte below 'A' wraps to a large unsigned value and is rejected
    // too.
    unsigned low = is_word_end(exits[1]) ? 32 : uint8_t(exits[1]) - unsigned('A');
    if (high > 31 || low > 31) {
        if (debug_log_level > 1)
            vond_client_debug_printf(
                "Warning in vond_mw::process_tagged_data(), bad dirs string '%s'.\n", data);
        return;
    }
    int mask = int(high << 5 | low);
    panels.directions->set_exits(mask);
    panels.automap->set_exits(mask);
}

void tag_dispatcher::handle_divert(const char *name, int clear_it) {
    text_display_panel *display = panels.popups->lookup_display(name);
    if (!display) {
        no_such_popup();
        return;
    }
    popup_target = display;
    // divert clears the popup and suspends its updates until undivert, while append keeps its
    // content and leaves updates as they are.
    if (clear_it) {
        display->suspend_updates();
        display->clear();
    }
}

void tag_dispatcher::handle_undivert() {
    text_display_panel *target = output_target();
    // Refreshed before the scroll position is read, and the position is set again after resuming,
    // so the view stays where it was.
    target->refresh_display();
    int position = target->get_scroll_position();
    target->resume_updates();
    target->set_scroll_position(position);
    popup_target = nullptr;
}

void tag_dispatcher::handle_unappend() {
    text_display_panel *target = output_target();
    target->refresh_display();
    // Unlike undivert, this leaves the view at the end of the new text.
    target->scroll_to_end();
    popup_target = nullptr;
}

void tag_dispatcher::no_such_popup() {
    text_display_panel *main = panels.main_output;
    // The target is cleared first, so the apology and any later text land in the main output.
    popup_target = nullptr;
    main->set_text_color(0, '7');
    main->add_text("\n");
    main->add_text("Sorry, no popup window by that name has been defined.\n");
    main->add_text("\n");
    main->refresh_display();
}

void tag_dispatcher::reset_output_routing() {
    popup_target = nullptr;
    // The channel window is touched only when a divert is active.
    if (fields.channel_divert) {
        panels.channel->clear_divert_channel();
        fields.channel_divert = 0;
    }
}

void tag_dispatcher::destroy_popups() {
    // Routing is reset before the popups are destroyed, so popup_target never points at a
    // destroyed display.
    reset_output_routing();
    panels.popups->destroy_all();
}
