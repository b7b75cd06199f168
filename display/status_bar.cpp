/*
 * Draws the status bar's icons, clock, ping and padlock, and answers its pointer and screen
 * reader. The "skystate", "icons" and ping-sample calls write the fields and call redraw().
 * layout() sets the x ranges that both render() and tooltip_at() read, so a change to one zone's
 * bounds moves its drawing and its hover area together. reset() runs at construction and hides the
 * bar.
 */
#include "display/status_bar.h"

#include "display/accessible_panel.h"
#include "display/display_host.h"
#include "display/embedded_images.h"
#include "display/glyph_font.h"
#include "runtime/command_words.h"
#include "runtime/debug_log.h"

#include <cstdio>
#include <wx/event.h>

namespace {

// The padlock picture's width, for a layout before the pictures are loaded.
const int padlock_width = 21;

// Indexed like icons[] and status_icons[]; the accessible entries and tooltip_at() read the same
// text.
const char *const icon_tooltips[vond_status_bar::icon_count] = {
    "You are not wielding anything.", "You are asleep.",         "Spell 'burning hands'",
    "Spell 'shocking grasp'",         "Spell 'sickening touch'",
};

// Guards the flag reads in update_sky_display(): a later flag is read only if the one before it is
// '0' or '1', so a short or empty flags word never reads past its end.
int is_flag_char(char c) {
    return c == '0' || c == '1';
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(vond_status_bar, vond_bar_base)
    EVT_MOUSE_EVENTS(vond_status_bar::mouse_event_handler)
wxEND_EVENT_TABLE()
    // clang-format on

    vond_status_bar::vond_status_bar(wxWindow *parent, vond_display_host &host, wxWindowID id,
                                     const wxString &name)
    : vond_bar_base(parent, host, id, name) {
    sky = new vond_sky_display(this, id, name);
    border_mask = 15;
    // Sets every value to its start and hides the bar before it is first shown.
    reset();
    // The value joins the entries as "name value" with ", ", e.g. a Time entry "3:15 pm" and a
    // Ping of 40 give "Time 3:15 pm, Ping 40 ms".
    vond_accessible_attach(this, [this](vond_accessible_state &state) {
        state.role = vond_accessible_role::status_bar;
        state.name = "Status";
        for (int i = 0; i < icon_count; i++)
            if (icons[i])
                state.entries.push_back(
                    {vond_accessible_role::image, "Status icon", icon_tooltips[i]});
        if (time_text.length())
            state.entries.push_back({vond_accessible_role::label, "Time", time_text.text()});
        // Ping is listed only once a sample has arrived, so the starting 0 is never read out as a
        // measurement.
        if (sample_count)
            state.entries.push_back(
                {vond_accessible_role::label, "Ping", std::to_string(ping) + " ms"});
        for (const vond_accessible_entry &entry : state.entries)
            state.value += (state.value.empty() ? "" : ", ") + entry.name + " " + entry.value;
    });
}

void vond_status_bar::reset() {
    sample_count = next_sample = ping = 0;
    time_text.clear();
    clock_colour = vond_rgb{191, 191, 191};
    for (int32_t &icon : icons)
        icon = 0;
    Hide();
}

// Ring buffer of four slots. Slots fill in order, so the first sample_count slots are exactly the
// filled ones. sample_count is raised before the division, so it is never zero. Samples 40 and 60
// give ping 50; the fifth sample overwrites the first.
void vond_status_bar::add_ping_sample(int ms) {
    samples[next_sample] = ms;
    if (sample_count < ping_samples) sample_count++;
    next_sample = (next_sample + 1) % ping_samples;
    // Four samples near the int limit would overflow an int sum.
    int64_t sum = 0;
    for (int i = 0; i < sample_count; i++)
        sum += samples[i];
    ping = int32_t(sum / sample_count);
}

// A NULL text, or one shorter than icon_count, turns the remaining icons off without reading past
// its terminator; e.g. "10" sets icon 0 on and icons 1 to 4 off.
void vond_status_bar::set_icons(const char *text) {
    bool ended = !text;
    for (int i = 0; i < icon_count; i++) {
        if (!ended && !text[i]) ended = true;
        icons[i] = !ended && text[i] == '1';
    }
    redraw();
}

void vond_status_bar::update_sky_display(const char *text) {
    if (!text) text = "";
    const char *flags = text;
    while (*flags == ' ' || *flags == '\t' || *flags == '\n')
        flags++;
    int wording = 0, visible = 0, overcast = 0;
    // With flags "11", wording and visible are 1; flags[1] is a flag character, so overcast reads
    // flags[2], which is not '1', giving 0.
    wording = flags[0] == '1';
    if (is_flag_char(flags[0])) {
        visible = flags[1] == '1';
        if (is_flag_char(flags[1])) overcast = flags[2] == '1';
    }
    const char *terrain_word = *flags ? next_arg(flags) : nullptr;
    int terrain = 0, minute = 0;
    // If either number fails to parse, the bar keeps its earlier sky, time and colour and is not
    // redrawn.
    if (!parse_integer_arg(terrain_word, &terrain)) {
        if (debug_log_level > 1)
            vond_client_debug_printf(
                "vond_status_bar::update_sky_display() - bad value for terrain field.\n");
        return;
    }
    const char *minute_word = next_arg(terrain_word);
    if (!parse_integer_arg(minute_word, &minute)) {
        if (debug_log_level > 1)
            vond_client_debug_printf(
                "vond_status_bar::update_sky_display() - bad value for current_minute.\n");
        return;
    }
    // The old time is cleared only after both numbers have parsed.
    time_text.clear();
    if (const char *rest = next_arg(minute_word)) {
        for (const char *p = rest; *p && *p != '\n'; p++) {
            // Stops one short of capacity and at the first line feed.
            if (time_text.length() >= vond_fixed_string::capacity - 1) break;
            time_text.append_char(*p);
        }
    }
    sky->set_state(wording, visible, overcast, terrain, minute);
    clock_colour = vond_rgb{192, 192, 192};
    redraw();
}

void vond_status_bar::update(bool) {
    layout();
}

// Places the zones from the right edge leftward: padlock, 10 px gap, ping, 10 px gap, clock; the
// sky fills from x 100 to 10 px before the clock. With W 400, a 21 px padlock and 56 px texts:
// lock 379..400, ping 313..369, clock 247..303, sky width 137.
void vond_status_bar::layout() {
    int W = 0, H = 0;
    GetClientSize(&W, &H);
    int wp = 0, hp = 0, wc = 0, hc = 0;
    if (const vond_glyph_font *font = ui_font) {
        font->measure_text("00000 ms", &wp, &hp);
        font->measure_text("00:00 pm", &wc, &hc);
    }
    lock_right = W;
    // The fixed width stands in until the padlock picture is loaded.
    lock_left = W - (scroll_lock_image ? scroll_lock_image->GetWidth() : padlock_width);
    // Centres the text vertically by the ping text's height; with no font that height is 0 and
    // text_y is H/2.
    text_y = (H - hp) / 2;
    ping_right = lock_left - 10;
    ping_x = ping_right - wp;
    clock_right = ping_x - 10;
    clock_left = ping_x - wc - 10;
    int sky_width = 21;
    if (clock_left > 130) {
        sky_width = clock_left - 110;
    } else {
        // Too narrow: the texts move right and the sky keeps its least width.
        const int d = 131 - clock_left;
        ping_right += d;
        lock_left += d;
        lock_right += d;
        clock_left = 131;
        clock_right = wc + 131;
        ping_x = wc + 141;
    }
    // One pixel in from the top and bottom, inside the border.
    sky->set_size(100, 1, sky_width, H - 2);
    redraw();
}

void vond_status_bar::render(vond_bitmap &target) {
    const int W = target.GetWidth();
    const int H = target.GetHeight();
    target.Clear(vond_rgb{0, 0, 0});
    if (const vond_glyph_font *font = ui_font) {
        if (sample_count > 0) {
            char text[32];
            // "%5d" pads to five places, so the ping ends at the same x as the "00000 ms" width
            // that layout() measured.
            snprintf(text, sizeof text, "%5d ms", ping);
            target.DrawTextTransparent(*font, text, ping_x, text_y, vond_rgb{0, 255, 0});
        }
        int tw = 0;
        font->measure_text(time_text.text(), &tw, nullptr);
        // Drawn right-aligned: its measured width is subtracted from clock_right.
        target.DrawTextTransparent(*font, time_text.text(), clock_right - tw, text_y, clock_colour);
    }
    // The padlock shows only while the main output is not following new text.
    if (!host.main_output_following() && scroll_lock_image)
        target.DrawBitmapUseAlpha(*scroll_lock_image, lock_left, 0);
    for (int i = 0; i < icon_count; i++)
        if (icons[i] && status_icons[i]) target.DrawBitmapUseAlpha(*status_icons[i], 2 + 18 * i, 2);
    draw_border(target, W, H);
}

// Zones are tested in render() order. Icon slots are 18 px wide from x 2; a slot whose icon is off
// answers NULL rather than falling through to the later zones.
const char *vond_status_bar::tooltip_at(int x) const {
    for (int i = 0; i < icon_count; i++)
        if (x >= 2 + 18 * i && x <= 2 + 18 * i + 17) return icons[i] ? icon_tooltips[i] : nullptr;
    if (x >= ping_x && x <= ping_right)
        return "This is the round trip server ping time.\nValues above 500 ms indicate network "
               "lag.";
    if (x >= clock_left && x <= clock_right) return "This is the in-game time of day.";
    if (!host.main_output_following() && x >= lock_left && x <= lock_right)
        return "Scrolling is locked (click to unlock).";
    return nullptr;
}

void vond_status_bar::handle_pointer(int x, bool left_down) {
    // A left press on the shown padlock unlocks and skips the tooltip; any other event shows the
    // tooltip for x, or an empty string for none.
    if (!host.main_output_following() && left_down && x >= lock_left && x <= lock_right) {
        host.unlock_main_output();
        return;
    }
    const char *tip = tooltip_at(x);
    show_tooltip(tip ? wxString(tip) : wxString());
}

void vond_status_bar::mouse_event_handler(wxMouseEvent &event) {
    // LeftIsDown() covers motion while the button is held; LeftDown() covers the press event
    // itself.
    handle_pointer(event.GetX(), event.LeftIsDown() || event.LeftDown());
}
