/*
 * Starts detached POSIX threads and provides a counting blocker. vond_thread_create hands a heap
 * start record to thread_trampoline, which takes ownership, runs the entry and frees the record;
 * if starting fails, the record is freed here instead. vond_thread_blocker keeps a counter under
 * its mutex: unblock raises it and signals, and block waits for it to turn positive and then
 * lowers it, so unblocks made before a block are not lost.
 */
#include "runtime/thread.h"

#include <memory>
#include <new>

#include "runtime/log_sink.h"

namespace {

struct thread_start_record {
    vond_thread_entry entry;
    void *argument;
};

void *thread_trampoline(void *raw) {
    // The new thread owns its start record and frees it after the entry.
    std::unique_ptr<thread_start_record> record(static_cast<thread_start_record *>(raw));
    record->entry(record->argument);
    return nullptr;
}

} // namespace

int vond_thread_create(const char * /*name*/, vond_thread_entry entry, void *argument) {
    if (!entry) {
        library_log_message("Error in vond_thread_create(), thread create failed?",
                            vond_log_critical, vond_log_threads);
        return 0;
    }
    // nothrow: an allocation failure leaves record empty and is reported through ok below rather
    // than thrown.
    std::unique_ptr<thread_start_record> record(new (std::nothrow)
                                                    thread_start_record{entry, argument});
    pthread_attr_t attr;
    int ok = record && pthread_attr_init(&attr) == 0;
    if (ok) {
        ok = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0;
        pthread_t thread;
        // Detached, so the thread's resources are released on exit without a join.
        if (ok) ok = pthread_create(&thread, &attr, thread_trampoline, record.get()) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!ok) {
        library_log_message("Error in vond_thread_create(), thread create failed?",
                            vond_log_critical, vond_log_threads);
        return 0;
    }
    record.release(); // now the thread's
    return 1;
}

vond_thread_blocker::vond_thread_blocker() {
    pthread_mutex_init(&mutex, nullptr);
    pthread_cond_init(&condition, nullptr);
}

vond_thread_blocker::~vond_thread_blocker() {
    pthread_mutex_lock(&mutex);
    int pending = counter;
    pthread_mutex_unlock(&mutex);
    if (pending != 0) {
        // A waiter may still be about to use them; leaving them is the safer leak.
        library_log_message(
            "Error in ~vond_thread_blocker(), unblock counter was nonzero on destruct?",
            vond_log_error, vond_log_threads);
        return;
    }
    pthread_cond_destroy(&condition);
    pthread_mutex_destroy(&mutex);
}

void vond_thread_blocker::block() {
    pthread_mutex_lock(&mutex);
    // A loop, not an if: pthread_cond_wait may return without a signal, and another waiter may
    // take the count first.
    while (counter <= 0)
        pthread_cond_wait(&condition, &mutex);
    counter--;
    pthread_mutex_unlock(&mutex);
}

void vond_thread_blocker::unblock() {
    pthread_mutex_lock(&mutex);
    counter++;
    pthread_cond_signal(&condition);
    pthread_mutex_unlock(&mutex);
}
