/*
 * Writes and reads one character's command-history file and builds that file's path.
 * kept_history_content keeps at most kept_history_lines lines and drops, without counting, any
 * line that is_keepable refuses. load_kept_history reads the lines back through read_settings_xml.
 * It returns an empty list and notes the file when the reader reports part of it unread, when any
 * line fails the same test, or when the stored name is not the one asked for. kept_history_path
 * gives a path only for a plain name in a history folder that the configuration check accepts.
 */
#include "client/kept_history.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "client/rconfig.h"
#include "client/refused_folders.h"
#include "client/settings_xml_file.h"
#include "client/unread_config_files.h"
#include "runtime/config_directory.h"
#include "runtime/config_path.h"
#include "runtime/fixed_string.h"
#include "runtime/xml_reader.h"

namespace {

const char history_folder[] = "history";

int is_keepable(const std::string &line) {
    // Example: "north" is kept. An empty line, a line of 10000 characters, or a line holding a tab
    // (9) or any byte above 126 is not kept, so only printable ASCII under the limit is stored.
    if (line.empty() || line.size() >= size_t(kept_history_line_limit)) return 0;
    for (unsigned char c : line)
        if (c < 32 || c > 126) return 0;
    return 1;
}

} // namespace

std::string kept_history_content(const char *name, const std::vector<std::string> &lines) {
    settings_xml_text writer;
    writer.write_xml_header();
    writer.write_tag("command_history", 1);
    writer.write_tag("name", 0);
    writer.write_string(name ? name : "");
    writer.end_tag(nullptr, 0);
    int kept = 0;
    for (const std::string &line : lines) {
        if (kept == kept_history_lines) break;
        if (!is_keepable(line)) continue;
        writer.write_tag("line", 0);
        writer.write_string(line.c_str());
        writer.end_tag(nullptr, 0);
        kept++;
    }
    writer.end_tag(nullptr, 1);
    return writer.out;
}

int load_kept_history(const char *path, const char *name, std::vector<std::string> *lines) {
    lines->clear();
    // One buffer serves every tag's text, sized kept_history_line_limit + 1 bytes, as each
    // read_data call below is told.
    std::unique_ptr<char[]> value(new char[kept_history_line_limit + 1]);
    const char *unread = nullptr;
    int named = 0;
    int bad_line = 0;
    if (!read_settings_xml(
            path, "command_history",
            [&](vond_xml_reader &reader, const char *tag) {
                if (strcmp(tag, "name") == 0) {
                    // named reflects the last name tag read. A file with no name tag leaves it 0,
                    // which fails the load below. A null name compares as "".
                    if (reader.read_data(value.get(), kept_history_line_limit + 1))
                        named = strcmp(value.get(), name ? name : "") == 0;
                } else if (strcmp(tag, "line") == 0) {
                    if (!reader.read_data(value.get(), kept_history_line_limit + 1)) return;
                    // No save writes such a line: the file was changed since.
                    if (!is_keepable(value.get())) bad_line = 1;
                    // Lines past the first 98 are read but not kept. A bad line is still added
                    // here because the whole list is cleared below in that case.
                    if (int(lines->size()) < kept_history_lines) lines->push_back(value.get());
                } else {
                    reader.skip_data();
                }
            },
            &unread))
        return 0;
    // The reader's own reason takes precedence, then a bad line, then a wrong or missing name.
    if (!unread && bad_line)
        unread = "it holds a line no save writes";
    else if (!unread && !named)
        unread = "it holds another character's history, or none";
    if (!unread) return 1;
    // Nothing of a damaged file is used: play goes on with an empty history.
    lines->clear();
    note_unread_file(path, unread);
    return 0;
}

int save_kept_history(const char *path, const char *name, const std::vector<std::string> &lines) {
    return save_settings_file(path, kept_history_content(name, lines));
}

int kept_history_path(const char *name, std::string *path) {
    // A null name, or one that is_plain_character_name rejects, gives 0 before any folder is
    // touched and leaves *path unchanged.
    if (!name || !is_plain_character_name(name)) return 0;
    vond_fixed_string folder;
    if (!vond_client_config_file_path(history_folder, &folder)) return 0;
    const char *why = nullptr;
    // A refused folder is reported through tell_refused_folder, with a default reason when the
    // check gave none, and no path is set.
    if (!vond_client_check_config_subdirectory(folder.text(), &why)) {
        tell_refused_folder(folder.text(), why ? why : "it cannot be used",
                            "Your command history will not be kept there.");
        return 0;
    }
    *path = std::string(folder.text()) + "/" + name + ".cfg";
    return 1;
}
