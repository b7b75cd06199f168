/*
 * Maps host names to IPv4 addresses through a process-wide node list guarded by cache_mutex.
 * lookup answers from query when a node has an address and starts a background refresh; otherwise
 * it refreshes on the calling thread and asks query again. refresh creates or claims a node and
 * hands it to lookup_body, which calls resolve with no lock held and records the outcome under the
 * lock. Dotted quads bypass the cache.
 */
#include "net/dns_cache.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cctype>
#include <cstring>

#include "runtime/command_words.h"
#include "runtime/log_sink.h"
#include "runtime/mutex.h"
#include "runtime/thread.h"

namespace {

// One cached name. Once any lookup has succeeded, resolved and address stay set, so a later
// failure only sets failed. refresh sets in_progress, and only lookup_body or a failed thread
// start clears it.
struct dns_node {
    char name[vond_dns_max_name + 1];
    int resolved = 0;
    int failed = 0;
    int in_progress = 0;
    sockaddr_in address = {};
    dns_node *next = nullptr;
};

// Nodes are never removed: a refresh thread may hold a pointer to any of them.
vond_mutex cache_mutex;
dns_node *cache_head = nullptr;

// Linear search; the caller must hold cache_mutex.
dns_node *find_locked(const char *host) {
    for (dns_node *n = cache_head; n; n = n->next)
        if (strcmp(n->name, host) == 0) return n;
    return nullptr;
}

// node->name is read without the lock because it is written before the node is linked in and never
// changes. Resolving outside the lock keeps queries from waiting on the resolver.
void lookup_body(dns_node *node) {
    sockaddr_in address = {};
    int ok = vond_dns_cache::resolve(node->name, &address);
    vond_mutex_lock hold(cache_mutex);
    node->in_progress = 0;
    if (ok) {
        node->failed = 0;
        node->resolved = 1;
        node->address = address;
    } else {
        node->failed = 1;
    }
}

void lookup_thread(void *argument) {
    lookup_body((dns_node *)argument);
}

// strnlen reads at most 256 characters; true means the name and its terminator fit dns_node::name.
int name_fits(const char *host) {
    return strnlen(host, vond_dns_max_name + 1) <= vond_dns_max_name;
}

} // namespace

namespace {

// True when a dot-separated part starts with '0' and goes on ("010", "0x7f"):
// the resolver would read it as octal or hexadecimal, another address than
// the one the player sees.
int has_leading_zero_part(const char *text) {
    for (const char *p = text; *p; p++) {
        bool starts_part = p == text || p[-1] == '.';
        if (starts_part && p[0] == '0' && p[1] && p[1] != '.') return 1;
    }
    return 0;
}

// Parts of decimal digits or "0x" and hexadecimal digits only: text the
// resolver reads as a number rather than looks up as a name.
int is_numeric_address_form(const char *text) {
    const char *p = text;
    // Each pass takes one part, either "0x" with any hex digits or one or more decimal digits, and
    // then needs the end or a dot. "1." fails on the empty last part.
    for (;;) {
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            p += 2;
            while (isxdigit((unsigned char)*p))
                p++;
        } else {
            if (!isdigit((unsigned char)*p)) return 0;
            while (isdigit((unsigned char)*p))
                p++;
        }
        if (!*p) return 1;
        if (*p++ != '.') return 0;
    }
}

} // namespace

int is_dotted_quad(const char *text) {
    if (!text) return 0;
    int first = 0;
    if (!parse_integer_arg(text, &first) || first < 0 || first > 255) return 0;
    if (text[0] < '0' || text[0] > '9') return 0;
    if (has_leading_zero_part(text)) return 0;
    int dots = 0, digits = 0;
    for (const char *p = text; *p; p++) {
        if (*p >= '0' && *p <= '9') {
            digits++;
            continue;
        }
        if (*p != '.') return 0;
        dots++;
        int value = 0;
        if (p[1] < '0' || p[1] > '9' || !parse_integer_arg(p + 1, &value) || value > 255) return 0;
    }
    return dots == 3 && digits >= 4 && digits <= 12;
}

