/*
 * Keeps the per-character settings records and the system-wide values, and reads and writes them
 * as XML files in the configuration directory. Records live in system_config().records, and
 * record_index() maps each name to its record; add_record, list_append and list_remove keep the
 * two in step, while new_record_count and forget_oldest_new_records bound how many records a run
 * may make. load_system_config_file reads quellmoor.cfg, whose single_config elements become
 * records, and then picks the current record; get_or_load reads one character's file on demand.
 * Every save goes through write_file_safely, and character_files_known() lists the files this run
 * has seen, so save_file refuses to replace one that already stood there unread.
 */
#include "client/rconfig.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "client/login_burst_lookup.h"
#include "client/refused_folders.h"
#include "client/settings_xml_text.h"
#include "client/unread_config_files.h"
#include "runtime/atomic_file.h"
#include "runtime/command_words.h"
#include "runtime/config_directory.h"
#include "runtime/config_path.h"
#include "runtime/decimal_number.h"
#include "runtime/debug_log.h"
#include "runtime/fixed_string.h"
#include "runtime/random.h"
#include "runtime/regular_file.h"
#include "runtime/xml_reader.h"
#include "runtime/xml_writer.h"
#include "sound/sound_switch.h"

namespace {

const char *const system_file_name = "quellmoor.cfg";
const char *const system_file_stem = "quellmoor";
// Text values of a record are read up to 9999 characters, system values up
// to 999.
const int record_text_size = 10000;
// Also bounds the first line that load_system_config_file reads for the header check.
const int system_text_size = 1000;
const int tag_size = 1000;
// A uuid read from a file is cut to this many characters before its bytes are checked.
const int stored_uuid_length = 32;

// These are set by rconfig_set_default_fonts and copied into each record the constructor makes.
// When default_button_size is in font range, sanitize also uses it as the fallback for a bad
// button font size.
std::string default_text_font;
int default_text_size = 8;
std::string default_button_font;
int default_button_size = 6;

// Returns null for null text and also when malloc fails, so the fields that callers fill from it
// may be null.
char *duplicate(const char *text) {
    if (!text) return nullptr;
    size_t n = strlen(text) + 1;
    char *copy = static_cast<char *>(malloc(n));
    if (copy) memcpy(copy, text, n);
    return copy;
}

// The copy is made before the old text is freed, so text may point into *field itself. A null text
// leaves the field null, and free_contents uses this to release it.
void replace_text(char **field, const char *text) {
    char *copy = duplicate(text);
    free(*field);
    *field = copy;
}

// value in [low, high], tested without overflow for any int32.
bool in_range(int32_t value, int32_t low, int32_t high) {
    // Both sides are taken modulo 2^32. With low 1 and high 10, a value of 5 gives 4 <= 9, which
    // is true. A value of 0 gives 0 - 1, which wraps to 4294967295 and is above 9, so the value is
    // refused with no signed overflow.
    return uint32_t(value) - uint32_t(low) <= uint32_t(high) - uint32_t(low);
}

// Out-of-range values are replaced whole and not clamped: with a range of 8 to 20, a value of 30
// becomes the fallback, not 20.
int32_t ranged(int32_t value, int32_t low, int32_t high, int32_t fallback) {
    return in_range(value, low, high) ? value : fallback;
}

// The settings kept as numbers, in the character file's order.
struct number_key {
    // The element name used in the character file.
    const char *key;
    // A pointer to member, so a single loop can read, write or copy any record's value through
    // this table.
    int32_t RConfig::*field;
};

// read_xml, write_xml and copy_from all walk this table, so a numeric setting listed here is read,
// written and copied. It is masked to one bit only if it is also in flag_fields, and any other
// range rule lives in sanitize.
const number_key number_keys[] = {
    {"keypad_walking", &RConfig::keypad_walking},
    {"url_hotlinking", &RConfig::url_hotlinking},
    {"compact_mode", &RConfig::compact_mode},
    {"local_echo", &RConfig::local_echo},
    {"cmd_separator", &RConfig::cmd_separator},
    {"cmd_pushthrough", &RConfig::cmd_pushthrough},
    {"hint_button_enable", &RConfig::hint_button_enable},
    {"direction_button_enable", &RConfig::direction_button_enable},
    {"fkey_button_display", &RConfig::fkey_button_display},
    {"button_tooltips", &RConfig::button_tooltips},
    {"status_bar", &RConfig::status_bar},
    {"sky_bar", &RConfig::sky_bar},
    {"exp_display", &RConfig::exp_display},
    {"hpbar_enable", &RConfig::hpbar_enable},
    {"hp_display", &RConfig::hp_display},
    {"enemy_hpbar_enable", &RConfig::enemy_hpbar_enable},
    {"enemy_hp_display", &RConfig::enemy_hp_display},
    {"group_status_display", &RConfig::group_status_display},
    {"group_status_inverted_bars", &RConfig::group_status_inverted_bars},
    {"popup_display", &RConfig::popup_display},
    {"locking_scrollback_enable", &RConfig::locking_scrollback_enable},
    {"mw_scrollbar_enable", &RConfig::mw_scrollbar_enable},
    {"current_layout", &RConfig::current_layout},
    {"current_theme", &RConfig::current_theme},
    {"current_background_theme", &RConfig::current_background_theme},
    {"font_colors_setting", &RConfig::font_colors_setting},
    {"theme_bg_setting", &RConfig::theme_bg_setting},
    {"automap_docked", &RConfig::automap_docked},
    {"automap_display", &RConfig::automap_display},
    {"automap_size", &RConfig::automap_size},
    {"input_height", &RConfig::input_height},
    {"channel_window_enable", &RConfig::channel_window_enable},
    {"channel_window_height", &RConfig::channel_window_height},
    {"channel_window_dupe", &RConfig::channel_window_dupe},
    {"colorflash_enable", &RConfig::colorflash_enable},
};

// The flags: masked to their lowest bit on load.
int32_t RConfig::*const flag_fields[] = {
    &RConfig::keypad_walking,
    &RConfig::url_hotlinking,
    &RConfig::compact_mode,
    &RConfig::cmd_pushthrough,
    &RConfig::local_echo,
    &RConfig::cmd_separator,
    &RConfig::button_tooltips,
    &RConfig::direction_button_enable,
    &RConfig::hint_button_enable,
    &RConfig::fkey_button_display,
    &RConfig::status_bar,
    &RConfig::sky_bar,
    &RConfig::exp_display,
    &RConfig::hp_display,
    &RConfig::hpbar_enable,
    &RConfig::enemy_hp_display,
    &RConfig::enemy_hpbar_enable,
    &RConfig::popup_display,
    &RConfig::mw_scrollbar_enable,
    &RConfig::locking_scrollback_enable,
    &RConfig::group_status_inverted_bars,
    &RConfig::automap_docked,
    &RConfig::automap_display,
    &RConfig::channel_window_enable,
    &RConfig::channel_window_dupe,
    &RConfig::colorflash_enable,
};

// Writes <key>text</key>, and a null text is written as an empty element.
void write_value(vond_xml_writer &writer, const char *key, const char *text) {
    writer.write_tag(key, 0);
    writer.write_string(text ? text : "");
    writer.end_tag(nullptr, 0);
}

// 32 bytes hold any long long in decimal, which takes at most 20 characters with its sign.
void write_number(vond_xml_writer &writer, const char *key, long long value) {
    char digits[32];
    snprintf(digits, sizeof digits, "%lld", value);
    write_value(writer, key, digits);
}

// A time value in full: an optional '-' and decimal digits within time_t.
int read_time(vond_xml_reader &reader, time_t *out) {
    // A longer value is cut by read_data to 99 characters, and the checks below then see the cut
    // text.
    char text[100];
    if (!reader.read_data(text, sizeof text)) return 0;
    errno = 0;
    char *end = nullptr;
    long long value = strtoll(text, &end, 10);
    // strtoll would skip leading whitespace and accept '+' by itself. Requiring the first byte to
    // be a digit or '-' refuses " 12" and "+12". The *end check refuses "12x" and an empty text
    // ends at end == text. ERANGE refuses values beyond long long.
    int starts_with_number = (text[0] >= '0' && text[0] <= '9') || text[0] == '-';
    if (!starts_with_number || end == text || *end || errno == ERANGE) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Warning in load_system_config_file(), got non-number '%s' "
                                     "for a time.\n",
                                     text);
        return 0;
    }
    *out = time_t(value);
    return 1;
}

