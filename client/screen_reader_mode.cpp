/*
 * Runs the screen-reader mode. It decides from the setting and the desktop's answer whether speech
 * is on. While on, it hands itself and its two nested listeners to the host's main output,
 * channels and popups; while off, it takes them back. A bus_watch made at construction asks the
 * accessibility bus without blocking and feeds desktop_screen_reader, which reapplies only under
 * the follow setting. line_shown drops the echo of the last command, the separator rule before its
 * answer, and the main output's copy of a channel line just spoken. While on, a timer checks the
 * speech service; menu items and keys, bound on the window given to attach_menu, change and save
 * the setting.
 */
#include "client/screen_reader_mode.h"

#include <gio/gio.h>

#include <cstdlib>
#include <cstring>

#include <wx/menu.h>

#include "client/accessibility_menu.h"
#include "client/client_commands.h"
#include "runtime/debug_log.h"

namespace {

// How often, while the mode is on, the window asks whether speech works.
const int status_check_ms = 250;
// Channel lines remembered for their copy in the main output.
const size_t recent_channel_limit = 8;

const char *const mode_on_text = "Screen reader mode is on: new text is spoken.";
const char *const mode_off_text = "Screen reader mode is off.";
const char *const unavailable_text =
    "Speech is not available: the speech service (speech-dispatcher) does not answer. Speech "
    "comes back when it does.";

} // namespace

// The accessibility bus's status object on the session bus. The proxy is
// made without waiting; its answers come through the main loop.
struct screen_reader_mode::bus_watch {
    screen_reader_mode *owner = nullptr;
    // The destructor cancels this, so a proxy creation still in flight ends with
    // G_IO_ERROR_CANCELLED and made never touches the deleted watch.
    GCancellable *cancel = nullptr;
    GDBusProxy *proxy = nullptr;
    gulong changed_handler = 0;

    static void read(bus_watch *watch) {
        // Read from the proxy's cache: a missing or non-boolean value counts as 0, the desktop's
        // reader off.
        GVariant *value = g_dbus_proxy_get_cached_property(watch->proxy, "ScreenReaderEnabled");
        int enabled = 0;
        if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
            enabled = g_variant_get_boolean(value) ? 1 : 0;
        if (value) g_variant_unref(value);
        watch->owner->desktop_screen_reader(enabled);
    }

    static void changed(GDBusProxy *, GVariant *, GStrv, gpointer data) {
        read(static_cast<bus_watch *>(data));
    }

    static void made(GObject *, GAsyncResult *result, gpointer data) {
        GError *error = nullptr;
        GDBusProxy *proxy = g_dbus_proxy_new_for_bus_finish(result, &error);
        // On failure data is not touched: after a cancel it points at a freed watch. Any other
        // error is only logged, and desktop_on stays 0.
        if (!proxy) {
            // Cancelled: the watch is gone already.
            if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                if (debug_log_level > 0)
                    vond_client_debug_printf("The accessibility bus cannot be watched: %s.\n",
                                             error->message);
            }
            g_error_free(error);
            return;
        }
        // On success the proxy is kept, property changes are followed, and the current value is
        // read once so the mode does not wait for a first change.
        bus_watch *watch = static_cast<bus_watch *>(data);
        watch->proxy = proxy;
        watch->changed_handler =
            g_signal_connect(proxy, "g-properties-changed", G_CALLBACK(changed), watch);
        read(watch);
    }

    explicit bus_watch(screen_reader_mode *mode) : owner(mode), cancel(g_cancellable_new()) {
        g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_NONE, nullptr,
                                 "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", cancel, made,
                                 this);
    }

    ~bus_watch() {
        g_cancellable_cancel(cancel);
        // The handler is disconnected before the unref, so no later signal reaches changed with a
        // dangling watch.
        if (proxy) {
            g_signal_handler_disconnect(proxy, changed_handler);
            g_object_unref(proxy);
        }
        g_object_unref(cancel);
    }
};

screen_reader_mode::screen_reader_mode(screen_reader_host &window,
                                       const accessibility_settings &settings,
                                       const char *speech_address, int follow_desktop)
    : speech(speech_address), host(window), current(settings), status_timer(this) {
    // The nested listeners forward to the mode, so the back pointers must be set before apply can
    // hand them to the host.
    channels.mode = this;
    popups.mode = this;
    Bind(wxEVT_TIMER, &screen_reader_mode::on_timer, this);
    // Without a session bus GIO would start one of its own for the display;
    // no desktop then, so nothing to follow.
    if (follow_desktop && getenv("DBUS_SESSION_BUS_ADDRESS")) watch_desktop();
    // Starts from on = 0 and says nothing: if the setting wants speech, it starts without the "on"
    // message; otherwise only the menu is synced.
    apply(0);
}

