/*
 * Draws the vitals bar: health, mana and movement bars with labels and hundred-point ticks, an
 * enemy bar, and an experience bar of up to eight stacked segments. layout must run before render.
 * It turns the client size, the font and the show_ flags into the positions, widths, rows and
 * label_style that render and tooltip_at read. In modes 1 and 2, render hands drawing to the group
 * display's member row and layout does nothing.
 */
#include "display/stats_bar.h"

#include "display/accessible_panel.h"
#include "display/glyph_font.h"
#include "display/group_display.h"
#include "display/colour_themes.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <wx/event.h>

namespace {

const vond_rgb black{0, 0, 0};
const vond_rgb white{255, 255, 255};

struct bar_colours {
    vond_rgb body, edge;
};
const bar_colours health_colours{{128, 0, 0}, {255, 32, 32}};
const bar_colours mana_colours{{0, 64, 160}, {64, 96, 255}};
const bar_colours move_colours{{160, 160, 0}, {255, 255, 64}};
const bar_colours enemy_colours{{128, 64, 32}, {255, 128, 64}};

// Label templates of styles 0, 1 and 2: health, mana, movement, experience.
const char *const label_templates[3][4] = {
    {" hp:0000/0000   ", " mana:0000/0000   ", " move:0000/0000   ", " exp: FULL "},
    {" hp:0000/0000 ", " mn:0000/0000 ", " mv:0000/0000 ", " xp: FULL"},
    {" hp:0000  ", " mn:0000  ", " mv:0000  ", " xp: FULL"},
};

// Rounds up; this holds for a non-negative a and a positive b, as draw_point_ticks passes.
int ceil_div(int64_t a, int64_t b) {
    return int((a + b - 1) / b);
}

// min(width, width * value / max): a maximum below 1 counts as 1, a
// negative result as 0.
int filled_width(int value, int max, int width) {
    // For example, value 50 of max 200 on width 80 gives 20, and 300 of 200 is capped at 80.
    const int64_t divisor = max < 1 ? 1 : max;
    return int(std::max<int64_t>(0, std::min<int64_t>(width, int64_t(width) * value / divisor)));
}

// The frame of a value bar and, for f above 0, its filled part.
void draw_value_bar(vond_bitmap &target, int x, int y, int w, int h, int f,
                    const bar_colours &colours) {
    // The frame has two side lines around a w-wide interior and a line across the middle, which
    // shows only where the bar is unfilled.
    target.DrawLine(x, y, x, y + h + 1, white);
    target.DrawLine(x + w + 1, y, x + w + 1, y + h + 1, white);
    target.DrawLine(x, y + 1 + h / 2, x + w, y + 1 + h / 2, white);
    if (f <= 0) return;
    // The fill covers columns x + 1 to x + f with brighter top and bottom edges. A partial fill
    // gets its two end corners blacked out.
    target.DrawFilledRectangle(x + 1, y + 1, x + f, y + h, colours.body);
    target.DrawLine(x + 1, y + 1, x + f, y + 1, colours.edge);
    target.DrawLine(x + 1, y + h, x + f, y + h, colours.edge);
    if (f < w) {
        target.SetPixel(x + f, y + 1, black);
        target.SetPixel(x + f, y + h, black);
    }
}

} // namespace

void draw_point_ticks(vond_bitmap &target, int value, int max, int x, int width, int bars_y,
                      int bar_height, const vond_rgb &edge, const vond_rgb &body) {
    if (max <= 100 || width <= 0) return;
    const int mid = bars_y + bar_height / 2;
    for (int c = 0; c < width; c++) {
        // The multiples i of 100 (100 <= i < max) with i * width / max == c.
        int64_t lo = std::max<int64_t>(ceil_div(int64_t(c) * max, width), 100);
        int64_t hi = std::min<int64_t>(ceil_div(int64_t(c + 1) * max, width), max);
        const int64_t first = (lo + 99) / 100 * 100;
        if (first >= hi) continue;
        const int64_t last = (hi - 1) / 100 * 100;
        // A reached hundred marks a pixel above and below the bar in its colours. A hundred still
        // above value gets a white three-pixel mark across the middle. One column can get both.
        if (first <= value) {
            target.SetPixel(x + c, bars_y - 1, edge);
            target.SetPixel(x + c, bars_y + bar_height + 1, body);
        }
        if (last > value) target.DrawLine(x + c, mid + 1, x + c, mid - 1, white);
    }
}

// clang-format off
wxBEGIN_EVENT_TABLE(vond_stats_bar, vond_bar_base)
    EVT_MOUSE_EVENTS(vond_stats_bar::mouse_event_handler)
wxEND_EVENT_TABLE()
    // clang-format on

    vond_stats_bar::vond_stats_bar(wxWindow *parent, vond_display_host &host, wxWindowID id,
                                   const wxString &name)
    : vond_bar_base(parent, host, id, name) {
    reset();
    vond_accessible_attach(this, [this](vond_accessible_state &state) { describe(state); });
}

