/*
 * Serves as the command line: a multi-line rich text control whose key handling turns presses into
 * history steps, history search, scrolling of the main output, bound Control actions, function
 * keys and keypad walking, all through the host interface, and which sends the line on Return.
 * key_down_handler is the entry point; it ends or continues a search, handles Control+R, keypad
 * walking and the still-selected sent line, then Control bindings, and finally common_key, which
 * skips ordinary keys so the control inserts them. Password style makes the text black on black,
 * withdraws the primary-selection offer and hides the text from accessibility, and keeps the line
 * out of history, search and the clipboard. The host pointer is never null, because no_host stands
 * in for a missing host.
 */
#include "display/input_line.h"

#include "display/accessible_panel.h"
#include <cstdio>
#include <cstring>
#include <memory>

#include "display/clipboard.h"
#include "display/command_origin.h"
#include "display/input_line_host.h"
#include "display/key_bindings.h"
#include "display/primary_selection.h"
#include "runtime/debug_log.h"
#include "runtime/fixed_string.h"

namespace {

// Keys that only modify another: pressing Control again between two
// Control+R must not end the search.
bool is_modifier_key(int code) {
    return code == WXK_CONTROL || code == WXK_SHIFT || code == WXK_ALT || code == WXK_RAW_CONTROL ||
           code == WXK_WINDOWS_LEFT || code == WXK_WINDOWS_RIGHT || code == WXK_WINDOWS_MENU;
}

// Stands in for the main window until one is set, so no caller has to test.
vond_input_line_host no_host;

// Each step of a wheel moves the main output by this many lines.
const int wheel_lines = 3;

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(vond_line_edit, wxTextCtrl)
    EVT_KEY_DOWN(vond_line_edit::key_down_handler)
    EVT_KEY_UP(vond_line_edit::key_up_handler)
    EVT_TEXT_PASTE(wxID_ANY, vond_line_edit::paste_event)
    EVT_MOUSEWHEEL(vond_line_edit::mouse_wheel_handler)
wxEND_EVENT_TABLE()
    // clang-format on

    vond_line_edit::vond_line_edit(wxWindow *parent, wxWindowID id, const wxString &name)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 wxTE_MULTILINE | wxTE_RICH | wxTE_PROCESS_ENTER | wxTE_NOHIDESEL | wxBORDER_NONE,
                 wxDefaultValidator, name),
      host(&no_host) {
    apply_style_colours();
    vond_accessible_name(this, "Command line");
}

vond_line_edit::~vond_line_edit() {
    // GTK withdraws the offer itself when the view goes; it must find one.
    if (primary_withdrawn && text_control_offer_primary(this, 1)) primary_withdrawn = false;
}

void vond_line_edit::set_host(vond_input_line_host *new_host) {
    host = new_host ? new_host : &no_host;
}

void vond_line_edit::select_history_set(int n) {
    history.select_set(n);
}

void vond_line_edit::show_history() {
    host->begin_client_message();
    host->print("\nRecent Command History:");
    // Slots 20 down to 2 are printed as numbers 19 to 1, oldest first, so slot 2 appears as " 1".
    // Empty slots are skipped and slot 1 is never printed.
    for (int i = 19; i >= 1; i--) {
        const wxString *line = history.slot(i + 1);
        if (!line) continue;
        char number[16];
        snprintf(number, sizeof number, "\n%2d - ", i);
        vond_fixed_string text;
        text.append(number);
        wx_string_to_ascii(*line, text);
        host->print(text.text());
    }
    host->print("\n");
}

void vond_line_edit::apply_style_colours() {
    // Password style is black on black, so the text cannot be read; normal style is white on
    // black.
    const wxColour &text_colour = password_style ? *wxBLACK : *wxWHITE;
    SetForegroundColour(text_colour);
    SetBackgroundColour(*wxBLACK);
    // The style is built from the current font, so calling this after SetFont carries the new font
    // into the default style.
    wxTextAttr style(text_colour, *wxBLACK, GetFont());
    SetDefaultStyle(style);
    // Text already in the line takes the colours too, so nothing typed
    // before password style stays readable in it.
    long last = GetLastPosition();
    if (last > 0) SetStyle(0, last, wxTextAttr(text_colour, *wxBLACK));
}

void vond_line_edit::sync_primary_offer() {
    const bool withdraw = password_style != 0;
    if (withdraw == primary_withdrawn) return;
    // The new state is recorded only if the call succeeds, so a failed attempt is tried again on
    // the next key press.
    if (text_control_offer_primary(this, withdraw ? 0 : 1)) primary_withdrawn = withdraw;
}

