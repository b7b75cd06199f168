// vond_review_feed: what the review (a plain text view the player reads at
// their own pace) shows of a text window's line store: the newest lines as
// plain text when it opens, then only what arrived since, so the view is
// appended to and never refilled while it is open. The unfinished last line
// (a prompt) is shown too and replaced when it grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class vond_text_line_store;

class vond_review_feed {
  public:
    // line_limit: at least 1.
    explicit vond_review_feed(size_t line_limit = default_line_limit)
        : limit(line_limit ? line_limit : 1) {}

    enum : size_t { default_line_limit = 10000 };

    // The newest line_limit lines of store, one a line; the feed follows
    // store from here.
    std::string fill(const vond_text_line_store &store);
    // The text to append since the last fill or follow; *drop_tail gets the
    // characters to remove from the end first (the unfinished line shown
    // before). Answers 0 when store was cleared meanwhile: fill again.
    int follow(const vond_text_line_store &store, std::string *append, size_t *drop_tail);

  private:
    // Appends the text from..to as the player reads it (no carriage returns
    // or other control bytes).
    static void plain(const char *from, const char *to, std::string *out);

    size_t limit;
    // Offset after the last line feed taken, and the characters of the
    // unfinished line shown after it.
    uint64_t done = 0;
    size_t partial = 0;
};
