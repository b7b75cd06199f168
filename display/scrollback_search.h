// vond_scrollback_search: finds text in a line store in place, over the
// text as the player sees it (colour runs and wrapped rows do not split
// it, tabs are their blanks), without a second copy of the scrollback.
// The text is ignored in case unless the pattern holds a capital letter.
// Matches are numbered from the newest: 1 is the one nearest the end.
// Text arriving later is counted as it comes, so the total stays right
// without a new pass over the whole history. On a long history the total
// of a new pattern is counted a slice at a time (count_more), so the
// newest match shows before the whole text has been looked at; a pattern
// whose newest match lies far back (or that is nowhere) is sought the same
// way, so no single step scans the whole history.
#pragma once

#include "display/text_line_store.h"

#include <cstddef>
#include <cstdint>
#include <string>

// What search() counts at once by default: about 100,000 lines.
const uint64_t vond_search_first_count_bytes = uint64_t(8) << 20;

// A match as offsets into the store's text: [start, end).
struct vond_search_match {
    uint64_t start = 0;
    uint64_t end = 0;
};

// The pattern with its case rule; the scanner over a piece of text.
class vond_search_pattern {
  public:
    explicit vond_search_pattern(const std::string &text = std::string());
    const std::string &text() const { return needle; }
    bool empty() const { return needle.empty(); }
    bool ignores_case() const { return fold; }
    // Matches wholly inside text[0..length).
    size_t count_in(const char *text, size_t length) const;
    // The first or the last match start in text[0..length); false when none.
    bool first_in(const char *text, size_t length, size_t *at) const;
    bool last_in(const char *text, size_t length, size_t *at) const;

  private:
    // Calls found(offset) for each match start from the lowest up while it
    // answers true; counting, found(n) for n more matches.
    template <class F>
    void scan(const char *text, size_t length, F found, bool count_only = false) const;
    bool equal_at(const char *at) const;

    std::string needle;
    bool fold = true;
    bool across_lines = false;
};

class vond_scrollback_search {
  public:
    explicit vond_scrollback_search(const vond_text_line_store &store) : store(store) {}

    // A new pattern: the newest match is current. False when none (an
    // empty pattern finds nothing) or when it is still sought.
    // The newest match is sought in the last seek_now bytes at once, the
    // rest by count_more; count_now bytes of the total are counted at once.
    bool search(const std::string &text, uint64_t count_now = vond_search_first_count_bytes,
                uint64_t seek_now = vond_search_first_count_bytes);
    // Seeks on through up to bytes more of the text for the newest match
    // while it is still sought, else counts up to bytes more of the text
    // the total is still missing; true once the total is known.
    bool count_more(uint64_t bytes);
    // False while the newest match is still sought: neither a match nor
    // "none" is the answer yet.
    bool answer_known() const { return !seeking; }
    bool total_known() const { return !seeking && tally_at >= tally_end; }
    // One step older or newer; the current match stays when there is none.
    bool older();
    bool newer();
    // Takes in the text added since the last call: the total grows, and
    // the current match, now further from the end, keeps its place.
    void text_arrived();
    // Drops the pattern and its match.
    void reset();

    bool has_match() const { return position > 0; }
    const vond_search_match &match() const { return current; }
    // 1 for the newest match; 0 without one.
    uint64_t match_position() const { return position; }
    // While the total is not known, the matches counted so far.
    uint64_t match_total() const { return total; }
    const vond_search_pattern &pattern() const { return wanted; }

    // The newest match wholly before limit, the oldest wholly from after on.
    bool find_before(uint64_t limit, vond_search_match *out) const;
    // The newest match wholly inside [low, limit).
    bool find_between(uint64_t low, uint64_t limit, vond_search_match *out) const;
    bool find_from(uint64_t after, vond_search_match *out) const;
    // Matches wholly inside [from, to).
    uint64_t count(uint64_t from, uint64_t to) const;

  private:
    // Where the shown text starts; what lies before is kept only for logs.
    uint64_t text_start() const;
    // Looks through about bytes more, from seek_high back, for the newest
    // match; once found, its total is to be counted.
    void seek(uint64_t bytes);
    void found_newest(const vond_search_match &m, uint64_t newer_count);

    const vond_text_line_store &store;
    vond_search_pattern wanted;
    vond_search_match current;
    uint64_t position = 0;
    uint64_t total = 0;
    // The text counted so far, and where it started then.
    uint64_t counted_end = 0;
    uint64_t counted_start = 0;
    // Starts of matches in [tally_at, tally_end) are not counted yet.
    uint64_t tally_at = 0;
    uint64_t tally_end = 0;
    // While seeking: no match lies wholly from seek_high - (length - 1)
    // on in the counted text; the newest is sought before seek_high.
    bool seeking = false;
    uint64_t seek_high = 0;
};

// The display line that holds offset (binary search over the lines); -1
// when the store shows no line there.
int64_t vond_line_at_offset(const vond_text_line_store &store, uint64_t offset);
