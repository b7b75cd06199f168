/*
 * Keeps two singly linked lists of sources, each behind its own mutex. The audio thread walks the
 * active list once per frame, sums the samples and unlinks each ended source onto the finished
 * list. The GUI thread pushes new sources at the head and deletes whole lists only after detaching
 * them, so a source that is being deleted is on no list the audio thread walks.
 */
#include "sound/mixer.h"

#include "runtime/mutex.h"
#include "sound/audio_flags.h"
#include "sound/soft_limiter.h"

namespace {

vond_mutex active_mutex;
vond_mutex finished_mutex;
mixer_source *active_head = nullptr;
mixer_source *finished_head = nullptr;

// Takes a whole list under its mutex, so the deleting happens outside it and
// the audio thread never waits on a destructor.
mixer_source *detach_list(vond_mutex &mutex, mixer_source *&head) {
    vond_mutex_lock hold(mutex);
    mixer_source *list = head;
    head = nullptr;
    return list;
}

} // namespace

void mixer_delete_list(mixer_source *head) {
    while (head != nullptr) {
        mixer_source *next = head->next;
        delete head;
        head = next;
    }
}

void mixer_add_source(std::unique_ptr<mixer_source> source) {
    // A null source adds nothing, but the purge still runs.
    if (source) {
        mixer_source *raw = source.release();
        vond_mutex_lock hold(active_mutex);
        raw->next = active_head;
        active_head = raw;
    }
    mixer_purge();
}

int mixer_active_count() {
    vond_mutex_lock hold(active_mutex);
    int count = 0;
    for (mixer_source *s = active_head; s; s = s->next)
        ++count;
    return count;
}

void mixer_purge() {
    // While audio is on, the active sources are still being mixed, so only the finished ones are
    // deleted.
    if (audio_enabled.load() == 0) mixer_delete_list(detach_list(active_mutex, active_head));
    mixer_delete_list(detach_list(finished_mutex, finished_head));
}

void mixer_mix_frame(int16_t *left, int16_t *right) {
    // Summed in 32 bits, so several loud sources cannot overflow: two at 20000 give 40000, which
    // the limiter maps to 21384.
    int32_t left_sum = 0;
    int32_t right_sum = 0;
    {
        vond_mutex_lock hold(active_mutex);
        // Walks by a pointer to the link, so an ended source is unlinked in place; link only
        // advances past a source that goes on.
        mixer_source **link = &active_head;
        while (*link != nullptr) {
            mixer_source *source = *link;
            int16_t l = 0;
            int16_t r = 0;
            if (source->next_sample(&l, &r) == 1) {
                left_sum += l;
                right_sum += r;
                link = &source->next;
                continue;
            }
            *link = source->next;
            // Taken while the active mutex is held, which keeps the order active list first, then
            // finished list.
            vond_mutex_lock hold_finished(finished_mutex);
            source->next = finished_head;
            finished_head = source;
        }
    }
    *left = mixer_soft_limit(left_sum);
    *right = mixer_soft_limit(right_sum);
}
