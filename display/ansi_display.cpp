// vond_ansi_display: construction, the escape-sequence parser, colours, the
// render list, refills, logs.
#include "display/ansi_display.h"

#include "display/accessible_panel.h"

#include "display/ansi_palette.h"
#include "display/display_scrollbar.h"
#include "display/scrollback_log.h"
#include "display/text_control.h"
#include "runtime/debug_log.h"
#include "runtime/random.h"

#include <cstring>
#include <ctime>
#include <string>
#include <wx/string.h>

// clang-format off
wxBEGIN_EVENT_TABLE(vond_ansi_display, vond_embedded_window)
    EVT_SET_FOCUS(vond_ansi_display::focus_handler)
    EVT_SCROLL(vond_ansi_display::scroll_event_handler)
    EVT_MOUSEWHEEL(vond_ansi_display::mouse_wheel_handler)
wxEND_EVENT_TABLE()
    // clang-format on

    namespace {

    // Keeps process_line from being entered again by text a line hook adds.
    int line_hook_running = 0;

    // Pieces of server text handed on at once.
    const int piece_limit = 256;
    // Parameter digits beyond this bound no longer change the value.
    const int32_t csi_value_bound = 0xFFFFF;

    // Splits a colour packed as 0xRRGGBB into its three bytes, so 0x336699 gives {0x33, 0x66,
    // 0x99}.
    vond_rgb unpack(int32_t rgb) {
        return vond_rgb{rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255};
    }

    const vond_rgb reverse_background = {64, 64, 64};
    const vond_rgb normal_background = {0, 0, 0};

    // Reverse video changes only the background, to dark grey; the foreground colour stays as it
    // is.
    vond_rgb background_for(int flags) {
        return (flags & ansi_flag_reverse) ? reverse_background : normal_background;
    }

} // namespace

vond_ansi_display::vond_ansi_display(wxWindow *parent, vond_display_host &host, wxWindowID id,
                                     const wxString &name)
    : vond_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE),
      host(host) {
    // The control is made first because the render list is attached to the control's line store,
    // and the logs and refills read that store.
    textctrl = new vond_textctrl(this, host, id, name, wxDefaultPosition, wxDefaultSize, 0);
    textctrl->owner = this;
    render_list.attach(&textctrl->lines());
    scrollbar = new vond_display_scrollbar(this, host, wxID_ANY);
    int best = scrollbar->GetBestSize().GetWidth();
    // Falls back to 16 pixels when the toolkit reports no usable width for the scroll bar.
    if (best < 1) best = 16;
    scrollbar_width = best;
    scrollbar->SetSize(0, 0, scrollbar_width, 20);
    reset_color();
    accessible_name = name.empty() ? "Game text" : std::string(name.utf8_str());
    // The drawn text is what a reader focuses; the display around it says
    // whose it is.
    vond_accessible_attach(this,
                           [this](vond_accessible_state &state) { state.name = accessible_name; });
    // The control's describer reads the three newest non-blank lines as its value, so a reader
    // hears the latest text after the display's name.
    vond_accessible_attach(textctrl, [this](vond_accessible_state &state) {
        state.role = vond_accessible_role::text;
        state.name = accessible_name;
        state.value = newest_lines(3);
    });
}

vond_ansi_display::~vond_ansi_display() {
    // The control's describer captures this display, so it is detached before the display goes.
    // Leaving the backlog list keeps work_backlogs from reaching a destroyed display.
    vond_accessible_detach(textctrl);
    leave_backlog_list();
}

// ---- Text input ----

void vond_ansi_display::display_socket_data(const char *data, int length) {
    if (!data || length <= 0) return;
    text_added = 1;
    // While anything is queued, new server text waits behind it, so text, colour changes and
    // client messages keep their order.
    if (!backlog.empty()) {
        backlog_item item;
        item.kind = backlog_item::socket_data;
        item.bytes.assign(data, static_cast<size_t>(length));
        queue(std::move(item));
        return;
    }
    // Parses as much as the tick's budget allows and queues the rest. For example, with 20000
    // bytes and a budget that runs out after two 8192-byte slices, 16384 are parsed and the last
    // 3616 wait.
    size_t done = parse_within_budget(data, static_cast<size_t>(length));
    if (done < static_cast<size_t>(length)) {
        backlog_item item;
        item.kind = backlog_item::socket_data;
        item.bytes.assign(data + done, static_cast<size_t>(length) - done);
        queue(std::move(item));
    }
}

