/*
 * Builds and runs the server's popup windows. create_window parses a "window_create" block into a
 * vond_popup_window with its ANSI display, plus a vond_popup_button that owns it, and links the
 * button at the head of either the bar list or the menu-only list. A button toggles its window,
 * tells the server through the popup host's command line with server origin, and checks the host's
 * &Popups menu to match. Geometry moves between each window's kept geometry and the RConfig record
 * for its name: it is read at creation, written by save_positions and zeroed by reset_positions.
 * destroy_all saves first, then deletes every button, and each button's destructor destroys its
 * window.
 */
#include "client/popup_manager.h"

#include "display/accessible_panel.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <wx/display.h>
#include <wx/gdicmn.h>

#include "client/client_fonts.h"
#include "client/display_area.h"
#include "client/focus_transfer.h"
#include "client/popup_host.h"
#include "client/rconfig.h"
#include "display/ansi_display.h"
#include "display/command_origin.h"
#include "display/text_control.h"
#include "display/toolkit_text.h"
#include "runtime/command_words.h"
#include "runtime/debug_log.h"
#include "runtime/fixed_string.h"

namespace {

// Sizes from the server and the configuration file are only trusted inside
// these bounds, before any arithmetic on them.
const int64_t most_cells = 100000;

// Low wins below the range and high above it, so clamp64(250000, -100000, 100000) gives 100000 and
// clamp64(-5, 1, 10) gives 1.
int64_t clamp64(int64_t value, int64_t low, int64_t high) {
    return value < low ? low : value > high ? high : value;
}

// A line for the server on the popup's behalf: its origin is the server's.
void send_line(vond_popup_host &popup_host, const char *line) {
    // The command_from_server origin is what marks the line as server text; echo is passed as 0.
    popup_host.process_command_line(line, 0, command_from_server);
}

// Joins prefix and name into one line, so "rclwindow open " and "Map" send "rclwindow open Map".
void send_named(vond_popup_host &popup_host, const char *prefix, const char *name) {
    vond_fixed_string line;
    line.append(prefix);
    line.append(name);
    send_line(popup_host, line.text());
}

// Copies the text up to the next line feed (at most limit characters) and
// answers what follows the line feed, or NULL when the text ends first.
const char *read_line(const char *text, char *out, size_t limit) {
    // A line counts only when a line feed ends it: if no '\n' follows, the answer is null even
    // when characters remain.
    const char *end = strchr(text, '\n');
    if (!end) return nullptr;
    size_t n = size_t(end - text);
    // A longer line is cut to limit characters, but the answer still skips the whole line, so out
    // needs limit + 1 bytes. With limit 5999, a 7000-character line keeps 5999 and reading resumes
    // after its line feed.
    if (n > limit) n = limit;
    memcpy(out, text, n);
    out[n] = 0;
    return end + 1;
}

// strtol's reading, bounded to what a popup can use.
int32_t read_cells(const char *text) {
    // Text that is not a number reads as 0, and the value is clamped before narrowing, so "250000"
    // gives 100000 and "-9" stays -9.
    const long value = strtol(text, nullptr, 10);
    return int32_t(clamp64(value, -most_cells, most_cells));
}

// Writes only when debug_log_level is above 1.
void log_error(const char *text) {
    if (debug_log_level > 1) vond_client_debug_printf("%s", text);
}

} // namespace

// The start-up display size is used when both dimensions are positive. Otherwise the toolkit's
// client display rectangle is used, and any dimension that is still not positive falls back to 640
// or 480.
void popup_display_area(int *width, int *height) {
    int w = display_width, h = display_height;
    if (w <= 0 || h <= 0) {
        const wxRect area = wxGetClientDisplayRect();
        w = area.width;
        h = area.height;
    }
    *width = w > 0 ? w : 640;
    *height = h > 0 ? h : 480;
}

// ---- Popup display ----

vond_popup_display::vond_popup_display(wxWindow *parent, vond_display_host &host, const char *title)
    : vond_ansi_display(parent, host, wxID_ANY, wx_string_from_8bit(title)), title(title) {}

