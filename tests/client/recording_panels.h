// Panels that write every call they get into one shared call list, so a test
// can check which panel a tag or a session step reached, with which values
// and in which order.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/session_panels.h"

// One ordered log that every recording panel appends to, so a test sees the calls of all panels
// interleaved as they happened; each entry is the panel's prefix and the call, followed by ":" and
// the values when the call has any.
struct panel_calls {
    std::vector<std::string> list;
    void add(const std::string &call) { list.push_back(call); }
    // Exact whole-entry match by linear scan; true if at least one entry matches, however many
    // times it was logged.
    bool has(const std::string &call) const {
        for (const std::string &c : list)
            if (c == call) return true;
        return false;
    }
    // rfind with start 0 matches only at position 0, so this counts entries that begin with
    // prefix, e.g. "automap." counts every automap call; an empty prefix counts every entry.
    int count_prefix(const std::string &prefix) const {
        int n = 0;
        for (const std::string &c : list)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }
    // Lets a test drop the calls made while setting up and check only what follows.
    void clear() { list.clear(); }
};

// A text panel that logs each call under its own name and also keeps the text it was given in
// shown, so a test can check either the call order or the accumulated text.
class recording_display : public text_display_panel {
  public:
    recording_display(panel_calls &calls, const std::string &name) : calls(calls), name(name) {}
    // The text is taken by length and not up to a terminator, so embedded zero bytes reach both
    // shown and the log entry; added stays 1 until clear_text_added resets it.
    void display_socket_data(const char *text, int length) override {
        shown.append(text, length);
        added = 1;
        calls.add(name + ".text:" + std::string(text, length));
    }
    // Unlike display_socket_data, this does not set added, so text_added does not report text
    // given this way.
    void add_text(const char *text) override {
        shown += text;
        calls.add(name + ".add:" + text);
    }
    // b is logged as one character, not a number: set_text_color(3, 'x') gives "main.color:3,x" on
    // the main display.
    void set_text_color(int a, int b) override {
        calls.add(name + ".color:" + std::to_string(a) + "," + std::string(1, char(b)));
    }
    void unlock_scrolling() override { calls.add(name + ".unlock"); }
    void refresh_display() override { calls.add(name + ".refresh"); }
    int text_added() override { return added; }
    void clear_text_added() override { added = 0; }
    void suspend_updates() override { calls.add(name + ".suspend"); }
    void resume_updates() override { calls.add(name + ".resume"); }
    // Empties shown but leaves added as it was.
    void clear() override {
        shown.clear();
        calls.add(name + ".clear");
    }
    // Reports the field, which set_scroll_position does not change; a test that needs another
    // position sets scroll_position directly.
    int get_scroll_position() override { return scroll_position; }
    void set_scroll_position(int p) override { calls.add(name + ".scroll:" + std::to_string(p)); }
    void scroll_to_end() override { calls.add(name + ".scroll_to_end"); }
    void parse_colorflash(const char *text) override { calls.add(name + ".colorflash:" + text); }

    // Held by reference, so the panel_calls must outlive this display.
    panel_calls &calls;
    // Prefix of every entry, "main" for the set's main output and "popup[<name>]" for popup
    // displays.
    std::string name;
    std::string shown;
    int added = 0;
    // Starts at 7 so a test can tell a reported position from a default zero.
    int scroll_position = 7;
};

// Popup panel whose displays exist only after a test adds them; window creation and teardown are
// logged as "popup." entries.
class recording_popups : public popup_panel {
  public:
    explicit recording_popups(panel_calls &calls) : calls(calls) {}
    // Exact name lookup; an unknown name gives nullptr.
    text_display_panel *lookup_display(const char *name) override {
        auto found = displays.find(name);
        return found == displays.end() ? nullptr : found->second.get();
    }
    void create_window(const char *data) override {
        calls.add(std::string("popup.create:") + data);
    }
    // Logs first, then destroys every added display, so pointers handed out earlier by add or
    // lookup_display no longer point to live displays.
    void destroy_all() override {
        calls.add("popup.destroy_all");
        displays.clear();
    }
    // Adding an existing name replaces its display and deletes the old one; the new display logs
    // into the same list, e.g. add("inv") logs text as "popup[inv].text:...".
    recording_display *add(const std::string &name) {
        displays[name].reset(new recording_display(calls, "popup[" + name + "]"));
        return displays[name].get();
    }
    panel_calls &calls;
    std::map<std::string, std::unique_ptr<recording_display>> displays;
};