void vond_stats_bar::describe(vond_accessible_state &state) const {
    state.role = vond_accessible_role::status_bar;
    state.name = "Vitals";
    auto points = [&](const char *name, int value, int max) {
        // A negative value, as reset leaves it, means unknown and is left out.
        if (value < 0) return;
        state.entries.push_back({vond_accessible_role::progress_bar, name,
                                 std::to_string(value) + " of " + std::to_string(max)});
    };
    points("Health", hp, hp_max);
    points("Mana", mana, mana_max);
    points("Movement", move, move_max);
    if (exp[0] > 0) {
        char text[32];
        // exp[0] is in tenths of a percent, so 537 reads "53.7%".
        snprintf(text, sizeof text, "%d.%d%%", exp[0] / 10, exp[0] % 10);
        state.entries.push_back({vond_accessible_role::progress_bar, "Experience", text});
    }
    if (enemy_percent >= 0)
        state.entries.push_back(
            {vond_accessible_role::progress_bar, "Enemy",
             std::string(enemy_name.text()) + ", " + std::to_string(enemy_percent) + "%"});
    // Joins the entries into one summary, e.g. "Health 50 of 100, Mana 20 of 40".
    for (const vond_accessible_entry &entry : state.entries)
        state.value += (state.value.empty() ? "" : ", ") + entry.name + " " + entry.value;
}

void vond_stats_bar::reset() {
    hp = mana = move = -1;
    hp_max = mana_max = move_max = 1;
    enemy_percent = -1;
    enemy_name.assign("(no enemy)");
    std::fill(exp, exp + 8, 0);
    Hide();
}

void vond_stats_bar::sort_exp_values() {
    // Sorted largest first, so exp[0] is the value the label and describe show, and zeros fall
    // behind the positive values where render's loop stops.
    std::sort(exp, exp + 8, std::greater<int32_t>());
}

void vond_stats_bar::update(bool) {
    layout();
}

void vond_stats_bar::layout() {
    if (mode != 0) return;
    int W = 0, H = 0;
    GetClientSize(&W, &H);
    const vond_glyph_font *font = ui_font;
    int th = 0;
    auto width_of = [&](const char *text) {
        int w = 0, h = 0;
        if (font) font->measure_text(text, &w, &h);
        // th keeps the height of the last text measured (0 without a font), and the row code below
        // centres text with it.
        th = h;
        return w;
    };

    // Lays out the first `bars` bars side by side with the widest label style
    // that leaves each bar more than W / share; the short labels otherwise.
    int *const bar_x[4] = {&hp_x, &mana_x, &move_x, &exp_x};
    auto fit = [&](int bars, int share) {
        for (int style = 0; style < 3; style++) {
            int w[4], labels = 0;
            for (int i = 0; i < bars; i++)
                labels += w[i] = width_of(label_templates[style][i]);
            // Bars share what the labels and margins leave. For example, W = 800 with four labels
            // 480 wide gives t = 75, not above 80, so a shorter style is tried.
            const int t = (W - labels - 20) / bars;
            if (t > W / share) {
                label_style = style;
                bar_width = t;
                *bar_x[0] = 10;
                for (int i = 1; i < bars; i++)
                    *bar_x[i] = *bar_x[i - 1] + t + w[i - 1];
                return;
            }
        }
        // Style 3 draws no labels; bars are at least 15 wide and 10 pixels apart.
        label_style = 3;
        bar_width = (W - 50) / bars;
        if (bar_width < 15) bar_width = 15;
        for (int i = 0; i < bars; i++)
            *bar_x[i] = 10 + i * (bar_width + 10);
    };

    if (show_points && show_exp && !show_enemy) {
        fit(4, 10);
    } else if (show_exp && !show_points && !show_enemy) {
        bar_width = 2 * W / 3;
        exp_x = 10;
        // This only measures, to set th; style 3 is measured as style 1.
        width_of(label_templates[label_style < 3 ? label_style : 1][3]);
    } else {
        fit(3, 7);
        exp_x = move_x;
    }

    if (show_enemy && show_points) {
        // Two rows of quarter-height bars, one per half, with text centred in each. For example, H
        // = 40 and th = 12 put the top row at 5, the bars at 25, and the texts at 4 and 24.
        bar_height = H / 4;
        top_row_y = H / 8;
        bars_y = H / 8 + H / 2;
        enemy_text_y = (H / 2 - th) / 2;
        text_y = enemy_text_y + H / 2;
    } else {
        bar_height = H / 2;
        // One half-height row: the top row and the bar row coincide.
        top_row_y = bars_y = H / 4;
        text_y = enemy_text_y = (H - th) / 2;
    }
}