// 1 when every byte of text is 0x21-0x7E.
int is_uuid_text(const char *text) {
    // Bytes are read as unsigned, so bytes of 0x80 and above count as above 0x7E and are refused.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++)
        if (*p < 0x21 || *p > 0x7e) return 0;
    return 1;
}

void store_uuid(const char *text) {
    vond_system_config &system = system_config();
    // strncpy leaves no terminator on a text that fills the buffer, so the last byte is set here.
    // A longer uuid is cut to sizeof system.uuid - 1 characters.
    strncpy(system.uuid, text, sizeof system.uuid - 1);
    system.uuid[sizeof system.uuid - 1] = 0;
}

// A configuration file for reading: a regular file within the bound, never
// blocking; anything else is logged and not read. A link to such a file is
// followed: players keep their settings in a dotfiles folder, and the
// folders it stands in are ours alone.
FILE *open_config_file(const char *path) {
    return vond_fopen_regular_file(path, max_config_file_size, vond_regular_file_follow_links,
                                   nullptr);
}

// char_configs is checked as the configuration directory is whenever it is
// used, not only when it is made: a link, or a folder someone else owns or
// may write to, would hand the player's files to someone else; the player
// is told once. Without create a missing folder is simply absent.
int character_folder_checked(int create) {
    // A save may make the folder and files in it.
    if (create) forget_lookup_answers();
    vond_fixed_string folder;
    // A config path that cannot be built means no folder at all.
    if (!vond_client_config_file_path(character_folder, &folder)) return 0;
    struct stat info;
    // Without create, a folder that is not there is not an error and nothing is logged. With
    // create, the check goes straight to character_folder_accepted, and a refusal there is logged
    // as a failure to create.
    if (!create && lstat(folder.text(), &info) != 0) return 0;
    if (character_folder_accepted(folder.text())) return 1;
    if (create && debug_log_level > 1)
        vond_client_debug_printf("Unable to create directory for config file '%s'.\n",
                                 folder.text());
    return 0;
}

// "char_configs/<name>.cfg" (in_folder) or "<name>.cfg", absolute.
int character_file_path(const char *name, int in_folder, vond_fixed_string *out) {
    // Names that could leave the folder, hold control bytes or clash with the system file are
    // refused here, so every path built lies directly in the configuration directory or in
    // char_configs.
    if (!is_plain_character_name(name)) return 0;
    vond_fixed_string relative;
    if (in_folder) {
        relative.append(character_folder);
        relative.append("/");
    }
    relative.append(name);
    relative.append(".cfg");
    // The relative path is made absolute under the configuration directory. This returns 0 when
    // there is none.
    return vond_client_config_file_path(relative.text(), out);
}

// 1 when the file at path holds exactly content.
int file_holds(const char *path, const std::string &content) {
    // The bound is the length of content, and a quiet open logs nothing because a mismatch is the
    // usual case. A larger file is not opened and counts as different.
    FILE *file =
        vond_fopen_regular_file(path, int64_t(content.size()),
                                vond_regular_file_quiet | vond_regular_file_follow_links, nullptr);
    if (!file) return 0;
    // One byte more than content is read, so a longer file shows up: n would then be size + 1 and
    // would not match.
    std::string existing(content.size() + 1, '\0');
    size_t n = fread(&existing[0], 1, existing.size(), file);
    fclose(file);
    return n == content.size() && existing.compare(0, n, content) == 0;
}

// After a save that had to write the file itself: a crash in it could cut
// the file short.
void log_saved_in_place(const char *path) {
    if (debug_log_level > 0)
        vond_client_debug_printf("Warning: config file '%s' was saved in place, not atomically - "
                                 "no temporary file can be made in its folder.\n",
                                 path);
}

// After a save written in place failed: whether the file still holds the
// settings it had, or was left part written.
void log_failed_in_place(const char *path, const vond_atomic_file &file) {
    if (!file.in_place() || debug_log_level <= 0) return;
    if (file.kept_old())
        vond_client_debug_printf("The old settings in config file '%s' were kept.\n", path);
    else
        vond_client_debug_printf("Error: config file '%s' could not be put back as it was after "
                                 "a failed in-place save - it may be damaged.\n",
                                 path);
}

// Writes content whole or not at all, through a temporary in the same folder.
// A file that already holds content is left alone, and so is one its owner
// may not write. A link to a regular file stays a link and its target gets
// the content; when the target's folder takes no temporary, the target is
// written in place. file is the caller's, to ask how a failure left it.
// With held, the finished temporary is the caller's to rename
// (file.finished() stays 0 when nothing was written). 1 when the file holds
// content (or the temporary does).
int write_file_safely(const char *path, const std::string &content, vond_atomic_file &file,
                      int held, int *open_failed) {
    *open_failed = 0;
    // A file that already holds the content is not touched at all, so a periodic save with nothing
    // changed writes nothing. The file is then never opened, and file.finished() stays 0.
    if (file_holds(path, content)) return 1;
    if (!file.open(path, vond_atomic_temp_unique,
                   vond_atomic_follow_link | vond_atomic_spare_read_only |
                       vond_atomic_in_place_if_folder_refuses)) {
        *open_failed = 1;
        return 0;
    }
    file.write(content.data(), content.size());
    // finish closes the temporary. A failed finish leaves the target as it was, or, in place, as
    // log_failed_in_place reports.
    if (!file.finish()) return 0;
    // With held, the temporary stays beside the target unrenamed until the caller calls replace().
    if (held) return 1;
    if (!file.replace()) return 0;
    // replace succeeded, but in place means no temporary was used, so it is logged.
    if (file.in_place()) log_saved_in_place(path);
    return 1;
}

void write_system_file(vond_xml_writer &writer) {
    vond_system_config &system = system_config();
    // The header goes first: load_system_config_file checks the file's first line against it
    // before parsing anything.
    writer.write_xml_header();
    writer.write_tag("system_config_list", 1);
    write_value(writer, "uuid", system.uuid);
    // Times are written as long long whatever the width of time_t, matching read_time.
    write_number(writer, "uuid_create_time", (long long)system.uuid_create_time);
    // curr_config is written only when the current record has a name, so a blank current record is
    // never named. The next load then finds no previous name and starts from a fresh blank record.
    if (system.current_char_cfg && system.current_char_cfg->has_name())
        write_value(writer, "curr_config", system.current_char_cfg->name);
    write_number(writer, "system_audio_enable", system.system_audio_enable);
    write_number(writer, "last_voting_time", (long long)system.last_voting_time);
    write_number(writer, "last_voting_reminder_time", (long long)system.last_voting_reminder_time);
    write_number(writer, "voting_reminders", system.voting_reminders);
    // Only slots that have a name are written. Their url is written even when it is null, as an
    // empty element.
    for (int i = 0; i < vote_menu_count; i++) {
        if (!system.vote_menu_name[i]) continue;
        char key[40];
        snprintf(key, sizeof key, "vote_menu%d_name", i);
        write_value(writer, key, system.vote_menu_name[i]);
        snprintf(key, sizeof key, "vote_menu%d_url", i);
        write_value(writer, key, system.vote_menu_url[i]);
    }
    writer.end_tag(nullptr, 1);
}