void vond_line_edit::set_password_style() {
    // Any running search ends with the found line kept, before the line turns hidden.
    end_history_search(0);
    password_style = 1;
    apply_style_colours();
    sync_primary_offer();
    vond_accessible_hide_text(this, 1);
}

void vond_line_edit::set_normal_style() {
    password_style = 0;
    apply_style_colours();
    sync_primary_offer();
    vond_accessible_hide_text(this, 0);
}

void vond_line_edit::set_font(const wxFont &font) {
    apply_style_colours();
    // Colours are applied on both sides of the font change so the default style ends up with the
    // new font.
    SetFont(font);
    apply_style_colours();
}

void vond_line_edit::change_font(const wxFont &font) {
    set_font(font);
}

void vond_line_edit::manual_clipboard_paste() {
    if (debug_log_level > 1) vond_client_debug_printf("vond_line_edit::manual_clipboard_paste()\n");
    wxString text;
    // With no clipboard text nothing changes; otherwise the text goes in at the caret, or replaces
    // the selection if there is one.
    if (!get_clipboard_data(text)) return;
    long from = 0, to = 0;
    GetSelection(&from, &to);
    if (from == to)
        WriteText(text);
    else
        Replace(from, to, text);
}

void vond_line_edit::paste_event(wxClipboardTextEvent &) {
    if (debug_log_level > 1) vond_client_debug_printf("vond_line_edit::pasteEvent()\n");
    // The event is not skipped, so the control's own paste does not also run.
    manual_clipboard_paste();
}

void vond_line_edit::send_line() {
    std::unique_ptr<char[]> line(new char[send_buffer_size]);
    line[0] = 0;
    wx_string_to_ascii_buf(GetValue(), line.get(), send_buffer_size);
    const size_t length = strlen(line.get());
    // Only non-empty lines shorter than history_line_limit are stored, and never a hidden one.
    if (length > 0 && length < history_line_limit && !password_style)
        history.store(wxString(line.get()));
    // A hidden line is never left selected: a selection would show it and
    // could offer it to other programs.
    if (!password_style && host->is_playing() && host->get_setting(input_cmd_pushthrough))
        SelectAll();
    else
        Clear();
    // The control is selected or cleared before the host runs the command.
    host->process_command_line(line.get(), 1, command_typed);
    apply_style_colours();
}

void vond_line_edit::history_up() {
    const long caret = GetInsertionPoint();
    const long last = GetLastPosition();
    // With the caret inside a multi-line value, Up only moves the caret. For "ab\ncd" with the
    // caret at 4 the scan stops at 3, and the caret goes to 2, the end of "ab"; on the first line
    // it goes to 0.
    if (caret < last) {
        const wxString text = GetValue();
        long to = caret;
        if (to > (long)text.length()) to = (long)text.length();
        while (to > 0 && text[to - 1] != '\n')
            to--;
        SetInsertionPoint(to > 0 ? to - 1 : 0);
        return;
    }
    wxString shown;
    // When history has nothing further the line is left as it is.
    if (!history.step_up(GetValue(), &shown)) return;
    ChangeValue(shown);
    SetInsertionPointEnd();
    apply_style_colours();
}

void vond_line_edit::search_history_back() {
    // A hidden line is never searched for, nor replaced by what it finds.
    if (password_style) return;
    // The first Control+R saves the typed text both as the text to restore and as the pattern, and
    // starts from slot 1.
    if (!search_slot) {
        search_typed = GetValue();
        search_text = search_typed;
        search_slot = 1;
    }
    // The current slot is passed in so each further press continues from the last match.
    const int found = history.find_older(search_text, search_slot);
    // With no older match the line is kept and the search stays open.
    if (!found) return;
    search_slot = found;
    ChangeValue(*history.slot(found));
    SetInsertionPointEnd();
    apply_style_colours();
}

void vond_line_edit::end_history_search(int restore) {
    if (!search_slot) return;
    search_slot = 0;
    // Without restore the found line stays in the control; Escape restores the text typed before
    // the search.
    if (!restore) return;
    ChangeValue(search_typed);
    SetInsertionPointEnd();
    apply_style_colours();
}

void vond_line_edit::history_down() {
    const long caret = GetInsertionPoint();
    const long last = GetLastPosition();
    if (caret < last) {
        const wxString text = GetValue();
        // Searching from one past the caret moves to the end of the current line, or of the next
        // line if the caret already sits on a newline; with no newline it goes to the end.
        size_t at = text.find('\n', (size_t)caret + 1);
        SetInsertionPoint(at == wxString::npos ? last : (long)at);
        return;
    }
    wxString shown;
    if (!history.step_down(GetValue(), &shown)) return;
    ChangeValue(shown);
    SetInsertionPointEnd();
    apply_style_colours();
}