class recording_channel : public channel_panel {
  public:
    explicit recording_channel(panel_calls &calls) : calls(calls) {}
    void start_text_batch() override { calls.add("channel.start"); }
    void end_text_batch() override { calls.add("channel.end"); }
    void display_socket_data(const char *text, int length) override {
        calls.add("channel.text:" + std::string(text, length));
    }
    void set_divert_channel(const char *name) override {
        calls.add(std::string("channel.divert:") + name);
    }
    void clear_divert_channel() override { calls.add("channel.undivert"); }
    panel_calls &calls;
};

class recording_automap : public automap_panel {
  public:
    explicit recording_automap(panel_calls &calls) : calls(calls) {}
    void process_socket_data(const char *data, int length) override {
        calls.add("automap.map:" + std::string(data, length));
    }
    void walk_failed(const char *data, int length) override {
        calls.add("automap.walkfail:" + std::string(data, length));
    }
    void set_area_name(const char *text) override {
        calls.add(std::string("automap.area:") + text);
    }
    void set_combat(const char *text) override { calls.add(std::string("automap.combat:") + text); }
    void clear_combat(const char *text) override {
        calls.add(std::string("automap.ncombat:") + text);
    }
    // The mask is logged in decimal, e.g. 5 gives "automap.exits:5".
    void set_exits(int mask) override { calls.add("automap.exits:" + std::to_string(mask)); }
    void reset() override { calls.add("automap.reset"); }
    panel_calls &calls;
};

class recording_group : public group_panel {
  public:
    explicit recording_group(panel_calls &calls) : calls(calls) {}
    void parse_update(const char *data) override { calls.add(std::string("group.update:") + data); }
    void reset_and_hide() override { calls.add("group.reset"); }
    panel_calls &calls;
};

class recording_stats_bar : public stats_bar_panel {
  public:
    explicit recording_stats_bar(panel_calls &calls) : calls(calls) {}
    void refresh() override { calls.add("stats.refresh"); }
    void show(int on) override { calls.add("stats.show:" + std::to_string(on)); }
    // One reset gives two entries in order, "stats.reset" then "stats.show:0", because show is
    // called through this class's override.
    void reset() override {
        calls.add("stats.reset");
        values.reset();
        show(0);
    }
    panel_calls &calls;
};

class recording_status_bar : public status_bar_panel {
  public:
    explicit recording_status_bar(panel_calls &calls) : calls(calls) {}
    void add_ping_sample(int ms) override { calls.add("status.ping:" + std::to_string(ms)); }
    void refresh() override { calls.add("status.refresh"); }
    void update_sky_display(const char *text) override {
        calls.add(std::string("status.sky:") + text);
    }
    void set_icons(const char *text) override { calls.add(std::string("status.icons:") + text); }
    void show(int on) override { calls.add("status.show:" + std::to_string(on)); }
    void show_sky(int on) override { calls.add("status.show_sky:" + std::to_string(on)); }
    void reset_and_hide() override { calls.add("status.reset"); }
    panel_calls &calls;
};

class recording_hint_buttons : public hint_buttons_panel {
  public:
    explicit recording_hint_buttons(panel_calls &calls) : calls(calls) {}
    void clear_buttons() override { calls.add("hint.clear"); }
    void setup_button(const char *tag, const char *data) override {
        calls.add(std::string("hint.setup:") + tag + "|" + data);
    }
    void reset() override { calls.add("hint.reset"); }
    // Fields are joined with "|": set_button(2, "Go", "north") logs "hint.set:2|Go|north".
    void set_button(int n, const char *label, const char *command) override {
        calls.add("hint.set:" + std::to_string(n) + "|" + label + "|" + command);
    }
    panel_calls &calls;
};

