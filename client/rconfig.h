// The configuration records: RConfig, one per game character (fonts, display
// and input preferences, popup window geometry), and the system values (the
// list of records with the current one, the sound switch, the uuid, voting
// bookkeeping). They live in XML files in the configuration directory:
// "quellmoor.cfg" and "char_configs/<name>.cfg". The rest of the client
// reads and changes a setting through the settings accessors (RConfig::Get...
// and RConfig::Set...), which keep the menus and windows in step; loading,
// saving and the tests work on the fields. GUI thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

class vond_xml_reader;
class vond_xml_writer;
class vond_glyph_font;
class wxFont;

// A popup window's saved geometry, copied by value.
struct popup_window_info {
    char name[100] = "";
    int32_t x = 48;
    int32_t y = 48;
    int32_t columns = 0; // requested by the server; not saved
    int32_t rows = 0;    // not saved
    int32_t width = 0;   // chosen by the user; 0 = none yet
    int32_t height = 0;
};

struct popup_window_record : popup_window_info {
    popup_window_record *next = nullptr;
};

// Ranges the loaded values are clamped to.
enum {
    font_size_min = 2,
    font_size_max = 150,
    font_size_fallback = 10,
    // A stored cell size beyond what the automap draws is still the
    // player's: the automap takes the nearest it can draw.
    automap_size_min = 1,
    automap_size_max = 400,
    automap_size_default = 9,
    input_height_min = 24,
    input_height_max = 800,
    input_height_default = 48,
    channel_window_height_min = 10,
    channel_window_height_max = 80,
    channel_window_height_default = 25,
    // Popup geometry records kept per character: the most recently used.
    max_popup_records = 64,
    // Records one run keeps for characters without a file (a server names
    // them): the most recently played.
    max_new_character_records = 64,
    // Character files one run creates for them.
    max_new_character_files = 64,
};

class RConfig {
  public:
    RConfig();
    ~RConfig();
    RConfig(const RConfig &) = delete;
    RConfig &operator=(const RConfig &) = delete;

    // Every setting from keypad_walking to colorflash_enable to its default;
    // name, fonts and popups stay.
    void set_defaults();
    // Every field of other, strings and popup records duplicated.
    void copy_from(const RConfig &other);
    void free_contents();
    // The load ranges: flags masked to bit 0, numbers clamped.
    void sanitize();
    void set_name(const char *text);
    // NULL counts as "".
    int name_equals(const char *text) const;
    int has_name() const { return name && name[0]; }
    void write_xml(vond_xml_writer &writer) const;
    void read_xml(vond_xml_reader &reader);
    // Writes "char_configs/<name>.cfg" (a plain name only). 1 when written;
    // 0 also when a record made in this run would need a new file beyond
    // max_new_character_files, and when a file stands there that this run
    // neither read nor saved (it is left as it is).
    int save_file() const;

    // Popup geometry: the record named name, or NULL.
    popup_window_record *find_popup(const char *popup_name) const;
    // The saved geometry of name, else x 48, y 48 and the rest 0.
    popup_window_info get_popup_geometry(const char *popup_name) const;
    // Stores info as the most recently used record (at the head), replacing
    // one of the same name; the oldest beyond max_popup_records goes.
    void set_popup_geometry(const popup_window_info &info);
    int popup_count() const;

    // The list of records of this run.
    static RConfig *find(const char *text);
    static RConfig *find_or_load(const char *text);
    // The record of record's name (blank counts as a name) takes over
    // record's content, else a copy of record is appended. The caller keeps
    // record.
    static RConfig *add(const RConfig &record);
    static RConfig *get_or_load(const char *text);
    static RConfig *create_new_config(const char *text, RConfig *current);
    static void setup_default_config(const char *previous_name);
    // Finds, loads or creates name's record and makes it current; then the
    // fonts follow it.
    static void select_for_login(const char *text);
    // The same in two steps, so that a burst of logins costs the windows
    // one update. The record's step: the record made current, its fonts
    // given to the glyph fonts and the faces they took kept in the record;
    // what apply_font changed.
    static int select_record_for_login(const char *text);
    // The windows' step: every menu item, panel, theme and the palette from
    // the current record, then the glyph fonts into the windows; font_changes
    // holds the bits of every record step since the last.
    static void windows_follow_login(int font_changes);
    static void load_xml_single_system_config(vond_xml_reader &reader, const char *expected_name);
    // Writes the system file and every named character's file. 1 when the
    // system file was written.
    static int save_system_config_file();
    // The current record's fonts into the program's glyph fonts.
    // What apply_font changed (font_change_* bits); 0 when the record asks
    // for the faces and sizes the glyph fonts already have.
    enum { font_change_text = 1, font_change_buttons = 2 };
    static int apply_font();

