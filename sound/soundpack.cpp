/*
 * Turns a server-given sound name into a cached, decoded record and plays it on the mixer.
 * parse_audio_tag takes the tag's first word and calls get_sound_data, which checks the name,
 * builds the key "soundpack/<name>.ogg" and looks in the cache before searching the custom folder,
 * the start-up directory and the configuration directory, in that order. Each place goes through
 * try_place and load_from_file, which decodes the whole file to 16-bit samples and marks the
 * record loaded or unusable. A fresh record is handed to keep_sound only when some place had a
 * file, so a missing sound is searched for again on the next tag.
 */
#include "sound/soundpack.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <unistd.h>

#include "runtime/config_directory.h"
#include "runtime/config_path.h"
#include "runtime/debug_log.h"
#include "runtime/fixed_string.h"
#include "runtime/regular_file.h"
#include "sound/mixer.h"
#include "sound/ogg_decoder.h"
#include "sound/pcm_fade.h"
#include "sound/pcm_source.h"
#include "sound/sound_cache.h"
#include "sound/sound_switch.h"

namespace vond_soundpack {

namespace {

// 10 seconds of 44.1 kHz 16-bit stereo.
const int32_t max_decoded_bytes = 1764000;
// The key serves both as the cache key and as the path relative to the start-up and configuration
// directories.
const char *const key_prefix = "soundpack/";
const char *const key_suffix = ".ogg";

// Server-given names stay inside the sound-pack folders: one or more
// components separated by '/', none empty (so no leading or trailing '/'),
// none "." or "..".
int is_plain_sound_name(const char *name) {
    if (name == nullptr || name[0] == '\0') return 0;
    const char *component = name;
    for (;;) {
        const char *end = strchr(component, '/');
        // Length of the current component, up to the next '/' or the end: "a//b" gives 0 at its
        // second component and is refused, as is "a/..", while "..x" passes.
        size_t length = end != nullptr ? size_t(end - component) : strlen(component);
        if (length == 0) return 0;
        if (component[0] == '.' && (length == 1 || (length == 2 && component[1] == '.'))) return 0;
        if (end == nullptr) return 1;
        component = end + 1;
    }
}

// A path built whole (not cut) that still ends in ".ogg".
int path_is_complete(const vond_fixed_string &path) {
    // "length > suffix" refuses a text of ".ogg" alone, and because the suffix is appended last, a
    // text that did not get its ending fails the comparison.
    size_t length = strlen(path.text());
    size_t suffix = strlen(key_suffix);
    return path.length() < 6000 && length > suffix &&
           strcmp(path.text() + length - suffix, key_suffix) == 0;
}

// Tries one place; 1 when a file was there (loaded or marked unusable).
int try_place(vond_soundpack_sound *record, const vond_fixed_string &path) {
    // An incomplete path leaves the record untouched and counts as no file, so the search moves on
    // to the next place.
    if (!path_is_complete(path)) return 0;
    return load_from_file(record, path.text());
}

// The record has already gone to keep_sound; an unusable one gives null here, and later lookups of
// it end at the unusable status check without decoding again.
vond_soundpack_sound *finish_load(vond_soundpack_sound *record) {
    if (record->status == vond_sound_loaded) {
        if (debug_log_level > 2)
            vond_client_debug_printf("vond_soundpack::get_sound_data() - loaded sound '%s'.\n",
                                     record->key);
        return record;
    }
    if (debug_log_level > 2)
        vond_client_debug_printf("vond_soundpack::get_sound_data() - file '%s' failed decode.\n",
                                 record->key);
    return nullptr;
}

} // namespace

vond_soundpack_sound *get_sound_data(const char *name) {
    // Null, empty and unsafe names are refused before any key is built.
    if (!is_plain_sound_name(name)) return nullptr;
    vond_fixed_string key;
    key.assign(key_prefix);
    key.append(name);
    key.append(key_suffix);
    // The record keeps at most 999 characters; a cut key would name another file.
    if (strlen(key.text()) >= sizeof(vond_soundpack_sound::key) || !path_is_complete(key))
        return nullptr;

    vond_soundpack_sound *record = find_sound(key.text());
    if (record != nullptr) {
        if (record->status == vond_sound_loaded) return record;
        if (record->status == vond_sound_unusable) return nullptr;
        if (debug_log_level > 2)
            vond_client_debug_printf("vond_soundpack::get_sound_data() - got custom sound '%s'.\n",
                                     name);
        // This function keeps only loaded, loaded-custom and unusable records, so what reaches
        // here is a custom sound.
        return record;
    }
    // Not cached: look for the file with a fresh record, kept only when a
    // file was there.
    std::unique_ptr<vond_soundpack_sound> fresh(new (std::nothrow) vond_soundpack_sound);
    if (!fresh) {
        if (debug_log_level > 0)
            vond_client_debug_printf("vond_soundpack::get_sound_data() - could not create sound "
                                     "effect for name '%s', wtf?\n",
                                     key.text());
        return nullptr;
    }
    memcpy(fresh->key, key.text(), strlen(key.text()) + 1); // fits: checked above
    record = fresh.get();

    vond_fixed_string config;
    // Without a configuration directory both the custom folder and the downloaded pack are
    // skipped.
    int have_config = vond_client_absolute_config_directory(&config);

    // The custom folder takes the name without its first folder part.
    if (have_config) {
        // For the name "weather/rain" the path is <config>/soundpack/custom/rain.ogg; a name
        // without '/' is used whole.
        const char *slash = strchr(name, '/');
        vond_fixed_string path;
        path.assign(config.text());
        path.append("/soundpack/custom/");
        path.append(slash != nullptr ? slash + 1 : name);
        path.append(key_suffix);
        // A usable custom file becomes loaded-custom; an unusable one is reset to not-loaded, so a
        // broken custom file never marks the sound unusable and the other places are still tried.
        if (try_place(record, path) == 1) {
            record->status = record->status == vond_sound_loaded ? vond_sound_loaded_custom
                                                                 : vond_sound_not_loaded;
        } else if (debug_log_level > 2) {
            vond_client_debug_printf("vond_soundpack::get_sound_data() - unable to open custom "
                                     "soundpack file '%s'.  Falling back to normal locations.\n",
                                     key.text());
        }
        if (record->status == vond_sound_loaded_custom) {
            if (debug_log_level > 2)
                vond_client_debug_printf(
                    "vond_soundpack::get_sound_data() - got custom sound '%s'.\n", name);
            return keep_sound(std::move(fresh));
        }
    }

    // The start-up pack is searched by the full key: <startup>/soundpack/<name>.ogg.
    const char *startup = vond_client_get_startup_directory();
    if (startup != nullptr && startup[0] != '\0') {
        vond_fixed_string path;
        path.assign(startup);
        path.append("/");
        path.append(key.text());
        // Any file here ends the search: an unusable one is kept as unusable, and the downloaded
        // copy is not tried.
        if (try_place(record, path) == 1) {
            if (debug_log_level > 1)
                vond_client_debug_printf(
                    "vond_soundpack::get_sound_data() - got SVN soundpack file '%s'.\n",
                    path.text());
            return finish_load(keep_sound(std::move(fresh)));
        }
        if (debug_log_level > 1)
            vond_client_debug_printf("vond_soundpack::get_sound_data() - unable to open SVN "
                                     "soundpack file '%s'.  Falling back to normal locations.\n",
                                     key.text());
    }

    // found stays 0 when there is no configuration directory, which ends as not found.
    int found = 0;
    if (have_config) {
        vond_fixed_string path;
        path.assign(config.text());
        path.append("/");
        path.append(key.text());
        found = try_place(record, path);
    }
    if (found == 0) {
        // Still not loaded: the next tag looks again, so a later download is seen.
        if (debug_log_level > 2)
            vond_client_debug_printf("vond_soundpack::get_sound_data() - file '%s' not found.\n",
                                     key.text());
        return nullptr;
    }
    return finish_load(keep_sound(std::move(fresh)));
}

// The path is opened twice: first as a probe that only checks it is a regular file, then by name
// in the decoder.
int load_from_file(vond_soundpack_sound *record, const char *path) {
    if (record == nullptr || path == nullptr) return 0;
    // Only a regular file counts as there: a FIFO would block the game.
    int probe = vond_open_regular_file(path, INT64_MAX, vond_regular_file_follow_links, nullptr);
    if (probe < 0) return 0;
    close(probe);

    vond_ogg_pcm pcm;
    // Decoding is capped at max_decoded_bytes, which is 44100 samples times 2 channels times 2
    // bytes times 10 seconds.
    int result = vond_ogg_decode_from_file_to_memory(path, max_decoded_bytes, &pcm);
    // A file the decoder cannot open counts as absent: the record is untouched and 0 is returned.
    if (result == vond_ogg_cannot_open) {
        if (debug_log_level > 1)
            vond_client_debug_printf(
                "Error in vond_soundpack::load_from_file() - cannot open '%s'.\n", path);
        return 0;
    }
    // Any other decode failure, a rate other than 44100 or a channel count other than 1 or 2 marks
    // the record unusable and still returns 1, because a file was there.
    if (result != vond_ogg_ok || pcm.rate != 44100 || (pcm.channels != 1 && pcm.channels != 2)) {
        if (debug_log_level > 1) {
            if (result == vond_ogg_unusable)
                vond_client_debug_printf(
                    "Error in vond_soundpack::load_from_file() - bad file format for '%s'.\n",
                    path);
            else if (result == vond_ogg_too_large)
                vond_client_debug_printf("Error in vond_soundpack::load_from_file() - file '%s' "
                                         "exceeds available decode space.\n",
                                         path);
            else if (pcm.rate != 44100)
                vond_client_debug_printf("Error in vond_soundpack::load_from_file() - file '%s' "
                                         "had unusable sample rate %d.\n",
                                         path, pcm.rate);
            else
                vond_client_debug_printf("Error in vond_soundpack::load_from_file() - file '%s' "
                                         "had unusable channel count %d.\n",
                                         path, pcm.channels);
        }
        record->status = vond_sound_unusable;
        return 1;
    }
    pcm_fade_in(&pcm, 5);
    pcm_fade_out(&pcm, 5);
    record->data = std::move(pcm.data);
    record->size = pcm.size;
    record->channels = pcm.channels;
    // The status is set only after data, size and channels are in place.
    record->status = vond_sound_loaded;
    return 1;
}

void parse_audio_tag(const char *data) {
    if (!vond_sound_is_switched_on()) return;
    // The sound name is the first word, at most 5999 characters.
    char name[6000];
    // For "door_creak loud" the name is "door_creak"; null or empty data leaves an empty name,
    // which get_sound_data refuses, and a word cut at 5999 characters makes a key too long for the
    // record's 1000 bytes, so it is refused too.
    size_t length = 0;
    if (data != nullptr)
        while (length < sizeof name - 1 && data[length] != '\0' && data[length] != ' ' &&
               data[length] != '\t' && data[length] != '\n')
            length++;
    // Skipped at length 0, so null data is never read.
    if (length > 0) memcpy(name, data, length);
    name[length] = '\0';

    vond_soundpack_sound *record = get_sound_data(name);
    if (record == nullptr) {
        if (debug_log_level > 0)
            vond_client_debug_printf(
                "vond_soundpack::parse_audio_tag - no sound available for '%s'\n",
                data != nullptr ? data : "");
        return;
    }
    mixer_purge();
    // A record whose playout count has reached 3 starts no further copy for this tag.
    if (record->playout_counter.get() >= 3) {
        if (debug_log_level > 2)
            vond_client_debug_printf("vond_soundpack::parse_audio_tag() - too many simultaneous "
                                     "playouts of '%s'\n",
                                     record->key);
        return;
    }
    // Each source gets pointers to the record's samples and its playout counter; a channel count
    // other than 1 or 2 is only logged.
    if (record->channels == 1) {
        mixer_add_source(std::make_unique<pcm_mono_source>(record->data.get(), record->size,
                                                           &record->playout_counter));
    } else if (record->channels == 2) {
        mixer_add_source(std::make_unique<pcm_stereo_source>(record->data.get(), record->size,
                                                             &record->playout_counter));
    } else if (debug_log_level > 0) {
        vond_client_debug_printf(
            "vond_soundpack::parse_audio_tag() - data for '%s' has %d channel format?\n",
            record->key, record->channels);
    }
}

} // namespace vond_soundpack