// A save cut short (the program killed) leaves its temporary behind, in
// the form only a save makes: those in the configuration directory and in
// char_configs go. Nothing else is touched, whatever its name.
void remove_stale_temporaries_in(const char *folder) {
    DIR *dir = opendir(folder);
    // A folder that cannot be opened, or does not exist, is passed over silently.
    if (!dir) return;
    while (dirent *entry = readdir(dir)) {
        // Only names in the form that vond_atomic_file's unique temporaries take are considered.
        if (!vond_atomic_file::is_unique_temp_name(entry->d_name)) continue;
        std::string path = std::string(folder) + "/" + entry->d_name;
        struct stat st;
        // lstat, not stat, so a link or folder with such a name stays; only a regular file is
        // unlinked.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (unlink(path.c_str()) == 0 && debug_log_level > 1)
            vond_client_debug_printf("load_system_config_file() - removed '%s', left by an "
                                     "interrupted save.\n",
                                     path.c_str());
    }
    closedir(dir);
}

void remove_stale_temporaries() {
    vond_fixed_string folder;
    // The configuration directory comes first. char_configs is checked without create, so a
    // missing or refused folder is never listed.
    if (vond_client_absolute_config_directory(&folder)) remove_stale_temporaries_in(folder.text());
    if (character_folder_checked(0) && vond_client_config_file_path(character_folder, &folder))
        remove_stale_temporaries_in(folder.text());
}

void delete_obsolete_file(const char *name) {
    vond_fixed_string path;
    // unlink errors are ignored, since a missing file is the usual case.
    if (vond_client_config_file_path(name, &path)) unlink(path.text());
}

void free_vote_menu() {
    vond_system_config &system = system_config();
    for (int i = 0; i < vote_menu_count; i++) {
        // Each slot's name and url are freed and set to null, so write_system_file then writes no
        // vote-menu entries.
        replace_text(&system.vote_menu_name[i], nullptr);
        replace_text(&system.vote_menu_url[i], nullptr);
    }
}

void reset_system_values() {
    vond_system_config &system = system_config();
    system.uuid[0] = 0;
    system.uuid_create_time = 0;
    system.last_voting_time = 0;
    system.last_voting_reminder_time = 0;
    // Reminders start switched on while every time starts at 0. The uuid is emptied here, so the
    // caller makes a fresh one.
    system.voting_reminders = 1;
    free_vote_menu();
}

// The records of the list by name ("" for the blank one), in step with
// system_config().records: a login looks its name up once, not through the
// whole list.
std::unordered_map<std::string, RConfig *> &record_index() {
    // Allocated once and never freed, so it can still be used by code that runs during exit.
    static auto *index = new std::unordered_map<std::string, RConfig *>;
    return *index;
}

// A null name and "" share the key "", so the index holds at most one blank record.
std::string index_key(const char *name) {
    return name ? name : "";
}

// Records in the list that were made in this run, not loaded from a file.
int new_record_count = 0;
// Character files made in this run for such records.
int new_files_written = 0;
// Orders the records by when they were last played.
uint64_t play_clock = 0;
// Each of these messages is logged once per run. rconfig_reset_all clears the flags.
int eviction_logged = 0;
int file_limit_logged = 0;
// Records load_xml_single_system_config refused (no name, or not the one the
// file is named for): a file that held one is not read whole.
int refused_records = 0;
// The system file waits for the next tick's save.
int system_config_changed = 0;

// The character files this run looked at when loading (read, or found not
// readable) or saved itself. One that stood there unread (its folder was
// refused at the login, or another program made it since) holds settings
// the record in memory never saw: a save must not replace it.
std::unordered_set<std::string> &character_files_known() {
    static auto *files = new std::unordered_set<std::string>;
    return *files;
}

// The move of an old-style file replaces name's file in char_configs, which
// this run did not read (the old-style one is read in its place): it is kept
// aside first, as a file not read whole is.
void migrate_over_unread_file(const char *name) {
    vond_fixed_string path;
    struct stat st;
    // A path this run already knows was read or saved by it, and a path with nothing there has
    // nothing to lose; both are left alone.
    if (!character_file_path(name, 1, &path) || character_files_known().count(path.text()) ||
        lstat(path.text(), &st) != 0)
        return;
    // The file is kept aside as unread and then marked as known, so the save_file that migrates
    // the old-style file may write here.
    note_unread_file(path.text(), "an older file beside quellmoor.cfg was read in its place");
    character_files_known().insert(path.text());
}

void mark_played(RConfig *record) {
    // The clock only rises, so a larger played_at means a more recent play. find_or_load,
    // add_record and create_new_config all mark.
    if (record) record->played_at = ++play_clock;
}

void list_append(RConfig *record) {
    system_config().records.push_back(record);
    // emplace never replaces an entry. add_record looks the name up first, so a name it appends is
    // not already indexed.
    record_index().emplace(index_key(record->name), record);
    if (!record->from_file) new_record_count++;
}

void list_remove(size_t at) {
    vond_system_config &system = system_config();
    RConfig *record = system.records[at];
    // at is converted to the iterator's signed difference type.
    system.records.erase(system.records.begin() + long(at));
    auto &index = record_index();
    auto entry = index.find(index_key(record->name));
    // Only an entry that points at this record is erased, so removing an unindexed record never
    // drops another record's entry.
    if (entry != index.end() && entry->second == record) index.erase(entry);
    if (!record->from_file) new_record_count--;
    // current_char_cfg is cleared before the delete so it never dangles. current_config() then
    // makes a fresh blank record the next time it is used.
    if (system.current_char_cfg == record) system.current_char_cfg = nullptr;
    delete record;
}

// A listed record's name changed from old_key.
void reindex_record(RConfig *record, const std::string &old_key) {
    auto &index = record_index();
    auto entry = index.find(old_key);
    // A record that is not in the index is left as it is, such as the local record being read in
    // load_xml_single_system_config. This lets set_name work on any record.
    if (entry == index.end() || entry->second != record) return;
    index.erase(entry);
    index.emplace(index_key(record->name), record);
}

// The records appended since count, discarded (a corrupt file's).
void drop_records_from(size_t count) {
    // Records are removed from the end, so those listed before count stay. Each one goes through
    // list_remove, so the index and new_record_count stay right.
    while (system_config().records.size() > count)
        list_remove(system_config().records.size() - 1);
}

int character_file_exists(const RConfig &record) {
    // A name that burst_knows_no_file reports is taken as having no file, without an lstat.
    if (burst_knows_no_file(record.name)) return 0;
    vond_fixed_string path;
    struct stat st;
    return character_file_path(record.name, 1, &path) && lstat(path.text(), &st) == 0;
}

// A server can name any number of characters: of the records made in this
// run only the most recently played max_new_character_records stay. The
// oldest goes (never the current one or keep); one that has a file already
// is saved first, so only what was never on disk is forgotten.
void forget_oldest_new_records(const RConfig *keep) {
    vond_system_config &system = system_config();
    // Take a limit of 2, with new records A, B and C played at 5, 7 and 9. Adding C makes the
    // count 3, A (played_at 5) goes, and B and C stay. Records from files never count and never
    // go.
    while (new_record_count > max_new_character_records) {
        size_t oldest = system.records.size();
        for (size_t i = 0; i < system.records.size(); i++) {
            const RConfig *record = system.records[i];
            if (record->from_file || record == keep || record == system.current_char_cfg) continue;
            if (oldest == system.records.size() ||
                record->played_at < system.records[oldest]->played_at)
                oldest = i;
        }
        // Every candidate is keep or the current record, so the count may stay above the limit.
        if (oldest == system.records.size()) return;
        RConfig *record = system.records[oldest];
        // A record is saved only when its file already exists; a fileless or unnamed record is
        // dropped unsaved, so eviction never makes a new file.
        if (record->has_name() && character_file_exists(*record)) record->save_file();
        if (!eviction_logged && debug_log_level > 1) {
            eviction_logged = 1;
            vond_client_debug_printf("RConfig - more than %d new characters in this run, "
                                     "forgetting the least recently played ('%s').\n",
                                     int(max_new_character_records),
                                     record->name ? record->name : "");
        }
        list_remove(oldest);
    }
}

