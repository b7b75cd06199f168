/*
 * Holds the connection settings from the configuration in fixed buffers. Each getter prefers a
 * set, non-empty environment variable, then the stored value, and for ports then the built-in
 * default. The setters treat NULL as "keep", so the connection file passes only what it found. The
 * environment is read on every call, not cached.
 */
#include "client/game_settings.h"

#include <cstdlib>
#include <cstring>

#include "runtime/command_words.h"
#include "runtime/decimal_number.h"
#include "runtime/debug_log.h"

namespace {

// Zero-initialised statics, so an unconfigured host, password or address reads as the empty
// string.
char configured_host[256];
int configured_port = 0;
int configured_web_port = 0;
char configured_password[128];
char configured_web_host[256];
char configured_web_site[1000];
char configured_game_pages[1000];

// A set, non-empty environment variable, else NULL.
const char *override_of(const char *name) {
    const char *value = getenv(name);
    // An empty variable counts as unset, so exporting an empty value cannot blank a configured
    // host.
    return value && *value ? value : nullptr;
}

void store(char *field, int size, const char *value) {
    // NULL leaves the field unchanged.
    if (value) safe_strcpy(field, value, size);
}

} // namespace

int port_from_text(const char *text) {
    // The first character must be a digit, so signs and leading blanks are refused. *end must be
    // the terminator, so "80 " gives 0. "70000" is out of range and gives 0, and "0" gives 0
    // because it is no port.
    if (!text || *text < '0' || *text > '9') return 0;
    int64_t value = 0;
    const char *end = text;
    if (vond_read_decimal(text, 0, 65535, &value, &end) != vond_decimal_ok || *end) return 0;
    return int(value);
}

const char *game_server_host() {
    const char *value = override_of("QUELLMOOR_HOST");
    return value ? value : configured_host;
}

// The port an environment variable names, else fallback (with a warning
// when the variable holds something else).
static int port_setting(const char *variable, int fallback) {
    const char *value = override_of(variable);
    if (!value) return fallback;
    int port = port_from_text(value);
    // A variable holding something that is not a port, such as "http", falls back to the
    // configured or default port, with a warning at debug level 1.
    if (port > 0) return port;
    if (debug_log_level > 0)
        vond_client_debug_printf("Warning: %s '%.20s' is not a port number, using %d.\n", variable,
                                 value, fallback);
    return fallback;
}

int game_server_port() {
    // Order of precedence: the environment, then a configured port above 0, then 3020.
    return port_setting("QUELLMOOR_PORT",
                        configured_port > 0 ? configured_port : game_server_default_port);
}

int web_server_port() {
    return port_setting("QUELLMOOR_WEB_PORT",
                        configured_web_port > 0 ? configured_web_port : web_server_default_port);
}

void game_settings_set_web_server_port(int port) {
    configured_web_port = port > 0 && port <= 65535 ? port : 0;
}

const char *packet_link_password() {
    const char *value = override_of("QUELLMOOR_PASSWORD");
    return value ? value : configured_password;
}

const char *web_server_host() {
    const char *value = override_of("QUELLMOOR_WEB_HOST");
    return value ? value : configured_web_host;
}

void game_settings_set_configured(const char *host, int port, const char *password,
                                  const char *web_host) {
    store(configured_host, sizeof configured_host, host);
    // Ports above 65535 and non-positive ones both become 0, which means the default.
    if (port > 65535) port = 0;
    configured_port = port > 0 ? port : 0;
    if (password) {
        // Cleared first, so no bytes of a longer earlier password remain past the terminator of a
        // shorter one.
        memset(configured_password, 0, sizeof configured_password);
        store(configured_password, sizeof configured_password, password);
    }
    store(configured_web_host, sizeof configured_web_host, web_host);
}

const char *web_site_url() {
    return configured_web_site;
}

const char *game_pages_url() {
    return configured_game_pages;
}

void game_settings_set_web_addresses(const char *web_site, const char *game_pages) {
    store(configured_web_site, sizeof configured_web_site, web_site);
    store(configured_game_pages, sizeof configured_game_pages, game_pages);
}
