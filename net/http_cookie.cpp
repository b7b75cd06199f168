/*
 * Validates cookie fields and keeps cookies in a singly linked list reached through a head
 * pointer. Each setter goes through set_field, which takes a text only if it fits the field with
 * its terminator and holds no control byte and no separator forbidden for that field; otherwise it
 * logs and leaves the field unchanged. vond_http_cookie_set updates a matching cookie in place or
 * allocates a new head node. remove and free_list release nodes with delete, so every node in a
 * list must come from new.
 */
#include "net/http_cookie.h"

#include <cstring>

#include "runtime/command_words.h"
#include "runtime/fixed_string.h"
#include "runtime/log_sink.h"

namespace {

int is_unsafe_byte(unsigned char c) {
    return c < 32 || c == 127;
}

// size is the full array size, so a 64-byte key takes at most 63 characters; a 64-character text
// is refused.
int set_field(char *field, int size, const char *text, const char *name, const char *forbidden) {
    if (!text) {
        field[0] = 0;
        return 1;
    }
    int length = (int)strlen(text);
    // forbidden holds the separators the field may not contain: '=' is refused only in the key,
    // and space is allowed only in the value.
    int unsafe = !vond_http_header_text_is_safe(text) || strpbrk(text, forbidden);
    if (length >= size || unsafe) {
        vond_fixed_string line;
        line.assign("Error in vond_http_cookie::");
        line.append(name);
        if (unsafe) {
            // The text is not repeated: it may hold line ends.
            line.append("() - incoming string holds characters a header cannot carry.");
        } else {
            line.append("() - incoming string '");
            line.append(text);
            line.append("' too long.");
        }
        library_log_message(line.text(), vond_log_error, vond_log_http);
        return 0;
    }
    // Copies the terminator as well, so any longer old content is cut off.
    memcpy(field, text, (size_t)length + 1);
    return 1;
}

} // namespace

int vond_http_header_text_is_safe(const char *text) {
    // A NULL text counts as safe, in line with set_field storing it as an empty text.
    if (!text) return 1;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        if (is_unsafe_byte(*p)) return 0;
    return 1;
}

int vond_http_cookie::set_key(const char *text) {
    return set_field(key, sizeof key, text, "set_key", "; =,");
}
int vond_http_cookie::set_domain(const char *text) {
    return set_field(domain, sizeof domain, text, "set_domain", "; ,");
}
int vond_http_cookie::set_value(const char *text) {
    return set_field(value, sizeof value, text, "set_value", ";,");
}

vond_http_cookie *vond_http_cookie_find(vond_http_cookie *list, const char *key) {
    if (!key) return nullptr;
    for (; list; list = list->next)
        if (word_equals(list->key, key)) return list;
    return nullptr;
}

int vond_http_cookie_set(vond_http_cookie **list, const char *key, const char *value,
                         const char *domain, int max_age, int secure) {
    vond_http_cookie *cookie = vond_http_cookie_find(*list, key);
    if (cookie) {
        // Changes go into a copy first, so if the domain is refused after the value was accepted,
        // the stored cookie keeps both of its old fields.
        vond_http_cookie changed = *cookie;
        if (!changed.set_value(value) || !changed.set_domain(domain)) return 0;
        memcpy(cookie->value, changed.value, sizeof cookie->value);
        memcpy(cookie->domain, changed.domain, sizeof cookie->domain);
        cookie->max_age = max_age;
        cookie->secure = secure;
        return 1;
    }
    cookie = new vond_http_cookie;
    // A new cookie must pass all three setters; if any is refused the node is deleted and nothing
    // is linked.
    if (!cookie->set_key(key) || !cookie->set_value(value) || !cookie->set_domain(domain)) {
        delete cookie;
        return 0;
    }
    cookie->max_age = max_age;
    cookie->secure = secure;
    // New cookies go at the head, so a list built this way is newest first.
    cookie->next = *list;
    *list = cookie;
    return 1;
}

int vond_http_cookie_remove(vond_http_cookie **list, const char *key) {
    // Walks the link pointers themselves, so unlinking the head works the same way as unlinking a
    // later node.
    for (vond_http_cookie **at = list; *at; at = &(*at)->next) {
        if (word_equals((*at)->key, key)) {
            vond_http_cookie *gone = *at;
            *at = gone->next;
            delete gone;
            return 1;
        }
    }
    return 0;
}

// Leaves *list NULL, so the list can be reused afterwards.
void vond_http_cookie_free_list(vond_http_cookie **list) {
    while (*list) {
        vond_http_cookie *next = (*list)->next;
        delete *list;
        *list = next;
    }
}