// RConfig::add; from_file marks a record loaded from the player's files.
RConfig *add_record(const RConfig &record, int from_file) {
    // The lookup is by name, so adding a record whose name is listed overwrites that listed record
    // in place, and pointers held to it stay valid. Adding a blank record while a blank one is
    // listed overwrites the listed one's settings.
    RConfig *existing = RConfig::find(record.name);
    if (existing) {
        if (debug_log_level > 2)
            vond_client_debug_printf("RConfig::add(), replacing config for %s.\n",
                                     record.name ? record.name : "");
        existing->copy_from(record);
        // Once it has come from a file, a record stops counting toward new_record_count and can no
        // longer be evicted.
        if (from_file && !existing->from_file) {
            existing->from_file = 1;
            new_record_count--;
        }
        mark_played(existing);
        return existing;
    }
    RConfig *copy = new RConfig;
    copy->copy_from(record);
    copy->from_file = from_file;
    mark_played(copy);
    list_append(copy);
    // The record just added is passed as keep, so it is never the one forgotten.
    forget_oldest_new_records(copy);
    return copy;
}

void read_popup_list(vond_xml_reader &reader, RConfig &record) {
    char tag[tag_size];
    popup_window_record **tail = &record.popups;
    // The walk finds the end of the existing list, so a second popup_window_list in the same
    // record appends after the popups already read.
    while (*tail)
        tail = &(*tail)->next;
    // The count starts at the number already held, so max_popup_records covers both lists
    // together.
    int count = record.popup_count();
    while (reader.read_tag(tag, sizeof tag)) {
        if (!word_equals(tag, "single_popup_window")) {
            // Any other element is skipped with its content.
            reader.skip_data();
            continue;
        }
        popup_window_record *popup = new popup_window_record;
        while (reader.read_tag(tag, sizeof tag)) {
            // Each field tag read fills the popup as it comes; unknown ones are skipped, and a
            // popup with no name element is still counted.
            if (word_equals(tag, "name"))
                reader.read_data(popup->name, sizeof popup->name);
            else if (word_equals(tag, "x"))
                reader.read_data(&popup->x);
            else if (word_equals(tag, "y"))
                reader.read_data(&popup->y);
            else if (word_equals(tag, "width"))
                reader.read_data(&popup->width);
            else if (word_equals(tag, "height"))
                reader.read_data(&popup->height);
            else
                reader.skip_data();
        }
        // The file holds the newest first, as the list does; beyond the
        // limit the oldest are dropped.
        if (count >= max_popup_records) {
            delete popup;
            continue;
        }
        *tail = popup;
        // The tail moves to the new popup, so the list keeps the file's order.
        tail = &popup->next;
        count++;
    }
}

// The vote-menu entry a tag names ("vote_menu%d_name" or "vote_menu%d_url",
// 0-15, letters in any case), or NULL. The number is read once, so an
// element the reader does not know costs one comparison.
char **vote_menu_field(const char *tag) {
    // Take "VOTE_MENU3_URL": the number 3 is read and "vote_menu3_url" is built, which matches.
    // "vote_menu03_name" also reads 3, but "vote_menu3_name" differs from it, so it gives NULL.
    static const char prefix[] = "vote_menu";
    const size_t prefix_length = sizeof prefix - 1;
    if (strncasecmp(tag, prefix, prefix_length) != 0) return nullptr;
    // The whole key is compared below, so a sign or leading zero is refused.
    int64_t number = 0;
    // Numbers outside 0 to vote_menu_count - 1 are refused here, so the array index below is
    // always in range.
    if (vond_read_decimal(tag + prefix_length, 0, vote_menu_count - 1, &number) != vond_decimal_ok)
        return nullptr;
    vond_system_config &system = system_config();
    char key[40];
    snprintf(key, sizeof key, "vote_menu%d_name", int(number));
    if (word_equals(tag, key)) return &system.vote_menu_name[number];
    snprintf(key, sizeof key, "vote_menu%d_url", int(number));
    if (word_equals(tag, key)) return &system.vote_menu_url[number];
    return nullptr;
}

void read_system_list(vond_xml_reader &reader, std::string *previous_name) {
    vond_system_config &system = system_config();
    char tag[tag_size];
    char text[system_text_size];
    while (reader.read_tag(tag, sizeof tag)) {
        // Receives integer values that are read only to be discarded or passed on.
        int number = 0;
        if (word_equals(tag, "uuid")) {
            if (!reader.read_data(text, sizeof text)) continue;
            // A file's uuid keeps its first 32 characters (a server's may
            // have 33).
            text[stored_uuid_length] = 0;
            if (is_uuid_text(text)) {
                store_uuid(text);
            } else if (debug_log_level > 0) {
                vond_client_debug_printf("Error in load_system_config_file(), refused a uuid with "
                                         "a byte outside 0x21-0x7E.\n");
            }
        } else if (word_equals(tag, "uuid_create_time")) {
            read_time(reader, &system.uuid_create_time);
        } else if (word_equals(tag, "curr_config")) {
            // Only the name is kept here. setup_default_config looks it up once the whole file has
            // been read.
            if (reader.read_data(text, sizeof text)) *previous_name = text;
        } else if (word_equals(tag, "system_audio_enable")) {
            // set_system_audio stores the value as 0 or 1 and switches the sound side at once.
            if (reader.read_data(&number)) set_system_audio(number);
        } else if (word_equals(tag, "last_voting_time")) {
            read_time(reader, &system.last_voting_time);
        } else if (word_equals(tag, "last_voting_reminder_time")) {
            read_time(reader, &system.last_voting_reminder_time);
        } else if (word_equals(tag, "voting_reminders")) {
            // Taken as read, with no range check.
            reader.read_data(&system.voting_reminders);
        } else if (word_equals(tag, "single_config")) {
            // Records in the system file are checked against no expected name, so any named one is
            // added, marked as from a file.
            RConfig::load_xml_single_system_config(reader, nullptr);
        } else if (word_equals(tag, "bootloader_version")) {
            // These are read and discarded so that their content is consumed, not taken as tags.
            reader.read_data(text, sizeof text);
        } else if (word_equals(tag, "autoupdate_executable1_state") ||
                   word_equals(tag, "autoupdate_executable2_state")) {
            reader.read_data(&number);
        } else if (char **field = vote_menu_field(tag)) {
            if (reader.read_data(text, sizeof text)) replace_text(field, text);
        } else {
            // Unknown elements are skipped with their content, so a newer file's extra values do
            // not stop the read.
            reader.skip_data();
        }
    }
}

} // namespace

// ---- Records ----

RConfig::RConfig() {
    name = nullptr;
    // Fonts come from the defaults as they stand when the record is made. Before
    // rconfig_set_default_fonts runs, they are empty strings.
    font = duplicate(default_text_font.c_str());
    font_size = default_text_size;
    button_font = duplicate(default_button_font.c_str());
    button_font_size = default_button_size;
    popups = nullptr;
    // set_defaults covers only the numeric settings. The fonts and their sizes are set above.
    set_defaults();
}

RConfig::~RConfig() {
    // Frees the name, the fonts and the popup list.
    free_contents();
}

