/*
 * Reads the current background and button themes from the configuration and applies the background
 * before the buttons.
 */
#include "client/client_themes.h"

#include "client/rconfig.h"
#include "display/colour_themes.h"

void switch_themes() {
    switch_background_theme(RConfig::GetCurrentBackgroundTheme());
    switch_button_theme(RConfig::GetCurrentTheme());
}
