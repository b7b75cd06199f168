// The main window's answers to the display windows (vond_display_host):
// made once by the window and handed to each display window it makes. The
// window's children outlive its destructor's body, so the window detaches
// the host there; a detached host gives the answers of a window without a
// session (no focus moved, not playing, the output following) and passes
// nothing on. GUI thread only.
#pragma once

#include <cstdint>

#include "display/display_host.h"
#include "display/display_sounds.h"

class vond_display_host_target;

class vond_window_display_host : public vond_display_host {
  public:
    // session_state is the window's own, read at each question.
    vond_window_display_host(vond_display_host_target &window, const int32_t &session_state)
        : window(&window), session_state(session_state) {}

    void detach() { window = nullptr; }

    int transfer_focus_main(wxWindow *from) override;
    void open_url(const char *url) override;
    void paste_into_input_line() override;
    void refresh_status_bar() override;
    int is_playing() override;
    void process_command_line(const char *line, int echo, int origin) override;
    void unlock_main_output() override;
    int main_output_following() override;
    void store_automap_size(int size) override;

  private:
    vond_display_host_target *window;
    const int32_t &session_state;
};

// The display windows' sounds on the mixer; installed once at start-up.
void play_display_sound_on_mixer(vond_display_sound sound);