// A byte-at-a-time state machine: parser_state 1 reads text and 2 follows an ESC. The text is
// gathered in piece and handed on when it holds 256 bytes, at each newline, before each escape and
// at the end.
void vond_ansi_display::parse(const char *data, size_t length) {
    char piece[piece_limit + 1];
    int used = 0;
    auto emit = [&]() {
        piece[used] = 0;
        add_text_now(piece, static_cast<size_t>(used));
        used = 0;
    };
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (parser_state == 1) {
            if (c == 27) {
                if (used) emit();
                parser_state = 2;
                csi_started = 0;
                csi_value = 0;
                csi_param_count = 0;
            } else if (c == '\t' || (c >= 28 && c <= 126) || c >= 128) {
                piece[used++] = c >= 128 ? '.' : static_cast<char>(c);
                if (used >= piece_limit) emit();
            } else if (c == '\n') {
                piece[used++] = '\n';
                emit();
                // Runs after each line. It changes nothing unless the flags or colour code differ
                // from those last applied.
                process_ansi_color();
            }
            // Every other control byte (carriage return, BEL, ...) is dropped.
        } else if (!csi_started) {
            // After ESC, a '[' opens a CSI sequence. Any other byte is a one-byte escape, and only
            // 'c' of those does anything.
            if (c == '[') {
                csi_started = 1;
            } else {
                parser_state = 1;
                process_ansi_code(c);
            }
        } else if (c >= '0' && c <= '9') {
            // Digits build the value base 16, so "31" gives 0x31. Long digit
            // runs stop growing it instead of overflowing.
            if (csi_value <= csi_value_bound) csi_value = csi_value * 16 + (c - '0');
        } else if (c == ';') {
            // Parameters beyond csi_param_limit are dropped, but the value is still reset for the
            // next one.
            if (csi_param_count < csi_param_limit) csi_params[csi_param_count++] = csi_value;
            csi_value = 0;
        } else {
            parser_state = 1;
            // "ESC[31m" has no ';', so its single value 0x31 goes straight to process_ansi_code.
            // "ESC[1;33m" stores 1, then adds 0x33 at the 'm' and applies both. "ESC[m" gives
            // value 0, which is a reset.
            if (csi_param_count == 0 || c != 'm') {
                process_ansi_code(csi_value, c);
            } else {
                if (csi_param_count < csi_param_limit) csi_params[csi_param_count++] = csi_value;
                apply_sgr_parameters();
            }
        }
    }
    // Flushes whatever is left; add_text_now ignores an empty piece.
    emit();
}

void vond_ansi_display::add_text(const char *text) {
    if (!text) return;
    // Client text queues behind server text that is still waiting, so it appears where it was
    // sent.
    if (!backlog.empty()) {
        backlog_item item;
        item.kind = backlog_item::client_text;
        item.bytes = text;
        queue(std::move(item));
        return;
    }
    add_text_now(text, strlen(text));
}

void vond_ansi_display::add_text_now(const char *text, size_t length) {
    if (!length) return;
    // The control keeps the text while updates are suspended too (it is the
    // one record of it); it only lays it out on resuming.
    textctrl->add_text(text, length);
    // Text that a process_line hook adds is shown but not collected again, so a hook cannot
    // recurse through its own output.
    if (!line_hook_running) {
        line_hook_running = 1;
        feed_line_collector(text, length);
        line_hook_running = 0;
    }
}

