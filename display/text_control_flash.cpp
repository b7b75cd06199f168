// vond_textctrl: background colour flashes and the drag auto-scroll, both
// stepped by the main window's 20 ms tick through the animation list.
#include "display/text_control.h"

#include "display/ansi_display.h"
#include "runtime/command_words.h"
#include "runtime/debug_log.h"

#include <algorithm>
#include <cstring>

namespace {

// Returns 0 to 15 for a hex digit in either case and -1 for anything else, which the caller uses
// to reject the whole colour.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Negative durations become 0 and long ones become colorflash_max_duration; a zero-length segment
// still lasts one tick in step_color_flashes.
int clamp_duration(int d) {
    return std::min(std::max(d, 0), static_cast<int>(colorflash_max_duration));
}

// (target * e + start * (d - e)) / d per channel.
vond_rgb blend(const vond_rgb &start, const vond_rgb &target, int d, int e) {
    // A zero duration is treated as 1 so the division is defined, and the result is then the start
    // colour; e.g. start red 0, target red 255, d 10, e 4 gives (1020 + 0) / 10 = 102, truncated
    // by integer division.
    if (d == 0) d = 1;
    return vond_rgb{(target.red * e + start.red * (d - e)) / d,
                    (target.green * e + start.green * (d - e)) / d,
                    (target.blue * e + start.blue * (d - e)) / d};
}

} // namespace

// Reads exactly six characters as RRGGBB, so "ff8000" gives {255, 128, 0} and anything after the
// sixth character is ignored; a null pointer, fewer than six characters, or a non-hex digit gives
// black.
vond_rgb vond_textctrl::GetColorFromHexString(const char *text) {
    bool long_enough = text != nullptr;
    // Stops at the first NUL, so a short string is never read past its terminator.
    for (int i = 0; long_enough && i < 6; ++i)
        if (!text[i]) long_enough = false;
    if (!long_enough) {
        if (debug_log_level > 1)
            vond_client_debug_printf(
                "vond_textctrl::GetColorFromHexString() - string too short.\n");
        return vond_rgb{0, 0, 0};
    }
    int v[6];
    for (int i = 0; i < 6; ++i) {
        v[i] = hex_digit(text[i]);
        if (v[i] < 0) {
            if (debug_log_level > 1)
                vond_client_debug_printf(
                    "vond_textctrl::GetColorFromHexString() - string doesn't appear to be hex.\n");
            return vond_rgb{0, 0, 0};
        }
    }
    return vond_rgb{v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]};
}

// Computes the colour of every flash at its current segment without advancing it, and keeps the
// per-channel maximum; the scan stops at the first flash whose segments are all done, and with no
// contribution the base background is returned.
vond_rgb vond_textctrl::flash_colour_now() const {
    vond_rgb result{0, 0, 0};
    bool any = false;
    for (const color_flash &f : color_flashes) {
        if (f.current >= f.segments.size()) break;
        const flash_segment &s = f.segments[f.current];
        vond_rgb c = blend(f.start, s.target, s.duration, s.elapsed);
        result = vond_rgb{std::max(result.red, c.red), std::max(result.green, c.green),
                          std::max(result.blue, c.blue)};
        any = true;
    }
    return any ? result : base_background;
}

// Expects a start colour, a target colour and a duration, then any number of colour/duration
// pairs; each later segment fades from the previous segment's target.
void vond_textctrl::parse_colorflash(const char *text) {
    const char *word = text;
    while (word && (*word == ' ' || *word == '\t'))
        ++word;
    color_flash flash;
    flash.start = GetColorFromHexString(word);
    const char *next = word ? next_arg(word) : nullptr;
    vond_rgb target = GetColorFromHexString(next);
    next = next ? next_arg(next) : nullptr;
    int duration = 0;
    // Without a usable first duration nothing is added; bad colour words only turn into black.
    if (!next || !parse_integer_arg(next, &duration)) {
        if (debug_log_level > 1)
            vond_client_debug_printf("vond_textctrl::parse_colorflash() - bad duration.\n");
        return;
    }
    duration = clamp_duration(duration);
    flash.segments.push_back({target, duration, 0});
    // A segment of duration d takes d + 1 steps in step_color_flashes (elapsed 0 to d), so
    // durations 10 and 5 give a total of 17.
    int64_t total = duration + 1;
    // Stops at the first missing colour word or at a colour with no usable duration; segments read
    // before that are kept.
    for (;;) {
        const char *colour_word = next_arg(next);
        if (!colour_word) break;
        vond_rgb colour = GetColorFromHexString(colour_word);
        const char *duration_word = next_arg(colour_word);
        if (!duration_word || !parse_integer_arg(duration_word, &duration)) {
            if (debug_log_level > 1)
                vond_client_debug_printf(
                    "vond_textctrl::parse_colorflash() - bad subsequent duration.\n");
            break;
        }
        duration = clamp_duration(duration);
        flash.segments.push_back({colour, duration, 0});
        total += duration + 1;
        // Moves on from the duration word, so the next next_arg finds the following colour.
        next = duration_word;
    }
    color_flashes.insert(color_flashes.begin(), std::move(flash));
    // Capped so the later narrowing to int32_t keeps the value.
    if (total > INT32_MAX / 2) total = INT32_MAX / 2;

    background = flash_colour_now();
    reset_row_extents();
    // Idle counters are started and the animation registered; running counters that are too short
    // are only lengthened, so the animation is never registered twice.
    if (flash_steps_left <= 0) {
        flash_shown_step = 0;
        flash_elapsed = 0;
        flash_interval = 15;
        flash_steps_left = static_cast<int32_t>(total);
        register_animation();
    } else if (flash_steps_left < total) {
        flash_shown_step = 0;
        flash_elapsed = 0;
        flash_interval = 15;
        flash_steps_left = static_cast<int32_t>(total);
    }
    // Redraws only when the step count on show has changed.
    if (flash_steps_left != flash_shown_step) {
        flash_shown_step = flash_steps_left;
        redraw();
    }
}