int vond_line_edit::whole_text_selected() {
    long from = 0, to = 0;
    GetSelection(&from, &to);
    // False for an empty control, where 0 to 0 would otherwise match.
    return from == 0 && to > 0 && to == GetLastPosition();
}

void vond_line_edit::key_up_handler(wxKeyEvent &event) {
    // Clearing this marks the next key-down as fresh, so key-downs that arrive with no key-up
    // between them count as repeats.
    key_down_seen = 0;
    event.Skip();
}

void vond_line_edit::key_down_handler(wxKeyEvent &event) {
    const int code = event.GetKeyCode();
    const int control = event.ControlDown() ? 1 : 0;
    const int shift = event.ShiftDown() ? 1 : 0;

    const int repeating = key_down_seen;
    key_down_seen = 1;
    const int previous_control = last_key_control;
    const int previous_code = last_key_code;
    last_key_control = control;
    last_key_code = code;
    // A password style set before the line was realized takes effect now.
    sync_primary_offer();

    // A history search ends with any key but the next Control+R; Escape
    // means only that while one runs.
    const bool search_key = code == 'R' && control && !shift;
    // Escape restores the typed text and is swallowed; any other key ends the search and then goes
    // on to its normal handling.
    if (search_slot && !search_key && !is_modifier_key(code)) {
        end_history_search(code == WXK_ESCAPE);
        if (code == WXK_ESCAPE) return;
    }
    // In password style Control+R is not a search and falls through to the Control bindings.
    if (search_key && !password_style) {
        search_history_back();
        return;
    }

    // Keypad walking: one step per press, however long the key is held.
    const char *walk = keypad_command(code);
    if (walk && !control && !shift && host->get_setting(input_keypad_walking)) {
        // Held keypad keys send nothing after the first step.
        if (repeating) return;
        if (!host->is_main_output_following()) host->unlock_scrolling();
        // Scrolling is unlocked before the walk command, so its output is followed.
        host->process_command_line(walk, 1, command_from_client);
        return;
    }

    // The line just sent is still selected (cmd_pushthrough).
    if (whole_text_selected()) {
        // With pushthrough, Home or Left put the caret at the start, keeping the sent line for
        // editing.
        if ((code == WXK_HOME || code == WXK_LEFT || code == WXK_NUMPAD_HOME) &&
            host->get_setting(input_cmd_pushthrough)) {
            SetInsertionPoint(0);
            return;
        }
        if (code == WXK_UP && !control && !shift) {
            // The first step would only show the line just sent again.
            SetInsertionPointEnd();
            history_up();
            history_up();
            return;
        }
    }

    if (control) {
        const bool may_repeat = code == WXK_UP || code == WXK_DOWN || code == WXK_BACK ||
                                code == WXK_PAGEUP || code == WXK_PAGEDOWN;
        // Auto-repeat of the same Control chord is dropped, except for the scroll and Backspace
        // keys.
        if (previous_control == 1 && previous_code == code && repeating && !may_repeat) return;
        // control_key declines only unbound keys, which then get the common handling.
        if (control_key(code, shift)) return;
    }
    common_key(event, code, control, shift);
}

void vond_line_edit::common_key(wxKeyEvent &event, int code, int control, int shift) {
    switch (code) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        // Control+Return does not send; it falls through to the default handling.
        if (control) break;
        if (!host->is_main_output_following()) host->unlock_scrolling();
        send_line();
        return;
    case WXK_ESCAPE:
        // Escape works in stages: it unlocks a locked main output, then makes the channel follow,
        // then clears the line and both selections.
        if (host->is_main_output_following()) {
            if (!host->is_channel_following()) {
                host->set_channel_following(1);
            } else {
                Clear();
                host->clear_main_output_selection();
                host->clear_channel_selection();
            }
        } else {
            host->unlock_scrolling();
        }
        return;
    case WXK_UP:
        if (!control) {
            history_up();
            return;
        }
        host->lock_scrolling();
        if (shift)
            host->scroll_up_lines(2);
        else
            host->scroll_up_half_page();
        return;
    case WXK_DOWN:
        if (!control) {
            history_down();
            return;
        }
        host->lock_scrolling();
        if (shift)
            host->scroll_down_lines(2);
        else
            host->scroll_down_half_page();
        return;
    case WXK_PAGEUP:
        host->lock_scrolling();
        if (control && shift)
            host->scroll_up_lines(2);
        else
            host->scroll_up_half_page();
        return;
    // Unlike PageUp, a plain PageDown does not lock scrolling.
    case WXK_PAGEDOWN:
        if (control && shift) {
            host->lock_scrolling();
            host->scroll_down_lines(2);
        } else {
            host->scroll_down_half_page();
        }
        return;
    default:
        // Function keys act only while playing; an unmapped one falls through to the default
        // handling.
        if (code >= WXK_F1 && code <= WXK_F12 && host->is_playing() &&
            function_key(code, control, shift, event.AltDown() ? 1 : 0, event.MetaDown() ? 1 : 0))
            return;
        break;
    }
    // Any other key: typing returns to the newest text unless the player
    // asked for a scroll lock that typing does not break.
    if (!host->is_main_output_following() && !host->get_setting(input_locking_scrollback))
        host->unlock_scrolling();
    event.Skip();
}

