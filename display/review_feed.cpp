#include "display/review_feed.h"

#include "display/text_line_store.h"

void vond_review_feed::plain(const char *from, const char *to, std::string *out) {
    for (const char *c = from; c < to; c++)
        // Control bytes other than line feeds and tabs mean nothing to a
        // reader, and a nul would cut the view's text short.
        if (static_cast<unsigned char>(*c) >= ' ' || *c == '\n' || *c == '\t') out->push_back(*c);
}

std::string vond_review_feed::fill(const vond_text_line_store &store) {
    const char *text = store.text_at(0);
    const uint64_t end = store.text_bytes();
    // Back to the start of the limit-th newest line; an unfinished line
    // counts as one.
    size_t feeds = limit - (end > 0 && text[end - 1] != '\n' ? 1 : 0);
    uint64_t from = end;
    while (from > 0 && !(text[from - 1] == '\n' && feeds-- == 0))
        from--;
    uint64_t last_feed = end;
    while (last_feed > from && text[last_feed - 1] != '\n')
        last_feed--;
    std::string out;
    plain(text + from, text + last_feed, &out);
    const size_t before = out.size();
    plain(text + last_feed, text + end, &out);
    done = last_feed;
    partial = out.size() - before;
    return out;
}

int vond_review_feed::follow(const vond_text_line_store &store, std::string *append,
                             size_t *drop_tail) {
    append->clear();
    *drop_tail = 0;
    const char *text = store.text_at(0);
    const uint64_t end = store.text_bytes();
    if (end < done) return 0;
    uint64_t last_feed = end;
    while (last_feed > done && text[last_feed - 1] != '\n')
        last_feed--;
    // Nothing new: the unfinished line is as it was.
    std::string tail;
    plain(text + last_feed, text + end, &tail);
    if (last_feed == done && tail.size() == partial) return 1;
    *drop_tail = partial;
    plain(text + done, text + last_feed, append);
    *append += tail;
    done = last_feed;
    partial = tail.size();
    return 1;
}
