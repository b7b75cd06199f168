#include "client/text_review.h"

#include <algorithm>

#include <wx/textctrl.h>

#include "display/accessible_panel.h"
#include "display/ansi_display.h"
#include "display/text_control.h"
#include "display/toolkit_text.h"

void vond_text_review::show(vond_ansi_display &cover, vond_ansi_display &source, const char *name) {
    if (!view) {
        view = new wxTextCtrl(cover.GetParent(), wxID_ANY, wxEmptyString, cover.GetPosition(),
                              cover.GetSize(), wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
        view->SetBackgroundColour(*wxBLACK);
        view->SetForegroundColour(*wxWHITE);
    }
    covered = &cover;
    shown = &source;
    // The name is ours, never the server's: a fixed text or a channel name
    // made safe by the accessibility layer.
    vond_accessible_name(view, name);
    refill();
    if (!open) {
        view->SetSize(cover.GetRect());
        cover.Hide();
        view->Show();
    }
    open = 1;
    view->SetFocus();
}

void vond_text_review::hide() {
    if (!open) return;
    open = 0;
    view->Hide();
    view->Clear();
    covered->Show();
}

void vond_text_review::refill() {
    const std::string text = feed.fill(shown->textctrl->lines());
    view->ChangeValue(wx_string_from_8bit(text.data(), int(text.size())));
    // The reader starts at the newest line.
    view->SetInsertionPointEnd();
    view->ShowPosition(view->GetLastPosition());
}

void vond_text_review::follow() {
    if (!open) return;
    if (view->GetRect() != covered->GetRect()) view->SetSize(covered->GetRect());
    std::string more;
    size_t drop = 0;
    if (!feed.follow(shown->textctrl->lines(), &more, &drop)) {
        refill();
        return;
    }
    if (more.empty() && !drop) return;
    // New text goes at the end; the player's caret and selection stay.
    long from = 0, to = 0;
    view->GetSelection(&from, &to);
    const long caret = view->GetInsertionPoint();
    const long last = view->GetLastPosition();
    if (drop) view->Remove(last - long(drop), last);
    view->SetInsertionPointEnd();
    view->WriteText(wx_string_from_8bit(more.data(), int(more.size())));
    const long now_last = view->GetLastPosition();
    if (from != to)
        view->SetSelection(std::min(from, now_last), std::min(to, now_last));
    else
        view->SetInsertionPoint(std::min(caret, now_last));
}

void vond_text_review::forget(const vond_ansi_display *source) {
    if (!open || shown != source) return;
    shown = covered;
    vond_accessible_name(view, "Review of the game text");
    refill();
}