// Like flash_colour_now, but advances each flash by one step; the break on a finished flash also
// leaves the flashes behind it unstepped for this tick.
vond_rgb vond_textctrl::step_color_flashes() {
    vond_rgb result{0, 0, 0};
    bool processed = false;
    for (size_t i = 0; i < color_flashes.size(); ++i) {
        color_flash &f = color_flashes[i];
        if (f.current >= f.segments.size()) {
            // Finished flashes leave one per tick.
            color_flashes.erase(color_flashes.begin() + static_cast<long>(i));
            break;
        }
        flash_segment &s = f.segments[f.current];
        vond_rgb c = blend(f.start, s.target, s.duration, s.elapsed);
        result = vond_rgb{std::max(result.red, c.red), std::max(result.green, c.green),
                          std::max(result.blue, c.blue)};
        processed = true;
        // At the segment's end its target becomes the start of the next segment, and this tick
        // returns the full target colour.
        if (s.duration - s.elapsed < 1) {
            f.start = s.target;
            ++f.current;
        } else {
            ++s.elapsed;
        }
    }
    return processed ? result : base_background;
}

// Each time the accumulated milliseconds pass flash_interval, one step is counted.
bool vond_textctrl::animation_callback(int elapsed_ms) {
    flash_elapsed += elapsed_ms;
    if (flash_elapsed >= flash_interval) {
        // A tick shorter than the interval carries the remainder over (10 ms ticks: 10, 20 → 5, 15
        // → 0); a longer tick resets to 0, so there is never more than one step per tick.
        flash_elapsed = elapsed_ms < flash_interval ? flash_elapsed - flash_interval : 0;
        --flash_steps_left;
    }
    if (!color_flashes.empty()) {
        background = step_color_flashes();
        reset_row_extents();
        // The tick that drops the last finished flash restores the base
        // background; the counters alone end one tick too early for it.
        if (!color_flashes.empty() && flash_steps_left < 1) flash_steps_left = 1;
    } else if (background != base_background) {
        background = base_background;
        reset_row_extents();
    }
    // Scrolls on every step count that leaves 1 modulo 4; from the 15 set by a drag that is 13, 9,
    // 5 and 1, after which the reset to 4 keeps a held drag scrolling every third step.
    if (autoscroll_speed != 0 && flash_steps_left % 4 == 1) {
        if (flash_steps_left < 4) {
            flash_shown_step = 0;
            flash_steps_left = 4;
            flash_elapsed = 0;
            flash_interval = 15;
        }
        if (owner) {
            owner->scroll_lock();
            int width = 0, H = 0;
            GetClientSize(&width, &H);
            // After the scroll, the drag end is moved to the top-left point when scrolling up, or
            // to a point far below the visible rows when scrolling down.
            if (autoscroll_speed < 0) {
                owner->scroll_up(-autoscroll_speed);
                translate_xy_to_line_and_offset(0, 0, &drag_line, &drag_offset);
            } else {
                owner->scroll_down(autoscroll_speed);
                translate_xy_to_line_and_offset(0, 4 * H, &drag_line, &drag_offset);
            }
        }
        // Recomputes the selection and copies it to the clipboard on each scroll step.
        finish_selection();
    }
    if (flash_steps_left != flash_shown_step) {
        flash_shown_step = flash_steps_left;
        redraw();
    }
    // True while steps remain.
    return flash_steps_left > 0;
}
