/*
 * Makes custom-drawn GTK panels readable by screen readers through ATK. vond_accessible_attach
 * stores a describer for a widget and switches that widget class's accessible type to
 * VondPanelAccessible. When a reader first asks for the object, panel_initialize keeps it, and
 * refresh compares the describer's state with what was last said. refresh reports only the
 * differences and keeps one VondEntryAccessible per entry after the toolkit's own children.
 * vond_accessible_changed batches refreshes into one 20 ms tick, and the step calls move an entry
 * focus. vond_accessible_hide_text replaces a text control type's ATK text calls so that controls
 * marked hidden read as stars.
 */
#include "display/accessible_panel.h"

#include "display/toolkit_text.h"
#include "runtime/debug_log.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <wx/window.h>

namespace {

// One record per attached widget, keyed by the widget in records(). describe may be empty, and
// refresh then does nothing.
struct panel_record {
    vond_accessible_describer describe;
    // The widget's ATK object once a reader asked for it; owned by the toolkit.
    AtkObject *accessible = nullptr;
    // What the bus was last told.
    vond_accessible_state said;
    // One object per entry, owned here.
    std::vector<AtkObject *> entries;
    // The entry the keys picked, or -1.
    int focused_entry = -1;
    // True while the widget waits in pending_widgets, so one tick queues it only once.
    bool pending = false;

    // Drops the references taken by g_object_new in refresh; erasing the record from records()
    // runs this.
    ~panel_record() {
        for (AtkObject *entry : entries)
            g_object_unref(entry);
    }
};

// A function-local static, so the map is built on first use.
std::unordered_map<GtkWidget *, std::unique_ptr<panel_record>> &records() {
    static std::unordered_map<GtkWidget *, std::unique_ptr<panel_record>> map;
    return map;
}
// The widgets waiting for the next flush. forget takes a widget out again when its record goes.
std::vector<GtkWidget *> pending_widgets;
// The GLib source id of the scheduled flush, or 0 when none is scheduled.
guint flush_source = 0;

panel_record *record_of(GtkWidget *widget) {
    auto found = records().find(widget);
    return found == records().end() ? nullptr : found->second.get();
}

AtkRole atk_role_of(vond_accessible_role role) {
    switch (role) {
    case vond_accessible_role::panel:
        return ATK_ROLE_PANEL;
    case vond_accessible_role::push_button:
        return ATK_ROLE_PUSH_BUTTON;
    case vond_accessible_role::text:
        return ATK_ROLE_TEXT;
    case vond_accessible_role::label:
        return ATK_ROLE_LABEL;
    case vond_accessible_role::list:
        return ATK_ROLE_LIST;
    case vond_accessible_role::list_item:
        return ATK_ROLE_LIST_ITEM;
    case vond_accessible_role::status_bar:
        return ATK_ROLE_STATUSBAR;
    case vond_accessible_role::progress_bar:
        return ATK_ROLE_PROGRESS_BAR;
    case vond_accessible_role::image:
        return ATK_ROLE_IMAGE;
    case vond_accessible_role::canvas:
        return ATK_ROLE_CANVAS;
    }
    // Reached only for a value outside the enum, which then reads as a panel.
    return ATK_ROLE_PANEL;
}

// Server text as the display shows it, and valid UTF-8 for the toolkit.
std::string bus_text(const std::string &text) {
    return std::string(wx_string_from_8bit(text.data(), int(text.size())).utf8_str());
}

} // namespace

// An entry of a panel (a group member, one bar): a plain object under the
// panel's own, shown while the panel is.
struct VondEntryAccessible {
    // The parent comes first, as GObject requires, so an AtkObject pointer to an entry can be cast
    // to this struct.
    AtkObject parent;
    // The entry's position among all of the panel's children, counting the toolkit's own children.
    // panel_ref_child rewrites it on every lookup.
    int index;
    bool focused;
};
struct VondEntryAccessibleClass {
    AtkObjectClass parent_class;
};
G_DEFINE_TYPE(VondEntryAccessible, vond_entry_accessible, ATK_TYPE_OBJECT)

static gint entry_index_in_parent(AtkObject *object) {
    return reinterpret_cast<VondEntryAccessible *>(object)->index;
}

// Every entry is focusable, enabled, sensitive, visible and showing; only the entry the keys
// picked is focused. The set is returned as a new reference for the caller.
static AtkStateSet *entry_ref_state_set(AtkObject *object) {
    AtkStateSet *set = atk_state_set_new();
    atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
    if (reinterpret_cast<VondEntryAccessible *>(object)->focused)
        atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
    return set;
}

