// vond_mutex: a plain POSIX mutex, usable as a global object (constant
// initialised, so it works before main and from other static initialisers).
// Not recursive. vond_mutex_lock holds one for the length of a scope.
#pragma once

#include <pthread.h>

class vond_mutex {
  public:
    constexpr vond_mutex() = default;
    // Never destroyed: a detached thread (a DNS refresh, the sound-pack
    // updater) may still take a global one while static objects are torn down
    // at exit. A glibc mutex holds no resources, so nothing leaks.
    ~vond_mutex() = default;
    vond_mutex(const vond_mutex &) = delete;
    vond_mutex &operator=(const vond_mutex &) = delete;

    void lock();
    void unlock();
    // 1 when taken, 0 when another holder has it.
    int try_lock();

  private:
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};

class vond_mutex_lock {
  public:
    explicit vond_mutex_lock(vond_mutex &m) : held(m) { held.lock(); }
    ~vond_mutex_lock() { held.unlock(); }
    vond_mutex_lock(const vond_mutex_lock &) = delete;
    vond_mutex_lock &operator=(const vond_mutex_lock &) = delete;

  private:
    vond_mutex &held;
};