// Each complete line goes to process_line without its newline, and the collector is then cleared.
// Text after the last newline stays in the collector for the next call.
void vond_ansi_display::feed_line_collector(const char *text, size_t length) {
    const char *end = text + length;
    while (text < end) {
        const char *lf = static_cast<const char *>(memchr(text, '\n', end - text));
        const char *stop = lf ? lf : end;
        // The collector keeps at most 5998 characters of a line.
        int room = vond_fixed_string::capacity - 2 - line_collector.len;
        int n = static_cast<int>(stop - text);
        // Characters beyond the room left are dropped, but the line still ends at its newline, so
        // an over-long line reaches process_line cut short.
        if (n > room) n = room > 0 ? room : 0;
        if (n > 0) {
            memcpy(line_collector.buf + line_collector.len, text, static_cast<size_t>(n));
            line_collector.len += n;
            line_collector.buf[line_collector.len] = 0;
        }
        if (!lf) return;
        process_line(line_collector.text());
        line_collector.clear();
        text = lf + 1;
    }
}

void vond_ansi_display::flush_partial_line() {
    if (!line_collector.length()) return;
    // Saves and restores the guard, so a call made from within a hook leaves it still set when
    // that hook returns.
    int was = line_hook_running;
    line_hook_running = 1;
    process_line(line_collector.text());
    line_hook_running = was;
    line_collector.clear();
}

// The base display has no line hook; a subclass overrides this.
void vond_ansi_display::process_line(const char *) {}

// Walks backwards from the end of the store, and each newline closes the line after it. For
// "a\nb\n\nc" with count 3, it finds "c", then skips the empty line, then finds "b", and finally
// reaches "a" at the floor; reversed, these give "a\nb\nc".
std::string vond_ansi_display::newest_lines(int count) const {
    const vond_text_line_store &store = textctrl->lines();
    // A few kilobytes back hold the newest lines, however long the scrollback.
    const uint64_t end = store.text_bytes();
    const uint64_t floor = end > 4096 ? end - 4096 : 0;
    const char *text = store.text_at(0);
    std::vector<std::string> lines;
    uint64_t stop = end;
    for (uint64_t at = end; at > floor && int(lines.size()) < count;) {
        at--;
        if (text[at] != '\n' && at != floor) continue;
        // At the floor the line starts at the floor itself, so once 4096 bytes are cut off the
        // oldest line read can begin mid-line.
        const uint64_t from = text[at] == '\n' ? at + 1 : at;
        std::string line(text + from, text + stop);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty()) lines.push_back(line);
        stop = at;
    }
    std::string joined;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        joined += (joined.empty() ? "" : "\n") + *line;
    return joined;
}

// ---- Colour ----

void vond_ansi_display::process_ansi_code(int escape_byte) {
    // ESC c resets to plain white, first passing through yellow as reset_color does. It then
    // pushes the old text out of view with 2 × visible + 1 newlines, for example 41 when 20 lines
    // are visible. These newlines also reach the line collector.
    if (escape_byte == 'c') {
        flags = 0;
        color_code = '3';
        process_ansi_color();
        color_code = '7';
        process_ansi_color();
        // Scrolls everything out of view.
        int lines = 2 * textctrl->get_visible_line_count() + 1;
        for (int i = 0; i < lines; ++i)
            add_text_now("\n", 1);
        return;
    }
    if (debug_log_level > 1)
        vond_client_debug_printf("process_ansi_code(1) - got unhandled code %d.\n", escape_byte);
}

void vond_ansi_display::process_ansi_code(int value, int final_byte) {
    if (final_byte != 'm') {
        if (debug_log_level > 1)
            vond_client_debug_printf("process_ansi_code(2) - ignoring unhandled code %d.\n",
                                     final_byte);
        return;
    }
    // The digits were read base 16, so 0x22 is "22" and 0x31 to 0x37 are "31" to "37". 0x31 is
    // also the character '1', so color_code holds the same codes that reset_color writes as '3'
    // and '7'. Each attribute replaces the flags rather than adding to them, so "1;2" leaves dim
    // only.
    if (value == 0) {
        flags = 0;
        color_code = 0;
    } else if (value == 1) {
        flags = ansi_flag_bright;
    } else if (value == 2) {
        flags = ansi_flag_dim;
    } else if (value == 5) {
        flags = ansi_flag_blink;
    } else if (value == 7) {
        flags = ansi_flag_reverse;
    } else if (value == 0x22) {
        flags = 0;
    } else if (value >= 0x31 && value <= 0x37) {
        color_code = value;
    } else if (debug_log_level > 1) {
        vond_client_debug_printf(
            "error in vond_ansi_display::process_ansi_code() - bad value '%d'.\n", value);
    }
    // Runs on every path, unknown values included; without a real change it returns early.
    process_ansi_color();
}

