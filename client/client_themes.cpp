#include "client/client_themes.h"

#include "client/rconfig.h"
#include "display/colour_themes.h"

void switch_themes() {
    const RConfig &config = current_config();
    switch_background_theme(config.current_background_theme);
    switch_button_theme(config.current_theme);
}