    // The settings accessors: every part of the client reads and changes the
    // current record through these. A getter gives 0 without a current
    // record; a setter then does nothing. Setters keep the menu items, the
    // panels, the layout and the settings report in step
    // (client/settings_accessors.cpp, client/settings_table.h).
    static int GetKeypadWalking();
    static void SetKeypadWalking(int value);
    static int GetUrlHotlinking();
    static void SetUrlHotlinking(int value);
    static int GetCompactMode();
    static void SetCompactMode(int value);
    static int GetCmdPushthrough();
    static void SetCmdPushthrough(int value);
    static int GetLocalEcho();
    static void SetLocalEcho(int value);
    static int GetCmdSeparator();
    static void SetCmdSeparator(int value);
    static int GetButtonTooltips();
    static void SetButtonTooltips(int value);
    static int GetDirectionButtonEnable();
    static void SetDirectionButtonEnable(int value);
    static int GetHintButtonEnable();
    static void SetHintButtonEnable(int value);
    static int GetFkeyButtonDisplay();
    static void SetFkeyButtonDisplay(int value);
    static int GetStatusBar();
    static void SetStatusBar(int value);
    static int GetSkyBar();
    static void SetSkyBar(int value);
    static int GetExpDisplay();
    static void SetExpDisplay(int value);
    static int GetHpbarEnable();
    static void SetHpbarEnable(int value);
    static int GetEnemyHpbarEnable();
    static void SetEnemyHpbarEnable(int value);
    static int GetPopupDisplay();
    static void SetPopupDisplay(int value);
    static int GetMwScrollbarEnable();
    static void SetMwScrollbarEnable(int value);
    static int GetLockingScrollback();
    static void SetLockingScrollback(int value);
    static int GetGroupStatusDisplay();
    static void SetGroupStatusDisplay(int value);
    static int GetGroupStatusInvertedBars();
    static void SetGroupStatusInvertedBars(int value);
    static int GetCurrentLayout();
    static void SetCurrentLayout(int value);
    static int GetCurrentTheme();
    static void SetCurrentTheme(int value);
    static int GetCurrentBackgroundTheme();
    static void SetCurrentBackgroundTheme(int value);
    static int GetFontColorsSetting();
    static void SetFontColorsSetting(int value);
    static int GetThemeBgSetting();
    static void SetThemeBgSetting(int value);
    static int GetAutomapDocked();
    static void SetAutomapDocked(int value);
    static int GetAutomapDisplay();
    static void SetAutomapDisplay(int value);
    static int GetAutomapSize();
    static void SetAutomapSize(int value);
    static int GetInputHeight();
    static void SetInputHeight(int value);
    static int GetChannelWindowEnable();
    static void SetChannelWindowEnable(int value);
    static int GetChannelWindowHeight();
    static void SetChannelWindowHeight(int value);
    static int GetChannelWindowDupe();
    static void SetChannelWindowDupe(int value);
    static int GetColorflashEnable();
    static void SetColorflashEnable(int value);
    // The system-wide sound switch; starting the output may fail, which
    // switches sound off again.
    static int GetSystemAudio();
    static void SetSystemAudio(int on);
    // Font descriptions ("junk" without a current record) and sizes.
    static const char *GetFont();
    static const char *GetButtonFont();
    static int GetFontSize();
    static int GetButtonFontSize();
    static void SetFont(const char *description, int points);
    static void SetButtonFont(const char *description, int points);
    // Popup geometry of the current record (defaults without one).
    static popup_window_info GetPopupWindowGeometry(const char *popup_name);
    static void SetPopupWindowGeometry(const popup_window_info &info);
    // The current record back to its defaults, every menu item and panel
    // following.
    static void reset_to_defaults();

