// The client's version text: sent in the identification line after login to
// the game server and shown by the About box.
#pragma once

#define QUELLMOOR_CLIENT_VERSION "1.098-gtk-rc4"
