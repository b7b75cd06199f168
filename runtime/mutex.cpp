/*
 * Wraps the pthread calls; try_lock turns success into 1 and any failure into 0.
 */
#include "runtime/mutex.h"

void vond_mutex::lock() {
    pthread_mutex_lock(&mutex);
}

void vond_mutex::unlock() {
    pthread_mutex_unlock(&mutex);
}

int vond_mutex::try_lock() {
    return pthread_mutex_trylock(&mutex) == 0 ? 1 : 0;
}
