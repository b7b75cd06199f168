// vond_ansi_display: flood control. Within a budgeted tick, received text is
// parsed in slices until the tick's deadline; what is left waits in order in
// the display's backlog (with any client text, colour and reset that came
// after it), and later ticks work the backlogs off.
#include "display/ansi_display.h"

#include "runtime/clock.h"

#include <algorithm>
#include <malloc.h>
#include <vector>

namespace {

// Outside a budgeted tick everything is handled at once.
int64_t deadline_us = 0;
bool budgeted = false;
// Displays with a backlog, oldest first.
std::vector<vond_ansi_display *> backlogged;

// Text between two looks at the clock.
const size_t slice_bytes = 8192;

// The largest backlog since the last one drained, of all displays.
size_t backlog_peak = 0;
// A drained backlog this large leaves the allocator holding free pages
// worth giving back (once per flood, not per tick).
const size_t trim_after_bytes = size_t(1) << 20;

// The budget is CPU time of the GUI thread: on a busy machine a pre-empted
// tick still gets its full share, so a flood takes no more passes (and
// paints) than on an idle one.
bool out_of_time() {
    return budgeted && vond_clock_thread_cpu_us() >= deadline_us;
}

} // namespace

void vond_ansi_display::begin_intake_tick(int budget_ms) {
    deadline_us = vond_clock_thread_cpu_us() + int64_t{1000} * (budget_ms > 0 ? budget_ms : 0);
    budgeted = true;
}

void vond_ansi_display::end_intake_tick() {
    budgeted = false;
}

size_t vond_ansi_display::backlog_bytes() const {
    return backlog_size;
}

size_t vond_ansi_display::all_backlog_bytes() {
    size_t total = 0;
    for (const vond_ansi_display *display : backlogged)
        total += display->backlog_size;
    return total;
}

size_t vond_ansi_display::parse_within_budget(const char *data, size_t length) {
    size_t done = 0;
    while (done < length) {
        if (out_of_time()) return done;
        size_t n = std::min(slice_bytes, length - done);
        parse(data + done, n);
        done += n;
    }
    return done;
}

void vond_ansi_display::queue(backlog_item &&item) {
    if (backlog.empty() &&
        std::find(backlogged.begin(), backlogged.end(), this) == backlogged.end())
        backlogged.push_back(this);
    backlog_size += item.bytes.size() + 1;
    backlog.push_back(std::move(item));
    backlog_peak = std::max(backlog_peak, all_backlog_bytes());
}

void vond_ansi_display::leave_backlog_list() {
    backlog.clear();
    backlog_size = 0;
    backlogged.erase(std::remove(backlogged.begin(), backlogged.end(), this), backlogged.end());
    if (backlogged.empty() && backlog_peak >= trim_after_bytes) {
        backlog_peak = 0;
        malloc_trim(0);
    }
}

int vond_ansi_display::work_backlog(bool with_budget) {
    while (!backlog.empty()) {
        if (with_budget && out_of_time()) return 0;
        backlog_item &item = backlog.front();
        switch (item.kind) {
        case backlog_item::socket_data: {
            size_t rest = item.bytes.size() - item.done;
            size_t n = with_budget ? std::min(slice_bytes, rest) : rest;
            parse(item.bytes.data() + item.done, n);
            item.done += n;
            backlog_size -= n;
            if (item.done < item.bytes.size()) continue;
            break;
        }
        case backlog_item::client_text:
            add_text_now(item.bytes.data(), item.bytes.size());
            backlog_size -= item.bytes.size();
            break;
        case backlog_item::text_color:
            process_ansi_code(item.a, 'm');
            process_ansi_code(item.b, 'm');
            break;
        case backlog_item::colour_reset:
            flags = 0;
            color_code = '3';
            process_ansi_color();
            color_code = '7';
            process_ansi_color();
            break;
        }
        backlog_size -= 1;
        backlog.pop_front();
    }
    leave_backlog_list();
    return 1;
}

void vond_ansi_display::drain_backlog() {
    if (!backlog.empty()) work_backlog(false);
}

void vond_ansi_display::work_backlogs() {
    // A display can leave the list while it is worked (its backlog empties),
    // so walk a copy.
    std::vector<vond_ansi_display *> walk = backlogged;
    for (vond_ansi_display *display : walk) {
        if (std::find(backlogged.begin(), backlogged.end(), display) == backlogged.end()) continue;
        if (out_of_time()) break;
        display->work_backlog(true);
        display->text_added = 1;
        display->refresh_display();
    }
}
