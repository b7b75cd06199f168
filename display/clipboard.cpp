/*
 * Converts toolkit strings to 7-bit ASCII and moves text to and from the clipboard. Text going in
 * either direction passes through to_seven_bit, which limits it to ASCII and to
 * clipboard_text_limit bytes. Toolkit log messages are silenced while the clipboard is used.
 */
#include "display/clipboard.h"

#include "runtime/debug_log.h"
#include "runtime/fixed_string.h"
#include "runtime/utf8_to_ascii.h"

#include <memory>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/log.h>
#include <wx/string.h>

void wx_string_to_ascii(const wxString &string, vond_fixed_string &out) {
    wxScopedCharBuffer utf8 = string.utf8_str();
    // If the UTF-8 conversion yields no data, the text is treated as empty.
    utf8_to_ascii(utf8.data() ? utf8.data() : "", out);
}

int wx_string_to_ascii_buf(const wxString &string, char *buffer, int size) {
    // Nothing is written when there is no buffer or no room, and 0 is returned.
    if (!buffer || size < 1) return 0;
    wxScopedCharBuffer utf8 = string.utf8_str();
    return utf8_to_ascii_buffer(utf8.data() ? utf8.data() : "", buffer, size);
}

namespace {

// The clipboard limit is too large for the stack.
wxString to_seven_bit(const wxString &string) {
    std::unique_ptr<char[]> buffer(new char[clipboard_text_limit]);
    wx_string_to_ascii_buf(string, buffer.get(), clipboard_text_limit);
    return wxString::FromAscii(buffer.get());
}

} // namespace

int get_clipboard_data(wxString &string) {
    // The toolkit would otherwise pop up its own messages about the
    // selection's owner.
    wxLogNull quiet;
    wxClipboard *clipboard = wxTheClipboard;
    if (!clipboard || !clipboard->Open()) {
        if (debug_log_level > 1)
            vond_client_debug_printf("Error in get_clipboard_data(), unable to open clipboard.\n");
        return 0;
    }
    // On X11 this uses the primary selection; platforms without one ignore the call.
    clipboard->UsePrimarySelection(true);
    wxTextDataObject data;
    bool offered = clipboard->IsSupported(wxDF_UNICODETEXT) || clipboard->IsSupported(wxDF_TEXT);
    bool read = offered && clipboard->GetData(data);
    // The clipboard is closed whether or not the read succeeded, before the text is converted.
    clipboard->Close();
    if (!read) return 0;
    string = to_seven_bit(data.GetText());
    return 1;
}

void set_clipboard_data(const wxString &string) {
    // The text is converted before the clipboard is opened.
    wxString text = to_seven_bit(string);
    wxLogNull quiet;
    wxClipboard *clipboard = wxTheClipboard;
    if (!clipboard || !clipboard->Open()) {
        if (debug_log_level > 1)
            vond_client_debug_printf("Error in set_clipboard_data(), unable to open clipboard.\n");
        return;
    }
    clipboard->UsePrimarySelection(true);
    // The clipboard takes ownership of the data object.
    clipboard->SetData(new wxTextDataObject(text));
    clipboard->Close();
}
