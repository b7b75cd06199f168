// Any byte stream from the game server through the parser into the tag
// dispatcher, with two popup windows that the stream may divert to and that
// vanish when the input says so. Text must never reach a popup after it was
// destroyed, and the stats values must stay what the tags can set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/tag_dispatcher.h"
#include "client/telnet_protocol_parser.h"
#include "runtime/debug_log.h"
#include "runtime/log_sink.h"
#include "sound/sound_switch.h"
#include "tests/support/null_panels.h"

namespace {

class checked_display : public null_text_display {
  public:
    void display_socket_data(const char *text, int length) override {
        if (destroyed || length < 1 || length > 10000) abort();
        volatile char last = text[length - 1];
        (void)last;
    }
    void add_text(const char *text) override {
        if (destroyed) abort();
        (void)strlen(text);
    }
    void parse_colorflash(const char *text) override {
        if (destroyed) abort();
        (void)strlen(text);
    }
    int destroyed = 0;
};

class two_popups : public null_popups {
  public:
    text_display_panel *lookup_display(const char *name) override {
        if (gone) return nullptr;
        if (!strcmp(name, "a")) return &a;
        if (!strcmp(name, "b")) return &b;
        return nullptr;
    }
    void destroy_all() override { gone = a.destroyed = b.destroyed = 1; }
    checked_display a, b;
    int gone = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int quiet =
        (debug_log_level = 0, library_log_disable(), vond_sound_set_switched_on(0), 1);
    (void)quiet;
    checked_display main_output;
    two_popups popups;
    null_panel_set set;
    session_panels &panels = set.panels;
    panels.main_output = &main_output;
    panels.popups = &popups;
    int32_t session_state = 0, settings_dirty = 0, channel_divert = 0;
    time_t login_time = 0;
    int64_t ping_sent_time = 0;
    session_fields fields{session_state, login_time, ping_sent_time, settings_dirty,
                          channel_divert};
    tag_dispatcher dispatcher(panels, fields);
    telnet_protocol_parser parser(&dispatcher);

    // A 0xfe byte ends the popups (as a disconnect does); reads end there too.
    size_t at = 0;
    while (at < size) {
        const void *mark = memchr(data + at, 0xfe, size - at);
        size_t end = mark ? size_t(static_cast<const uint8_t *>(mark) - data) : size;
        parser.process_tagged_rx_text(reinterpret_cast<const char *>(data + at), int(end - at));
        if (mark) dispatcher.destroy_popups();
        at = end + 1;
    }
    if (session_state < 0 || session_state > 3) abort();
    const stats_bar_values &values = panels.stats_bar->values;
    for (int i = 1; i < 8; i++)
        if (values.exp[i] > values.exp[i - 1]) abort();
    if (values.enemy_name.length() >= vond_fixed_string::capacity) abort();
    return 0;
}
