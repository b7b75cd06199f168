// vond_dns_cache: host name to IPv4 address, remembered for the life of the
// process. A cached name answers at once while a detached "dns lookup" thread
// resolves it again; a new name is resolved on the calling thread. All node
// state is guarded by one mutex; resolution runs outside it.
#pragma once

#include <netinet/in.h>

// Longest host name the cache keeps (DNS names are at most 253 characters).
enum { vond_dns_max_name = 255 };

// 1 when text is an IPv4 address in dotted-quad form.
int is_dotted_quad(const char *text);

class vond_dns_cache {
  public:
    // 0 and the address, or non-zero when none is known.
    static int lookup(const char *host, sockaddr_in *address_out);
    // 1 and the address, or 0; no cache involved (blocks for the resolver).
    static int resolve(const char *host, sockaddr_in *address_out);
    // Cache only: 0 found, 1 lookup running, 2 failed or no name, 3 not cached.
    static int query(const char *host, sockaddr_in *address_out);
    // Looks the name up again, on this thread or on a detached one.
    static void refresh(const char *host, int synchronous);
    // Nodes in the cache (each name once).
    static int node_count();
};