// "ESC[1;33m": each parameter in turn, as if it came in a sequence of its
// own. An extended colour (38 or 48, then 5;n or 2;r;g;b) is skipped whole.
void vond_ansi_display::apply_sgr_parameters() {
    for (int i = 0; i < csi_param_count; ++i) {
        int value = csi_params[i];
        // 0x38 and 0x48 are "38" and "48". In "38;5;196" the index skips 5 and 196, and in
        // "38;2;r;g;b" it skips four values. A 38 with neither form after it skips only itself.
        if (value == 0x38 || value == 0x48) {
            if (i + 1 < csi_param_count && csi_params[i + 1] == 5)
                i += 2;
            else if (i + 1 < csi_param_count && csi_params[i + 1] == 2)
                i += 4;
            continue;
        }
        process_ansi_code(value, 'm');
    }
}

void vond_ansi_display::process_ansi_color() {
    int colour;
    switch (color_code) {
    case '7':
        colour = ansi_white;
        break;
    case '1':
        colour = ansi_red;
        break;
    case '3':
        colour = ansi_yellow;
        break;
    case '2':
        colour = ansi_green;
        break;
    case '6':
        colour = ansi_cyan;
        break;
    case '4':
        colour = ansi_blue;
        break;
    case '5':
        colour = ansi_magenta;
        break;
    case 0:
        colour = ansi_default;
        break;
    default:
        if (debug_log_level > 1)
            vond_client_debug_printf(
                "error in vond_ansi_display::process_ansi_color() - bad color '%d'?\n", color_code);
        // An unknown colour code leaves the applied colour as it was.
        return;
    }
    int intensity = (flags & ansi_flag_bright) ? ansi_intensity_bright
                    : (flags & ansi_flag_dim)  ? ansi_intensity_dim
                                               : ansi_intensity_normal;
    // change_font sets applied_flags to -1 to get past this check and write the colour again.
    if (flags == applied_flags && color_code == applied_code) return;
    // The palette holds three intensities for each colour, so yellow, bright, is found at 3 ×
    // ansi_yellow + ansi_intensity_bright.
    int32_t rgb = (*current_ansi_palette)[3 * colour + intensity];
    // The next_ fields keep the colour in force, which refill gives back to the control after
    // laying the text out again.
    next_rgb = rgb;
    next_code = color_code;
    next_flags = flags;
    textctrl->set_colors(unpack(rgb), background_for(flags));
    textctrl->set_run_attributes(flags, color_code);
    applied_flags = flags;
    applied_code = color_code;
}

void vond_ansi_display::reset_color() {
    if (!backlog.empty()) {
        backlog_item item;
        item.kind = backlog_item::colour_reset;
        queue(std::move(item));
        return;
    }
    // The detour through yellow gets past the applied-colour check, so white is written to the
    // control even when it was already the applied colour.
    flags = 0;
    color_code = '3';
    process_ansi_color();
    color_code = '7';
    process_ansi_color();
}

void vond_ansi_display::set_text_color(int a, int b) {
    if (!backlog.empty()) {
        backlog_item item;
        item.kind = backlog_item::text_color;
        item.a = a;
        item.b = b;
        queue(std::move(item));
        return;
    }
    // a and b are SGR values in their base-16 form, as parse builds them, for example 0x31 for
    // red.
    process_ansi_code(a, 'm');
    process_ansi_code(b, 'm');
}

// ---- Management ----

