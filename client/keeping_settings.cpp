/*
 * Turns the three keeping settings into the text of their own XML file and reads them back.
 * keeping_file_content writes each setting as a number tag under "keeping", and save hands that
 * text to save_settings_file. load lets read_settings_xml walk the tags, takes each known one only
 * when its number is in range, and skips any other tag. Values are written into *settings as they
 * are read, so a load that returns 0 because part of the file was unread still leaves the values
 * taken before that.
 */
#include "client/keeping_settings.h"

#include <cstdio>
#include <cstring>

#include "client/rconfig.h"
#include "client/settings_xml_file.h"
#include "client/unread_config_files.h"
#include "runtime/xml_reader.h"

const char keeping_file_name[] = "keeping.cfg";

namespace {

// The value is written as decimal text in a tag with no children; 16 bytes hold any int, since
// "-2147483648" is 11 characters plus the terminator.
void write_number(vond_xml_writer &writer, const char *key, int value) {
    char digits[16];
    snprintf(digits, sizeof digits, "%d", value);
    writer.write_tag(key, 0);
    writer.write_string(digits);
    writer.end_tag(nullptr, 0);
}

// A value the file may hold for one setting: outside lo..hi it is ignored.
void take(vond_xml_reader &reader, int lo, int hi, int *field) {
    int value = 0;
    // Example: attention read as 5 is outside 0..2, so the field keeps its default of channels and
    // tells; a tag whose data does not read as a number also leaves the field as it was.
    if (reader.read_data(&value) && value >= lo && value <= hi) *field = value;
}

} // namespace

std::string keeping_file_content(const keeping_settings &settings) {
    settings_xml_text writer;
    writer.write_xml_header();
    writer.write_tag("keeping", 1);
    write_number(writer, "log_every_session", settings.log_every_session);
    write_number(writer, "keep_command_history", settings.keep_command_history);
    write_number(writer, "attention", settings.attention);
    writer.end_tag(nullptr, 1);
    return writer.out;
}

int load_keeping_settings(const char *path, keeping_settings *settings) {
    const char *unread = nullptr;
    // When read_settings_xml reports failure the result is 0. Tags it does not know are skipped so
    // that the tags after them still read.
    if (!read_settings_xml(
            path, "keeping",
            [&](vond_xml_reader &reader, const char *tag) {
                if (strcmp(tag, "log_every_session") == 0)
                    take(reader, 0, 1, &settings->log_every_session);
                else if (strcmp(tag, "keep_command_history") == 0)
                    take(reader, 0, 1, &settings->keep_command_history);
                else if (strcmp(tag, "attention") == 0)
                    take(reader, attention_never, attention_any_text, &settings->attention);
                else
                    reader.skip_data();
            },
            &unread))
        return 0;
    if (unread) note_unread_file(path, unread);
    return unread ? 0 : 1;
}

int save_keeping_settings(const char *path, const keeping_settings &settings) {
    return save_settings_file(path, keeping_file_content(settings));
}
