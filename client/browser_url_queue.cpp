#include "client/browser_url_queue.h"

#include <cstring>

#include "client/main_window.h"
#include "runtime/browser_launch.h"
#include "runtime/debug_log.h"

char browser_url[1024] = "";
int32_t browser_url_queued = 0;

void open_url(const char *url) {
    if (!url) {
        if (debug_log_level > 1) vond_client_debug_printf("Error in open_url() - null url?\n");
        return;
    }
    strncpy(browser_url, url, sizeof browser_url - 1);
    browser_url[sizeof browser_url - 1] = 0;
    if (debug_log_level > 1) vond_client_debug_printf("open_url() - '%s'.\n", browser_url);
    browser_url_queued = 1;
}

int vond_mw::launch_browser(const char *url) {
    if (vond_http_fork(url)) return 1;
    append_pending_text("\n\n");
    append_pending_text("Sorry, but I can't seem invoke the FireFox browser.  This is the only "
                        "browser I currently trust.\n");
    append_pending_text("You can try to get to the link manually by going to:\n");
    append_pending_text("\n");
    append_pending_text(url);
    append_pending_text("\n\n");
    return 0;
}
