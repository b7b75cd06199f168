// Whether a multi-line text control offers its selected text as the X11
// primary selection. GTK offers every selection at once, so a hidden password
// must have the offer withdrawn. GTK is reached through the symbols the
// toolkit has already loaded; without them nothing changes (logged once).
#pragma once

class wxTextCtrl;

// Adds (offered 1) or withdraws (0) the control's primary-selection offer.
// Withdrawing also drops a selection the control has already offered. 1 when
// done; 0 when it cannot be done now (control not realized, no GTK). Calls
// must alternate, starting with a withdrawal: GTK counts them.
int text_control_offer_primary(wxTextCtrl *control, int offered);
