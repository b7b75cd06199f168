// URLs to open are queued and launched on the next 20 ms tick, so a click
// handler never waits for the browser.
#pragma once

#include <cstdint>

// The queued URL (at most 1023 characters) and whether one is waiting.
extern char browser_url[1024];
extern int32_t browser_url_queued;

// Queues url (cut to 1023 characters) for the next tick; a later call
// replaces a URL not yet launched. Null is ignored.
void open_url(const char *url);