void RConfig::set_defaults() {
    keypad_walking = 1;
    url_hotlinking = 1;
    compact_mode = 0;
    cmd_pushthrough = 0;
    local_echo = 1;
    cmd_separator = 1;
    button_tooltips = 0;
    direction_button_enable = 0;
    hint_button_enable = 1;
    fkey_button_display = 1;
    status_bar = 1;
    sky_bar = 1;
    exp_display = 1;
    hp_display = 0;
    hpbar_enable = 1;
    enemy_hp_display = 1;
    enemy_hpbar_enable = 1;
    popup_display = 1;
    mw_scrollbar_enable = 1;
    locking_scrollback_enable = 0;
    group_status_display = 1;
    group_status_inverted_bars = 1;
    current_layout = 2;
    current_theme = 1;
    current_background_theme = 2;
    font_colors_setting = 0;
    theme_bg_setting = 3;
    automap_docked = 1;
    automap_display = 1;
    automap_size = automap_size_default;
    input_height = input_height_default;
    channel_window_enable = 0;
    channel_window_height = channel_window_height_default;
    channel_window_dupe = 1;
    colorflash_enable = 1;
}

void RConfig::free_contents() {
    // Each pointer is freed and set to null, so free_contents can run twice and the record can be
    // refilled. copy_from and the destructor both rely on this.
    replace_text(&name, nullptr);
    replace_text(&font, nullptr);
    replace_text(&button_font, nullptr);
    while (popups) {
        popup_window_record *next = popups->next;
        delete popups;
        popups = next;
    }
}

void RConfig::copy_from(const RConfig &other) {
    // A copy onto itself would otherwise free the source's strings before copying them.
    if (&other == this) return;
    free_contents();
    name = duplicate(other.name);
    font = duplicate(other.font);
    font_size = other.font_size;
    button_font = duplicate(other.button_font);
    button_font_size = other.button_font_size;
    // Every numeric setting goes through the table unchecked, so the source's values are taken as
    // they stand.
    for (const number_key &k : number_keys)
        this->*k.field = other.*k.field;
    // In the same order: the list stays most recently used first.
    popup_window_record **tail = &popups;
    for (const popup_window_record *p = other.popups; p; p = p->next) {
        popup_window_record *copy = new popup_window_record;
        // The assignment is done as popup_window_info, so the name and geometry are copied but not
        // next, and the copy never links into other's list.
        static_cast<popup_window_info &>(*copy) = *p;
        *tail = copy;
        tail = &copy->next;
    }
}

void RConfig::sanitize() {
    for (int32_t RConfig::*field : flag_fields)
        this->*field &= 1;
    font_size = ranged(font_size, font_size_min, font_size_max, font_size_fallback);
    // A bad button size falls back to the default button size, or to 6 if that default is out of
    // range too.
    button_font_size = ranged(button_font_size, font_size_min, font_size_max,
                              ranged(default_button_size, font_size_min, font_size_max, 6));
    // The unsigned compare catches negatives: -1 becomes 4294967295, which is above 2, so it is
    // set to 0.
    if (uint32_t(group_status_display) > 2) group_status_display = 0;
    // The layout is clamped to the nearer end, not reset: -5 gives 0 and 7 gives 2.
    if (current_layout < 0) current_layout = 0;
    if (current_layout > 2) current_layout = 2;
    if (uint32_t(font_colors_setting) > 3) font_colors_setting = 0;
    if (uint32_t(theme_bg_setting) > 5) theme_bg_setting = 3;
    automap_size = ranged(automap_size, automap_size_min, automap_size_max, automap_size_default);
    input_height = ranged(input_height, input_height_min, input_height_max, input_height_default);
    channel_window_height = ranged(channel_window_height, channel_window_height_min,
                                   channel_window_height_max, channel_window_height_default);
}

void RConfig::set_name(const char *text) {
    // The old key is taken before the name changes, because reindex_record must find the entry
    // under the old name.
    std::string old_key = index_key(name);
    replace_text(&name, text);
    reindex_record(this, old_key);
}

int RConfig::name_equals(const char *text) const {
    // Null and "" are equal here, matching index_key.
    return strcmp(name ? name : "", text ? text : "") == 0;
}

// Uses the same element names that read_xml knows. The older tags that read_xml also takes
// (use_new_layout and the colour display ones) are never written.
void RConfig::write_xml(vond_xml_writer &writer) const {
    writer.write_tag("single_config", 1);
    write_value(writer, "name", name);
    write_value(writer, "font", font);
    write_number(writer, "font_size", font_size);
    write_value(writer, "button_font", button_font);
    write_number(writer, "button_font_size", button_font_size);
    for (const number_key &k : number_keys)
        write_number(writer, k.key, this->*k.field);
    writer.write_tag("popup_window_list", 1);
    for (const popup_window_record *p = popups; p; p = p->next) {
        writer.write_tag("single_popup_window", 1);
        write_value(writer, "name", p->name);
        write_number(writer, "x", p->x);
        write_number(writer, "y", p->y);
        write_number(writer, "width", p->width);
        write_number(writer, "height", p->height);
        writer.end_tag(nullptr, 1);
    }
    writer.end_tag(nullptr, 1);
    writer.end_tag(nullptr, 1);
}

void RConfig::read_xml(vond_xml_reader &reader) {
    char tag[tag_size];
    // A 10000-byte buffer is kept on the heap rather than on the stack.
    std::string text_buffer(record_text_size, '\0');
    char *text = &text_buffer[0];
    while (reader.read_tag(tag, sizeof tag)) {
        int number = 0;
        if (word_equals(tag, "name")) {
            if (reader.read_data(text, record_text_size)) set_name(text);
        } else if (word_equals(tag, "font")) {
            if (reader.read_data(text, record_text_size)) replace_text(&font, text);
        } else if (word_equals(tag, "button_font")) {
            if (reader.read_data(text, record_text_size)) replace_text(&button_font, text);
        } else if (word_equals(tag, "font_size")) {
            // Sizes are read raw, and sanitize puts them in range at the end.
            reader.read_data(&font_size);
        } else if (word_equals(tag, "button_font_size")) {
            reader.read_data(&button_font_size);
        } else if (word_equals(tag, "popup_window_list")) {
            read_popup_list(reader, *this);
        } else if (word_equals(tag, "use_new_layout")) {
            // Any nonzero use_new_layout gives layout 1, and zero leaves 0. Tags are applied in
            // file order, so a current_layout element after it wins.
            if (reader.read_data(&current_layout) && current_layout) current_layout = 1;
        } else if (word_equals(tag, "bright_color_display")) {
            // Only nonzero values change font_colors_setting. When several of these tags appear,
            // the last nonzero one in the file wins, unless a font_colors_setting element follows
            // it.
            if (reader.read_data(&number) && number) font_colors_setting = 1;
        } else if (word_equals(tag, "zmud_color_display")) {
            if (reader.read_data(&number) && number) font_colors_setting = 2;
        } else if (word_equals(tag, "gmud_color_display")) {
            if (reader.read_data(&number) && number) font_colors_setting = 3;
        } else {
            const number_key *found = nullptr;
            for (const number_key &k : number_keys)
                if (word_equals(tag, k.key)) found = &k;
            // A tag found in number_keys is read straight into its field, and any other tag is
            // skipped.
            if (found)
                reader.read_data(&(this->*found->field));
            else
                reader.skip_data();
        }
    }
    // sanitize runs once after every tag, so values are checked together whatever their order, and
    // a partly read record is still left in range.
    sanitize();
}

int RConfig::save_file() const {
    // -1 means the character folder has not been checked yet.
    int folder_state = -1;
    return save_file(&folder_state);
}

