/*
 * Reads one XML settings file. After the header line is checked, it walks the top-level tags and
 * skips any that are not root. Each child tag of a matching root goes to the caller's callback. A
 * partial read still returns 1, with the reason in *unread.
 */
#include "client/settings_xml_file.h"

#include <cstdio>
#include <cstring>

#include "client/rconfig.h"
#include "runtime/xml_reader.h"

int read_settings_xml(const char *path, const char *root,
                      const std::function<void(vond_xml_reader &reader, const char *tag)> &child,
                      const char **unread) {
    *unread = nullptr;
    FILE *file = open_settings_file(path);
    if (!file) return 0;
    char line[256];
    if (!fgets(line, sizeof line, file) || !vond_xml_reader::check_xml_header_string(line)) {
        *unread = "bad XML header";
    } else {
        vond_xml_file_reader reader(file);
        char tag[64];
        while (reader.read_tag(tag, sizeof tag)) {
            if (strcmp(tag, root) != 0) {
                reader.skip_data();
                continue;
            }
            while (reader.read_tag(tag, sizeof tag))
                child(reader, tag);
        }
        // Only the end of the reader is checked, so children read before a truncation have already
        // been passed to child.
        if (!reader.read_whole() || ferror(file))
            *unread = "it ends early or holds text it cannot read";
    }
    fclose(file);
    return 1;
}
