// connection.xml: the deployment's connection settings in the configuration
// directory, in the configuration files' XML dialect. The client reads it at
// start-up and never writes it (so the password is never rewritten).
//
//   <?xml version="1.0" encoding="ISO-8859-1"?>
//   <connection>
//     <game_server_host>game.example.org</game_server_host>
//     <game_server_port>3020</game_server_port>
//     <packet_link_password>...</packet_link_password>
//     <web_server_host>www.example.org</web_server_host>
//     <web_site_url>https://www.example.org/</web_site_url>
//     <game_pages_url>https://www.example.org:8080/</game_pages_url>
//   </connection>
//
// Every element is optional; non-empty environment variables still override
// (client/game_settings.h). GUI thread.
#pragma once

// The file's name in the configuration directory.
extern const char *const connection_file_name;

// Reads the file into the game settings. 1 when it was read; 0 when it is
// missing or unusable (logged). A value that is too long, a port that is not
// one and an address that is not http or https are refused with a log line.
// A file that group or others may read is logged as a warning.
int load_connection_file();
