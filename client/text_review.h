// vond_text_review: the review, a read-only native text view put in the
// main output's place, so a screen reader reads the game's text by
// character, word and line at the player's own pace and shows it on a
// braille display. It holds the newest lines of one text window (the main
// output or a channel) as plain text, and while open it is appended to
// without moving the player's caret. The view is made the first time the
// review opens; until then the review costs nothing. GUI thread only.
#pragma once

#include <string>

#include "display/review_feed.h"

class wxTextCtrl;
class wxWindow;
class vond_ansi_display;

class vond_text_review {
  public:
    vond_text_review() = default;
    ~vond_text_review() = default;
    vond_text_review(const vond_text_review &) = delete;
    vond_text_review &operator=(const vond_text_review &) = delete;

    int is_open() const { return open; }
    // Shows source's text in place of cover (which is hidden, its scroll
    // position kept) and takes the focus; name is what a reader calls it.
    void show(vond_ansi_display &cover, vond_ansi_display &source, const char *name);
    // Hides the view and shows cover again.
    void hide();
    // New text of source since the last look; the view follows cover's size.
    void follow();
    // The source shown, null while closed.
    const vond_ansi_display *source() const { return open ? shown : nullptr; }
    // Before a source window goes: the review shows cover's text instead.
    void forget(const vond_ansi_display *source);

    wxTextCtrl *view = nullptr; // child of cover's parent, owned by the toolkit

  private:
    void refill();

    int open = 0;
    vond_ansi_display *covered = nullptr;
    vond_ansi_display *shown = nullptr;
    vond_review_feed feed;
};
