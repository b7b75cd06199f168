/*
 * Sends server text marked for a chat channel to that channel's pane and to a combined "(all)"
 * pane, and draws and arranges the tabs, page buttons and panes that show it. set_divert_channel
 * names the target and makes "(all)" and the channel on demand. display_socket_data then writes to
 * both panes and marks their tabs unread, and each channel pane passes its lines, prefixed with
 * the channel's name, to the window's listener. Channels sit in a singly linked list kept in name
 * order; each node owns its tab and pane, and all three are freed together. After adding, moving
 * or switching tabs the code calls layout and then show, which picks the current channel on the
 * active page and sets each tab's look.
 */
#include "display/channel_window.h"

#include "display/accessible_panel.h"

#include "display/colour_themes.h"
#include "display/glyph_font.h"
#include "display/text_control.h"
#include "display/toolkit_text.h"
#include "runtime/debug_log.h"

#include <cstring>
#include <string>

#include <wx/event.h>

namespace {

const vond_rgb white{255, 255, 255};
const vond_rgb grey{128, 128, 128};
const vond_rgb light_grey{192, 192, 192};
const vond_rgb red{255, 0, 0};
const vond_rgb black{0, 0, 0};

// Left, top and right edges of DrawBorderEdges.
const int tab_edges = 8 | 1 | 2;

// Server text as a tooltip: 7-bit, so no toolkit call asserts on it.
wxString tooltip_text(const std::string &text) {
    return wx_string_from_8bit(text.c_str());
}

// A channel name: the first 39 characters of text (NULL is empty).
void cut_name(const char *text, char *out) {
    // out needs room for max_name + 1 bytes, as node->name and divert_name have. A longer text is
    // cut silently, and a null text gives just the terminator.
    size_t n = 0;
    if (text)
        for (; n < size_t(vond_channel_window::max_name) && text[n]; ++n)
            out[n] = text[n];
    out[n] = 0;
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(vond_channel_page_button, vond_label_button)
    EVT_MOUSE_EVENTS(vond_channel_page_button::mouse_handler)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(vond_channel_tab_button, vond_label_button)
    EVT_MOUSE_EVENTS(vond_channel_tab_button::mouse_handler)
wxEND_EVENT_TABLE()
    // clang-format on

    // ---- Page button ----

    vond_channel_page_button::vond_channel_page_button(wxWindow *parent,
                                                       vond_channel_window *window,
                                                       vond_channel_node *node)
    : vond_label_button(parent, wxID_ANY), node(node), window(window) {
    // The name is built from the node when it is asked for. The lone page button at the end of the
    // row has no node and so gets the generic name.
    vond_accessible_attach(this, [this](vond_accessible_state &state) {
        state.role = vond_accessible_role::push_button;
        state.name = this->node ? "Move " + std::string(this->node->name) + " to the other page"
                                : "Other page of channels";
    });
}

// The normal and hover looks draw a white top-left to bottom-right diagonal on the lit face. The
// pressed and disabled looks draw the opposite diagonal in light grey on the toggled face.
void vond_channel_page_button::build_images() {
    int w = 0, h = 0;
    window_size(&w, &h);
    vond_bitmap image(w, h);
    if (!image.IsOk()) return;
    image.Clear(theme_color(slot_lit_face));
    image.DrawOutline(white, w, h);
    image.DrawLine(3, 3, w - 4, h - 4, white);
    set_normal_image(image);
    set_hover_image(image);
    image.Clear(theme_color(slot_toggled_face));
    image.DrawOutline(light_grey, w, h);
    image.DrawLine(3, h - 4, w - 4, 3, light_grey);
    set_pressed_image(image);
    set_pressed_hover_image(image);
    set_disabled_image(image);
}

// A quick second press arrives as a double click: it is a press too.
void vond_channel_page_button::mouse_handler(wxMouseEvent &event) {
    if ((event.LeftDown() || event.LeftDClick()) && window) window->page_pressed(this);
}

// ---- Tab ----

vond_channel_tab_button::vond_channel_tab_button(wxWindow *parent, vond_channel_window *window,
                                                 vond_channel_node *node)
    : vond_label_button(parent, wxID_ANY), window(window), node(node) {
    // The page button is a child of the tab, so the positions given to it in set_size are relative
    // to the tab. Because it carries this node, pressing it moves this tab's channel to the other
    // page.
    page_button = new vond_channel_page_button(this, window, node);
}

void vond_channel_tab_button::set_size(int x, int y, int width, int height) {
    vond_label_button::set_size(x, y, width, height);
    // For example, a tab 100 wide and 20 high puts a 17 by 17 button at (82, 3), near its right
    // end. set_client_size below makes it 14 by 14 at the same x.
    page_button->set_size(width - height + 2, 3, height - 3, height - 3);
}

void vond_channel_tab_button::set_client_size(int width, int height) {
    vond_label_button::set_client_size(width, height);
    page_button->set_size(width - height + 2, 3, height - 6, height - 6);
}

void vond_channel_tab_button::build_images() {
    int w = 0, h = 0;
    window_size(&w, &h);
    vond_bitmap image(w, h);
    if (!image.IsOk()) return;
    // Each look is drawn over the whole image: the face, the label, then the left, top and right
    // borders. Single pixels at the top corners are then set, border colour one pixel in and black
    // at the very corners.
    auto compose = [&](const vond_rgb &face, const vond_rgb &text, const vond_rgb &border) {
        fill_face(image, face, bevel_none);
        draw_label(image, label, text);
        image.DrawBorderEdges(w, h, tab_edges, &border);
        image.SetPixel(2, 1, border);
        image.SetPixel(w - 3, 1, border);
        image.SetPixel(0, 0, black);
        image.SetPixel(w - 1, 0, black);
    };
    compose(theme_color(slot_lit_face), theme_color(slot_lit_label), white);
    set_normal_image(image);
    set_hover_image(image);
    // The pressed look, with its red label, is the one apply_look gives to an unread tab.
    compose(theme_color(slot_toggled_face), red, grey);
    set_pressed_image(image);
    set_pressed_hover_image(image);
    compose(theme_color(slot_toggled_face), light_grey, grey);
    set_disabled_image(image);
}

void vond_channel_tab_button::apply_look() {
    // For example, a tab that is not selected but has unread text gets state_down and so shows the
    // red pressed look. A quiet tab gets the grey disabled look.
    const int look = selected ? state_up : unread ? state_down : state_disabled;
    // The state is set only when it differs.
    if (state != look) set_state(look);
    // The tab's page button follows the same state.
    if (page_button->get_state() != look) page_button->set_state(look);
}

void vond_channel_tab_button::mouse_handler(wxMouseEvent &event) {
    if ((event.LeftDown() || event.LeftDClick()) && window) window->tab_pressed(this);
}

// ---- Pane ----

vond_channel_pane::vond_channel_pane(wxWindow *parent, vond_display_host &host, const char *name,
                                     vond_channel_tab_button *tab)
    : vond_ansi_display(parent, host, wxID_ANY, wx_string_from_8bit(name)), tab(tab) {
    accessible_name = "Channel " + accessible_name;
}

void vond_channel_pane::process_line(const char *line) {
    // Nothing is passed on without an owner, a listener and a node. A line that is empty or holds
    // only spaces and tabs is dropped as well.
    if (!owner || !owner->line_listener || !node || !line[strspn(line, " \t")]) return;
    // "(all)" repeats every channel's text; it speaks only what no channel
    // of its own took.
    if (node == owner->all_channel && owner->divert_channel != node) return;
    // For example, a line "hi" in channel "ooc" reaches the listener as "ooc: hi".
    std::string named = std::string(node->name) + ": " + line;
    owner->line_listener->line_shown(named.c_str());
}

void vond_channel_pane::render(vond_bitmap &target) {
    int cw = 0, h = 0;
    GetClientSize(&cw, &h);
    // The frame stops left of the scrollbar when one is shown.
    const int w = cw - (scrollbar_shown ? get_scrollbar_width() : 0);
    vond_rgb inner = grey, outer = white;
    // A flash takes precedence and colours both lines. Otherwise a pane that is not following its
    // text gets a red frame, and the usual frame is grey inside and white outside.
    if (flash_steps_left > 0) {
        inner = outer = flash_frame_colour();
    } else if (!following) {
        inner = vond_rgb{192, 0, 0};
        outer = red;
    }
    target.Clear(black);
    int d = 0, g = 0;
    if (tab) {
        // d is the tab's offset from the pane's left edge and g is its width. Without a tab both
        // are zero, and the two top segments join into one full line.
        d = tab->GetPosition().x - GetPosition().x;
        g = tab->GetSize().GetWidth();
    }
    // The top lines leave a gap under this pane's own tab.
    target.DrawLine(1, 1, d + 1, 1, inner);
    target.DrawLine(d + g - 1, 1, w - 1, 1, inner);
    target.DrawLine(1, 1, 1, h - 1, inner);
    target.DrawLine(1, h - 2, w - 1, h - 2, inner);
    target.DrawLine(w - 2, 1, w - 2, h - 1, inner);
    target.DrawLine(0, 0, d + 2, 0, outer);
    target.DrawLine(d + g - 2, 0, w, 0, outer);
    target.DrawLine(0, 0, 0, h, outer);
    target.DrawLine(0, h - 1, w, h - 1, outer);
    target.DrawLine(w - 1, 0, w - 1, h, outer);
}

// ---- Window ----

vond_channel_window::vond_channel_window(wxWindow *parent, vond_display_host &host)
    : vond_panel_manager(parent), host(host) {
    shown = 0;
    // The row's page button has no node and works in toggle mode. page_pressed sets its state to
    // show which page is active.
    page_button = new vond_channel_page_button(parent, this, nullptr);
    page_button->set_toggle_mode(1);
    page_button->build_images();
    page_button->Hide();

    // This tab stands in when the active page has no channel. It is marked selected so it wears
    // the normal look, and its page button is hidden since there is no channel to move.
    no_channel_tab = new vond_channel_tab_button(parent, this, nullptr);
    no_channel_tab->selected = 1;
    no_channel_tab->set_label("(no channel)");
    no_channel_tab->SetToolTip("There are no channels to display yet. When there are,\n"
                               "use the buttons here to switch between channels.");
    no_channel_tab->page_button->Hide();
    no_channel_tab->Hide();

    // blank_pane is shown together with no_channel_tab. It is also the pane that current_pane
    // returns when no channel is current.
    blank_pane = new vond_ansi_display(parent, host, wxID_ANY, "Blank Channel Tab");
    blank_pane->Hide();
    blank_pane->add_text(" \n(Tabbed channel window - messages from other players will appear "
                         "here.)\n");
    blank_pane->SetToolTip("There are no channels to display yet. When\nthere are, they will be "
                           "displayed here.");
}

vond_channel_window::~vond_channel_window() {
    // These pointers are cleared first so that none of them points at a node freed below.
    current = other_page_current = divert_channel = all_channel = nullptr;
    while (channels) {
        vond_channel_node *node = channels;
        channels = node->next;
        destroy_node(node);
    }
    delete page_button;
    delete no_channel_tab;
    delete blank_pane;
}

void vond_channel_window::destroy_node(vond_channel_node *node) {
    delete node->pane;
    delete node->tab;
    delete node;
}

vond_channel_node *vond_channel_window::find(const char *name) const {
    // The name is cut the same way as stored names. A 50-character name therefore matches the node
    // made from its first 39 characters.
    char cut[max_name + 1];
    cut_name(name, cut);
    for (vond_channel_node *node = channels; node; node = node->next)
        if (!strcmp(node->name, cut)) return node;
    return nullptr;
}

int vond_channel_window::channel_count() const {
    // The count is taken by walking the list on every call.
    int count = 0;
    for (vond_channel_node *node = channels; node; node = node->next)
        count++;
    return count;
}

// The list is in name order, so the first match is the first channel on the page by name.
vond_channel_node *vond_channel_window::first_on_page(int p) const {
    for (vond_channel_node *node = channels; node; node = node->next)
        if (node->page == p) return node;
    return nullptr;
}

vond_channel_node *vond_channel_window::find_or_create(const char *name, int combined) {
    if (!name) name = "";
    if (vond_channel_node *found = find(name)) return found;
    // "(all)" does not count against the cap; it is made before any other.
    if (channel_count() - (all_channel ? 1 : 0) >= max_channels) return nullptr;

    vond_channel_node *node = new vond_channel_node;
    cut_name(name, node->name);
    // A new channel goes onto the page currently shown.
    node->page = page;

    node->tab = new vond_channel_tab_button(parent, this, node);
    node->tab->Hide();
    node->tab->set_label(node->name);
    node->pane = new vond_channel_pane(parent, host, node->name, node->tab);
    node->pane->Hide();
    // Settings are applied before the heading text is added, so the heading uses the current font
    // and modes.
    apply_settings(node);
    if (combined) {
        node->tab->SetToolTip("Display of all channels combined.");
        node->pane->SetToolTip("Display of all channels combined.");
        node->pane->add_text(" \nTabbed display for all channels combined.\n");
    } else {
        const std::string tip = std::string("Tabbed display for channel '") + node->name + "'.";
        node->tab->SetToolTip(tooltip_text(tip));
        node->pane->SetToolTip(tooltip_text(tip));
        node->pane->add_text(
            (std::string(" \nTabbed display for channel '") + node->name + "'\n").c_str());
    }
    // Heard from here on: the heading above is the window's, not the game's.
    node->pane->owner = this;
    node->pane->node = node;

    // Insertion keeps the list sorted by strcmp; for example, "b" goes between "a" and "c". An
    // equal name cannot occur, because find returned earlier.
    vond_channel_node **link = &channels;
    while (*link && strcmp((*link)->name, node->name) < 0)
        link = &(*link)->next;
    node->next = *link;
    *link = node;
    // The first channel made while none is current becomes current and selected.
    if (!current) {
        current = node;
        node->tab->selected = 1;
    }
    node->tab->apply_look();
    // layout gives the new tab its size and place, then show makes it visible if the window is
    // shown.
    layout();
    show(shown != 0);
    return node;
}

void vond_channel_window::set_divert_channel(const char *name) {
    // The name is kept so that display_socket_data can make the channel again after a clear.
    cut_name(name, divert_name);
    diverting = 1;
    // "(all)" is made before the channel, so it exists before any other and is never counted
    // against the cap.
    if (!all_channel) all_channel = find_or_create("(all)", 1);
    divert_channel = find_or_create(divert_name, 0);
    if (!divert_channel) {
        // The warning is logged once; clear resets cap_logged so it can be logged again.
        if (!cap_logged && debug_log_level > 0)
            vond_client_debug_printf("Warning in vond_channel_window::set_divert_channel(), more "
                                     "than %d channels, text goes to (all) only.\n",
                                     int(max_channels));
        cap_logged = 1;
        // With both pointers equal, display_socket_data writes the text to "(all)" just once.
        divert_channel = all_channel;
    }
}

void vond_channel_window::clear_divert_channel() {
    // The error is logged only when no diversion is set. The state is reset either way.
    if (!diverting && !divert_channel) {
        if (debug_log_level > 0)
            vond_client_debug_printf(
                "Error in vond_channel_window::clear_divert_channel(), null divert channel?\n");
    }
    divert_channel = nullptr;
    diverting = 0;
    divert_name[0] = 0;
}

void vond_channel_window::mark_unread(vond_channel_node *node) {
    // The channel being viewed is never marked unread.
    if (node == current) return;
    vond_channel_tab_button *tab = node->tab;
    // Only a change rebuilds the images: text arrives chunk after chunk.
    if (tab->unread && tab->is_lit()) return;
    tab->unread = 1;
    if (!tab->is_lit()) tab->set_lit(1);
    tab->apply_look();
}

void vond_channel_window::display_socket_data(const char *data, int length) {
    // A clear during the diversion removed its channel: make it again.
    if (diverting && (!divert_channel || !all_channel)) set_divert_channel(divert_name);
    // This still fails when no diversion has been set, and the text is then dropped.
    if (!divert_channel || !all_channel) {
        if (debug_log_level > 0)
            vond_client_debug_printf(
                "Error in vond_channel_window::display_socket_data(), null divert channel?\n");
        return;
    }
    // When the diversion already targets "(all)", the second write is skipped so "(all)" does not
    // get the text twice.
    divert_channel->pane->display_socket_data(data, length);
    mark_unread(divert_channel);
    if (divert_channel != all_channel) {
        all_channel->pane->display_socket_data(data, length);
        mark_unread(all_channel);
    }
}

void vond_channel_window::start_text_batch() {
    // Call start_text_batch, then display_socket_data, then end_text_batch. Only panes that got
    // text in between are refreshed.
    for (vond_channel_node *node = channels; node; node = node->next)
        node->pane->text_added = 0;
}

void vond_channel_window::end_text_batch() {
    for (vond_channel_node *node = channels; node; node = node->next)
        if (node->pane->text_added) node->pane->refresh_display();
}

void vond_channel_window::clear() {
    current = other_page_current = divert_channel = all_channel = nullptr;
    while (channels) {
        vond_channel_node *node = channels;
        channels = node->next;
        destroy_node(node);
    }
    // diverting and divert_name are left as they are, so a diversion in progress survives the
    // clear.
    cap_logged = 0;
    // With no channels left, show brings up no_channel_tab and blank_pane.
    show(shown != 0);
}

void vond_channel_window::apply_settings(vond_channel_node *node) {
    node->tab->set_ui_font(ui_font);
    node->tab->page_button->set_ui_font(ui_font);
    node->pane->set_compact_mode(compact_mode);
    node->pane->set_url_hotlinking(url_hotlinking);
    node->pane->set_font(text_font);
}

void vond_channel_window::change_font(vond_glyph_font *font) {
    // The font is stored so that apply_settings gives it to channels made later.
    text_font = font;
    for (vond_channel_node *node = channels; node; node = node->next)
        node->pane->change_font(font);
    blank_pane->change_font(font);
}

void vond_channel_window::set_ui_font(const vond_glyph_font *font) {
    ui_font = font;
    for (vond_channel_node *node = channels; node; node = node->next) {
        node->tab->set_ui_font(font);
        node->tab->page_button->set_ui_font(font);
    }
    no_channel_tab->set_ui_font(font);
    no_channel_tab->page_button->set_ui_font(font);
    page_button->set_ui_font(font);
}

void vond_channel_window::set_text_settings(int compact, int hotlinking) {
    compact_mode = compact;
    url_hotlinking = hotlinking;
    for (vond_channel_node *node = channels; node; node = node->next) {
        node->pane->set_compact_mode(compact);
        node->pane->set_url_hotlinking(hotlinking);
    }
    blank_pane->set_compact_mode(compact);
    blank_pane->set_url_hotlinking(hotlinking);
}

vond_ansi_display *vond_channel_window::current_pane() const {
    // blank_pane stands in when no channel is current, so these callers always get a pane.
    return current ? current->pane : blank_pane;
}

int vond_channel_window::is_following() {
    return current_pane()->following;
}

void vond_channel_window::set_following(int flag) {
    // A true flag unlocks scrolling so the pane follows new text.
    if (flag)
        current_pane()->scroll_unlock();
    else
        current_pane()->scroll_lock();
}

void vond_channel_window::clear_selection() {
    current_pane()->textctrl->clear_selection();
}

void vond_channel_window::rebuild_images() {
    for (vond_channel_node *node = channels; node; node = node->next) {
        node->tab->build_images();
        node->tab->page_button->build_images();
    }
    no_channel_tab->build_images();
    page_button->build_images();
}

void vond_channel_window::show(bool flag) {
    // A current channel that is missing or on the other page is replaced by the first channel, in
    // name order, on this page.
    if (!current || current->page != page) current = first_on_page(page);
    for (vond_channel_node *node = channels; node; node = node->next) {
        vond_channel_tab_button *tab = node->tab;
        // Channels on the other page are hidden, both pane and tab, whatever flag is.
        if (node->page != page) {
            node->pane->Show(false);
            tab->Show(false);
            continue;
        }
        const int is_current = node == current;
        // Only the current pane is visible, while every tab on this page is shown.
        node->pane->Show(flag && is_current);
        tab->selected = is_current;
        // Viewing a channel clears its unread mark.
        if (is_current) tab->unread = 0;
        tab->apply_look();
        tab->Show(flag);
        tab->redraw();
    }
    const bool empty = !first_on_page(page);
    no_channel_tab->Show(flag && empty);
    blank_pane->Show(flag && empty);
    page_button->Show(flag);
}

void vond_channel_window::layout() {
    int tw = 0, th = 0;
    // The widest tab fits 18 characters of the UI font. Without a font, tw and th stay 0.
    if (const vond_glyph_font *font = ui_font) font->measure_text("123456789012345678", &tw, &th);
    const int tab_height = th + 4;
    // The room left for tabs is the width minus the square page button (th wide) and 5 pixels of
    // margin.
    int room = width - th - 5;
    if (room < 1) room = 1;
    int n = 0;
    for (vond_channel_node *node = channels; node; node = node->next)
        if (node->page == page) n++;
    if (n < 1) n = 1;
    int tab_width = tw + th;
    // For example, width 500, th 14 and tw 126 give room 481 and a widest tab of 140. Five tabs
    // get 481/5 - 2 = 94 each, while three keep 140.
    if (room / n - 2 < tab_width) tab_width = room / n - 2;

    page_button->set_size(x + room + 2, 2, th, th);
    no_channel_tab->set_client_size(tab_width, tab_height);
    no_channel_tab->Move(x + 1, y + 1);
    const int pane_y = y + th + 5;
    const int pane_h = height - th - 5;
    blank_pane->set_size(x, pane_y, width, pane_h);
    int tab_x = x + 1;
    for (vond_channel_node *node = channels; node; node = node->next) {
        // Every pane, including those on the other page, gets the area below the tab row. Only
        // this page's tabs are placed, 2 pixels apart in name order.
        node->pane->set_size(x, pane_y, width, pane_h);
        node->pane->redraw();
        if (node->page != page) continue;
        node->tab->set_client_size(tab_width, tab_height);
        node->tab->Move(tab_x, y + 1);
        tab_x += tab_width + 2;
    }
}

void vond_channel_window::tab_pressed(vond_channel_tab_button *tab) {
    vond_channel_node *chosen = nullptr;
    // The channel is found by the tab's label, which was set to the node's name. If no channel
    // matches, current is left unchanged.
    for (vond_channel_node *node = channels; node && !chosen; node = node->next)
        if (!strcmp(node->name, tab->get_label())) chosen = node;
    if (chosen) current = chosen;
    tab->unread = 0;
    show(shown != 0);
}

void vond_channel_window::page_pressed(vond_channel_page_button *button) {
    if (button->node) {
        vond_channel_node *node = button->node;
        // The per-tab button moves its channel to the other page. If that channel was current or
        // remembered, it is dropped so show picks another.
        node->page = 1 - node->page;
        if (node == current) current = nullptr;
        if (node == other_page_current) other_page_current = nullptr;
    } else {
        // The row's button swaps pages. It remembers this page's current channel and restores the
        // one remembered for the page being entered; for example, leaving page 0 on "ooc" and
        // returning later selects "ooc" again.
        vond_channel_node *restored = other_page_current;
        other_page_current = current;
        page = 1 - page;
        current = restored;
        if (!current || current->page != page) current = first_on_page(page);
        // The button's pressed look marks page 1.
        button->set_state(page == 1 ? vond_image_button::state_down : vond_image_button::state_up);
    }
    // layout runs first so the tabs of the new page have places before show makes them visible.
    layout();
    show(shown != 0);
}