void vond_popup_display::process_line(const char *line) {
    // With no listener nothing happens and title_pending stays set, so a listener added later
    // still hears the title before its first line.
    if (!line_listener) return;
    if (title_pending) {
        // Cleared before the call, so the title goes out once per text_begins however many lines
        // follow.
        title_pending = 0;
        line_listener->line_shown(title.c_str());
    }
    line_listener->line_shown(line);
}

// ---- Popup window ----

// clang-format off
wxBEGIN_EVENT_TABLE(vond_popup_window, vond_frame)
    EVT_SIZE(vond_popup_window::size_handler)
    EVT_CLOSE(vond_popup_window::close_event_handler)
    EVT_ICONIZE(vond_popup_window::iconize_handler)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(vond_popup_button, vond_label_button)
    EVT_BUTTON(wxID_ANY, vond_popup_button::click_handler)
wxEND_EVENT_TABLE()
    // clang-format on

    vond_popup_window::vond_popup_window(wxWindow *parent, vond_popup_host &popup_host,
                                         vond_display_host &display_host, wxWindowID id,
                                         const char *title)
    : vond_frame(parent, id, wx_string_from_8bit(title), wxDefaultPosition, wxDefaultSize,
                 popup_style),
      display(new vond_popup_display(this, display_host, title)), popup_host(popup_host),
      panel(*display) {
    // A title "Map" gives the names "popup window Map" and "popup window Map display".
    const wxString shown_title = wx_string_from_8bit(title);
    SetName("popup window " + shown_title);
    display->SetName("popup window " + shown_title + " display");
    // Made hidden; toggle_state is what shows it.
    Hide();
}

bool vond_popup_window::Show(bool show) {
    if (show && IsIconized()) Iconize(false);
    // A hidden window loses its frame: what it showed is what it keeps.
    if (!show) geometry.note_shown();
    return vond_frame::Show(show);
}

wxSize vond_popup_window::text_size(int64_t columns, int64_t rows) const {
    int char_width = 0, line_height = 0;
    display->textctrl->get_char_metrics(&char_width, &line_height);
    // Both counts are clamped before multiplying, so the products stay far inside int64_t and 0 or
    // a negative count becomes 1.
    columns = clamp64(columns, 1, most_cells);
    rows = clamp64(rows, 1, most_cells);
    int dw = 0, dh = 0;
    popup_display_area(&dw, &dh);
    // 80 columns by 24 rows, with 8-pixel characters and 16-pixel lines, gives 640 by 392 (24*16 +
    // 8), each then capped at the display area.
    const int64_t width = clamp64(columns * char_width, 1, dw);
    const int64_t height = clamp64(rows * line_height + line_height / 2, 1, dh);
    return wxSize(int(width), int(height));
}

void vond_popup_window::set_text_size(int64_t columns, int64_t rows) {
    const wxSize size = text_size(columns, rows);
    geometry.keep_client_size(size.x, size.y);
}

void vond_popup_window::set_command(const char *text) {
    // Null becomes empty, and strnlen stops the copy at max_command, so command, one byte longer,
    // always ends in a terminator; a 500-character command keeps its first 400.
    if (!text) text = "";
    const size_t n = strnlen(text, max_command);
    memcpy(command, text, n);
    command[n] = 0;
}

void vond_popup_window::send_command() {
    // Goes out as server text on every open, even when command is empty.
    send_line(popup_host, command);
}

void vond_popup_window::size_handler(wxSizeEvent &) {
    int w = 0, h = 0;
    GetClientSize(&w, &h);
    // The display fills the client area but is never narrower than 1 or shorter than 24 pixels, so
    // a 300 by 10 client gives a 300 by 24 display.
    display->set_size(0, 0, w < 1 ? 1 : w, h < 24 ? 24 : h);
}

void vond_popup_window::close_event_handler(wxCloseEvent &event) {
    // The window stays: only destroy_all removes a popup.
    if (event.CanVeto()) event.Veto();
    // Closing goes through the button, so the server hears "rclwindow close" and the button and
    // menu item go up. Without a controller the window only hides.
    if (controller) {
        controller->close_window();
    } else {
        log_error("Error in vond_popup_window::close_handler(), no controller?\n");
        Hide();
    }
}