int RConfig::save_file(int *folder_state) const {
    // With no configuration directory nothing is saved and nothing is logged.
    if (!vond_client_get_config_directory()) return 0;
    vond_fixed_string path;
    if (!character_file_path(name, 1, &path)) {
        if (debug_log_level > 1)
            vond_client_debug_printf("RConfig::save_file() - '%s' is not a plain file name, kept "
                                     "in memory only.\n",
                                     name ? name : "");
        return 0;
    }
    // The folder check runs at most once across one pass of save_system_config_file; its result is
    // shared by every record the pass saves.
    if (*folder_state < 0) *folder_state = character_folder_checked(1);
    if (!*folder_state) return 0;
    // A file this run knows needs no second look, which keeps the save
    // that every 5 minutes finds nothing changed as cheap as before.
    struct stat st;
    const int known = character_files_known().count(path.text()) != 0;
    if (!known && lstat(path.text(), &st) == 0) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Unable to save config file '%s' - it was not read in this "
                                     "run, so it is left as it is; the settings stay in memory.\n",
                                     path.text());
        tell_unsaved_character_file(path.text(), name);
        return 0;
    }
    // A zero from keep_unread_file stops the save before anything is written.
    if (!keep_unread_file(path.text(), 0)) return 0;
    // A record made in this run may be a server's invention: a run makes
    // at most max_new_character_files new files. Files that exist are
    // always written.
    const int makes_file = !from_file && lstat(path.text(), &st) != 0;
    if (makes_file && new_files_written >= max_new_character_files) {
        if (!file_limit_logged && debug_log_level > 0) {
            file_limit_logged = 1;
            vond_client_debug_printf("RConfig::save_file() - %d new character files in this run "
                                     "already, '%s' kept in memory only.\n",
                                     int(max_new_character_files), name);
        }
        return 0;
    }
    int open_failed = 0;
    settings_xml_text content;
    // The whole text is built in memory before the file is touched.
    write_xml(content);
    vond_atomic_file file;
    if (!write_file_safely(path.text(), content.out, file, 0, &open_failed)) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Unable to save config file '%s'.\n", path.text());
        log_failed_in_place(path.text(), file);
        return 0;
    }
    if (makes_file) new_files_written++;
    // The file is marked as known, so later saves skip the lstat check above.
    if (!known) character_files_known().insert(path.text());
    return 1;
}

popup_window_record *RConfig::find_popup(const char *popup_name) const {
    if (!popup_name) return nullptr;
    for (popup_window_record *p = popups; p; p = p->next)
        if (strcmp(p->name, popup_name) == 0) return p;
    return nullptr;
}

popup_window_info RConfig::get_popup_geometry(const char *popup_name) const {
    popup_window_info info;
    if (popup_name) {
        // The name is cut to fit. The lookup uses the cut name, so a long name finds the entry
        // that set_popup_geometry stored under the same cut.
        strncpy(info.name, popup_name, sizeof info.name - 1);
        info.name[sizeof info.name - 1] = 0;
    }
    // Only a popup that is found fills the geometry; otherwise info keeps what popup_window_info
    // gives it.
    if (const popup_window_record *found = find_popup(info.name)) {
        info.x = found->x;
        info.y = found->y;
        info.columns = found->columns;
        info.rows = found->rows;
        info.width = found->width;
        info.height = found->height;
    }
    return info;
}

void RConfig::set_popup_geometry(const popup_window_info &info) {
    popup_window_info copy = info;
    // The copy's name is terminated, so a caller's unterminated name is cut to fit.
    copy.name[sizeof copy.name - 1] = 0;
    popup_window_record *record = nullptr;
    // An existing entry for the name is unlinked, so it moves to the front rather than being
    // listed twice.
    for (popup_window_record **link = &popups; *link; link = &(*link)->next) {
        if (strcmp((*link)->name, copy.name) == 0) {
            record = *link;
            *link = record->next;
            break;
        }
    }
    if (!record) record = new popup_window_record;
    static_cast<popup_window_info &>(*record) = copy;
    record->next = popups;
    popups = record;
    // The names come from the server: only the most recently used stay.
    popup_window_record *p = popups;
    // With max_popup_records 3 and four entries, p stops on the third, and the fourth is cut off
    // and freed.
    for (int kept = 1; p && kept < max_popup_records; kept++)
        p = p->next;
    if (!p) return;
    popup_window_record *drop = p->next;
    p->next = nullptr;
    while (drop) {
        popup_window_record *next = drop->next;
        delete drop;
        drop = next;
    }
}

int RConfig::popup_count() const {
    int count = 0;
    for (const popup_window_record *p = popups; p; p = p->next)
        count++;
    return count;
}

// ---- The list of records ----

RConfig *RConfig::find(const char *text) {
    auto &index = record_index();
    // An average constant-time lookup, not a walk over the list.
    auto entry = index.find(index_key(text));
    return entry == index.end() ? nullptr : entry->second;
}

RConfig *RConfig::find_or_load(const char *text) {
    RConfig *found = find(text);
    if (!found) found = get_or_load(text);
    // A found or loaded record is marked played, which keeps it from being the next one evicted.
    mark_played(found);
    return found;
}

RConfig *RConfig::add(const RConfig &record) {
    return add_record(record, 0);
}

RConfig *RConfig::get_or_load(const char *text) {
    if (debug_log_level > 1)
        vond_client_debug_printf("RConfig::get_or_load() - trying load of config '%s'.\n",
                                 text ? text : "");
    // The answers belong to the current login burst, so a storm of names costs one disk search per
    // name.
    lookup_answers &known = lookup_answers_now();
    const int plain = is_plain_character_name(text);
    // A name that already failed in this burst returns at once. Names that are not plain are never
    // remembered.
    auto remembered = plain ? known.failed.find(text) : known.failed.end();
    if (remembered != known.failed.end()) {
        if (debug_log_level > 1) {
            if (remembered->second == name_without_file)
                vond_client_debug_printf("RConfig::get_or_load() - no config file for '%s'.\n",
                                         text);
            else
                vond_client_debug_printf("RConfig::get_or_load() - config file for '%s' not "
                                         "loaded earlier in this burst.\n",
                                         text);
        }
        return nullptr;
    }
    vond_fixed_string path;
    FILE *file = nullptr;
    int old_style = 0;
    name_outcome outcome = name_without_file;
    // An empty absolute path means there is no configuration directory, so no file is looked for.
    if (!plain || known.absolute.empty()) {
        // No file it may name.
    } else if ((!known.listed || known.old_style.count(text)) &&
               lookup_path(known.absolute, text, &path) &&
               (file = open_config_file(path.text())) != nullptr) {
        old_style = 1;
        if (debug_log_level > 0)
            vond_client_debug_printf(
                "RConfig::get_or_load() - got old style per-char config file '%s'.\n", path.text());
    } else if (known.folder_state == folder_refused) {
        // A refused folder makes the name count as not loaded, not as fileless.
        outcome = name_not_loaded;
    } else if (known.folder_state == folder_usable && lookup_path(known.folder, text, &path)) {
        // One status per name: nothing there is what a storm of names meets.
        struct stat st;
        // Only ENOENT means no file. Anything else (a file, a link, a permission error) marks the
        // path known and is opened, and one that cannot be opened is noted.
        if (lstat(path.text(), &st) == 0 || errno != ENOENT) {
            outcome = name_not_loaded;
            character_files_known().insert(path.text());
            file = open_config_file(path.text());
            if (!file) note_unopened_file(path.text());
        }
    }
    if (!file) {
        if (debug_log_level > 1)
            vond_client_debug_printf("RConfig::get_or_load() - no config file for '%s'.\n",
                                     text ? text : "");
        if (plain) remember_failed_name(known, text, outcome);
        return nullptr;
    }
    // The record count and refusal count are taken before reading, so the read can be undone or
    // its refusals seen.
    size_t before = system_config().records.size();
    const int refused_before = refused_records;
    int corrupt, whole;
    {
        // The reader is scoped so that it is gone before fclose.
        vond_xml_file_reader reader(file);
        char tag[tag_size];
        while (reader.read_tag(tag, sizeof tag)) {
            if (word_equals(tag, "single_config"))
                load_xml_single_system_config(reader, text);
            else
                reader.skip_data();
        }
        corrupt = reader.corrupt();
        // The read is whole only if the reader reached the end and stdio saw no error.
        whole = reader.read_whole() && !ferror(file);
    }
    fclose(file);
    if (corrupt) {
        // A corrupt file adds no records: each one it added is dropped, and the name is remembered
        // as not loaded.
        drop_records_from(before);
        note_unread_file(path.text(), "elements nested deeper than 64, or too long");
        remember_failed_name(known, text, name_not_loaded);
        return nullptr;
    }
    // What could be read is used; the file itself is kept as it was. A
    // record under another name (a copied or renamed file) or none is the
    // player's too: the save that writes this character's file keeps it.
    if (!whole) {
        note_unread_file(path.text(), "it ends early or holds text it cannot read");
    } else if (refused_records != refused_before) {
        note_unread_file(path.text(), "it holds settings without this character's name");
        // Cleared so that a migrated old-style file holding refused records is kept aside, not
        // unlinked.
        whole = 0;
    }
    // load_xml_single_system_config refuses other names, so only a record carrying this exact name
    // can be found here.
    RConfig *result = find(text);
    if (!result) remember_failed_name(known, text, name_not_loaded);
    if (result && old_style) migrate_over_unread_file(text);
    // An old-style file is moved into char_configs by saving the record there. It is unlinked only
    // when read whole and saved; otherwise it is kept aside.
    if (result && old_style && result->save_file()) {
        if (whole)
            unlink(path.text());
        else
            keep_unread_file(path.text(), 1);
    }
    if (debug_log_level > 1)
        vond_client_debug_printf("RConfig::get_or_load() - load of config '%s' success.\n",
                                 text ? text : "");
    return result;
}

