// vond_mw's text side: the main output, the client's messages into it, its
// scroll lock and selection, the text work of each 20 ms tick (the flood
// budget and the prompt flush), and the hooks through which the text windows
// reach the window. GUI thread only.
#include "client/browser_url_queue.h"
#include "client/client_fonts.h"
#include "client/focus_transfer.h"
#include "client/main_window.h"
#include "client/main_window_session.h"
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
    if (text_font) main_output->set_font(text_font);
}

void vond_mw::print(const char *text) {
    if (main_output) main_output->add_text(text);
}

void vond_mw::begin_client_message() {
    if (!main_output) return;
    main_output->scroll_unlock();
    main_output->set_text_color(0, '7');
    main_output->add_text("\n");
}

void vond_mw::refresh_main_output() {
    if (main_output) main_output->refresh_display();
}

int vond_mw::is_main_output_following() {
    return main_output ? main_output->following : 1;
}

void vond_mw::lock_main_output() {
    if (main_output) main_output->scroll_lock();
}

void vond_mw::unlock_main_output() {
    if (main_output) main_output->scroll_unlock();
}

void vond_mw::scroll_up_lines(int n) {
    if (!main_output) return;
    main_output->scroll_lock();
    main_output->scroll_up(n);
}

void vond_mw::scroll_down_lines(int n) {
    if (!main_output) return;
    main_output->scroll_lock();
    main_output->scroll_down(n);
}

void vond_mw::scroll_up_half_page() {
    if (!main_output) return;
    main_output->scroll_lock();
    main_output->page_up();
}

void vond_mw::scroll_down_half_page() {
    if (!main_output) return;
    main_output->scroll_lock();
    main_output->page_down();
}

int vond_mw::main_output_has_selection() {
    return main_output ? main_output->textctrl->has_selection() : 0;
}

void vond_mw::clear_main_output_selection() {
    if (main_output) main_output->textctrl->clear_selection();
}

void vond_mw::begin_text_tick() {
    vond_ansi_display::begin_intake_tick(text_budget_ms);
}

void vond_mw::catch_up_text() {
    vond_ansi_display::work_backlogs();
}

void vond_mw::flush_prompt() {
    if (main_output && main_output->has_partial_line()) {
        if (++prompt_ticks > prompt_wait_ticks) {
            main_output->flush_partial_line();
            prompt_ticks = 0;
        }
    } else {
        prompt_ticks = 0;
    }
}

void vond_mw::end_text_tick() {
    vond_ansi_display::end_intake_tick();
}
