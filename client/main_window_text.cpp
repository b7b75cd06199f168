#include "client/main_window_text.h"

#include "display/main_display.h"
#include "display/text_control.h"

namespace {

// The share of a tick that received text may take; the rest of the 20 ms is
// for the sockets, painting and the player's input, so a flood never starves
// the screen. A read pass brings at most 1 MB, which the text engine shows in
// a few milliseconds: at full speed the budget is rarely reached.
const int text_budget_ms = 12;
// Ticks an unfinished line (a prompt) waits before it is passed on.
const int prompt_wait_ticks = 2;

} // namespace

void main_window_text::print(const char *text) {
    if (output) output->add_text(text);
}

void main_window_text::begin_client_message() {
    if (!output) return;
    output->scroll_unlock();
    output->set_text_color(0, '7');
    output->add_text("\n");
}

void main_window_text::refresh() {
    if (output) output->refresh_display();
}

int main_window_text::is_following() {
    return output ? output->following : 1;
}

void main_window_text::lock() {
    if (output) output->scroll_lock();
}

void main_window_text::unlock() {
    if (output) output->scroll_unlock();
}

void main_window_text::scroll_up_lines(int n) {
    if (!output) return;
    output->scroll_lock();
    output->scroll_up(n);
}

void main_window_text::scroll_down_lines(int n) {
    if (!output) return;
    output->scroll_lock();
    output->scroll_down(n);
}

void main_window_text::scroll_up_half_page() {
    if (!output) return;
    output->scroll_lock();
    output->page_up();
}

void main_window_text::scroll_down_half_page() {
    if (!output) return;
    output->scroll_lock();
    output->page_down();
}

int main_window_text::has_selection() {
    return output ? output->textctrl->has_selection() : 0;
}

void main_window_text::clear_selection() {
    if (output) output->textctrl->clear_selection();
}

void main_window_text::begin_tick() {
    vond_ansi_display::begin_intake_tick(text_budget_ms);
}

void main_window_text::catch_up() {
    vond_ansi_display::work_backlogs();
}

void main_window_text::flush_prompt() {
    if (output && output->has_partial_line()) {
        if (++prompt_ticks > prompt_wait_ticks) {
            output->flush_partial_line();
            prompt_ticks = 0;
        }
    } else {
        prompt_ticks = 0;
    }
}

void main_window_text::end_tick() {
    vond_ansi_display::end_intake_tick();
}
