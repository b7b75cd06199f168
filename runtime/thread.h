// Detached threads, and vond_thread_blocker, a counting block/unblock pair.
// A thread started with vond_thread_create is never joined; it runs
// entry(argument) once and ends.
#pragma once

#include <pthread.h>

typedef void (*vond_thread_entry)(void *argument);

// 1 when the thread was started; 0 (logged) when it could not be. The name
// only documents the caller's intent.
int vond_thread_create(const char *name, vond_thread_entry entry, void *argument);

// unblock() adds one to a counter and wakes a waiter; block() waits until the
// counter is positive and takes one off.
class vond_thread_blocker {
  public:
    vond_thread_blocker();
    ~vond_thread_blocker();
    vond_thread_blocker(const vond_thread_blocker &) = delete;
    vond_thread_blocker &operator=(const vond_thread_blocker &) = delete;

    void block();
    void unblock();

  private:
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    int counter = 0;
};