screen_reader_mode::~screen_reader_mode() {
    // Timer and bindings go first, so no event reaches the mode while the rest is torn down.
    status_timer.Stop();
    detach_menu();
    delete watch;
    host.listen_to_main_output(nullptr);
    host.listen_to_channels(nullptr);
    host.listen_to_popups(nullptr);
}

void screen_reader_mode::watch_desktop() {
    watch = new bus_watch(this);
}

void screen_reader_mode::desktop_screen_reader(int enabled) {
    // Repeated answers are ignored. Under on or off the answer is only remembered, and it counts
    // once the player picks follow.
    if (desktop_on == enabled) return;
    desktop_on = enabled;
    if (current.screen_reader == screen_reader_follow) apply(1);
}

void screen_reader_mode::apply(int announce) {
    // For example, follow with desktop_on 1 gives 1, and off gives 0 whatever the desktop says.
    const int want = current.screen_reader == screen_reader_on ||
                     (current.screen_reader == screen_reader_follow && desktop_on);
    sync_menu();
    // The menu is synced even when speech does not change, since the setting may have (on to
    // follow with the desktop's reader running).
    if (want == on) return;
    on = want;
    if (on) {
        // Reset so an outage seen in an earlier on period is told again.
        told_unavailable = 0;
        speech.start();
        host.listen_to_main_output(this);
        host.listen_to_channels(&channels);
        host.listen_to_popups(&popups);
        status_timer.Start(status_check_ms);
        if (announce) host.tell_player(mode_on_text);
    } else {
        host.listen_to_main_output(nullptr);
        host.listen_to_channels(nullptr);
        host.listen_to_popups(nullptr);
        recent_channel_lines.clear();
        status_timer.Stop();
        // The farewell is queued and finish lets it be spoken before the connection closes;
        // without an announcement speech stops at once.
        if (announce) {
            host.tell_player(mode_off_text);
            speech.say(mode_off_text);
            speech.finish();
        } else {
            speech.stop();
        }
    }
}

void screen_reader_mode::set_screen_reader_setting(int setting) {
    // Out-of-range settings are dropped unsaved; sync_menu indexes its three-entry table by this
    // value.
    if (setting < screen_reader_follow || setting > screen_reader_off) return;
    current.screen_reader = setting;
    save();
    apply(1);
}

void screen_reader_mode::switch_mode() {
    // Goes by the actual state, so under follow with the desktop's reader on the key sets off,
    // replacing follow.
    set_screen_reader_setting(on ? screen_reader_off : screen_reader_on);
}

void screen_reader_mode::set_speak_echo(int flag) {
    current.speak_echo = flag ? 1 : 0;
    save();
    sync_menu();
}

void screen_reader_mode::silence() {
    speech.silence();
}

void screen_reader_mode::speak_now(const char *text) {
    if (on) speech.say(text);
}

void screen_reader_mode::command_sent(const char *line, int echoed, int separated) {
    if (!on) return;
    // The main output's echo is compared whole against this: the command "look" expects ">look<".
    expected_echo = echoed ? std::string(">") + line + "<" : "";
    expected_rule = separated;
    // The echo first ends the line that stood open, if any (a prompt or a
    // message of the client's own not yet spoken): that one comes before it.
    open_line_before_echo = 1;
}

void screen_reader_mode::line_shown(const char *line) {
    if (!on) return;
    // Only non-empty lines pass this filter, and only while an echo or a rule is still awaited.
    if (line[0] && (!expected_echo.empty() || expected_rule)) {
        // The rule has no line feed of its own: the answer may follow it on
        // the same line, and only the answer is worth hearing.
        const size_t rule = command_separator_rule.size();
        if (!expected_echo.empty() && expected_echo == line) {
            expected_echo.clear();
            open_line_before_echo = 0;
            if (current.speak_echo) speech.say(line);
            return;
        } else if (expected_rule && strnlen(line, rule) == rule &&
                   command_separator_rule.compare(0, rule, line, rule) == 0) {
            expected_echo.clear();
            expected_rule = 0;
            open_line_before_echo = 0;
            line += rule;
            if (!line[0]) return;
        } else if (open_line_before_echo) {
            open_line_before_echo = 0;
        } else {
            // Any other line means the echo is not coming, so the expectations are dropped and
            // later lines are no longer filtered.
            expected_echo.clear();
            expected_rule = 0;
        }
    }
    // The main output's copy of a channel line just spoken.
    const size_t n = strlen(line);
    for (auto it = recent_channel_lines.begin(); it != recent_channel_lines.end(); ++it) {
        const std::string &named = *it;
        // Matches a remembered line ending in ": " plus this line. "chat: hello" against "hello":
        // n = 5, 11 > 7, ": " at 4, "hello" at 6. Older entries are erased with the match, as
        // their copies would have come first.
        if (named.size() > n + 2 && named.compare(named.size() - n - 2, 2, ": ") == 0 &&
            named.compare(named.size() - n, n, line) == 0) {
            recent_channel_lines.erase(recent_channel_lines.begin(), it + 1);
            return;
        }
    }
    speech.say(line);
}