static void vond_entry_accessible_class_init(VondEntryAccessibleClass *klass) {
    AtkObjectClass *atk = ATK_OBJECT_CLASS(klass);
    atk->get_index_in_parent = entry_index_in_parent;
    atk->ref_state_set = entry_ref_state_set;
}

static void vond_entry_accessible_init(VondEntryAccessible *entry) {
    entry->index = 0;
    entry->focused = false;
}

// The ATK object of every plain toolkit window (the custom-drawn panels):
// the container's, with the attached panel's entries after its children.
struct VondPanelAccessible {
    GtkContainerAccessible parent;
};
struct VondPanelAccessibleClass {
    GtkContainerAccessibleClass parent_class;
};
// Besides the type, this defines vond_panel_accessible_parent_class, which the calls below use to
// reach the container's own behaviour.
G_DEFINE_TYPE(VondPanelAccessible, vond_panel_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE)

namespace {

// Null when the object no longer has a widget, or when its widget was never attached.
panel_record *record_of(AtkObject *object) {
    GtkWidget *widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
    return widget ? record_of(widget) : nullptr;
}

// Counts the container's real children only; the entries are numbered after them.
int toolkit_children(AtkObject *object) {
    return ATK_OBJECT_CLASS(vond_panel_accessible_parent_class)->get_n_children(object);
}

// With was null, as for a new object, all three fields are set. Otherwise only the changed ones
// are set, so the bus hears only real changes. value goes out as the ATK description.
void set_entry(AtkObject *object, const vond_accessible_entry &now,
               const vond_accessible_entry *was) {
    if (!was || now.role != was->role) atk_object_set_role(object, atk_role_of(now.role));
    if (!was || now.name != was->name) atk_object_set_name(object, now.name.c_str());
    if (!was || now.value != was->value) atk_object_set_description(object, now.value.c_str());
}

// Asks the panel what it shows and tells the bus what changed.
void refresh(panel_record &record) {
    // Before a reader has asked (no accessible yet) or without a describer, there is nothing to
    // tell.
    AtkObject *accessible = record.accessible;
    if (!accessible || !record.describe) return;
    vond_accessible_state now;
    record.describe(now);
    now.name = bus_text(now.name);
    now.value = bus_text(now.value);
    for (vond_accessible_entry &entry : now.entries) {
        entry.name = bus_text(entry.name);
        entry.value = bus_text(entry.value);
    }
    vond_accessible_state &was = record.said;
    // The live role is checked too, so a role changed elsewhere is put back even when the state
    // did not change.
    if (now.role != was.role || atk_object_get_role(accessible) != atk_role_of(now.role))
        atk_object_set_role(accessible, atk_role_of(now.role));
    if (now.name != was.name) atk_object_set_name(accessible, now.name.c_str());
    if (now.value != was.value) atk_object_set_description(accessible, now.value.c_str());

    // Entries present in both states are updated in place and keep their objects.
    const size_t kept = std::min(now.entries.size(), was.entries.size());
    for (size_t i = 0; i < kept; i++)
        set_entry(record.entries[i], now.entries[i], &was.entries[i]);
    const int first = toolkit_children(accessible);
    // A focused index past the new count is dropped before the surplus entries are removed.
    if (record.focused_entry >= int(now.entries.size())) record.focused_entry = -1;
    // Entries are removed from the end, and each signal carries the removed entry's position. For
    // example, with 2 toolkit children and 5 entries cut to 3, the removals report 6, then 5.
    while (record.entries.size() > now.entries.size()) {
        AtkObject *gone = record.entries.back();
        record.entries.pop_back();
        g_signal_emit_by_name(accessible, "children-changed::remove",
                              first + int(record.entries.size()), gone);
        g_object_unref(gone);
    }
    // New entries take the next positions. With 2 toolkit children, the fourth entry (i = 3) gets
    // index 5.
    while (record.entries.size() < now.entries.size()) {
        const size_t i = record.entries.size();
        AtkObject *entry = ATK_OBJECT(g_object_new(vond_entry_accessible_get_type(), nullptr));
        reinterpret_cast<VondEntryAccessible *>(entry)->index = first + int(i);
        atk_object_set_parent(entry, accessible);
        set_entry(entry, now.entries[i], nullptr);
        record.entries.push_back(entry);
        g_signal_emit_by_name(accessible, "children-changed::add", first + int(i), entry);
    }
    // The state just told becomes the baseline for the next comparison.
    was = std::move(now);
}

gboolean flush_pending(gpointer) {
    // Cleared first, so a change that arrives during the refreshes schedules a new tick.
    flush_source = 0;
    std::vector<GtkWidget *> widgets;
    // Swapping out the list means widgets queued during these refreshes wait for the next tick.
    // Widgets whose record has gone are skipped.
    widgets.swap(pending_widgets);
    for (GtkWidget *widget : widgets)
        if (panel_record *record = record_of(widget)) {
            record->pending = false;
            refresh(*record);
        }
    // One-shot: the timer ends after a single flush.
    return G_SOURCE_REMOVE;
}

// Erasing the record runs its destructor, which drops the entry objects. The widget also leaves
// the pending list, so a flush never reaches it.
void forget(GtkWidget *widget) {
    records().erase(widget);
    pending_widgets.erase(std::remove(pending_widgets.begin(), pending_widgets.end(), widget),
                          pending_widgets.end());
}

void widget_destroyed(GtkWidget *widget, gpointer) {
    forget(widget);
}

// The window's widget that takes the focus: the one a reader reads.
GtkWidget *focus_widget(wxWindow *window) {
    // GetConnectWidget gives the inner widget that takes focus, not the outer one; null for no
    // window.
    return window ? window->GetConnectWidget() : nullptr;
}

} // namespace

