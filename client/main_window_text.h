// The main window's text output: client messages into the main output, its
// scroll lock and selection, and the text work of each 20 ms tick (the flood
// budget that keeps a flood of received text from starving the screen,
// catching up a backlog, and passing on a prompt left without a newline).
// Every call does nothing while no main output is attached. GUI thread only.
#pragma once

#include <cstdint>

class vond_main_display;

class main_window_text {
  public:
    // The main output the window made; null detaches.
    void attach(vond_main_display *display) { output = display; }

    // Text in the colour in force.
    void print(const char *text);
    // The output follows again, default colour, then a line feed.
    void begin_client_message();
    void refresh();

    int is_following();
    void lock();
    void unlock();
    // These lock the output first.
    void scroll_up_lines(int n);
    void scroll_down_lines(int n);
    void scroll_up_half_page();
    void scroll_down_half_page();
    int has_selection();
    void clear_selection();

    // One tick: the budget opens, the read pass brings text, a backlog is
    // worked off, an unfinished line waits its ticks, the budget closes.
    void begin_tick();
    void catch_up();
    void flush_prompt();
    void end_tick();

    // Consecutive ticks with an unfinished line in the main output.
    int32_t prompt_ticks = 0;

  private:
    vond_main_display *output = nullptr;
};
