#include "client/attention_request.h"

#include <cstring>
#include <wx/evtloop.h>
#include <wx/toplevel.h>

#include "client/keeping_settings.h"

void attention_request::text(const char *bytes, int length, int channel) {
    if (!bytes || length <= 0) return;
    line_state &line = streams[channel ? 1 : 0];
    const int counts = !focused && (mode == attention_any_text ||
                                    (mode == attention_channels_and_tells && channel));
    if (!counts) {
        // Nothing to count (the usual case, the window in use): only where
        // the line stands is kept, without a look at each byte, so a line
        // begun now is not counted later.
        const void *end = memrchr(bytes, '\n', size_t(length));
        line.counted = !end || static_cast<const char *>(end) != bytes + length - 1;
        line.escape = 0;
        return;
    }
    for (int i = 0; i < length; i++) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (line.escape == 1) {
            line.escape = c == '[' ? 2 : 0;
        } else if (line.escape == 2) {
            if (c >= '@' && c <= '~') line.escape = 0;
        } else if (c == 27) {
            line.escape = 1;
        } else if (c == '\n') {
            line.counted = 0;
        } else if (c > ' ' && !line.counted) {
            line.counted = 1;
            if (counts) lines++;
        }
    }
}

void attention_request::tick(wxTopLevelWindow *frame) {
    if (!frame) return;
    focused = frame->IsActive() ? 1 : 0;
    if (focused) lines = 0;
    const wxString now = frame->GetTitle();
    // A title the client set since: it is the new base.
    if (now != shown_title) base_title = now;
    const wxString wanted = title_with_count(base_title, lines);
    if (wanted != now) frame->SetTitle(wanted);
    shown_title = wanted;
    // Kept until the window has the focus again, however long that is. The
    // toolkit's call first lets the running event loop catch up on focus
    // events, and has none to use outside one.
    if (lines > asked && wxEventLoopBase::GetActive())
        frame->RequestUserAttention(wxUSER_ATTENTION_ERROR);
    asked = lines;
}

wxString title_with_count(const wxString &title, int count) {
    if (count <= 0) return title;
    return wxString::Format("(%d) ", count) + title;
}