    char *name = nullptr;
    char *font = nullptr;
    int32_t font_size = 8;
    char *button_font = nullptr;
    int32_t button_font_size = 6;
    int32_t keypad_walking;
    int32_t url_hotlinking;
    int32_t compact_mode;
    int32_t cmd_pushthrough;
    int32_t local_echo;
    int32_t cmd_separator;
    int32_t button_tooltips;
    int32_t direction_button_enable;
    int32_t hint_button_enable;
    int32_t fkey_button_display;
    int32_t status_bar;
    int32_t sky_bar;
    int32_t exp_display;
    int32_t hp_display;
    int32_t hpbar_enable;
    int32_t enemy_hp_display;
    int32_t enemy_hpbar_enable;
    int32_t popup_display;
    int32_t mw_scrollbar_enable;
    int32_t locking_scrollback_enable;
    int32_t group_status_display;
    int32_t group_status_inverted_bars;
    int32_t current_layout;
    int32_t current_theme;
    int32_t current_background_theme;
    int32_t font_colors_setting;
    int32_t theme_bg_setting;
    int32_t automap_docked;
    int32_t automap_display;
    int32_t automap_size;
    int32_t input_height;
    int32_t channel_window_enable;
    int32_t channel_window_height;
    int32_t channel_window_dupe;
    int32_t colorflash_enable;
    // Newest first.
    popup_window_record *popups = nullptr;

    // The list's bookkeeping, not settings (neither copied nor saved): when
    // the record was last played, and 1 when it was loaded from the player's
    // files rather than made in this run.
    uint64_t played_at = 0;
    int32_t from_file = 0;

  private:
    // save_file within a full save, which checks the character folder once
    // for all its files: *folder_state is -1 until a save needs the check,
    // then its answer.
    int save_file(int *folder_state) const;
};

enum { vote_menu_count = 16 };

// The process-wide configuration state.
struct vond_system_config {
    // Every record known in this run. Those loaded from the player's files
    // stay; of those made in this run the least recently played go beyond
    // max_new_character_records.
    std::vector<RConfig *> records;
    // The record whose settings are in force.
    RConfig *current_char_cfg = nullptr;
    int32_t system_audio_enable = 1;
    // Up to 33 characters, each 0x21-0x7E.
    char uuid[34] = "";
    time_t uuid_create_time = 0;
    time_t last_voting_time = 0;
    time_t last_voting_reminder_time = 0;
    int32_t voting_reminders = 1;
    char *vote_menu_name[vote_menu_count] = {};
    char *vote_menu_url[vote_menu_count] = {};
};

vond_system_config &system_config();
// The current record; a blank default one is made current when there is none
// yet, so readers never meet NULL.
RConfig &current_config();

// Start-up: the system file and the previous character's record, a current
// record in any case, then the fonts.
void load_system_config();
// The same without the fonts.
void load_system_config_file();
int save_system_config();
// The system file and every character's are to be saved by the next tick,
// once however often this is called before it.
void mark_system_config_changed();
// The tick's share: the save, when one was asked for. 1 when it saved.
int save_system_config_if_changed();
// The installation's uuid ("DFLT" and 28 hexadecimal digits until the server
// sets one).
const char *client_uuid();
void create_default_uuid();
// The server's "uuid" tag: a new uuid is stored and saved by the next tick;
// one with a byte outside 0x21-0x7E is refused.
void set_uuid(const char *text);
// The system-wide sound switch (any non-zero value is on); the sound side
// follows it.
void set_system_audio(int32_t enable);

// 1 when name may name a character file: not empty, ".", ".." or the system
// file's name, no '/', '\', control or 8-bit byte, and "<name>.cfg" within
// 255 bytes. Other names keep their record in memory only.
int is_plain_character_name(const char *name);

// The font descriptions a new record starts with, kept from the glyph fonts
// whenever those change.
void rconfig_set_default_fonts(const char *text_font, int text_size, const char *button_font,
                               int button_size);

// The same from the program's glyph fonts as they are now.
void rconfig_take_default_fonts();

// The face font has, or takes when the windows follow the login that chose
// it (RConfig::windows_follow_login).
const wxFont &rconfig_face_of(const vond_glyph_font &font);

// Forgets every record and system value (tests, and before a fresh load).
void rconfig_reset_all();

// The saves of the client's other settings files (what is kept beside the
// records): content written whole through the one atomic save, as a
// character's file is, a damaged file kept aside first. 1 when the file
// holds content; a failure is logged.
int save_settings_file(const char *path, const std::string &content);
// Opens such a file to read (links followed, within the size bound); NULL
// when it is missing or cannot be read, the latter noted to be kept aside.
FILE *open_settings_file(const char *path);
