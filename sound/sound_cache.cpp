#include "sound/sound_cache.h"

#include <string>
#include <unordered_map>

#include "runtime/mutex.h"

namespace vond_soundpack {

namespace {
vond_mutex sound_list_mutex;
// Newest first, as the records link themselves.
vond_soundpack_sound *sound_list = nullptr;
// Playing sources point into the records: they live for the whole run, so
// the table holds plain pointers and is never torn down.
std::unordered_map<std::string, vond_soundpack_sound *> *sound_index = nullptr;
} // namespace

vond_soundpack_sound *find_sound(const char *key) {
    if (key == nullptr) return nullptr;
    vond_mutex_lock hold(sound_list_mutex);
    if (sound_index == nullptr) return nullptr;
    auto found = sound_index->find(key);
    return found == sound_index->end() ? nullptr : found->second;
}

vond_soundpack_sound *keep_sound(std::unique_ptr<vond_soundpack_sound> record) {
    if (!record) return nullptr;
    vond_mutex_lock hold(sound_list_mutex);
    if (sound_index == nullptr)
        sound_index = new std::unordered_map<std::string, vond_soundpack_sound *>;
    auto slot = sound_index->emplace(record->key, record.get());
    if (!slot.second) return slot.first->second;
    record->next = sound_list;
    sound_list = record.release();
    return sound_list;
}

int cached_sound_count() {
    vond_mutex_lock hold(sound_list_mutex);
    return sound_index == nullptr ? 0 : static_cast<int>(sound_index->size());
}

} // namespace vond_soundpack
