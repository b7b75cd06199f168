/*
 * Parses the server's group list into at most max_rows members, sizes the window to the height
 * their rows need, and paints each row with draw_member_row and draw_bar. Normal rows are
 * tall_height high and compact rows short_height, both measured from the UI font; the first kind-2
 * member opens a second block after a gap. member_at walks the same row heights to find the member
 * under the mouse for its tooltip, and describe hands the same list to a screen reader.
 */
#include "display/group_display.h"

#include "display/accessible_panel.h"
#include "display/display_host.h"
#include "display/glyph_font.h"
#include "display/colour_themes.h"
#include "runtime/command_words.h"
#include "runtime/debug_log.h"

#include <algorithm>
#include <wx/event.h>

namespace {

const vond_rgb black{0, 0, 0};
const vond_rgb white{255, 255, 255};
const vond_rgb health_body{160, 0, 0}, health_top{255, 64, 128};
const vond_rgb mana_body{0, 64, 160}, mana_top{64, 128, 255};
const vond_rgb move_body{192, 192, 0}, move_top{255, 255, 128};

int at_least(int value, int low) {
    return value < low ? low : value;
}

// Copies from p up to a line feed (and, when stop_at_cr, a carriage return)
// or the end into name; returns the end it stopped at.
const char *copy_name(const char *p, bool stop_at_cr, vond_fixed_string &name) {
    const char *end = p;
    while (*end && *end != '\n' && !(stop_at_cr && *end == '\r'))
        end++;
    name.clear();
    // Names are cut to capacity - 1 characters; the returned end still points past the full name.
    for (const char *c = p; c < end && name.length() < vond_fixed_string::capacity - 1; c++)
        name.append_char(*c);
    return end;
}

// Member names come from the server; tooltips get 7-bit text only.
wxString ascii_text(const char *text) {
    wxString out;
    for (const char *p = text; *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        // Control bytes and bytes above 126 show as '.'.
        out += wxUniChar(c >= 32 && c < 127 ? c : '.');
    }
    return out;
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(vond_group_display, vond_embedded_window)
    EVT_SET_FOCUS(vond_group_display::focus_handler)
    EVT_MOUSE_EVENTS(vond_group_display::mouse_event_handler)
wxEND_EVENT_TABLE()
    // clang-format on

    vond_group_display::vond_group_display(wxWindow *parent, vond_display_host &host, wxWindowID id,
                                           const wxString &name)
    : vond_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE),
      host(host) {
    clear();
    // No font is set yet, so the default heights of 24 and 13 stay and the empty list fits a
    // height of 1.
    update_row_heights();
    vond_accessible_attach(this, [this](vond_accessible_state &state) { describe(state); });
}

void vond_group_display::describe(vond_accessible_state &state) const {
    state.role = vond_accessible_role::list;
    state.name = "Group";
    state.value = std::to_string(members.size()) + (members.size() == 1 ? " member" : " members");
    for (const auto &m : members) {
        auto points = [](const char *name, int value, int max) {
            return std::string(name) + " " + std::to_string(value) + " of " + std::to_string(max);
        };
        state.entries.push_back({vond_accessible_role::list_item, m->name.text(),
                                 points("health", m->hp, m->hp_max) + ", " +
                                     points("mana", m->mana, m->mana_max) + ", " +
                                     points("movement", m->move, m->move_max)});
    }
}

vond_group_display::~vond_group_display() = default;

void vond_group_display::clear() {
    Hide();
    members.clear();
}

std::unique_ptr<vond_group_member> vond_group_display::parse_update_line(const char *line) {
    if (!line || !*line) return nullptr;
    std::unique_ptr<vond_group_member> member(new vond_group_member);
    int32_t *fields[6] = {&member->hp,       &member->hp_max, &member->mana,
                          &member->mana_max, &member->move,   &member->move_max};
    const char *p = line;
    const char *last_number = line;
    for (int i = 0; i < 6; i++) {
        int value = 0;
        // A missing or unreadable value in any of the six places rejects the whole line.
        if (!p || !parse_integer_arg(p, &value)) {
            if (debug_log_level > 1)
                vond_client_debug_printf(
                    "vond_group_display::parse_update_line() - bad value at offset %d.\n", i);
            return nullptr;
        }
        *fields[i] = value;
        last_number = p;
        if (i < 5) p = next_arg(p);
    }
    // The name follows the sixth number after spaces and tabs, on its line.
    p = last_number;
    // Skips the sixth number's own text before the spaces that lead to the name.
    while (*p && *p != ' ' && *p != '\t' && *p != '\n')
        p++;
    while (*p == ' ' || *p == '\t')
        p++;
    if (*p == '-' || *p == '.') {
        member->kind = *p == '-' ? 2 : 1;
        const char *end = copy_name(p + 1, true, member->name);
        // A closing mark is part of the compact syntax, not of the name.
        if (end > p + 1 && (end[-1] == '-' || end[-1] == '.') &&
            member->name.length() == end - (p + 1)) {
            member->name.buf[--member->name.len] = 0;
        }
    } else {
        // Without a mark the name runs to the line feed only, so a carriage return before it stays
        // in the name.
        copy_name(p, false, member->name);
    }
    return member;
}

int vond_group_display::parse_update(const char *data) {
    // The old list is dropped first; when the first line is empty or bad, the display is hidden
    // and its height is left as it was.
    members.clear();
    const char *line = data;
    std::unique_ptr<vond_group_member> member = parse_update_line(line);
    if (!member) {
        Hide();
        return 0;
    }
    // A bad line after the first ends the list, and the members read so far are kept.
    while (member) {
        if (int(members.size()) == max_rows) {
            if (debug_log_level > 1)
                vond_client_debug_printf("vond_group_display::parse_update() - more than %d "
                                         "members, the rest are not shown.\n",
                                         max_rows);
            break;
        }
        members.push_back(std::move(member));
        while (*line && *line != '\n')
            line++;
        if (!*line) break;
        line++;
        member = parse_update_line(line);
    }
    int changed = fit_height();
    // With the group display setting at 0 the members are kept, but the window stays hidden.
    Show(style.group_status_display != 0);
    redraw();
    return changed;
}

int vond_group_display::get_desired_height() const {
    if (members.empty()) return 1;
    int normal = 0, compact = 0;
    for (const auto &m : members)
        (m->kind == 0 ? normal : compact)++;
    // Each row adds one separating pixel and the top outline one more: two normal rows and one
    // compact row at the default 24 and 13 give 2*25 + 14 + 1 = 65, plus 6 because a compact row
    // is present, so 71.
    int height = normal * (tall_height + 1) + compact * (short_height + 1) + 1;
    return compact > 0 ? height + 6 : height;
}

int vond_group_display::fit_height() {
    const int desired = get_desired_height();
    wxRect r = GetRect();
    if (r.height == desired) return 0;
    // In the left-bottom layout the display hangs from its bottom edge; in
    // the text area it always hangs from its top.
    if (placement != 2 && current_layout == 2) r.y += r.height - desired;
    set_size(r.x, r.y, r.width, desired);
    return 1;
}

void vond_group_display::set_ui_font(const vond_glyph_font *font) {
    style.font = font;
    update_row_heights();
}

void vond_group_display::update_row_heights() {
    if (const vond_glyph_font *font = style.font) {
        int w = 0, h = 0;
        // A font 15 pixels high gives short rows of 13 and tall rows of 24, the same as the
        // defaults.
        font->measure_text("Abcdefg", &w, &h);
        short_height = h - 2;
        tall_height = 2 * h - 6;
    }
    fit_height();
    redraw();
}

void vond_group_display::render(vond_bitmap &target) {
    const int W = target.GetWidth();
    const int H = target.GetHeight();
    target.Clear(black);
    const vond_rgb outline = theme_color(slot_panel_outline);
    // Rows start under the 1-pixel outline and are W - 2 wide from x 1, each followed by a 1-pixel
    // gap.
    int y = 1;
    bool second_block = false;
    for (size_t i = 0; i < members.size(); i++) {
        const vond_group_member &m = *members[i];
        // Before the first kind-2 row: only a 3-pixel gap when it is the very first row, otherwise
        // a separator line and 4 pixels.
        if (m.kind == 2 && !second_block) {
            second_block = true;
            if (i == 0) {
                y += 3;
            } else {
                target.DrawLine(2, y + 1, W - 3, y + 1, outline);
                y += 4;
            }
        }
        const int r = m.kind == 0 ? tall_height : short_height;
        draw_member_row(m, style, target, 1, y, W - 2, r, placement);
        y += r + 1;
    }
    target.DrawOutline(outline, W, H);
}

int vond_group_display::member_at(int y) const {
    int at = y - 1;
    bool second_block = false;
    for (size_t i = 0; i < members.size(); i++) {
        const vond_group_member &m = *members[i];
        if (m.kind == 2 && !second_block) {
            second_block = true;
            // A y in the top outline, or in the second block's gap (counted as 3 pixels here),
            // comes out negative and gives -1; with default heights, y 1 to 25 is member 0 and y 0
            // is -1.
            at -= 3;
        }
        const int h = (m.kind == 0 ? tall_height : short_height) + 1;
        if (at < 0) return -1;
        if (at < h) return int(i);
        at -= h;
    }
    return -1;
}

void vond_group_display::focus_handler(wxFocusEvent &event) {
    // When the host does not take the focus, the event is skipped so normal focus handling runs.
    if (!host.transfer_focus_main(this)) event.Skip();
}

void vond_group_display::mouse_event_handler(wxMouseEvent &event) {
    const int i = member_at(event.GetY());
    wxString text;
    if (i >= 0) text = "Status for group member '" + ascii_text(members[i]->name.text()) + "'.";
    show_tooltip(text);
}

void draw_member_row(const vond_group_member &m, const vond_member_row_style &style,
                     vond_bitmap &target, int x, int y, int w, int r, int mode) {
    // Setting 1 (vertical): the bars stacked with the name beside them;
    // 2 (horizontal): the bars side by side under the name.
    const bool stacked = style.group_status_display == 1;
    const int inverted = style.inverted_bars;
    const bool compact = m.kind != 0;
    // Bar length B: a row 158 wide gives (7*158 - 21)/16 - 3 = 64 when stacked, and (158 - 3)/3 -
    // 3 = 48 side by side, where the three bars at x+3, x+54 and x+105 end at x+152.
    const int B = stacked ? std::max(1, (7 * w - 21) / 16 - 3) : std::max(1, (w - 3) / 3 - 3);

    int tw = 0, th = 0;
    const vond_glyph_font *font = style.font;
    if (font) font->measure_text(m.name.text(), &tw, &th);
    int nx = 0, ny = 0;
    // The name goes beside the bars at B+6, centred in the row, for compact rows in the side
    // column and for stacked bars; at the top left for other rows in the side column; otherwise
    // right-aligned, and for compact rows also centred and kept right of the bars.
    if (mode == 1 && compact) {
        nx = B + 6;
        ny = y + (r - th) / 2;
        if (ny <= 0) ny = 1;
    } else if (stacked) {
        nx = B + 6;
        ny = y + (r - th) / 2 + 1;
        if (ny <= 0) ny = 1;
    } else if (mode == 1) {
        nx = 3;
        ny = y;
    } else {
        nx = w - tw;
        ny = y;
        if (compact) {
            ny = at_least(y + (r - th) / 2, 1);
            nx = at_least(nx, B + 6);
        }
    }
    if (font) target.DrawTextTransparent(*font, m.name.text(), nx, ny, white);

    const int bx = x + 3;
    if (compact) {
        // Compact rows show health and movement only, each about half the row: r 13 gives bars 5
        // high at y+1 and y+7.
        const int u = std::max(1, (r - 3) / 2);
        draw_bar(target, m.hp, m.hp_max, bx, y + 1, B, u, mode, inverted, 0, health_body,
                 health_top);
        draw_bar(target, m.move, m.move_max, bx, y + u + 2, B, u, mode, inverted, 0, move_body,
                 move_top);
    } else if (stacked) {
        // Three stacked bars: r 24 gives bars 6 high at y+2, y+9 and y+16.
        const int u = std::max(1, (r - 4) / 3);
        draw_bar(target, m.hp, m.hp_max, bx, y + 2, B, u, mode, inverted, 0, health_body,
                 health_top);
        draw_bar(target, m.mana, m.mana_max, bx, y + u + 3, B, u, mode, inverted, 0, mana_body,
                 mana_top);
        draw_bar(target, m.move, m.move_max, bx, y + 2 * u + 4, B, u, mode, inverted, 0, move_body,
                 move_top);
    } else {
        const int u = std::max(1, r / 4);
        // Side-by-side bars share one top, 1.5 bar heights above the row's end: r 24 gives u 6 and
        // t at y+15.
        const int t = at_least(y + r - 3 * u / 2, 1);
        draw_bar(target, m.hp, m.hp_max, bx, t, B, u, mode, inverted, 1, health_body, health_top);
        draw_bar(target, m.mana, m.mana_max, x + B + 6, t, B, u, mode, inverted, 1, mana_body,
                 mana_top);
        draw_bar(target, m.move, m.move_max, x + 2 * B + 9, t, B, u, mode, inverted, 1, move_body,
                 move_top);
    }
}

void draw_bar(vond_bitmap &target, int value, int max, int x, int y, int L, int H, int mode,
              int inverted, int side_by_side, const vond_rgb &body, const vond_rgb &top) {
    if (value <= 0 && max <= 0) return;
    const int64_t divisor = max < 1 ? 1 : max;
    // Fill f = value*L/max in 64 bits, clamped to 0..L: 150 of 200 over 64 gives 48, and 300 of
    // 200 gives 64; a max of 0 or below divides by 1, so any positive value fills the whole bar.
    const int f = int(std::min<int64_t>(std::max<int64_t>(int64_t(value) * L / divisor, 0), L));
    const vond_rgb shade = side_by_side ? vond_rgb{128, 128, 128} : vond_rgb{64, 64, 64};
    // Side-by-side bars get a grey line through their middle, drawn first so that the body covers
    // it where filled.
    if (side_by_side) target.DrawLine(x + 1, y + H / 2 - 1, x + L - 2, y + H / 2 - 1, shade);

    int a = 0, b = 0;
    bool drawn = true;
    // Mode 1 puts the body at x..x+f-1 (x 10 and f 48 give 10..57), or from x+f-1 to the bar's end
    // when inverted; other modes mirror that about the bar, x+L-f..x+L-1, or x..x+L-f when
    // inverted.
    if (mode == 1 && !inverted) {
        a = x;
        b = x + f - 1;
    } else if (mode == 1) {
        a = x + f - 1;
        b = x + L - 1;
        drawn = a < b;
    } else if (inverted) {
        a = x;
        b = x + L - f;
        drawn = a < b;
    } else {
        a = x + L - f;
        b = x + L - 1;
    }
    if (drawn) {
        target.DrawFilledRectangle(a, y + 1, b, y + H - 2, body);
        target.DrawLine(std::min(a, b), y, std::max(a, b), y, top);
    }
    // The top pixel at the fill edge is blacked out to mark it.
    const int boundary = mode == 1 ? x + f - 1 : x + L - f;
    target.SetPixel(boundary, y, black);

    // Stacked and compact bars get shaded edges on one side and along the bottom, and nothing
    // more.
    if (!side_by_side) {
        if (mode == 1) {
            if (!inverted)
                target.DrawLine(x - 1, y - 1, x - 1, y + H - 1, shade);
            else
                target.DrawLine(x + L - 1, y, x + L - 1, y + H - 1, shade);
            target.DrawLine(x, y + H - 1, x + L - 2, y + H - 1, shade);
        } else if (inverted) {
            target.DrawLine(x - 1, y, x - 1, y + H - 1, shade);
            target.DrawLine(x, y + H - 1, x + L - 1, y + H - 1, shade);
        } else {
            target.DrawLine(x + L, y - 1, x + L, y + H - 1, shade);
            target.DrawLine(x + 1, y + H - 1, x + L - 1, y + H - 1, shade);
        }
        return;
    }
    // Side-by-side bars also black out a pixel near the bottom, at the fill edge, or when inverted
    // at the bar's right end in mode 1 and its left end otherwise, and get shaded edges on both
    // sides.
    const int mark = !inverted ? boundary : (mode == 1 ? x + L - 1 : x);
    target.SetPixel(mark, y + H - 2, black);
    if (mode == 1) {
        target.DrawLine(x - 1, y - 1, x - 1, y + H - 1, shade);
        target.DrawLine(x + L - 1, y - 1, x + L - 1, y + H - 1, shade);
    } else {
        target.DrawLine(x, y - 1, x, y + H - 1, shade);
        const int end = inverted ? x + L : x + L - 1;
        target.DrawLine(end, y - 1, end, y + H - 1, shade);
    }
}