void vond_stats_bar::render(vond_bitmap &target) {
    const int W = target.GetWidth();
    const int H = target.GetHeight();
    target.Clear(black);
    // Modes 1 and 2 draw one member row inside a one-pixel inset, then outline it.
    if (mode == 1 || mode == 2) {
        vond_group_member row;
        row.hp = hp, row.hp_max = hp_max;
        row.mana = mana, row.mana_max = mana_max;
        row.move = move, row.move_max = move_max;
        row.name.assign("Health");
        // The group settings' own defaults: the client shows only mode 0.
        vond_member_row_style style;
        style.font = ui_font;
        draw_member_row(row, style, target, 1, 1, W - 2, H - 2, mode);
        target.DrawOutline(theme_color(slot_panel_outline), W, H);
        return;
    }
    if (border_mask) draw_border(target, W, H);

    const int t = bar_width;
    const vond_glyph_font *font = ui_font;
    char text[64];
    // Labels need a font and a style from 0 to 2; each is drawn one pixel right of its bar.
    if (font && label_style <= 2) {
        if (show_points) {
            static const char *const formats[3][3] = {
                {" hp:%4d/%d", " mana:%4d/%d", " move:%4d/%d"},
                {" hp:%4d/%d", " mn:%4d/%d", " mv:%4d/%d"},
                {" hp:%4d", " mn:%4d", " mv:%4d"},
            };
            const int values[3][2] = {{hp, hp_max}, {mana, mana_max}, {move, move_max}};
            const int xs[3] = {hp_x, mana_x, move_x};
            for (int i = 0; i < 3; i++) {
                snprintf(text, sizeof text, formats[label_style][i], values[i][0], values[i][1]);
                target.DrawTextTransparent(*font, text, xs[i] + t + 1, text_y, white);
            }
        }
        if (show_exp) {
            const char *word = label_style == 0 ? "exp" : "xp";
            // This is the whole percent: 1000 tenths or more shows FULL, and a negative value
            // shows 0%.
            const int p = exp[0] / 10;
            if (p >= 100)
                snprintf(text, sizeof text, " %s: FULL", word);
            else
                snprintf(text, sizeof text, " %s: %d%%", word, p < 0 ? 0 : p);
            // With the enemy shown, this label moves to the top row's text line.
            target.DrawTextTransparent(*font, text, exp_x + t + 1,
                                       show_enemy ? enemy_text_y : text_y, white);
        }
    }
    if (font && show_enemy) {
        vond_fixed_string label;
        label.append(" ");
        label.append(enemy_name.text());
        target.DrawTextTransparent(*font, label.text(), hp_x + t + 1, enemy_text_y, white);
    }

    if (show_points) {
        const int values[3][2] = {{hp, hp_max}, {mana, mana_max}, {move, move_max}};
        const int xs[3] = {hp_x, mana_x, move_x};
        const bar_colours *colours[3] = {&health_colours, &mana_colours, &move_colours};
        for (int i = 0; i < 3; i++) {
            // Frames start one pixel up and left, so the fill begins at xs[i], bars_y.
            draw_value_bar(target, xs[i] - 1, bars_y - 1, t, bar_height,
                           filled_width(values[i][0], values[i][1], t), *colours[i]);
            draw_point_ticks(target, values[i][0], values[i][1], xs[i], t, bars_y, bar_height,
                             colours[i]->edge, colours[i]->body);
        }
    }
    if (show_enemy)
        draw_value_bar(target, hp_x - 1, top_row_y - 1, t, bar_height,
                       filled_width(enemy_percent, 100, t), enemy_colours);
    if (show_exp) {
        draw_value_bar(target, exp_x - 1, top_row_y - 1, t, bar_height, 0, health_colours);
        for (int k = 0; k < 8 && exp[k] != 0; k++) {
            // Each later segment is drawn over the earlier ones in a brighter purple (capped at
            // 192, edge 255 from k = 4). After sorting, no later segment is longer, so all stay
            // visible. A segment's width is exp[k] thousandths of t.
            const int c = std::min(48 + 32 * k, 192);
            const int e = c >= 160 ? 255 : c + 96;
            const int m = int(std::min<int64_t>(t, int64_t(exp[k]) * t / 1000));
            if (m <= 0) continue;
            const int right = exp_x + m - 1;
            const int bottom = top_row_y + bar_height - 1;
            target.DrawFilledRectangle(exp_x, top_row_y, right, bottom, vond_rgb{c, 0, c});
            target.DrawLine(exp_x, top_row_y, right, top_row_y, vond_rgb{e, 0, e});
            target.DrawLine(exp_x, bottom, right, bottom, vond_rgb{e, 0, e});
        }
    }
}

const char *vond_stats_bar::tooltip_at(int x, int y) const {
    auto over = [&](int bar_x, int row_y) {
        // Edges count as inside; the first bar listed below that holds the point gives the tip.
        return x >= bar_x && x <= bar_x + bar_width && y >= row_y && y <= row_y + bar_height;
    };
    if (show_points) {
        if (over(hp_x, bars_y)) return "Your current health.";
        if (over(mana_x, bars_y)) return "Your current mana.";
        if (over(move_x, bars_y)) return "Your current movement.";
    }
    if (show_enemy && over(hp_x, top_row_y)) return "Your current enemy's health.";
    if (show_exp && over(exp_x, top_row_y))
        return "Your accumulated experience towards your next level.";
    return nullptr;
}

void vond_stats_bar::mouse_event_handler(wxMouseEvent &event) {
    const char *tip = tooltip_at(event.GetX(), event.GetY());
    // Outside every bar, show_tooltip gets an empty string.
    show_tooltip(tip ? wxString(tip) : wxString());
}
