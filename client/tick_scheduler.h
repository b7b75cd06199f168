// When the main window's tick runs. While anything is pending (text still to
// show, a prompt waiting, an animation, a connect or output under way, the
// exit countdown) the tick beats every 20 ms as it always has. When nothing
// is, the timer sleeps until the next due thing (a timed event, the next half
// second for the once-per-second work) and the connections' descriptors wake
// the tick the moment data arrives. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

class wxEventLoopSource;
class wxTimer;

class tick_scheduler {
  public:
    static constexpr int beat_ms = 20;

    // timer: the window's main timer, already beating; run_tick runs one
    // tick now (the timer's handler).
    tick_scheduler(wxTimer *timer, std::function<void()> run_tick);
    ~tick_scheduler();
    tick_scheduler(const tick_scheduler &) = delete;
    tick_scheduler &operator=(const tick_scheduler &) = delete;

    // At the end of every tick: with work pending, or right after data woke
    // the tick and its reads took some in, keep beating; else sleep wait_ms
    // and watch the descriptors. A wake that took nothing in (part of a TLS
    // record) and left nothing behind on the descriptors goes back to
    // watching: the rest can only come that way, and bytes that came after
    // its reads wake it again at once.
    void after_tick(bool pending, int wait_ms, const std::vector<int> &descriptors,
                    bool data_taken = true);
    // Work may have been left outside a tick (a key, a menu, the ping): beat
    // again, so it is done within 20 ms as before.
    void wake();
    // A watched descriptor is readable (or failed): tick now, then, when the
    // tick took data in, beat once more, so a stream of data is taken at the
    // 20 ms beat.
    void data_arrived();

    bool beating() const { return is_beating; }
    // Whether the tick now ending was run by a watched descriptor.
    bool woke_for_data() const { return woken_by_data; }
    // The descriptors being watched while asleep (empty while beating).
    std::vector<int> watched() const { return watched_fds; }

  private:
    class watch_handler;

    void drop_watches();

    wxTimer *timer;
    std::function<void()> run_tick;
    std::unique_ptr<watch_handler> handler;
    std::vector<wxEventLoopSource *> sources;
    std::vector<int> watched_fds;
    bool is_beating = true;
    bool woken_by_data = false;
};