void vond_popup_window::iconize_handler(wxIconizeEvent &event) {
    wxTopLevelWindow *main_window = dynamic_cast<wxTopLevelWindow *>(GetParent());
    // Restoring a popup also restores its parent when that top-level window is minimised; Skip
    // lets the frame's own handling go on.
    if (!event.IsIconized() && main_window && main_window->IsIconized())
        main_window->Iconize(false);
    event.Skip();
}

// ---- Popup button ----

vond_popup_button::vond_popup_button(wxWindow *parent, vond_popup_host &popup_host,
                                     vond_popup_window *window)
    : vond_label_button(parent, wxID_ANY), window(window), popup_host(popup_host) {
    set_toggle_mode(1);
    // The popup's title says more than its short name on the button.
    vond_accessible_attach(this, [this](vond_accessible_state &state) {
        state.role = vond_accessible_role::push_button;
        // An empty label is named "Popup"; the state is filled in when asked, so it follows later
        // label and title changes.
        state.name = label[0] ? label : "Popup";
        if (this->window) state.value = std::string(this->window->GetTitle().utf8_str());
    });
}

vond_popup_button::~vond_popup_button() {
    // The controller is cleared first, so a close event that reaches the dying window finds no
    // button and only hides. Destroy leaves the deletion of a top-level window to the toolkit.
    if (window) {
        window->controller = nullptr;
        window->Destroy();
        window = nullptr;
    }
}

void vond_popup_button::click_handler(wxCommandEvent &) {
    // Every click goes through toggle_state, the same path the menu and toggle_popup use.
    toggle_state();
}

void vond_popup_button::toggle_state() {
    if (!window) {
        log_error("Error in vond_popup_button::toggle_state(), no target?\n");
        return;
    }
    // The close branch leaves the rest to close_window, which sends the close line and hides the
    // window. The open branch sends "rclwindow open NAME" and then the popup's command before
    // showing the window and checking its position.
    if (window->IsShown()) {
        popup_host.check_popup_menu_item(this, 0);
        set_state(state_up);
        close_window();
    } else {
        popup_host.check_popup_menu_item(this, 1);
        set_state(state_down);
        send_named(popup_host, "rclwindow open ", label);
        window->send_command();
        window->Show(true);
        // Where the window is, or is about to be put back once framed.
        const wxPoint position = window->geometry.position();
        int x = position.x, y = position.y;
        const int w = window->geometry.outer_size().x;
        if (debug_log_level > 1)
            vond_client_debug_printf("vond_popup_button::toggle_state(), position %d, %d.\n", x, y);
        int dw = 0, dh = 0;
        popup_display_area(&dw, &dh);
        // x must lie strictly between -w/2 and -w/2 + dw. With w 400 and dw 1920, x from -199 to
        // 1719 is kept, while -300 or 1800 becomes 48.
        if (!(x > -w / 2 && x < -w / 2 + dw)) {
            if (debug_log_level > 1)
                vond_client_debug_printf("Warning in vond_popup_button::toggle_state(), X value %d "
                                         "too near display edge %d, resetting.\n",
                                         x, dw);
            x = 48;
        }
        // y must lie from 0 to dh - 21, so with dh 1080 anything from 0 to 1059 is kept and 1070
        // becomes 48.
        if (y < 0 || y >= dh - 20) {
            if (debug_log_level > 1)
                vond_client_debug_printf("Warning in vond_popup_button::toggle_state(), Y value %d "
                                         "too near display edge %d, resetting.\n",
                                         y, dh);
            y = 48;
        }
        // Kept while the window manager has yet to place the frame.
        if (window->geometry.placed())
            window->Move(x, y);
        else
            window->geometry.keep_position(x, y);
    }
    transfer_focus_main(this);
}