void RConfig::load_xml_single_system_config(vond_xml_reader &reader, const char *expected_name) {
    // The record is read into a local and copied by add_record. A corrupt read adds nothing and
    // counts no refusal.
    RConfig record;
    record.read_xml(reader);
    if (reader.corrupt()) return;
    if (!record.has_name()) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Error in RConfig::load_xml_single_system_config(), missing "
                                     "name for loaded config.  Ignoring.\n");
        refused_records++;
        return;
    }
    // expected_name is null for records inside the system file.
    if (expected_name && !record.name_equals(expected_name)) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Error in RConfig::load_xml_single_system_config(), got bad "
                                     "name '%s' for loaded config '%s'.\n",
                                     record.name, expected_name);
        refused_records++;
        return;
    }
    // from_file is 1, so the record is never evicted and never counts against the limit on new
    // files.
    add_record(record, 1);
    if (debug_log_level > 2) {
        vond_client_debug_printf("RConfig::load_xml_single_system_config() - Font size %d, '%s'.\n",
                                 record.font_size, record.font ? record.font : "");
        vond_client_debug_printf(
            "RConfig::load_xml_single_system_config() - Button font size %d, '%s'.\n",
            record.button_font_size, record.button_font ? record.button_font : "");
    }
}

RConfig *RConfig::create_new_config(const char *text, RConfig *current) {
    // With no current record, a blank one is added. If a blank record is already listed, its
    // settings are reset to the defaults.
    if (!current) {
        if (debug_log_level > 0)
            vond_client_debug_printf(
                "Error in RConfig::create_new_config(), NULL old config?  Creating new.\n");
        RConfig fresh;
        return add(fresh);
    }
    // A blank current record is named in place, so the settings chosen before the login stay with
    // the character.
    if (!current->has_name()) {
        if (debug_log_level > 2)
            vond_client_debug_printf(
                "RConfig::create_new_config() - attaching name '%s' to current blank config.\n",
                text ? text : "");
        current->set_name(text);
        mark_played(current);
        return current;
    }
    if (debug_log_level > 2)
        vond_client_debug_printf("RConfig::create_new_config() - making a copy of current config "
                                 "'%s' to create config '%s'.\n",
                                 current->name, text ? text : "");
    // Otherwise the new character starts from a copy of the current record's settings, popups
    // included.
    RConfig copy;
    copy.copy_from(*current);
    copy.set_name(text);
    return add(copy);
}

void RConfig::setup_default_config(const char *previous_name) {
    vond_system_config &system = system_config();
    if (previous_name && *previous_name) {
        if (debug_log_level > 2)
            vond_client_debug_printf(
                "RConfig::setup_default_config() - trying to use previous config '%s'.\n",
                previous_name);
        // The found or loaded record becomes current, marked as played.
        system.current_char_cfg = find_or_load(previous_name);
        if (system.current_char_cfg) return;
        if (debug_log_level > 2)
            vond_client_debug_printf("RConfig::setup_default_config() - unable to load or find "
                                     "previous config, using default.\n");
    } else if (debug_log_level > 2) {
        vond_client_debug_printf("RConfig::setup_default_config() - no previous config "
                                 "specified, using default.\n");
    }
    RConfig fresh;
    // A fresh blank record is added, and if a blank record is already listed, that one is reset
    // and used.
    system.current_char_cfg = add(fresh);
}

int RConfig::save_system_config_file() {
    // A failed save is not retried every tick; the 5-minute save and the
    // exit try again.
    system_config_changed = 0;
    if (!vond_client_get_config_directory()) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Unable to save system config - no config file directory.\n");
        return 0;
    }
    vond_fixed_string path;
    // A zero from keep_unread_file stops the save, as in save_file.
    if (!vond_client_config_file_path(system_file_name, &path) || !keep_unread_file(path.text(), 0))
        return 0;
    vond_atomic_file temp;
    int open_failed = 0;
    settings_xml_text content;
    write_system_file(content);
    // With held, the new system file stays a temporary while the character files are saved. It is
    // renamed into place only after every record's save has been tried.
    if (!write_file_safely(path.text(), content.out, temp, 1, &open_failed)) {
        if (debug_log_level > 0) {
            if (open_failed)
                vond_client_debug_printf(
                    "Unable to save system config - cannot open config file '%s'.\n", path.text());
            else
                vond_client_debug_printf("Error in RConfig::save_system_config_file(), unable to "
                                         "write to system config file '%s'.\n",
                                         path.text());
        }
        return 0;
    }
    // The current character first, ahead of the limit on new files.
    RConfig *current = system_config().current_char_cfg;
    // One folder check is shared by every record in this pass.
    int folder_state = -1;
    if (current && current->has_name()) current->save_file(&folder_state);
    for (RConfig *record : system_config().records)
        if (record != current && record->has_name()) record->save_file(&folder_state);
    // finished() is 0 when the file already held this content, so nothing is renamed.
    if (temp.finished() && !temp.replace()) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Error in RConfig::save_system_config_file(), unable to "
                                     "write to system config file '%s'.\n",
                                     path.text());
        log_failed_in_place(path.text(), temp);
        return 0;
    }
    if (temp.in_place()) log_saved_in_place(path.text());
    return 1;
}

// ---- System values ----

vond_system_config &system_config() {
    // Allocated once and never freed, so it can still be used during exit.
    static vond_system_config *system = new vond_system_config;
    return *system;
}

RConfig &current_config() {
    vond_system_config &system = system_config();
    // Never returns a null reference: a missing current record is replaced by a blank one.
    if (!system.current_char_cfg) {
        RConfig fresh;
        system.current_char_cfg = RConfig::add(fresh);
    }
    return *system.current_char_cfg;
}

