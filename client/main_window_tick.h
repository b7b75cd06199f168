// The main window's side of its tick scheduler: what work is pending, and
// the hand-over at the end of each tick. GUI thread only.
#pragma once

class vond_mw;
class wxEvent;

// Whether the window has work the next 20 ms tick must do (beyond what a
// descriptor or the timed events announce).
bool tick_work_pending(const vond_mw &mw);
// At the end of a tick: hands the window's state to its scheduler.
void schedule_next_tick(vond_mw &mw);
// Whether a toolkit event may have left work for the tick: every event but
// painting, idle and update-UI processing and the main timer's own.
bool event_may_leave_work(const wxEvent &event);