int vond_dns_cache::resolve(const char *host, sockaddr_in *address_out) {
    if (!host || !address_out) return 0;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    if (is_dotted_quad(host)) {
        address.sin_addr.s_addr = inet_addr(host);
        *address_out = address;
        return 1;
    }
    // Never let the resolver read "010.0.0.1" as 8.0.0.1.
    if (is_numeric_address_form(host) && has_leading_zero_part(host)) return 0;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    addrinfo *result = nullptr;
    // Only the first result is used. result is freed on every path, and address_out is written
    // only on success.
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result) {
        if (result) freeaddrinfo(result);
        return 0;
    }
    int ok = 0;
    if (result->ai_addr && result->ai_addrlen >= sizeof(sockaddr_in)) {
        address.sin_addr = ((const sockaddr_in *)result->ai_addr)->sin_addr;
        ok = 1;
    }
    freeaddrinfo(result);
    if (ok) *address_out = address;
    return ok;
}

int vond_dns_cache::query(const char *host, sockaddr_in *address_out) {
    if (!host || !host[0]) return 2;
    if (is_dotted_quad(host)) {
        if (address_out) {
            *address_out = sockaddr_in{};
            address_out->sin_family = AF_INET;
            address_out->sin_addr.s_addr = inet_addr(host);
        }
        return 0;
    }
    vond_mutex_lock hold(cache_mutex);
    dns_node *node = find_locked(host);
    if (!node) return 3;
    // failed is tested first, so a retry of a name that never resolved answers 2 while the retry
    // runs. A name resolved earlier keeps answering with its old address and logs a notice.
    if (node->in_progress || node->failed) {
        if (!node->resolved) return node->failed ? 2 : 1;
        library_log_message("Warning in vond_thread_create(), using cached DNS entry.",
                            vond_log_notice, vond_log_threads);
    }
    if (address_out) *address_out = node->address;
    return 0;
}

void vond_dns_cache::refresh(const char *host, int synchronous) {
    if (!host || !host[0] || is_dotted_quad(host)) return;
    if (!name_fits(host)) return;
    // Allocated before taking the lock; strcpy fits because name_fits passed.
    dns_node *fresh = new dns_node;
    strcpy(fresh->name, host);
    fresh->in_progress = 1;
    dns_node *node;
    {
        vond_mutex_lock hold(cache_mutex);
        node = find_locked(host);
        if (!node) {
            fresh->next = cache_head;
            cache_head = fresh;
            node = fresh;
            fresh = nullptr;
        } else if (node->in_progress) {
            node = nullptr;
        } else {
            node->in_progress = 1;
        }
    }
    delete fresh;
    if (!node) return;
    if (synchronous) {
        lookup_body(node);
    } else if (!vond_thread_create("dns lookup", lookup_thread, node)) {
        // No thread: keep the old answer and let a later lookup try again
        // instead of leaving the name marked busy for ever.
        vond_mutex_lock hold(cache_mutex);
        node->in_progress = 0;
    }
}

// If another thread is already resolving an uncached name, refresh returns at once and query
// answers 1 rather than waiting. A null host ends in query's 2.
int vond_dns_cache::lookup(const char *host, sockaddr_in *address_out) {
    if (host && !name_fits(host)) {
        library_log_message(
            "Error in vond_dns_cache::lookup(), host name longer than 255 characters.",
            vond_log_misuse, vond_log_threads);
        return 2;
    }
    if (query(host, address_out) == 0) {
        refresh(host, 0);
        return 0;
    }
    refresh(host, 1);
    return query(host, address_out);
}

int vond_dns_cache::node_count() {
    vond_mutex_lock hold(cache_mutex);
    int n = 0;
    for (dns_node *node = cache_head; node; node = node->next)
        n++;
    return n;
}
