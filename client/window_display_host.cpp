/*
 * Answers the display windows by forwarding each question to the main window while attached. Every
 * method first tests window, so after detach each call does nothing or returns its fixed detached
 * answer. Display sounds are played by handing a new source to the mixer.
 */
#include "client/window_display_host.h"

#include <memory>

#include "client/browser_url_queue.h"
#include "client/display_host_target.h"
#include "client/focus_transfer.h"
#include "client/rconfig.h"
#include "client/session_state.h"
#include "display/display_sounds.h"
#include "sound/bump_tone_source.h"
#include "sound/click_noise_source.h"
#include "sound/mixer.h"

int vond_window_display_host::transfer_focus_main(wxWindow *from) {
    return window ? ::transfer_focus_main(from) : 0;
}

void vond_window_display_host::open_url(const char *url) {
    if (window) ::open_url(url);
}

void vond_window_display_host::paste_into_input_line() {
    if (window) window->paste_into_input_line();
}

void vond_window_display_host::refresh_status_bar() {
    if (window) window->refresh_status_bar();
}

int vond_window_display_host::is_playing() {
    // session_state is read through the reference at each call, so the answer follows the window's
    // current state.
    return window && session_state == session_playing;
}

void vond_window_display_host::process_command_line(const char *line, int echo, int origin) {
    if (window) window->process_command_line(line, echo, origin);
}

void vond_window_display_host::unlock_main_output() {
    if (window) window->unlock_main_output();
}

int vond_window_display_host::main_output_following() {
    // Detached, the answer is 1, so the output is reported as following.
    return window ? window->is_main_output_following() : 1;
}

void vond_window_display_host::store_automap_size(int size) {
    if (window) RConfig::SetAutomapSize(size);
}

void play_display_sound_on_mixer(vond_display_sound sound) {
    // A sound value with no case here plays nothing.
    switch (sound) {
    case vond_display_sound::button_click:
        mixer_add_source(std::make_unique<click_noise_source>());
        break;
    case vond_display_sound::walk_fail_bump:
        mixer_add_source(std::make_unique<bump_tone_source>());
        break;
    }
}
