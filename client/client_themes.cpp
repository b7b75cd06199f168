#include "client/client_themes.h"

#include "display/colour_themes.h"

// A new character's choice (blue buttons, red background) until the
// character's configuration record is read here.
void switch_themes() {
    switch_background_theme(theme_red);
    switch_button_theme(theme_blue);
}
