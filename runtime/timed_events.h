// Timed events: callbacks due at a wall-clock time, run by the main loop on
// every pass (vond_global_event_queue.run_due_events()). post() is safe from
// any thread; the queue owns an event once it is posted and deletes it after
// its callback ran, or at exit.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/mutex.h"

class vond_event_base {
  public:
    virtual void call_callback() = 0;
    virtual ~vond_event_base() {}

    vond_event_base *next = nullptr;
    int64_t due = 0; // microseconds of the wall clock
};

class vond_event_null : public vond_event_base {
  public:
    typedef void (*callback_type)();
    explicit vond_event_null(callback_type cb) : callback(cb) {}
    void call_callback() override;

  private:
    callback_type callback;
};

class vond_event_v1 : public vond_event_base {
  public:
    typedef void (*callback_type)(void *argument);
    vond_event_v1(callback_type cb, void *argument) : callback(cb), argument1(argument) {}
    void call_callback() override;

  private:
    callback_type callback;
    void *argument1;
};

// Takes its own copy of the text (NULL stays NULL) and frees it with the event.
class vond_event_c1 : public vond_event_base {
  public:
    typedef void (*callback_type)(char *argument);
    vond_event_c1(callback_type cb, const char *argument);
    void call_callback() override;

  private:
    callback_type callback;
    std::unique_ptr<char[]> argument1;
};

class vond_event_c1_c2 : public vond_event_base {
  public:
    typedef void (*callback_type)(char *argument1, char *argument2);
    vond_event_c1_c2(callback_type cb, const char *argument1, const char *argument2);
    void call_callback() override;

  private:
    callback_type callback;
    std::unique_ptr<char[]> argument1;
    std::unique_ptr<char[]> argument2;
};

class vond_event_i1 : public vond_event_base {
  public:
    typedef void (*callback_type)(int argument);
    vond_event_i1(callback_type cb, int argument) : callback(cb), argument1(argument) {}
    void call_callback() override;

  private:
    callback_type callback;
    int argument1;
};

class vond_event_queue {
  public:
    constexpr vond_event_queue() = default;
    ~vond_event_queue();
    vond_event_queue(const vond_event_queue &) = delete;
    vond_event_queue &operator=(const vond_event_queue &) = delete;

    // Due in delay_ms milliseconds; a NULL event is ignored.
    void post(vond_event_base *event, int delay_ms);
    // Runs and deletes every event due by now. Callbacks run with the list
    // lock held; events they post wait for the next run.
    void run_due_events();
    void run_due_events_at(int64_t now_us);
    // Due time of the earliest event waiting (posted ones included), or
    // INT64_MAX when there is none.
    int64_t next_due_us();

  private:
    vond_event_base *events = nullptr;
    vond_mutex list_mutex;
    vond_event_base *pending_head = nullptr;
    vond_event_base *pending_tail = nullptr;
    vond_mutex pending_mutex;
};

extern vond_event_queue vond_global_event_queue;