void load_system_config_file() {
    std::string previous_name;
    vond_fixed_string path;
    if (!vond_client_get_config_directory() ||
        !vond_client_config_file_path(system_file_name, &path)) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Unable to load system config - no config file directory.\n");
        // Without a directory the run starts blank with a fresh uuid, and nothing is read or
        // deleted.
        RConfig::setup_default_config(nullptr);
        if (!system_config().uuid[0]) create_default_uuid();
        return;
    }
    delete_obsolete_file("sound_version.cfg");
    if (debug_log_level > 2)
        vond_client_debug_printf("load_system_config_file() - using core config file name '%s'.\n",
                                 path.text());
    // Leftovers from an interrupted save are removed before anything is read.
    remove_stale_temporaries();
    FILE *file = open_config_file(path.text());
    if (!file) {
        if (debug_log_level > 0)
            vond_client_debug_printf(
                "Unable to load system config - cannot open config file '%s'.\n", path.text());
        note_unopened_file(path.text());
    } else {
        // The record count is taken before reading, so a corrupt file's records can be dropped.
        size_t before = system_config().records.size();
        char line[system_text_size];
        int corrupt = 0;
        const char *unread = nullptr;
        // The first line must be a valid XML header. Otherwise nothing is parsed and the file is
        // kept as unread.
        if (!fget_line(file, line, sizeof line) ||
            !vond_xml_reader::check_xml_header_string(line)) {
            if (debug_log_level > 0)
                vond_client_debug_printf(
                    "Warning in load_system_config_file() - bad XML header, bailing.\n");
            unread = "bad XML header";
        } else {
            vond_xml_file_reader reader(file);
            char tag[tag_size];
            while (reader.read_tag(tag, sizeof tag)) {
                if (word_equals(tag, "system_config_list")) {
                    read_system_list(reader, &previous_name);
                } else {
                    if (debug_log_level > 0)
                        vond_client_debug_printf(
                            "RConfig::load_system_config_file() got unknown tag '%s'\n", tag);
                    reader.skip_data();
                }
            }
            corrupt = reader.corrupt();
            if (!reader.read_whole() || ferror(file))
                unread = "it ends early or holds text it cannot read";
        }
        fclose(file);
        if (corrupt) {
            // A corrupt file undoes all it set (records, system values and the previous name), and
            // the uuid is then made afresh below.
            drop_records_from(before);
            reset_system_values();
            previous_name.clear();
            unread = "elements nested deeper than 64, or too long";
        }
        // A save would write over it: it is kept first.
        if (unread) note_unread_file(path.text(), unread);
    }
    // A uuid is made when the file had none, could not be read, or was dropped as corrupt.
    if (!system_config().uuid[0]) {
        create_default_uuid();
        if (debug_log_level > 2)
            vond_client_debug_printf("load_system_config_file() - created default uuid '%s'.\n",
                                     system_config().uuid);
    }
    // An empty name makes setup_default_config start from a fresh blank record.
    RConfig::setup_default_config(previous_name.c_str());
    delete_obsolete_file("bootname.txt");
}

int save_system_config() {
    return RConfig::save_system_config_file();
}

void mark_system_config_changed() {
    system_config_changed = 1;
}

int save_system_config_if_changed() {
    // Returns 0 without saving when nothing changed. save_system_config_file clears the flag, even
    // when it fails.
    return system_config_changed ? RConfig::save_system_config_file() : 0;
}

const char *client_uuid() {
    vond_system_config &system = system_config();
    // A uuid is made on first use if none was loaded.
    if (!system.uuid[0]) create_default_uuid();
    return system.uuid;
}

void create_default_uuid() {
    static const char digits[] = "0123456789abcdef";
    char text[33];
    for (int i = 0; i < 32; i++)
        text[i] = digits[vond_random_number(16) - 1];
    // The first four are then replaced by "DFLT", which leaves 28 random digits.
    memcpy(text, "DFLT", 4);
    text[32] = 0;
    store_uuid(text);
    if (debug_log_level > 2)
        vond_client_debug_printf("create_default_uuid() - created default uuid '%s'.\n", text);
}

void set_uuid(const char *text) {
    // A null or empty uuid is replaced by a fresh default one.
    if (!text || !*text) {
        if (debug_log_level > 0) vond_client_debug_printf("Error in set_uuid(), null string?\n");
        create_default_uuid();
        return;
    }
    // Up to 33 characters are kept for the byte check, and store_uuid then cuts them to the size
    // of system.uuid.
    char uuid[34];
    strncpy(uuid, text, sizeof uuid - 1);
    uuid[sizeof uuid - 1] = 0;
    if (!is_uuid_text(uuid)) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Error in set_uuid(), refused a uuid with a byte outside "
                                     "0x21-0x7E; keeping '%s'.\n",
                                     client_uuid());
        return;
    }
    vond_system_config &system = system_config();
    // An unchanged uuid changes no times and causes no save.
    if (strcmp(system.uuid, uuid) == 0) return;
    store_uuid(uuid);
    if (debug_log_level > 2) vond_client_debug_printf("Changed uuid to '%s'.\n", system.uuid);
    // A new uuid resets its creation time and both voting times to now.
    time_t now = time(nullptr);
    system.uuid_create_time = now;
    system.last_voting_reminder_time = now;
    system.last_voting_time = now;
    // Saved by the next tick: a batch of uuid tags costs one save.
    mark_system_config_changed();
}

void set_system_audio(int32_t enable) {
    system_config().system_audio_enable = enable ? 1 : 0;
    // The sound side ignores "sound" tags while this is off.
    vond_sound_set_switched_on(system_config().system_audio_enable);
}

int is_plain_character_name(const char *name) {
    // Empty, "." and ".." are refused, since they would name the folder itself or its parent.
    if (!name || !*name || !strcmp(name, ".") || !strcmp(name, "..")) return 0;
    if (!strcmp(name, system_file_stem)) return 0;
    size_t length = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p;
         p++, length++) {
        if (*p == '/' || *p == '\\' || *p < 32 || *p >= 127) return 0;
        // The length counts characters before the current one, so a name of 251 characters passes
        // and 252 fails. 251 plus ".cfg" makes 255.
        if (length + 4 >= 255) return 0;
    }
    return 1;
}

void rconfig_set_default_fonts(const char *text_font, int text_size, const char *button_font,
                               int button_size) {
    // A null font is stored as "", so the constructor always has a string to copy.
    default_text_font = text_font ? text_font : "";
    default_text_size = text_size;
    default_button_font = button_font ? button_font : "";
    default_button_size = button_size;
}

void rconfig_reset_all() {
    // The login burst is ended first, so its stored answers do not outlive the records they
    // describe.
    rconfig_end_login_burst();
    vond_system_config &system = system_config();
    // Records are deleted directly, not through list_remove, so the index and counters are cleared
    // by hand below.
    for (RConfig *record : system.records)
        delete record;
    system.records.clear();
    record_index().clear();
    new_record_count = 0;
    new_files_written = 0;
    character_files_known().clear();
    eviction_logged = 0;
    file_limit_logged = 0;
    system_config_changed = 0;
    forget_unread_config_files();
    system.current_char_cfg = nullptr;
    reset_system_values();
    // Sound is switched back on, as for a fresh start.
    set_system_audio(1);
}

// For other settings files: the same unread-file check and whole-or-nothing write that character
// files get.
int save_settings_file(const char *path, const std::string &content) {
    if (!keep_unread_file(path, 0)) return 0;
    vond_atomic_file file;
    int open_failed = 0;
    if (!write_file_safely(path, content, file, 0, &open_failed)) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Unable to save config file '%s'.\n", path);
        log_failed_in_place(path, file);
        return 0;
    }
    return 1;
}

FILE *open_settings_file(const char *path) {
    // A file that cannot be opened is noted, as character and system files are.
    FILE *file = open_config_file(path);
    if (!file) note_unopened_file(path);
    return file;
}
