// Any bytes as the web server's file list once inflated: the record lines are
// split and parsed as the updater reads them, and every record the updater
// may keep (one with a safe name) goes through the local manifest on disk.
// Saved and loaded back, the manifest must hold the same records in the same
// order: a record that does not survive that costs a fresh download of the
// pack at every update.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <zlib.h>

#include "net/file_manifest.h"
#include "net/remote_manifest_fetch.h"
#include "runtime/log_sink.h"

namespace {

std::string folder, manifest_path;

void remove_files() {
    unlink(manifest_path.c_str());
    unlink((manifest_path + ".new").c_str());
    rmdir(folder.c_str());
}

// tmpfs where there is one: every save flushes to disk.
void make_folder() {
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/qm_fuzz_manifest_XXXXXX";
    if (!mkdtemp(&pattern[0])) abort();
    folder = pattern;
    manifest_path = folder + "/update_manifest.lst";
    atexit(remove_files);
}

// The text as a zlib stream of stored blocks, the form the fetch inflates.
std::string zlib_stored(const uint8_t *text, size_t size) {
    std::string out("\x78\x01", 2);
    size_t at = 0;
    do {
        size_t piece = size - at < 65535 ? size - at : 65535;
        out += (char)(at + piece == size ? 1 : 0);
        out += (char)(piece & 0xff);
        out += (char)(piece >> 8);
        out += (char)(~piece & 0xff);
        out += (char)((~piece >> 8) & 0xff);
        out.append(reinterpret_cast<const char *>(text) + at, piece);
        at += piece;
    } while (at < size);
    uLong sum = adler32(adler32(0, nullptr, 0), text, (uInt)size);
    for (int shift = 24; shift >= 0; shift -= 8)
        out += (char)((sum >> shift) & 0xff);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    static int ready = (library_log_disable(), make_folder(), 1);
    (void)ready;
    std::string compressed = zlib_stored(bytes, size);
    http_fetch_remote_manifest_data list;
    if (inflateInit2(&list.stream, 47) != Z_OK) abort();
    list.stream_open = 1;
    int ok = list.take_compressed(reinterpret_cast<const unsigned char *>(compressed.data()),
                                  (int)compressed.size()) &&
             list.end_of_data();
    list.finish();
    if (!ok) return 0;

    pvx_file_manifest manifest;
    for (const pvx_file_record *record = list.first; record; record = record->next)
        if (pvx_file_name_is_safe(record->name))
            manifest.set_entry(record->name, record->hash, record->size);
    if (manifest.count() == 0) return 0;
    if (!manifest.save_file(manifest_path.c_str())) abort();
    pvx_file_manifest loaded;
    if (loaded.load_file(manifest_path.c_str()) != manifest.count()) abort();
    const pvx_file_record *back = loaded.first();
    for (const pvx_file_record *record = manifest.first(); record; record = record->next) {
        if (!back || strcmp(back->name, record->name) || strcmp(back->hash, record->hash) ||
            back->size != record->size)
            abort();
        back = back->next;
    }
    return 0;
}
