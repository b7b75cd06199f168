// The main window's text output (main_window_text), and the window's making
// of its main output with the hooks through which the text windows reach
// the window. GUI thread only.
#include "client/main_window_text.h"

#include "client/browser_url_queue.h"
#include "client/client_fonts.h"
#include "client/focus_transfer.h"
#include "client/main_window.h"
#include "client/rconfig.h"
#include "display/display_hooks.h"
#include "display/input_window.h"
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

int window_is_playing() {
    return g_mw && g_mw->session_state == session_playing;
}

vond_glyph_font *window_text_font() {
    return text_font;
}

void window_paste() {
    if (g_mw) g_mw->paste_into_input_line();
}

vond_glyph_font *window_ui_font() {
    return ui_font;
}

vond_glyph_font *window_ui_font_small() {
    return ui_font_small;
}

void window_process_command_line(const char *line, int echo, int origin) {
    if (g_mw) g_mw->process_command_line(line, echo, origin);
}

void window_unlock_main_output() {
    if (g_mw) g_mw->unlock_main_output();
}

int window_main_output_following() {
    return g_mw ? g_mw->is_main_output_following() : 1;
}

void window_refresh_status_bar() {
    if (g_mw) g_mw->refresh_status_bar();
}


void install_display_hooks() {
    vond_display_hooks hooks = {};
    hooks.transfer_focus_main = transfer_focus_main;
    hooks.open_url = open_url;
    hooks.paste_into_input_line = window_paste;
    hooks.is_playing = window_is_playing;
    hooks.text_font = window_text_font;
    hooks.ui_font = window_ui_font;
    hooks.ui_font_small = window_ui_font_small;
    hooks.process_command_line = window_process_command_line;
    hooks.unlock_main_output = window_unlock_main_output;
    hooks.url_hotlinking = RConfig::GetUrlHotlinking;
    hooks.compact_mode = RConfig::GetCompactMode;
    hooks.mw_scrollbar_enable = RConfig::GetMwScrollbarEnable;
    hooks.automap_display = RConfig::GetAutomapDisplay;
    hooks.automap_size = RConfig::GetAutomapSize;
    hooks.store_automap_size = RConfig::SetAutomapSize;
    hooks.main_output_following = window_main_output_following;
    hooks.refresh_status_bar = window_refresh_status_bar;
    hooks.group_status_display = RConfig::GetGroupStatusDisplay;
    hooks.group_status_inverted_bars = RConfig::GetGroupStatusInvertedBars;
    hooks.current_layout = RConfig::GetCurrentLayout;
    vond_display_set_hooks(&hooks);
}

} // namespace

void vond_mw::create_main_output() {
    install_display_hooks();
    main_output = new vond_main_display(this, wxID_ANY, "");
    output_target = main_output;
    text_output.attach(main_output);
    if (text_font) main_output->set_font(text_font);
}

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