void vond_ansi_display::clear() {
    // Draining first keeps queued text from appearing after the clear. The yellow-then-white pass
    // sets the next_ fields again after they are zeroed.
    drain_backlog();
    textctrl->clear();
    next_flags = next_code = next_rgb = 0;
    flags = 0;
    color_code = '3';
    process_ansi_color();
    color_code = '7';
    process_ansi_color();
}

void vond_ansi_display::suspend_updates() {
    // Handles everything queued before the control stops laying out its lines.
    drain_backlog();
    updates_suspended = 1;
    textctrl->suspend_lines();
}

void vond_ansi_display::resume_updates() {
    drain_backlog();
    // A resume without a matching suspend is logged and otherwise ignored.
    if (!updates_suspended) {
        if (debug_log_level > 1)
            vond_client_debug_printf(
                "Error in vond_ansi_display::resume_updates(), updates were not suspended?\n");
        return;
    }
    updates_suspended = 0;
    refill();
    redraw();
    textctrl->redraw();
}

void vond_ansi_display::set_wrapping(int flag) {
    drain_backlog();
    textctrl->wrap = flag;
    // refill lays the lines out again with the new wrapping, unless updates are suspended.
    refill();
}

void vond_ansi_display::refill() {
    // The text is all in the control already: only its lines are laid out
    // again (on resuming, while updates are suspended).
    if (!updates_suspended) textctrl->resume_lines();
    // Text that follows comes in the colour in force.
    textctrl->set_colors(unpack(next_rgb), background_for(next_flags));
    // Restores the run attributes from the next_ fields; process_ansi_color is not called, so its
    // applied-colour check plays no part here.
    textctrl->set_run_attributes(next_flags, next_code);
    scroll_to_end();
}

void vond_ansi_display::set_font(vond_glyph_font *font) {
    textctrl->set_font(font);
}

void vond_ansi_display::set_compact_mode(int on) {
    textctrl->set_compact_mode(on);
}

void vond_ansi_display::set_url_hotlinking(int on) {
    textctrl->set_url_hotlinking(on);
}

void vond_ansi_display::change_font(vond_glyph_font *font) {
    textctrl->set_font(font);
    // Unlike set_font, forces the colour to be applied again for the new font.
    applied_flags = -1;
    process_ansi_color();
    sync_scrollbar();
    redraw();
    textctrl->redraw();
}

int vond_ansi_display::write_plain_log(FILE *file) {
    // Draining first puts every received byte into the log.
    drain_backlog();
    return ::write_plain_log(render_list, file);
}

int vond_ansi_display::write_html_log(FILE *file) {
    drain_backlog();
    return ::write_html_log(render_list, file, time(nullptr));
}

void vond_ansi_display::debug_fill() {
    int64_t count = 0;
    std::string line;
    for (int i = 0; i < 100000; ++i) {
        // Fills the store directly, bypassing the line collector and process_line, with random
        // words in random text and background colours.
        int words = vond_random_number(50);
        for (int w = 0; w < words; ++w) {
            int k = vond_random_number(10);
            line.clear();
            // A word of k letters counts down from 'a' + k, so k = 3 gives "dcb ".
            for (int j = k; j >= 1; --j)
                line += static_cast<char>('a' + j);
            line += ' ';
            count += k + 1;
            vond_rgb text{vond_random_number(256) - 1, vond_random_number(256) - 1,
                          vond_random_number(256) - 1};
            vond_rgb back{vond_random_number(256) - 1, vond_random_number(256) - 1,
                          vond_random_number(256) - 1};
            textctrl->set_colors(text, back);
            textctrl->add_text(line.c_str(), line.size());
        }
        textctrl->add_text("\n", 1);
    }
    char summary[128];
    snprintf(summary, sizeof(summary), "%d characters written (%d kb).\n", static_cast<int>(count),
             static_cast<int>(count / 1000));
    textctrl->add_text(summary);
    // Store statistics go to standard output, not to the display.
    printf("runs in the store        %8d\n", static_cast<int>(textctrl->lines().run_count()));
    printf("size of vond_textctrl_line  %5d\n", static_cast<int>(sizeof(vond_textctrl_line)));
    printf("size of wxString            %5d\n", static_cast<int>(sizeof(wxString)));
}
