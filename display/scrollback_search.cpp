#include "display/scrollback_search.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Backward searches scan the history in pieces of this size from the end,
// so a match near the end is found without touching the rest.
const uint64_t search_piece_bytes = uint64_t(1) << 20;

bool search_is_upper(unsigned char c) {
    return c >= 'A' && c <= 'Z';
}

unsigned char search_fold(unsigned char c) {
    return search_is_upper(c) ? static_cast<unsigned char>(c | 0x20) : c;
}

bool search_is_letter(unsigned char c) {
    return search_is_upper(c) || (c >= 'a' && c <= 'z');
}

// The set bits of a sixteen-bit mask, inline: without -mpopcnt the
// builtin is a library call, once per sixteen bytes of the history.
unsigned search_bits16(unsigned x) {
    x = x - ((x >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return (x + (x >> 8)) & 0x1Fu;
}

} // namespace

vond_search_pattern::vond_search_pattern(const std::string &text) : needle(text) {
    // The text is searched line by line: a line feed is never found.
    if (needle.find('\n') != std::string::npos) across_lines = true;
    fold = std::none_of(needle.begin(), needle.end(),
                        [](char c) { return search_is_upper(static_cast<unsigned char>(c)); });
}

bool vond_search_pattern::equal_at(const char *at) const {
    if (!fold) return memcmp(at, needle.data(), needle.size()) == 0;
    for (size_t k = 0; k < needle.size(); ++k)
        if (search_fold(static_cast<unsigned char>(at[k])) != static_cast<unsigned char>(needle[k]))
            return false;
    return true;
}

template <class F>
void vond_search_pattern::scan(const char *text, size_t length, F found, bool count_only) const {
    const size_t m = needle.size();
    if (!m || length < m || across_lines) return;
    const size_t last = length - m;
    size_t i = 0;
#if defined(__SSE2__)
    // Candidates are where the first and the last byte both fit, sixteen
    // places at a time; OR 0x20 folds a letter's two cases together.
    const unsigned char a = static_cast<unsigned char>(needle[0]);
    const unsigned char z = static_cast<unsigned char>(needle[m - 1]);
    const __m128i first = _mm_set1_epi8(static_cast<char>(a));
    const __m128i final = _mm_set1_epi8(static_cast<char>(z));
    const __m128i fold_first = _mm_set1_epi8(fold && search_is_letter(a) ? 0x20 : 0);
    const __m128i fold_final = _mm_set1_epi8(fold && search_is_letter(z) ? 0x20 : 0);
    for (; i + 16 <= last + 1; i += 16) {
        const __m128i x =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i)), fold_first);
        const __m128i y = _mm_or_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + m - 1)), fold_final);
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, first), _mm_cmpeq_epi8(y, final))));
        // With one or two bytes the test above is the whole match: a flood
        // of matches ("e") is counted sixteen at a time.
        if (count_only && m <= 2) {
            if (mask && !found(search_bits16(mask))) return;
            continue;
        }
        while (mask) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
            if (equal_at(text + at) && !found(count_only ? 1 : at)) return;
            mask &= mask - 1;
        }
    }
#endif
    for (; i <= last; ++i)
        if (equal_at(text + i) && !found(count_only ? 1 : i)) return;
}

size_t vond_search_pattern::count_in(const char *text, size_t length) const {
    size_t n = 0;
    scan(
        text, length,
        [&n](size_t found) {
            n += found;
            return true;
        },
        true);
    return n;
}

bool vond_search_pattern::first_in(const char *text, size_t length, size_t *at) const {
    bool any = false;
    scan(text, length, [&](size_t offset) {
        *at = offset;
        any = true;
        return false;
    });
    return any;
}

bool vond_search_pattern::last_in(const char *text, size_t length, size_t *at) const {
    bool any = false;
    scan(text, length, [&](size_t offset) {
        *at = offset;
        any = true;
        return true;
    });
    return any;
}

uint64_t vond_scrollback_search::text_start() const {
    const vond_textctrl_line_ref first = store.line(0);
    return first ? first->start : 0;
}

bool vond_scrollback_search::find_before(uint64_t limit, vond_search_match *out) const {
    return find_between(text_start(), limit, out);
}

bool vond_scrollback_search::find_between(uint64_t low, uint64_t limit,
                                          vond_search_match *out) const {
    const uint64_t m = wanted.text().size();
    low = std::max(low, text_start());
    limit = std::min<uint64_t>(limit, store.text_bytes());
    if (!m || limit < low + m) return false;
    // Each piece also holds the pattern's length less one beyond its end,
    // so a match across two pieces is seen in the upper one.
    uint64_t high = limit;
    while (high >= low + m) {
        const uint64_t from = high - low > search_piece_bytes ? high - search_piece_bytes : low;
        size_t at = 0;
        if (wanted.last_in(store.text_at(from), static_cast<size_t>(high - from), &at)) {
            out->start = from + at;
            out->end = out->start + m;
            return true;
        }
        if (from == low) break;
        high = from + m - 1;
    }
    return false;
}

bool vond_scrollback_search::find_from(uint64_t after, vond_search_match *out) const {
    const uint64_t m = wanted.text().size();
    const uint64_t high = store.text_bytes();
    uint64_t from = std::max(after, text_start());
    if (!m || high < from + m) return false;
    size_t at = 0;
    if (!wanted.first_in(store.text_at(from), static_cast<size_t>(high - from), &at)) return false;
    out->start = from + at;
    out->end = out->start + m;
    return true;
}

