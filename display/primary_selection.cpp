/*
 * Turns a multi-line control's GTK primary-selection offer on or off. The GTK functions are looked
 * up at run time among the symbols already loaded into the process, so nothing here links against
 * GTK directly.
 */
#include "display/primary_selection.h"

#include <dlfcn.h>

#include <wx/textctrl.h>

#include "runtime/debug_log.h"

namespace {

// The few GTK 3 calls needed, with their C signatures (GdkAtom and the object
// types are pointers).
using get_clipboard_fn = void *(*)(void *selection_atom);
using buffer_clipboard_fn = void (*)(void *buffer, void *clipboard);
using widget_realized_fn = int (*)(void *widget);
using view_buffer_fn = void *(*)(void *view);

struct gtk_calls {
    get_clipboard_fn get_clipboard = nullptr;
    buffer_clipboard_fn add = nullptr;
    buffer_clipboard_fn remove = nullptr;
    widget_realized_fn realized = nullptr;
    view_buffer_fn view_buffer = nullptr;
    bool looked_up = false;
    bool ok = false;
};

// Looks the functions up on the first call only; every later call gets the cached static result.
gtk_calls &calls() {
    static gtk_calls c;
    if (!c.looked_up) {
        // Set before the lookups, so a failed lookup is neither retried nor logged again.
        c.looked_up = true;
        c.get_clipboard =
            reinterpret_cast<get_clipboard_fn>(dlsym(RTLD_DEFAULT, "gtk_clipboard_get"));
        c.add = reinterpret_cast<buffer_clipboard_fn>(
            dlsym(RTLD_DEFAULT, "gtk_text_buffer_add_selection_clipboard"));
        c.remove = reinterpret_cast<buffer_clipboard_fn>(
            dlsym(RTLD_DEFAULT, "gtk_text_buffer_remove_selection_clipboard"));
        c.realized =
            reinterpret_cast<widget_realized_fn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_realized"));
        c.view_buffer =
            reinterpret_cast<view_buffer_fn>(dlsym(RTLD_DEFAULT, "gtk_text_view_get_buffer"));
        // All five functions are needed; if any is missing, every call to
        // text_control_offer_primary answers 0.
        c.ok = c.get_clipboard && c.add && c.remove && c.realized && c.view_buffer;
        if (!c.ok && debug_log_level > 1)
            vond_client_debug_printf("Warning in text_control_offer_primary(), GTK selection "
                                     "calls not found; selections stay on the primary "
                                     "selection.\n");
    }
    return c;
}

// GDK_SELECTION_PRIMARY is the predefined atom 1.
void *const primary_atom = reinterpret_cast<void *>(1);

} // namespace

int text_control_offer_primary(wxTextCtrl *control, int offered) {
    // A null or single-line control is refused with 0 before GTK is touched.
    if (!control || !control->IsMultiLine()) return 0;
    gtk_calls &c = calls();
    if (!c.ok) return 0;
    // The text view of a multi-line control (GTK checks the type itself).
    void *view = control->GetConnectWidget();
    // An unrealized view has no offer yet; realizing adds it.
    if (!view || !c.realized(view)) return 0;
    void *buffer = c.view_buffer(view);
    if (!buffer) return 0;
    void *clipboard = c.get_clipboard(primary_atom);
    if (!clipboard) return 0;
    // Answers 1 once the add or remove call is made; each earlier failure returned 0 without
    // calling it.
    if (offered)
        c.add(buffer, clipboard);
    else
        c.remove(buffer, clipboard);
    return 1;
}
