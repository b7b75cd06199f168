#include "client/tick_scheduler.h"

#include <algorithm>

#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/timer.h>

// One handler for every watch: it outlives the sources, so a source removed
// inside its own callback never leaves the toolkit a dangling handler.
class tick_scheduler::watch_handler : public wxEventLoopSourceHandler {
  public:
    explicit watch_handler(tick_scheduler *owner) : owner(owner) {}
    void OnReadWaiting() override { owner->data_arrived(); }
    void OnWriteWaiting() override {}
    // A closed or failed descriptor: the tick's read pass finds out.
    void OnExceptionWaiting() override { owner->data_arrived(); }

  private:
    tick_scheduler *owner;
};

tick_scheduler::tick_scheduler(wxTimer *timer, std::function<void()> run_tick)
    : timer(timer), run_tick(std::move(run_tick)), handler(new watch_handler(this)) {}

tick_scheduler::~tick_scheduler() {
    drop_watches();
}

void tick_scheduler::after_tick(bool pending, int wait_ms, const std::vector<int> &descriptors,
                                bool data_taken) {
    const bool stream_may_follow = woken_by_data && data_taken;
    woken_by_data = false;
    if (pending || stream_may_follow) {
        wake();
        return;
    }
    if (descriptors != watched_fds) {
        drop_watches();
        for (int fd : descriptors) {
            wxEventLoopSource *source = wxEventLoopBase::AddSourceForFD(
                fd, handler.get(), wxEVENT_SOURCE_INPUT | wxEVENT_SOURCE_EXCEPTION);
            if (!source) {
                // Without a watch the data would wait for the timer: beat.
                drop_watches();
                wake();
                return;
            }
            sources.push_back(source);
            watched_fds.push_back(fd);
        }
    }
    is_beating = false;
    timer->StartOnce(std::max(1, wait_ms));
}

void tick_scheduler::wake() {
    if (is_beating) return;
    drop_watches();
    is_beating = true;
    timer->Start(beat_ms, wxTIMER_CONTINUOUS);
}

void tick_scheduler::data_arrived() {
    drop_watches();
    timer->Stop();
    is_beating = false;
    woken_by_data = true;
    run_tick();
    // A tick that ended early did not reschedule: beat.
    if (woken_by_data) {
        woken_by_data = false;
        wake();
    }
}

void tick_scheduler::drop_watches() {
    for (wxEventLoopSource *source : sources)
        delete source;
    sources.clear();
    watched_fds.clear();
}