// The container initializes first. Then, if the widget is attached, the record keeps the object
// and the first refresh builds the entries.
static void panel_initialize(AtkObject *object, gpointer data) {
    ATK_OBJECT_CLASS(vond_panel_accessible_parent_class)->initialize(object, data);
    if (panel_record *record = record_of(object)) {
        record->accessible = object;
        refresh(*record);
    }
}

static gint panel_n_children(AtkObject *object) {
    panel_record *record = record_of(object);
    return toolkit_children(object) + (record ? int(record->entries.size()) : 0);
}

// Indexes below the toolkit's count go to the container, and later ones to the entries; an index
// past the end gives null. The entry's index is refreshed here, because the toolkit's child count
// can change after the entry was made. The returned entry carries a new reference.
static AtkObject *panel_ref_child(AtkObject *object, gint i) {
    const int own = toolkit_children(object);
    if (i < own) return ATK_OBJECT_CLASS(vond_panel_accessible_parent_class)->ref_child(object, i);
    panel_record *record = record_of(object);
    if (!record || i - own >= int(record->entries.size())) return nullptr;
    AtkObject *entry = record->entries[i - own];
    reinterpret_cast<VondEntryAccessible *>(entry)->index = i;
    return ATK_OBJECT(g_object_ref(entry));
}

static void vond_panel_accessible_class_init(VondPanelAccessibleClass *klass) {
    AtkObjectClass *atk = ATK_OBJECT_CLASS(klass);
    atk->initialize = panel_initialize;
    atk->get_n_children = panel_n_children;
    atk->ref_child = panel_ref_child;
}

static void vond_panel_accessible_init(VondPanelAccessible *) {}

// Anything without a widget, or any widget that is not a container, is ignored.
void vond_accessible_attach(wxWindow *window, vond_accessible_describer describe) {
    GtkWidget *widget = focus_widget(window);
    if (!widget || !GTK_IS_CONTAINER(widget)) return;
    // Every plain window of the toolkit shares one widget type; its objects
    // are made when a reader first asks, so from here on they are ours.
    static GType panel_type = 0;
    // The class's accessible type is only set when this widget's type differs from the one last
    // seen, so repeated attaches do not set it again.
    if (panel_type != G_OBJECT_TYPE(widget)) {
        panel_type = G_OBJECT_TYPE(widget);
        gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(widget),
                                             vond_panel_accessible_get_type());
    }
    // Indexing creates an empty slot on first use. Only then is a record made and the destroy
    // handler connected; a repeat attach only replaces the describer.
    std::unique_ptr<panel_record> &record = records()[widget];
    if (!record) {
        record.reset(new panel_record);
        g_signal_connect(widget, "destroy", G_CALLBACK(widget_destroyed), nullptr);
    }
    record->describe = std::move(describe);
}

bool vond_accessible_attached(wxWindow *window) {
    return record_of(focus_widget(window)) != nullptr;
}

