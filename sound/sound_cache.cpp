#include "sound/sound_cache.h"

#include <cstring>
#include <new>

#include "runtime/mutex.h"

namespace vond_soundpack {

namespace {
vond_mutex sound_list_mutex;
vond_soundpack_sound *sound_list = nullptr;
} // namespace

vond_soundpack_sound *find_or_add_sound(const char *key) {
    if (key == nullptr) return nullptr;
    vond_mutex_lock hold(sound_list_mutex);
    for (vond_soundpack_sound *s = sound_list; s != nullptr; s = s->next)
        if (strcmp(s->key, key) == 0) return s;
    vond_soundpack_sound *s = new (std::nothrow) vond_soundpack_sound;
    if (s == nullptr) return nullptr;
    strncpy(s->key, key, sizeof s->key - 1);
    s->next = sound_list;
    sound_list = s;
    return s;
}

} // namespace vond_soundpack
