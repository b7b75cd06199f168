/*
 * Reads connection.xml from the configuration directory into the game settings.
 * load_connection_file opens the file with a size cap, warns when group or others can read it,
 * checks an optional XML declaration, then walks the top-level tags and hands each connection
 * element to read_values, which checks each known child and stores it in one connection_values
 * record. Only when the reader reports no corruption are the collected values passed to
 * game_settings, all in one pass; a corrupt file changes nothing. The local password copy is wiped
 * on both paths.
 */
#include "client/connection_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "client/game_settings.h"
#include "runtime/command_words.h"
#include "runtime/config_path.h"
#include "runtime/debug_log.h"
#include "runtime/fixed_string.h"
#include "runtime/regular_file.h"
#include "runtime/xml_reader.h"

const char *const connection_file_name = "connection.xml";

namespace {

// A host of exactly 255 characters is accepted and 256 is refused, which fits game_settings'
// 256-byte host buffers with their terminator.
const int max_host_length = 255;
// Also the size of the value buffer in read_values.
const int max_value_length = 1000;
// A handful of short values; a larger file is not read.
const int64_t max_file_size = 1 << 16;

// Logged only at debug level 1 or more; the caller stores nothing, so an earlier element's value
// or the default stays in force.
void refuse(const char *key, const char *why) {
    if (debug_log_level > 0)
        vond_client_debug_printf("Warning in load_connection_file(), %s %s; ignored.\n", key, why);
}

int is_web_address(const char *text) {
    return (!strncmp(text, "http://", 7) && text[7]) || (!strncmp(text, "https://", 8) && text[8]);
}

// Overwrites a buffer that held the password.
void wipe(char *buffer, size_t size) {
    // volatile keeps the compiler from dropping these stores as dead writes to a buffer that is
    // about to go out of scope.
    volatile char *p = buffer;
    for (size_t i = 0; i < size; i++)
        p[i] = 0;
}

// The have_ flags tell an element given empty from one never given: the first reaches
// game_settings as an empty string, the second as NULL, which keeps the stored value. Ports use 0
// for unset.
struct connection_values {
    std::string host, web_host, web_site, game_pages;
    int have_host = 0, have_web_host = 0, have_web_site = 0, have_game_pages = 0;
    int port = 0;
    int web_port = 0;
    // 127 characters plus the terminator; a longer password is refused, not truncated.
    char password[128] = "";
    int have_password = 0;
};

// Reads the children of one connection element. A later element with the same tag overwrites an
// earlier one, and several connection elements merge into the same v in file order.
void read_values(vond_xml_reader &reader, connection_values *v) {
    char tag[1000];
    char value[max_value_length];
    while (reader.read_tag(tag, sizeof tag)) {
        int is_password = word_equals(tag, "packet_link_password");
        // Unknown tags are skipped rather than failing the file, and are logged only at debug
        // level 2 or more.
        int known = is_password || word_equals(tag, "game_server_host") ||
                    word_equals(tag, "game_server_port") || word_equals(tag, "web_server_host") ||
                    word_equals(tag, "web_server_port") || word_equals(tag, "web_site_url") ||
                    word_equals(tag, "game_pages_url");
        if (!known) {
            if (debug_log_level > 1)
                vond_client_debug_printf("Warning in load_connection_file(), unknown setting "
                                         "'%.100s' skipped.\n",
                                         tag);
            reader.skip_data();
            continue;
        }
        // When read_data fails, the tag is dropped and v is left untouched.
        if (!reader.read_data(value, sizeof value)) continue;
        size_t length = strlen(value);
        if (is_password) {
            // A length of 128 or more is refused: a 127-character password plus its terminator
            // exactly fills the array.
            if (length >= sizeof v->password) {
                refuse("packet_link_password", "is longer than 127 characters");
            } else {
                memcpy(v->password, value, length + 1);
                v->have_password = 1;
            }
            // Cleared on both branches, so no password text stays in the stack buffer while later
            // tags are read.
            wipe(value, sizeof value);
        } else if (word_equals(tag, "game_server_port") || word_equals(tag, "web_server_port")) {
            int game = word_equals(tag, "game_server_port");
            // port_from_text gives 0 for anything but 1 to 65535 in plain decimal digits, so "0",
            // "+80" and "80x" are all refused here.
            int port = port_from_text(value);
            if (!port)
                refuse(game ? "game_server_port" : "web_server_port", "is not a port number");
            else if (game)
                v->port = port;
            else
                v->web_port = port;
        } else if (word_equals(tag, "game_server_host") || word_equals(tag, "web_server_host")) {
            int game = word_equals(tag, "game_server_host");
            if (length > size_t(max_host_length)) {
                refuse(game ? "game_server_host" : "web_server_host",
                       "is longer than 255 characters");
            } else if (game) {
                v->host = value;
                v->have_host = 1;
            } else {
                v->web_host = value;
                v->have_web_host = 1;
            }
        } else {
            int site = word_equals(tag, "web_site_url");
            // Only the scheme is checked; the rest of the address is kept as written.
            if (!is_web_address(value)) {
                refuse(site ? "web_site_url" : "game_pages_url", "is not an http or https address");
            } else if (site) {
                v->web_site = value;
                v->have_web_site = 1;
            } else {
                v->game_pages = value;
                v->have_game_pages = 1;
            }
        }
    }
}

} // namespace