namespace {

// Picking the same entry again does nothing. The old entry is unfocused only if it is still in
// range, and -1 just clears. Any other index must lie within entries.
void focus_entry(panel_record &record, int index) {
    if (record.focused_entry == index) return;
    if (record.focused_entry >= 0 && record.focused_entry < int(record.entries.size())) {
        AtkObject *was = record.entries[size_t(record.focused_entry)];
        reinterpret_cast<VondEntryAccessible *>(was)->focused = false;
        atk_object_notify_state_change(was, ATK_STATE_FOCUSED, FALSE);
    }
    record.focused_entry = index;
    if (index < 0) return;
    AtkObject *now = record.entries[size_t(index)];
    reinterpret_cast<VondEntryAccessible *>(now)->focused = true;
    // What a reader follows in a list: the active child, then its focus.
    g_signal_emit_by_name(record.accessible, "active-descendant-changed", now);
    atk_object_notify_state_change(now, ATK_STATE_FOCUSED, TRUE);
}

} // namespace

bool vond_accessible_step_entry(wxWindow *window, int step) {
    panel_record *record = record_of(focus_widget(window));
    if (!record || !record->accessible) return false;
    // The entries as the panel shows them now, not as a tick ago.
    refresh(*record);
    const int count = int(record->entries.size());
    if (count == 0) return false;
    // The first step from no focus lands at an end, and later steps are clamped. For example, with
    // 4 entries and nothing focused, +1 gives 0 and -1 gives 3; with entry 3 focused, +1 gives 4,
    // which is clamped to 3.
    int next =
        record->focused_entry < 0 ? (step > 0 ? 0 : count - 1) : record->focused_entry + step;
    next = std::max(0, std::min(count - 1, next));
    focus_entry(*record, next);
    return true;
}

void vond_accessible_clear_entry_focus(wxWindow *window) {
    if (panel_record *record = record_of(focus_widget(window))) focus_entry(*record, -1);
}

// The destroy handler is disconnected before the record goes, so it cannot fire for a widget this
// code has forgotten.
void vond_accessible_detach(wxWindow *window) {
    GtkWidget *widget = focus_widget(window);
    if (!widget || !record_of(widget)) return;
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(widget_destroyed),
                                         nullptr);
    forget(widget);
}

void vond_accessible_changed(wxWindow *window) {
    panel_record *record = record_of(focus_widget(window));
    // Ignored until a reader has asked for the object; pending keeps the widget queued once per
    // tick.
    if (!record || !record->accessible || record->pending) return;
    record->pending = true;
    pending_widgets.push_back(focus_widget(window));
    // One tick gathers every change before the bus hears of it.
    if (!flush_source) flush_source = g_timeout_add(20, flush_pending, nullptr);
}

// A null name is told as an empty name.
void vond_accessible_name(wxWindow *window, const char *name) {
    GtkWidget *widget = focus_widget(window);
    if (!widget) return;
    atk_object_set_name(gtk_widget_get_accessible(widget), bus_text(name ? name : "").c_str());
}

void vond_accessible_dialog(wxWindow *window) {
    // GetHandle gives the top-level widget, which carries the dialog role, rather than the focus
    // widget.
    GtkWidget *widget = window ? window->GetHandle() : nullptr;
    if (widget) atk_object_set_role(gtk_widget_get_accessible(widget), ATK_ROLE_DIALOG);
}

namespace {

// The text controls whose text the bus hears as stars.
std::unordered_set<GtkWidget *> &hidden_widgets() {
    static std::unordered_set<GtkWidget *> set;
    return set;
}

void hidden_widget_destroyed(GtkWidget *widget, gpointer) {
    hidden_widgets().erase(widget);
}

bool is_hidden(AtkText *text) {
    // Objects that are not toolkit accessibles are never hidden.
    if (!GTK_IS_ACCESSIBLE(text)) return false;
    GtkWidget *widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(text));
    return widget && hidden_widgets().count(widget);
}

// The same number of characters, each a star.
gchar *as_stars(gchar *text) {
    // The original buffer is freed and a new one holds one star per character, not per byte. For
    // example, "héllo" is 6 bytes but 5 characters, so it becomes "*****".
    if (!text) return text;
    const glong n = g_utf8_strlen(text, -1);
    g_free(text);
    return g_strnfill(gsize(n), '*');
}

// The toolkit's own text calls of the control's accessible type, each of
// which the stand-ins below pass through unless the control is hidden.
AtkTextIface original_text;
// The single interface that was patched; null until the first control is hidden.
AtkTextIface *patched_text = nullptr;