void vond_popup_button::close_window() {
    // The close line and the unchecking happen even without a window; only the hide needs one.
    send_named(popup_host, "rclwindow close ", label);
    popup_host.check_popup_menu_item(this, 0);
    set_state(state_up);
    if (window) window->Hide();
}

void vond_popup_button::change_font(vond_glyph_font *font) {
    if (window)
        window->display->change_font(font);
    else
        log_error("Error in vond_popup_button::change_font(), no target?\n");
}

// ---- Manager ----

vond_popup_manager::vond_popup_manager(wxWindow *parent, vond_popup_host &popup_host,
                                       vond_display_host &display_host)
    : vond_panel_manager(parent), popup_host(popup_host), display_host(display_host) {}

vond_popup_manager::~vond_popup_manager() {
    delete_list(bar_buttons);
    delete_list(menu_only_buttons);
}

void vond_popup_manager::delete_list(vond_popup_button *&head) {
    // Each button is unlinked before it is deleted, so head ends null and each deleted button
    // destroys its own window.
    while (head) {
        vond_popup_button *button = head;
        head = button->next;
        delete button;
    }
}

// Counts both lists on every call; create_window compares the result with max_popups.
int vond_popup_manager::popup_count() const {
    int count = 0;
    for (vond_popup_button *b = bar_buttons; b; b = b->next)
        count++;
    for (vond_popup_button *b = menu_only_buttons; b; b = b->next)
        count++;
    return count;
}

void vond_popup_manager::show(bool flag) {
    for (vond_popup_button *b = bar_buttons; b; b = b->next)
        b->Show(flag);
}

void vond_popup_manager::layout() {
    // Square buttons of side height - 7 (1 when height is below 8), 4 pixels apart from x + 4.
    // Height 30 gives 23-pixel buttons at x+4, x+31 and x+58. New buttons go to the list head, so
    // the newest sits leftmost.
    const int side = height < 8 ? 1 : height - 7;
    int k = 0;
    for (vond_popup_button *b = bar_buttons; b; b = b->next, k++)
        b->set_size(x + 4 + k * (side + 4), y + 4, side, side);
}

void vond_popup_manager::rebuild_images() {
    for (vond_popup_button *b = bar_buttons; b; b = b->next)
        b->build_images();
    for (vond_popup_button *b = menu_only_buttons; b; b = b->next)
        b->build_images();
}

void vond_popup_manager::change_font(vond_glyph_font *font) {
    for (vond_popup_button *b = bar_buttons; b; b = b->next)
        b->change_font(font);
    for (vond_popup_button *b = menu_only_buttons; b; b = b->next)
        b->change_font(font);
}

void vond_popup_manager::set_ui_font(const vond_glyph_font *font) {
    button_font = font;
    for (vond_popup_button *b = bar_buttons; b; b = b->next)
        b->set_ui_font(font);
    for (vond_popup_button *b = menu_only_buttons; b; b = b->next)
        b->set_ui_font(font);
}

void vond_popup_manager::set_text_settings(int compact, int hotlinking) {
    // Kept so that create_window gives the same settings to popups made later; buttons without a
    // window are skipped.
    compact_mode = compact;
    url_hotlinking = hotlinking;
    for (vond_popup_button *list : {bar_buttons, menu_only_buttons})
        for (vond_popup_button *b = list; b; b = b->next)
            if (b->window) {
                b->window->display->set_compact_mode(compact);
                b->window->display->set_url_hotlinking(hotlinking);
            }
}

void vond_popup_manager::set_line_listener(vond_line_listener *listener) {
    line_listener = listener;
    for (vond_popup_button *list : {bar_buttons, menu_only_buttons})
        for (vond_popup_button *b = list; b; b = b->next)
            if (b->window) b->window->display->line_listener = listener;
}

void vond_popup_manager::flash_all() {
    // Only bar buttons flash; menu-only buttons stay hidden.
    for (vond_popup_button *b = bar_buttons; b; b = b->next)
        b->start_flash();
}

