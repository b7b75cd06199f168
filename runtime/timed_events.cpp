/*
 * A queue of heap events, each a callback with its argument and a due time. post() pushes onto a
 * pending list under pending_mutex alone, so posting never waits for callbacks running under
 * list_mutex. run_due_events_at moves the pending list onto the front of the main list, then runs
 * and deletes each event whose due time has passed. Both paths that take two locks take list_mutex
 * before pending_mutex.
 */
#include "runtime/timed_events.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "runtime/clock.h"

namespace {

// A NULL text yields an empty pointer, which the callbacks receive as NULL.
std::unique_ptr<char[]> copy_text(const char *text) {
    if (!text) return nullptr;
    size_t n = strlen(text) + 1;
    std::unique_ptr<char[]> copy(new char[n]);
    memcpy(copy.get(), text, n);
    return copy;
}

void delete_list(vond_event_base *list) {
    while (list) {
        vond_event_base *next = list->next;
        delete list;
        list = next;
    }
}

} // namespace

vond_event_queue vond_global_event_queue;

void vond_event_null::call_callback() {
    if (callback) callback();
}

void vond_event_v1::call_callback() {
    if (callback) callback(argument1);
}

vond_event_c1::vond_event_c1(callback_type cb, const char *argument)
    : callback(cb), argument1(copy_text(argument)) {}

void vond_event_c1::call_callback() {
    if (callback) callback(argument1.get());
}

vond_event_c1_c2::vond_event_c1_c2(callback_type cb, const char *a1, const char *a2)
    : callback(cb), argument1(copy_text(a1)), argument2(copy_text(a2)) {}

void vond_event_c1_c2::call_callback() {
    if (callback) callback(argument1.get(), argument2.get());
}

void vond_event_i1::call_callback() {
    if (callback) callback(argument1);
}

vond_event_queue::~vond_event_queue() {
    delete_list(events);
    delete_list(pending_head);
    events = pending_head = pending_tail = nullptr;
}

void vond_event_queue::post(vond_event_base *event, int delay_ms) {
    if (!event) return;
    // The program's clock, the one the main loop runs due events on.
    event->due = vond_clock_wall_us() + (int64_t)delay_ms * 1000;
    vond_mutex_lock hold(pending_mutex);
    // Pushed at the head; the tail is set only for the first event, so splicing can link the whole
    // pending list at once.
    event->next = pending_head;
    pending_head = event;
    if (!pending_tail) pending_tail = event;
}

void vond_event_queue::run_due_events() {
    run_due_events_at(vond_clock_wall_us());
}

int64_t vond_event_queue::next_due_us() {
    int64_t earliest = INT64_MAX;
    vond_mutex_lock hold(list_mutex);
    for (vond_event_base *e = events; e; e = e->next)
        if (e->due < earliest) earliest = e->due;
    vond_mutex_lock hold_pending(pending_mutex);
    for (vond_event_base *e = pending_head; e; e = e->next)
        if (e->due < earliest) earliest = e->due;
    return earliest;
}

void vond_event_queue::run_due_events_at(int64_t now_us) {
    vond_mutex_lock hold(list_mutex);
    {
        vond_mutex_lock hold_pending(pending_mutex);
        if (pending_head) {
            // The pending list goes in front of the existing events in one step, without walking
            // it.
            pending_tail->next = events;
            events = pending_head;
            pending_head = pending_tail = nullptr;
        }
    }
    // Walks by the address of each link so a due event can be unlinked in place; link advances
    // only past the events that are kept.
    vond_event_base **link = &events;
    while (*link) {
        vond_event_base *event = *link;
        if (event->due <= now_us) {
            *link = event->next;
            event->next = nullptr;
            event->call_callback();
            delete event;
        } else {
            link = &event->next;
        }
    }
}