gchar *hidden_get_text(AtkText *text, gint start, gint end) {
    gchar *out = original_text.get_text(text, start, end);
    return is_hidden(text) ? as_stars(out) : out;
}

using boundary_call = gchar *(*)(AtkText *, gint, AtkTextBoundary, gint *, gint *);
// One instance per boundary call; the member pointer picks which saved original is called.
template <boundary_call AtkTextIface::*call>
gchar *hidden_boundary_text(AtkText *text, gint offset, AtkTextBoundary boundary, gint *start,
                            gint *end) {
    gchar *out = (original_text.*call)(text, offset, boundary, start, end);
    return is_hidden(text) ? as_stars(out) : out;
}

gchar *hidden_string_at_offset(AtkText *text, gint offset, AtkTextGranularity granularity,
                               gint *start, gint *end) {
    gchar *out = original_text.get_string_at_offset(text, offset, granularity, start, end);
    return is_hidden(text) ? as_stars(out) : out;
}

gunichar hidden_character_at_offset(AtkText *text, gint offset) {
    const gunichar c = original_text.get_character_at_offset(text, offset);
    // A zero character is passed through, so the end of the text still reads as the end.
    return is_hidden(text) && c ? gunichar('*') : c;
}

gchar *hidden_selection(AtkText *text, gint selection, gint *start, gint *end) {
    gchar *out = original_text.get_selection(text, selection, start, end);
    return is_hidden(text) ? as_stars(out) : out;
}

// The stand-ins go into the accessible type's text calls once; every
// control of that type then passes through them.
bool patch_text_calls(AtkObject *accessible) {
    // The interface belongs to the class, so patching it changes every object of that type.
    AtkTextIface *iface = static_cast<AtkTextIface *>(
        g_type_interface_peek(G_OBJECT_GET_CLASS(accessible), ATK_TYPE_TEXT));
    if (!iface || !iface->get_text) return false;
    // Only one interface is ever patched; a control of another accessible type returns false and
    // cannot be hidden.
    if (patched_text) return patched_text == iface;
    // The originals are saved before any call is replaced. A call that is absent stays absent.
    original_text = *iface;
    patched_text = iface;
    iface->get_text = hidden_get_text;
    if (iface->get_text_after_offset)
        iface->get_text_after_offset = hidden_boundary_text<&AtkTextIface::get_text_after_offset>;
    if (iface->get_text_at_offset)
        iface->get_text_at_offset = hidden_boundary_text<&AtkTextIface::get_text_at_offset>;
    if (iface->get_text_before_offset)
        iface->get_text_before_offset = hidden_boundary_text<&AtkTextIface::get_text_before_offset>;
    if (iface->get_string_at_offset) iface->get_string_at_offset = hidden_string_at_offset;
    if (iface->get_character_at_offset) iface->get_character_at_offset = hidden_character_at_offset;
    if (iface->get_selection) iface->get_selection = hidden_selection;
    return true;
}

} // namespace

void vond_accessible_hide_text(wxWindow *window, int hidden) {
    GtkWidget *widget = focus_widget(window);
    if (!widget) return;
    AtkObject *accessible = gtk_widget_get_accessible(widget);
    // Only a change of state is acted on, so repeating the same call does nothing.
    const bool was = hidden_widgets().count(widget) != 0;
    if (hidden && !was) {
        if (!patch_text_calls(accessible)) {
            if (debug_log_level > 0)
                vond_client_debug_printf(
                    "Warning in vond_accessible_hide_text(), the text control's "
                    "accessible object has no text calls of the kind known; a "
                    "screen reader may read what is typed.\n");
            return;
        }
        // The widget is added only after the patch succeeds, and the destroy handler keeps the set
        // free of destroyed widgets.
        hidden_widgets().insert(widget);
        g_signal_connect(widget, "destroy", G_CALLBACK(hidden_widget_destroyed), nullptr);
        atk_object_set_role(accessible, ATK_ROLE_PASSWORD_TEXT);
    } else if (!hidden && was) {
        // The patched calls stay in place, but they pass this widget's text through unchanged from
        // now on.
        hidden_widgets().erase(widget);
        g_signal_handlers_disconnect_by_func(
            widget, reinterpret_cast<gpointer>(hidden_widget_destroyed), nullptr);
        atk_object_set_role(accessible, ATK_ROLE_TEXT);
    }
}