vond_popup_window *vond_popup_manager::lookup(const char *name) {
    if (!name) return nullptr;
    // Cut as create_window cut it, so "divert" and "append" with the
    // server's full name reach a popup whose name was long.
    char cut[max_name + 1];
    const size_t length = strnlen(name, max_name);
    memcpy(cut, name, length);
    cut[length] = 0;
    // The first match by label wins, bar list before menu-only list; a button without a window
    // never matches. A 150-character name is cut to 99 and so finds the popup created under it.
    for (vond_popup_button *list : {bar_buttons, menu_only_buttons})
        for (vond_popup_button *b = list; b; b = b->next)
            if (b->window && !strcmp(b->get_label(), cut)) return b->window;
    return nullptr;
}

vond_ansi_display *vond_popup_manager::lookup_display(const char *name) {
    vond_popup_window *window = lookup(name);
    return window ? window->display : nullptr;
}

void vond_popup_manager::toggle_popup(int n) {
    // n counts down over the bar list and then the menu-only list. With 3 bar buttons, n 4 toggles
    // the head of the menu-only list, and an n past the count does nothing.
    if (n < 1) return;
    for (vond_popup_button *list : {bar_buttons, menu_only_buttons})
        for (vond_popup_button *b = list; b; b = b->next)
            if (--n == 0) {
                b->toggle_state();
                return;
            }
}

void vond_popup_manager::create_window(const char *data) {
    // data holds four lines that each end in a line feed (name, title, size, command) and then an
    // options line that may end the text. A missing line is logged and nothing is made.
    if (!data) data = "";
    const size_t most = 5999;
    // Static buffers, reused by every call.
    static char name[most + 1], title[most + 1], size[most + 1], command[most + 1];
    const char *p = read_line(data, name, most);
    if (!p) return log_error("Error in vond_popup_manager::create_window(), no name.\n");
    p = read_line(p, title, most);
    if (!p) return log_error("Error in vond_popup_manager::create_window(), no title.\n");
    p = read_line(p, size, most);
    if (!p) return log_error("Error in vond_popup_manager::create_window(), no size.\n");
    p = read_line(p, command, most);
    if (!p) return log_error("Error in vond_popup_manager::create_window(), no command.\n");
    static char options[most + 1];
    // The options end at the next line feed or at the end of the text.
    size_t options_length = strcspn(p, "\n");
    if (options_length > size_t(most)) options_length = most;
    memcpy(options, p, options_length);
    options[options_length] = 0;

    // The name is cut once, to what the saved record keeps, so that every
    // lookup, label and record agrees on it.
    name[max_name] = 0;
    // A name already in use is ignored, so the existing popup keeps its command and geometry.
    if (lookup(name)) return;
    // Past the cap the popup is refused; cap_logged limits the warning to one per session.
    if (popup_count() >= max_popups) {
        // Once per session: a server sending thousands would flood the log.
        if (!cap_logged && debug_log_level > 0)
            vond_client_debug_printf("Warning in vond_popup_manager::create_window(), more than "
                                     "%d popup windows, '%s' ignored.\n",
                                     int(max_popups), name);
        cap_logged = 1;
        return;
    }
    // size holds columns and then rows. "80 24" gives 80 and 24, while "80" alone gives rows 0,
    // which text_size raises to 1.
    const int32_t columns = read_cells(size);
    const char *second = next_arg(size);
    const int32_t rows = second ? read_cells(second) : 0;

    vond_popup_window *window =
        new vond_popup_window(parent, popup_host, display_host, wxID_ANY, title);
    window->display->set_compact_mode(compact_mode);
    window->display->set_url_hotlinking(url_hotlinking);
    window->display->line_listener = line_listener;
    window->display->set_font(text_font);
    // The server's columns and rows replace those in the saved record, so reset_positions can size
    // the window from them later.
    popup_window_info info = RConfig::GetPopupWindowGeometry(name);
    info.columns = columns;
    info.rows = rows;
    // A saved size that cannot hold one line of text (a damaged or
    // hand-edited file, a frame the window manager once shrank) is no size:
    // the server's columns and rows apply.
    const wxSize least = window->text_size(1, 1);
    // A saved 500 by 300 against a least of 8 by 24 is kept, capped at the display area; a saved 0
    // by 0 falls back to the server's columns and rows.
    if (info.width >= least.x && info.height >= least.y) {
        int dw = 0, dh = 0;
        popup_display_area(&dw, &dh);
        window->geometry.keep_outer_size(int(clamp64(info.width, 1, dw)),
                                         int(clamp64(info.height, 1, dh)));
    } else {
        // Zeroed, so the record written below holds no size.
        info.width = info.height = 0;
        window->set_text_size(columns, rows);
    }
    window->set_command(command);
    vond_ansi_display *display = window->display;
    display->never_lock = 1;
    display->frame_inset = 0;
    display->update(true);
    display->textctrl->top_anchored = 1;
    // The saved position is kept until the frame is placed; toggle_state moves it back inside the
    // display edges when the popup opens.
    window->geometry.keep_position(info.x, info.y);
    RConfig::SetPopupWindowGeometry(info);

    int menu_only = 0;
    const char *word = options;
    // Leading blanks are skipped, then each word next_arg yields is compared; other words, repeats
    // and order change nothing.
    while (*word == ' ' || *word == '\t')
        word++;
    for (; word && *word; word = next_arg(word)) {
        if (word_equals(word, "noscroll"))
            display->set_scrollbar_shown(0);
        else if (word_equals(word, "nowrap"))
            display->set_wrapping(0);
        else if (word_equals(word, "menuonly"))
            menu_only = 1;
    }

    vond_popup_button *button = new vond_popup_button(parent, popup_host, window);
    button->set_ui_font(button_font);
    button->set_label(name);
    // The link back from the window to its button lets closing the window report to the server
    // through the button.
    window->controller = button;
    popup_host.add_popup_menu_item(button);
    // New buttons go to the head of their list. A menu-only button stays hidden and is reached
    // through the menu or toggle_popup. A bar button follows the bar's shown state, and the bar is
    // laid out again.
    if (menu_only) {
        button->next = menu_only_buttons;
        menu_only_buttons = button;
        button->Hide();
    } else {
        button->next = bar_buttons;
        bar_buttons = button;
        button->Show(shown != 0);
        layout();
    }
}

