/*
 * Grows a byte buffer by first reserving one large address range with mmap, whose pages the system
 * supplies only when touched. It switches to the heap, growing by doubling, once a request
 * outgrows that range or the mapping fails. mapped records which of the two owns base, and the
 * destructor and release choose munmap, madvise or free by it. Failing to get memory logs and
 * exits.
 */
#include "display/growing_array.h"

#include "runtime/debug_log.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

size_t page_size() {
    // Falls back to 4096 when sysconf reports no page size.
    static size_t size =
        static_cast<size_t>(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    return size;
}

[[noreturn]] void out_of_memory(size_t bytes) {
    if (debug_log_level > 0)
        vond_client_debug_printf("Error in vond_growing_bytes::ensure(), no memory for %zu "
                                 "bytes.\n",
                                 bytes);
    exit(1);
}

} // namespace

vond_growing_bytes::~vond_growing_bytes() {
    if (mapped)
        munmap(base, usable);
    else
        free(base);
}

void vond_growing_bytes::ensure(size_t bytes) {
    if (bytes <= usable) return;
    if (!base) {
        // One reservation for the whole life of the array; pages come on
        // first touch.
        size_t want = reserve_bytes > bytes ? reserve_bytes : bytes;
        // Rounded up to whole pages: 10000 bytes with 4096-byte pages reserve 12288.
        want = (want + page_size() - 1) / page_size() * page_size();
        void *p = mmap(nullptr, want, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p != MAP_FAILED) {
            base = static_cast<char *>(p);
            usable = want;
            mapped = true;
            return;
        }
    }
    // Past the reservation, or no reservation to be had: grow by doubling.
    size_t want = usable ? usable : 65536;
    while (want < bytes)
        want *= 2;
    char *grown;
    if (mapped) {
        grown = static_cast<char *>(malloc(want));
        if (grown) {
            // The whole mapped range is copied to the heap and unmapped; from then on realloc
            // grows it.
            memcpy(grown, base, usable);
            munmap(base, usable);
            mapped = false;
        }
    } else {
        grown = static_cast<char *>(realloc(base, want));
    }
    if (!grown) out_of_memory(bytes);
    base = grown;
    usable = want;
}

void vond_growing_bytes::release() {
    if (!base) return;
    if (mapped) {
        // Keeps the reservation, drops the pages.
        madvise(base, usable, MADV_DONTNEED);
    } else {
        // The heap buffer is given back in full, so the next ensure tries a fresh reservation
        // first.
        free(base);
        base = nullptr;
        usable = 0;
    }
}