void screen_reader_mode::channel_line_shown(const char *line) {
    if (!on) return;
    recent_channel_lines.push_back(line);
    // At most recent_channel_limit lines are kept, the oldest dropped first.
    if (recent_channel_lines.size() > recent_channel_limit) recent_channel_lines.pop_front();
    speech.say(line);
}

void screen_reader_mode::on_timer(wxTimerEvent &) {
    check_speech();
}

void screen_reader_mode::check_speech() {
    if (!on) return;
    // Told once per outage. The flag clears only on a real connection, so a connection still being
    // made does not repeat the message.
    if (speech.unavailable()) {
        if (!told_unavailable) host.tell_player(unavailable_text);
        told_unavailable = 1;
    } else if (speech.connected()) {
        told_unavailable = 0;
    }
}

void screen_reader_mode::save() {
    store_accessibility_settings(current);
}

void screen_reader_mode::attach_menu(wxMenuBar *bar, wxEvtHandler *window) {
    // Detaching first keeps a second attach from binding the handlers twice.
    detach_menu();
    menu_bar = bar;
    key_window = window;
    if (menu_bar) insert_accessibility_menu(menu_bar);
    if (key_window) {
        // Only the accessibility id range is bound; ids in it that on_menu does not handle are
        // skipped on.
        key_window->Bind(wxEVT_MENU, &screen_reader_mode::on_menu, this,
                         menu_id_accessibility_first, menu_id_accessibility_last);
        key_window->Bind(wxEVT_CHAR_HOOK, &screen_reader_mode::on_key, this);
    }
    sync_menu();
}

void screen_reader_mode::detach_menu() {
    if (key_window) {
        key_window->Unbind(wxEVT_MENU, &screen_reader_mode::on_menu, this,
                           menu_id_accessibility_first, menu_id_accessibility_last);
        key_window->Unbind(wxEVT_CHAR_HOOK, &screen_reader_mode::on_key, this);
    }
    key_window = nullptr;
    menu_bar = nullptr;
}

void screen_reader_mode::sync_menu() {
    if (!menu_bar) return;
    static const int radio[] = {menu_id_screen_reader_follow, menu_id_screen_reader_on,
                                menu_id_screen_reader_off};
    // Assumes the setting's values are the table's positions: follow, on, off.
    if (wxMenuItem *item = menu_bar->FindItem(radio[current.screen_reader])) item->Check(true);
    if (wxMenuItem *item = menu_bar->FindItem(menu_id_speak_echo))
        item->Check(current.speak_echo != 0);
}

void screen_reader_mode::on_menu(wxCommandEvent &event) {
    switch (event.GetId()) {
    case menu_id_screen_reader_follow:
        set_screen_reader_setting(screen_reader_follow);
        break;
    case menu_id_screen_reader_on:
        set_screen_reader_setting(screen_reader_on);
        break;
    case menu_id_screen_reader_off:
        set_screen_reader_setting(screen_reader_off);
        break;
    case menu_id_switch_screen_reader:
        switch_mode();
        break;
    case menu_id_speak_echo:
        set_speak_echo(!current.speak_echo);
        break;
    case menu_id_silence_speech:
        silence();
        break;
    default:
        // Ids in the bound range but not handled here go on to other handlers.
        event.Skip();
    }
}

void screen_reader_mode::on_key(wxKeyEvent &event) {
    switch (accessibility_key_of(event)) {
    case key_switch_screen_reader:
        switch_mode();
        return;
    case key_silence_speech:
        silence();
        return;
    default:
        // Keys other than these two reach the window as usual.
        event.Skip();
    }
}
