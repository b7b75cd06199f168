/*
 * Keeps the updater's list of managed files. Each record holds a name, a hash text and a size;
 * records are linked in a list that fixes the save order and are indexed by name through a hash
 * table whose callbacks hash and compare the record's name. load_file reads lines through
 * parse_line and appends them, keeping the first record for each name. set_entry changes or adds
 * one record, prune drops records whose file on disk is missing or has another size, and save_file
 * writes the header and one line per record through an atomic file. head, tail, table and entries
 * must change together, as append and unlink do.
 */
#include "net/file_manifest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "runtime/app_callbacks.h"
#include "runtime/atomic_file.h"
#include "runtime/command_words.h"
#include "runtime/fixed_string.h"
#include "runtime/file_system.h"
#include "runtime/log_sink.h"
#include "runtime/regular_file.h"

namespace {

// Far above any sound pack's list; a larger file is not read.
const int64_t max_manifest_file_size = 64ll << 20;

// Every line starts with '#' or is blank, so parse_line skips this header when the saved file is
// loaded again.
const char *const manifest_header = "# This is an automatically generated file - do not modify\n"
                                    "# It contains a list of the files currently managed by the\n"
                                    "# updater.  Changing or deleting it may cause your next\n"
                                    "# update to download far more things than it needs.\n"
                                    "\n";

// hash_record must agree with hash_name on the record's name, or find would search a different
// bucket from the one add used.
int32_t hash_record(const void *thing) {
    return vond_hash_string(static_cast<const pvx_file_record *>(thing)->name);
}
int32_t hash_name(const void *key) {
    return vond_hash_string(static_cast<const char *>(key));
}
int record_has_name(const void *thing, const void *key) {
    return !strcmp(static_cast<const pvx_file_record *>(thing)->name,
                   static_cast<const char *>(key));
}

int is_blank(char c) {
    return c == ' ' || c == '\t';
}
int is_lower_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Logs two messages: source followed by what, e.g. "Syntax error in file manifest - missing file
// name for line:", then the offending line itself.
void log_syntax_error(const char *source, const char *what, const char *line) {
    vond_fixed_string text;
    text.assign("Syntax error in ");
    text.append(source);
    text.append(what);
    library_log_message(text.text(), vond_log_failure, vond_log_updater);
    library_log_message(line, vond_log_failure, vond_log_updater);
}

char *copy_text(const char *text, size_t length) {
    char *copy = static_cast<char *>(malloc(length + 1));
    if (!copy) return nullptr;
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

} // namespace

// calloc leaves next null. A null name or hash becomes an empty string; if either copy fails, the
// partial record is freed and null is returned.
pvx_file_record *pvx_file_record_new(const char *name, const char *hash, int32_t size) {
    pvx_file_record *record = static_cast<pvx_file_record *>(calloc(1, sizeof(pvx_file_record)));
    if (!record) return nullptr;
    record->name = safe_strdup(name ? name : "");
    record->hash = safe_strdup(hash ? hash : "");
    record->size = size;
    if (!record->name || !record->hash) {
        pvx_file_record_free(record);
        return nullptr;
    }
    return record;
}

void pvx_file_record_free(pvx_file_record *record) {
    if (!record) return;
    free(record->name);
    free(record->hash);
    free(record);
}

void pvx_file_record_free_list(pvx_file_record *list) {
    while (list) {
        pvx_file_record *next = list->next;
        pvx_file_record_free(list);
        list = next;
    }
}

// Rejects null, empty or too-long names, any ".." part, backslashes and control bytes, and needs
// at least one part that is neither empty nor ".". "./sounds/a.wav" and "/a" pass; "a/../b" and
// "./." fail.
int pvx_file_name_is_safe(const char *name) {
    if (!name || !*name) return 0;
    size_t length = strlen(name);
    if (length > pvx_name_max) return 0;
    int names_something = 0;
    const char *component = name;
    for (const char *p = name;; p++) {
        unsigned char c = (unsigned char)*p;
        if (c == '/' || c == 0) {
            size_t size = (size_t)(p - component);
            if (size == 2 && component[0] == '.' && component[1] == '.') return 0;
            if (size > 1 || (size == 1 && component[0] != '.')) names_something = 1;
            if (c == 0) return names_something;
            component = p + 1;
            continue;
        }
        if (c == '\\' || c < 32 || c == 127) return 0;
    }
}

// Joins the parts, dropping empty and "." ones, so "./sounds//a.wav" becomes "sounds/a.wav". A
// null name gives an empty string.
void pvx_file_local_name(const char *name, vond_fixed_string *out) {
    out->clear();
    const char *component = name ? name : "";
    for (;;) {
        size_t size = strcspn(component, "/");
        if (size > 1 || (size == 1 && component[0] != '.')) {
            if (out->length() > 0) out->append_char('/');
            for (size_t i = 0; i < size; i++)
                out->append_char(component[i]);
        }
        if (!component[size]) return;
        component += size + 1;
    }
}

pvx_file_manifest::pvx_file_manifest() : table(hash_record, hash_name, record_has_name) {}

pvx_file_manifest::~pvx_file_manifest() {
    pvx_file_record_free_list(head);
}

// Returns 0 for blank and comment lines, -1 after logging a syntax error, or 1 with a new record
// the caller owns. The fields are the hash, blanks, the size, blanks, then the name up to the end
// of the line, so a name may hold blanks. Example: "0123456789abcdef 1234 sounds/a.wav\n" gives
// hash "0123456789abcdef", size 1234 and name "sounds/a.wav".
int pvx_file_manifest::parse_line(const char *line, const char *source, pvx_file_record **record) {
    *record = nullptr;
    const char *p = line;
    while (is_blank(*p))
        p++;
    if (!*p || *p == '\n' || *p == '#') return 0;
    // Only the first ten characters must be lowercase hex; the rest of the field may be any
    // non-blank text. A shorter field fails at its terminator or blank, so no byte past it is
    // read.
    for (int i = 0; i < 10; i++) {
        if (!is_lower_hex(p[i])) {
            log_syntax_error(source, " - bad or missing hash field for line:", line);
            return -1;
        }
    }
    const char *hash = p;
    while (*p && !is_blank(*p) && *p != '\n')
        p++;
    size_t hash_length = (size_t)(p - hash);
    // Control bytes are refused as they are in names: a CR, written back into
    // the manifest, would end the line there on the next load.
    int control = 0;
    for (const char *h = hash; h < p; h++)
        control |= (unsigned char)*h < 32 || *h == 127;
    if (hash_length > pvx_line_max || control) {
        log_syntax_error(source, " - bad or missing hash field for line:", line);
        return -1;
    }
    while (is_blank(*p))
        p++;
    // Sizes are never negative: "-5" is as wrong as "x".
    int size = 0;
    // The sign check comes first, so parse_integer_arg never sees a leading '-'.
    if (!((*p >= '0' && *p <= '9') || (*p == '+' && p[1] >= '0' && p[1] <= '9')) ||
        !parse_integer_arg(p, &size)) {
        log_syntax_error(source, " - bad or missing file size for line:", line);
        return -1;
    }
    while (*p && !is_blank(*p) && *p != '\n')
        p++;
    while (is_blank(*p))
        p++;
    const char *name = p;
    while (*p && *p != '\n')
        p++;
    if (p == name) {
        log_syntax_error(source, " - missing file name for line:", line);
        return -1;
    }
    // The fields are copied into terminated strings, which pvx_file_record_new copies again, so
    // both temporaries are freed on every path.
    char *hash_text = copy_text(hash, hash_length);
    char *name_text = copy_text(name, (size_t)(p - name));
    pvx_file_record *made =
        hash_text && name_text ? pvx_file_record_new(name_text, hash_text, size) : nullptr;
    free(hash_text);
    free(name_text);
    if (!made) return -1;
    *record = made;
    return 1;
}

int pvx_file_manifest::load_file(const char *path) {
    FILE *file = path ? vond_fopen_regular_file(path, max_manifest_file_size, 0, nullptr) : nullptr;
    if (!file) return -1;
    // A saved line is longer than the list's line it came from: the size is
    // written in a field of ten.
    static thread_local char line[pvx_line_max + pvx_name_max + 16];
    int loaded = 0;
    int result = 0;
    while (fget_line(file, line, sizeof line)) {
        pvx_file_record *record;
        int parsed = parse_line(line, "file manifest", &record);
        // The first bad line stops the load with -1, but records already appended stay in the
        // manifest.
        if (parsed < 0) {
            result = -1;
            break;
        }
        if (parsed == 0) continue;
        if (find(record->name)) {
            pvx_file_record_free(record); // a name is held once; the first wins
            continue;
        }
        append(record);
        loaded++;
    }
    fclose(file);
    return result < 0 ? -1 : loaded;
}

int pvx_file_manifest::prune(const char *destination) {
    // A captureless lambda, so it converts to the function pointer remove_entries takes. A record
    // is kept only when its name passes pvx_file_name_is_safe and the joined path is under 6000
    // characters and names a regular file of exactly the recorded size. A null destination joins
    // as "/" plus the local name.
    auto gone = [](const pvx_file_record *record, void *data) {
        vond_fixed_string path, local;
        pvx_file_local_name(record->name, &local);
        path.assign(data ? static_cast<const char *>(data) : "");
        path.append("/");
        path.append(local.text());
        vond_file_info info;
        int keep = pvx_file_name_is_safe(record->name) && path.length() < 6000 &&
                   vond_filename_get_file_info(path.text(), &info) && info.is_file &&
                   info.size == record->size;
        return keep ? 0 : 1;
    };
    return remove_entries(gone, const_cast<char *>(destination));
}

// next is taken before the record may be freed, and previous moves only past kept records, so
// unlink always gets the current predecessor. Returns the number dropped.
int pvx_file_manifest::remove_entries(int (*drop)(const pvx_file_record *, void *), void *data) {
    int removed = 0;
    pvx_file_record *previous = nullptr;
    pvx_file_record *record = head;
    while (record) {
        pvx_file_record *next = record->next;
        if (drop(record, data)) {
            unlink(record, previous);
            pvx_file_record_free(record);
            removed++;
        } else {
            previous = record;
        }
        record = next;
    }
    return removed;
}

// Returns 1 when neither path nor the temporary name save_file uses is a folder. Otherwise it
// returns 0 and, if blocking is given, stores the one in the way there. lstat does not follow
// links, so a link to a folder is not counted.
int pvx_file_manifest::can_save(const char *path, vond_fixed_string *blocking) {
    if (!path) return 1;
    vond_fixed_string temporary; // as save_file names it
    vond_atomic_file::fixed_temp_path(path, &temporary);
    struct stat info;
    const char *in_the_way = nullptr;
    // The rename replaces anything at path but a folder; the temporary is
    // made afresh, which removes anything at its name but a folder.
    if (lstat(path, &info) == 0 && S_ISDIR(info.st_mode))
        in_the_way = path;
    else if (lstat(temporary.text(), &info) == 0 && S_ISDIR(info.st_mode))
        in_the_way = temporary.text();
    if (!in_the_way) return 1;
    if (blocking) blocking->assign(in_the_way);
    return 0;
}

// Each record becomes the hash, " %10d ", the name and a newline. A size of 1234 is written as a
// space, six padding spaces, "1234" and a space. Once a write fails, ok ends the loop.
int pvx_file_manifest::save_file(const char *path) {
    vond_atomic_file file;
    int ok = file.open(path, vond_atomic_temp_fixed) &&
             file.write(manifest_header, strlen(manifest_header));
    for (pvx_file_record *record = head; ok && record; record = record->next) {
        size_t hash_length = strlen(record->hash);
        // A hash under 20 characters is only reported; the record is still written.
        if (hash_length < 20) {
            char warning[128];
            snprintf(warning, sizeof warning, "' had short hash len of %d.\n", (int)hash_length);
            vond_fixed_string text;
            text.assign("Error in pvx_file_manifest::save_file(), file '");
            text.append(record->name);
            text.append(warning);
            library_log_message(text.text(), vond_log_record_warning, vond_log_updater);
        }
        char size_text[32];
        snprintf(size_text, sizeof size_text, " %10d ", record->size);
        ok = file.write(record->hash, hash_length) && file.write(size_text, strlen(size_text)) &&
             file.write(record->name, strlen(record->name)) && file.write("\n", 1);
    }
    // finish and replace run only if every write succeeded, so the file at path is left alone on
    // failure. Any failure is logged once and returns 0.
    if (!(ok && file.finish() && file.replace())) {
        vond_fixed_string text;
        text.assign("Error in pvx_file_manifest::save_file() - unable to save file '");
        text.append(path ? path : "(null)");
        text.append("'.");
        library_log_message(text.text(), vond_log_failure, vond_log_updater);
        return 0;
    }
    return 1;
}

pvx_file_record *pvx_file_manifest::find(const char *name) {
    return name ? static_cast<pvx_file_record *>(table.find(name)) : nullptr;
}

// An existing name keeps its place and takes the new hash and size. The hash is copied first, so a
// failed copy leaves the record unchanged. A new name goes to the front of the list, unlike
// append, and an allocation failure drops it without a report.
void pvx_file_manifest::set_entry(const char *name, const char *hash, int32_t size) {
    pvx_file_record *record = find(name);
    if (record) {
        char *copy = safe_strdup(hash ? hash : "");
        if (!copy) return;
        free(record->hash);
        record->hash = copy;
        record->size = size;
        return;
    }
    record = pvx_file_record_new(name, hash, size);
    if (!record) return;
    record->next = head;
    head = record;
    if (!tail) tail = record;
    table.add(record);
    entries++;
}

// Takes ownership and clears next so the list ends at this record. Duplicates are not checked
// here; load_file calls find first.
void pvx_file_manifest::append(pvx_file_record *record) {
    if (!record) return;
    record->next = nullptr;
    if (tail)
        tail->next = record;
    else
        head = record;
    tail = record;
    table.add(record);
    entries++;
}

// previous must be the record's predecessor, or null when the record is head. tail falls back to
// previous when the last record goes. The record is not freed here.
void pvx_file_manifest::unlink(pvx_file_record *record, pvx_file_record *previous) {
    if (previous)
        previous->next = record->next;
    else
        head = record->next;
    if (tail == record) tail = previous;
    table.remove(record);
    entries--;
}