int vond_line_edit::function_key(int code, int control, int shift, int alt, int meta) {
    char word[8];
    if (!function_key_word(code, control, shift, alt, meta, word, sizeof word)) return 0;
    host->process_command_line(word, 0, command_from_client);
    // Scrolling is unlocked after the function key's command is sent.
    host->unlock_scrolling();
    return 1;
}

void vond_line_edit::toggle_setting(int setting) {
    vond_input_setting which = static_cast<vond_input_setting>(setting);
    // Any non-zero value is treated as on and becomes 0; zero becomes 1.
    host->set_setting(which, host->get_setting(which) ? 0 : 1);
}

void vond_line_edit::break_or_copy() {
    std::unique_ptr<char[]> line(new char[send_buffer_size]);
    line[0] = 0;
    wx_string_to_ascii_buf(GetValue(), line.get(), send_buffer_size);
    // With an empty line the key first drops an output selection if there is one, and sends a
    // break only when there is none.
    if (!line[0]) {
        Clear();
        if (host->main_output_has_selection())
            host->clear_main_output_selection();
        else
            host->send_break();
        return;
    }
    // A hidden line never reaches the clipboard.
    if (!password_style) {
        const wxString selected = GetStringSelection();
        if (!selected.empty()) set_clipboard_data(selected);
    }
    // The caret is set where it already is.
    SetInsertionPoint(GetInsertionPoint());
}

int vond_line_edit::control_key(int code, int shift) {
    const vond_control_binding binding = control_binding(code, shift);
    switch (binding.action) {
    case control_unbound:
        // Only unbound keys return 0; every bound action, including control_nothing, consumes the
        // key.
        return 0;
    case control_nothing:
        break;
    case control_bigger_font:
        host->bigger_font();
        break;
    case control_smaller_font:
        host->smaller_font();
        break;
    case control_bigger_channel_window:
        host->bigger_channel_window();
        break;
    case control_smaller_channel_window:
        host->smaller_channel_window();
        break;
    case control_popup:
        host->toggle_popup_number(binding.argument);
        break;
    case control_toggle_automap:
        host->toggle_automap();
        break;
    case control_toggle_setting:
        toggle_setting(binding.setting);
        break;
    case control_break_or_copy:
        break_or_copy();
        break;
    case control_clear_and_break:
        Clear();
        host->send_break();
        break;
    case control_clear_line:
        Clear();
        break;
    case control_follow:
        if (host->is_main_output_following()) {
            if (!host->is_channel_following()) host->set_channel_following(1);
        } else {
            host->unlock_scrolling();
        }
        break;
    case control_lock_scrolling:
        host->lock_scrolling();
        break;
    case control_paste:
        manual_clipboard_paste();
        break;
    case control_smaller_map:
        host->smaller_map();
        break;
    case control_bigger_map:
        host->bigger_map();
        break;
    case control_smaller_input_window:
        host->smaller_input_window();
        break;
    case control_bigger_input_window:
        host->bigger_input_window();
        break;
    case control_clear_and_abort:
        Clear();
        host->send_abort();
        break;
    }
    return 1;
}

void vond_line_edit::mouse_wheel_handler(wxMouseEvent &event) {
    const int steps = wheel.steps(event);
    // Zero steps means the wheel has not yet turned far enough for a whole step.
    if (steps == 0) return;
    host->lock_scrolling();
    // Two steps up scroll 6 lines. The event is not skipped, so the control does not scroll its
    // own text.
    if (steps > 0)
        host->scroll_up_lines(wheel_lines * steps);
    else
        host->scroll_down_lines(wheel_lines * -steps);
}