class recording_fkeys : public fkey_panel {
  public:
    explicit recording_fkeys(panel_calls &calls) : calls(calls) {}
    void setup_button(const char *tag, const char *data) override {
        calls.add(std::string("fkey.setup:") + tag + "|" + data);
    }
    void set_active(int on) override { calls.add("fkey.active:" + std::to_string(on)); }
    panel_calls &calls;
};

class recording_directions : public direction_buttons_panel {
  public:
    explicit recording_directions(panel_calls &calls) : calls(calls) {}
    void enable_all() override { calls.add("dirs.enable"); }
    void disable_all() override { calls.add("dirs.disable"); }
    void set_exits(int mask) override { calls.add("dirs.exits:" + std::to_string(mask)); }
    panel_calls &calls;
};

class recording_input_line : public input_line_panel {
  public:
    explicit recording_input_line(panel_calls &calls) : calls(calls) {}
    void set_history_set(int n) override { calls.add("input.history:" + std::to_string(n)); }
    void set_password_style() override { calls.add("input.password"); }
    void set_normal_style() override { calls.add("input.normal"); }
    panel_calls &calls;
};

class recording_config : public character_config_panel {
  public:
    explicit recording_config(panel_calls &calls) : calls(calls) {}
    // A value a test put in values wins; any other setting falls back to current_record_setting.
    int get(setting which) override {
        auto found = values.find(which);
        return found == values.end() ? current_record_setting(which) : found->second;
    }
    // Logs the name and always returns 0.
    int select_record_for_login(const char *name) override {
        calls.add(std::string("config.select:") + name);
        return 0;
    }
    // The argument is ignored and not logged.
    void follow_record(int) override { calls.add("config.follow"); }
    void config_cmd_process(const char *text) override {
        calls.add(std::string("config.cmd:") + text);
    }
    std::map<setting, int> values;
    panel_calls &calls;
};

class recording_window : public main_window_panel {
  public:
    explicit recording_window(panel_calls &calls) : calls(calls) {}
    void set_title(const char *text) override { calls.add(std::string("window.title:") + text); }
    void show_automap() override { calls.add("window.show_automap"); }
    void do_layout() override { calls.add("window.layout"); }
    void refresh_all() override { calls.add("window.refresh"); }
    void ring_bell() override { calls.add("window.bell"); }
    // Logs nothing, so this call never shows up in the list.
    void hide_dialogs() override {}
    panel_calls &calls;
};

// A full panel set wired into a session_panels.
struct recording_panel_set {
    // Members are built in declaration order, not in this list's order: calls comes first so every
    // panel binds to a constructed log, and panels comes last so session_panels receives only
    // panels that already exist; reordering the fields would hand out references to unbuilt
    // objects.
    recording_panel_set()
        : main_output(calls, "main"), popups(calls), channel(calls), automap(calls), group(calls),
          stats_bar(calls), status_bar(calls), hint_buttons(calls), fkeys(calls), directions(calls),
          input_line(calls), config(calls), window(calls),
          panels(main_output, popups, channel, automap, group, stats_bar, status_bar, hint_buttons,
                 fkeys, directions, input_line, config, window) {}
    panel_calls calls;
    recording_display main_output;
    recording_popups popups;
    recording_channel channel;
    recording_automap automap;
    recording_group group;
    recording_stats_bar stats_bar;
    recording_status_bar status_bar;
    recording_hint_buttons hint_buttons;
    recording_fkeys fkeys;
    recording_directions directions;
    recording_input_line input_line;
    recording_config config;
    recording_window window;
    // Wired to the panels above, so every call the code under test makes through it lands in
    // calls.
    session_panels panels;
};