int load_connection_file() {
    vond_fixed_string path;
    // With no configuration path there is nothing to read; returns 0 without a log line.
    if (!vond_client_config_file_path(connection_file_name, &path)) return 0;
    vond_regular_file_failure failure;
    // failure tells a missing file apart from one refused for another reason. The missing file is
    // the normal case and is logged only at level 2.
    FILE *file = vond_fopen_regular_file(path.text(), max_file_size, 0, &failure);
    if (!file) {
        if (failure == vond_regular_file_missing && debug_log_level > 1)
            vond_client_debug_printf("load_connection_file() - no connection settings file "
                                     "'%s'.\n",
                                     path.text());
        else if (failure != vond_regular_file_missing && debug_log_level > 0)
            vond_client_debug_printf("Warning in load_connection_file(), '%s' is %s; ignored.\n",
                                     path.text(), vond_regular_file_failure_text(failure));
        return 0;
    }
    struct stat st;
    // 077 selects the group and other permission bits. Such a file is still loaded and only warned
    // about; if fstat fails, the check is skipped without a word.
    if (fstat(fileno(file), &st) == 0 && (st.st_mode & 077) && debug_log_level > 0)
        vond_client_debug_printf("Warning in load_connection_file(), '%s' can be read by group or "
                                 "others; it holds the packet link password (chmod 600 it).\n",
                                 path.text());
    // The declaration line is optional in this hand-written file.
    char line[1000];
    // Remembered so the first line can be put back when it is not a declaration.
    long start = ftell(file);
    // Only a first line starting with "<?xml" is taken as a declaration; it must then pass the
    // header check, or the whole file is refused.
    if (fget_line(file, line, sizeof line) && !strncmp(line, "<?xml", 5)) {
        if (!vond_xml_reader::check_xml_header_string(line)) {
            if (debug_log_level > 0)
                vond_client_debug_printf("Warning in load_connection_file() - bad XML header in "
                                         "'%s', ignored.\n",
                                         path.text());
            fclose(file);
            return 0;
        }
    } else {
        // Back to the start, so the reader also sees the first line, which holds content.
        fseek(file, start, SEEK_SET);
    }
    connection_values v;
    int corrupt = 0;
    {
        // Scoped so the reader is gone before the file is closed; its corrupt flag is copied out
        // first.
        vond_xml_file_reader reader(file);
        char tag[1000];
        // Top-level tags other than connection are skipped.
        while (reader.read_tag(tag, sizeof tag)) {
            if (word_equals(tag, "connection"))
                read_values(reader, &v);
            else
                reader.skip_data();
        }
        corrupt = reader.corrupt();
    }
    fclose(file);
    // A corrupt file is rejected as a whole, even when some values were read, so the settings
    // never get a partial mix.
    if (corrupt) {
        wipe(v.password, sizeof v.password);
        if (debug_log_level > 0)
            vond_client_debug_printf("Warning in load_connection_file(), '%s' is corrupt, "
                                     "ignored.\n",
                                     path.text());
        return 0;
    }
    // NULL for an element never given leaves the stored value in place; the c_str pointers into v
    // stay valid for these calls.
    game_settings_set_configured(v.have_host ? v.host.c_str() : nullptr, v.port,
                                 v.have_password ? v.password : nullptr,
                                 v.have_web_host ? v.web_host.c_str() : nullptr);
    game_settings_set_web_addresses(v.have_web_site ? v.web_site.c_str() : nullptr,
                                    v.have_game_pages ? v.game_pages.c_str() : nullptr);
    // A web_port of 0 (not given, or refused) resets the configured web port to the default,
    // because this setter has no keep-as-is value.
    game_settings_set_web_server_port(v.web_port);
    // game_settings now has its own copy, so the local one is cleared before v goes out of scope.
    wipe(v.password, sizeof v.password);
    if (debug_log_level > 2)
        vond_client_debug_printf("load_connection_file() - read '%s'.\n", path.text());
    return 1;
}