void vond_popup_manager::save_positions() {
    for (vond_popup_button *list : {bar_buttons, menu_only_buttons})
        for (vond_popup_button *b = list; b; b = b->next) {
            if (!b->window) continue;
            // The record is read first, so its columns and rows survive; only the position and,
            // once the frame is placed, the size change.
            popup_window_info info = RConfig::GetPopupWindowGeometry(b->get_label());
            const wxPoint position = b->window->geometry.position();
            info.x = position.x;
            info.y = position.y;
            // Before the window manager has placed the frame the toolkit
            // does not know its outer size: the record keeps the size this
            // window was given from it (none after a reset). A hidden window
            // saves what it showed when it was last open.
            if (b->window->geometry.placed()) {
                const wxSize size = b->window->geometry.outer_size();
                info.width = size.x;
                info.height = size.y;
            }
            RConfig::SetPopupWindowGeometry(info);
        }
}

void vond_popup_manager::reset_positions() {
    for (vond_popup_button *list : {bar_buttons, menu_only_buttons})
        for (vond_popup_button *b = list; b && b->window; b = b->next) {
            popup_window_info info = RConfig::GetPopupWindowGeometry(b->get_label());
            b->window->geometry.keep_position(48, 48);
            b->window->set_text_size(info.columns, info.rows);
            info.x = info.y = info.width = info.height = 0;
            RConfig::SetPopupWindowGeometry(info);
        }
}

void vond_popup_manager::destroy_all() {
    // Saving must come first, because deleting the buttons destroys the windows whose geometry is
    // read. The menu slots are emptied because their buttons are gone, and cap_logged is reset so
    // the cap warning can appear again.
    save_positions();
    delete_list(bar_buttons);
    delete_list(menu_only_buttons);
    for (vond_popup_button *&slot : menu_buttons)
        slot = nullptr;
    cap_logged = 0;
    popup_host.reset_popup_menu();
}
