// The game connection's settings: game server host and port, packet link
// password, web server host and the game's web addresses. None is built into
// the program. connection.xml stores them (client/connection_file.h);
// the environment variables QUELLMOOR_HOST, QUELLMOOR_PORT,
// QUELLMOOR_PASSWORD, QUELLMOOR_WEB_HOST and QUELLMOOR_WEB_PORT override what is stored. The
// password is never logged or shown. GUI thread (the web host also from the
// updater thread, read-only after start-up).
#pragma once

enum { game_server_default_port = 3020, web_server_default_port = 80 };

// 1 to 65535 written only in decimal digits, else 0.
int port_from_text(const char *text);

// The game server's host name; empty when not configured.
const char *game_server_host();
// 1 to 65535; the configured port, else 3020.
int game_server_port();
// Empty when not configured.
const char *packet_link_password();
const char *web_server_host();
// The web server's port for the sound-pack download: 1 to 65535, 80 unless set.
int web_server_port();
// 0 or less: the default.
void game_settings_set_web_server_port(int port);

// Values from the configuration; NULL leaves a value as it is, a port of 0
// or less means the default.
void game_settings_set_configured(const char *host, int port, const char *password,
                                  const char *web_host);

// Base addresses of the game's web site and of its information pages (http
// or https); empty when not configured.
const char *web_site_url();
const char *game_pages_url();
// NULL leaves a value as it is.
void game_settings_set_web_addresses(const char *web_site, const char *game_pages);
