/*
 * Holds one URL for the tick to launch: open_url copies it into the fixed buffer and raises the
 * flag.
 */
#include "client/browser_url_queue.h"

#include <cstring>

#include "runtime/debug_log.h"

char browser_url[1024] = "";
int32_t browser_url_queued = 0;

void open_url(const char *url) {
    if (!url) {
        if (debug_log_level > 1) vond_client_debug_printf("Error in open_url() - null url?\n");
        return;
    }
    // strncpy leaves no terminator when the URL fills the buffer, so the last byte is set by hand.
    strncpy(browser_url, url, sizeof browser_url - 1);
    browser_url[sizeof browser_url - 1] = 0;
    if (debug_log_level > 1) vond_client_debug_printf("open_url() - '%s'.\n", browser_url);
    browser_url_queued = 1;
}
