// Screen-reader mode: while it is on, every line the main output shows is
// spoken, and so is whatever a panel asks to be spoken now. Its setting
// follows the desktop's screen reader (the accessibility bus's
// ScreenReaderEnabled, read at start and followed while the client runs) or
// is on or off. While off it makes no speech connection and the main output
// has no listener. It tells the player, in the main output and aloud, when
// the mode changes, and once when speech is not available. GUI thread.
#pragma once

#include <deque>
#include <string>

#include <wx/event.h>
#include <wx/timer.h>

#include "client/accessibility_settings.h"
#include "client/speech_output.h"
#include "display/line_listener.h"

class wxMenuBar;

// What the mode needs of the window.
class screen_reader_host {
  public:
    virtual ~screen_reader_host() = default;
    // A client message in the main output (it is spoken when the mode is on).
    virtual void tell_player(const char *text) = 0;
    // The listener of the main output's lines, and of the channels' lines
    // (each with its channel's name first); null: none.
    virtual void listen_to_main_output(vond_line_listener *listener) = 0;
    virtual void listen_to_channels(vond_line_listener *listener) = 0;
    // The listener of the server's popups' lines, each popup's title before
    // its new text.
    virtual void listen_to_popups(vond_line_listener *) {}
};

class screen_reader_mode : public wxEvtHandler, public vond_line_listener {
  public:
    // speech_address: the speech service's ("" for the desktop's). With
    // follow_desktop the accessibility bus is watched.
    screen_reader_mode(screen_reader_host &host, const accessibility_settings &settings,
                       const char *speech_address, int follow_desktop = 1);
    ~screen_reader_mode() override;

    int is_on() const { return on; }
    const accessibility_settings &settings() const { return current; }
    void set_screen_reader_setting(int setting);
    // The key: on when off, off when on, whatever the desktop says.
    void switch_mode();
    void set_speak_echo(int flag);
    void silence();
    // Spoken at once after what waits, whatever the main output shows.
    void speak_now(const char *text);
    // The player's command, before the main output echoes it (echoed) and
    // puts the separator rule under it (separated). The rule is never
    // spoken: it is the client's decoration, not text.
    void command_sent(const char *line, int echoed, int separated);
    // The accessibility bus's answer.
    void desktop_screen_reader(int enabled);

    void line_shown(const char *line) override;
    // A channel's line, its name first.
    void channel_line_shown(const char *line);
    // The timer's look at the speech service: the player is told once when
    // it cannot be reached, and again only after it came back.
    void check_speech();

    // The menu's items and the keys of the window that owns bar.
    void attach_menu(wxMenuBar *bar, wxEvtHandler *window);
    void detach_menu();

    speech_output speech;

  private:
    void apply(int announce);
    void sync_menu();
    void on_menu(wxCommandEvent &event);
    void on_key(wxKeyEvent &event);
    void on_timer(wxTimerEvent &event);
    void watch_desktop();
    void save();

    screen_reader_host &host;
    accessibility_settings current;
    int on = 0;
    int desktop_on = 0;
    int told_unavailable = 0;
    std::string expected_echo;
    int expected_rule = 0;
    int open_line_before_echo = 0;
    // Channel lines just spoken: the main output's copy of one (when the
    // channels are shown there too) is not spoken again.
    std::deque<std::string> recent_channel_lines;
    struct channel_listener : vond_line_listener {
        screen_reader_mode *mode = nullptr;
        void line_shown(const char *line) override { mode->channel_line_shown(line); }
    } channels;
    // A popup's lines are its own: no echo, rule or channel copy among them.
    struct popup_listener : vond_line_listener {
        screen_reader_mode *mode = nullptr;
        void line_shown(const char *line) override { mode->speak_now(line); }
    } popups;
    wxTimer status_timer;
    wxMenuBar *menu_bar = nullptr;
    wxEvtHandler *key_window = nullptr;
    struct bus_watch;
    bus_watch *watch = nullptr;
};