uint64_t vond_scrollback_search::count(uint64_t from, uint64_t to) const {
    from = std::max(from, text_start());
    to = std::min<uint64_t>(to, store.text_bytes());
    if (to <= from) return 0;
    return wanted.count_in(store.text_at(from), static_cast<size_t>(to - from));
}

void vond_scrollback_search::reset() {
    wanted = vond_search_pattern();
    current = vond_search_match();
    position = total = 0;
    counted_end = counted_start = 0;
    tally_at = tally_end = 0;
    seeking = false;
    seek_high = 0;
}

bool vond_scrollback_search::search(const std::string &text, uint64_t count_now,
                                    uint64_t seek_now) {
    // A pattern that only grows one that was not found is not found either
    // (a capital only narrows it): only the text since needs a look.
    const std::string before = wanted.text();
    if (!before.empty() && !has_match() && !seeking && text.size() > before.size() &&
        text.compare(0, before.size(), before) == 0 && text_start() == counted_start &&
        store.text_bytes() >= counted_end) {
        wanted = vond_search_pattern(text);
        tally_at = tally_end = 0;
        text_arrived();
        return has_match();
    }
    reset();
    wanted = vond_search_pattern(text);
    counted_start = text_start();
    counted_end = store.text_bytes();
    if (wanted.empty()) return false;
    // A newest match near the end shows at once; one far back, or none, is
    // sought on in slices. The total is counted after it.
    seeking = true;
    seek_high = counted_end;
    seek(seek_now);
    if (!has_match()) return false;
    count_more(count_now);
    return true;
}

void vond_scrollback_search::found_newest(const vond_search_match &m, uint64_t newer_count) {
    // Nothing lies from seek_high - (length - 1) on but the newer_count
    // matches: only what starts before it is left to count.
    const uint64_t tail = wanted.text().size() - 1;
    current = m;
    position = 1;
    total = newer_count;
    tally_at = counted_start;
    tally_end = seek_high >= counted_start + tail ? seek_high - tail : counted_start;
    seeking = false;
}

void vond_scrollback_search::seek(uint64_t bytes) {
    const uint64_t m = wanted.text().size();
    // Each slice moves the high end down by bytes; the pattern's length
    // less one overlaps the slice before.
    const uint64_t span = std::max<uint64_t>(bytes, 1) + m - 1;
    const uint64_t from = seek_high - counted_start > span ? seek_high - span : counted_start;
    vond_search_match found;
    if (find_between(from, seek_high, &found)) {
        found_newest(found, 0);
    } else if (from == counted_start) {
        seeking = false;
    } else {
        // A match that runs across from is wholly before the next high.
        seek_high = from + m - 1;
    }
}

bool vond_scrollback_search::count_more(uint64_t bytes) {
    if (total_known()) return true;
    // A history cleared or cut meanwhile: text_arrived() starts it over.
    if (text_start() != counted_start || store.text_bytes() < counted_end) return false;
    if (seeking) {
        seek(bytes);
        return !seeking && !has_match();
    }
    const uint64_t to = std::min(tally_end, tally_at + std::max<uint64_t>(bytes, 1));
    // Matches that start before to, one running past it included.
    total += count(tally_at, to + wanted.text().size() - 1);
    tally_at = to;
    return total_known();
}

bool vond_scrollback_search::older() {
    text_arrived();
    vond_search_match next;
    if (!has_match() || !find_before(current.end - 1, &next)) return false;
    current = next;
    ++position;
    return true;
}

bool vond_scrollback_search::newer() {
    text_arrived();
    vond_search_match next;
    if (!has_match() || !find_from(current.start + 1, &next)) return false;
    current = next;
    --position;
    return true;
}

void vond_scrollback_search::text_arrived() {
    if (wanted.empty()) return;
    const uint64_t end = store.text_bytes();
    if (end == counted_end && text_start() == counted_start) return;
    if (end < counted_end || text_start() != counted_start) {
        // The history was cleared or now starts elsewhere: the old match
        // may be gone, so the search starts over.
        const std::string text = wanted.text();
        search(text);
        return;
    }
    // Only a match that ends in the new text is new; one that started in
    // the old text but could not end there counts now.
    const uint64_t m = wanted.text().size();
    const uint64_t from = counted_end >= m - 1 ? counted_end - (m - 1) : 0;
    const uint64_t added = count(from, end);
    counted_end = end;
    vond_search_match newest;
    if (seeking) {
        // A match in the new text is the newest: the seek is over.
        if (added && find_before(end, &newest)) found_newest(newest, added);
        return;
    }
    total += added;
    if (has_match()) {
        position += added;
    } else if (added && find_before(end, &current)) {
        position = 1;
    }
}

int64_t vond_line_at_offset(const vond_text_line_store &store, uint64_t offset) {
    int64_t low = 0, high = store.last_line();
    const vond_textctrl_line_ref first = store.line(0);
    if (!first || offset < first->start) return -1;
    while (low < high) {
        const int64_t mid = low + (high - low + 1) / 2;
        if (store.line(mid)->start <= offset)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}
