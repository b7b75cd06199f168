/*
 * Records the display size once at start-up in two globals that popup placement reads. A
 * non-positive side is logged and replaced, so the stored size is always positive: 0 by 768
 * becomes 640 by 768.
 */
#include "client/display_area.h"

#include "runtime/debug_log.h"

int32_t display_width = 0;
int32_t display_height = 0;

void store_display_size(int width, int height) {
    if (width <= 0) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Error in OnInit(), got bogus screen/display xsize of %d.  "
                                     "Setting to 640.\n",
                                     width);
        width = 640;
    }
    if (height <= 0) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Error in OnInit(), got bogus screen/display ysize of %d.  "
                                     "Setting to 480.\n",
                                     height);
        height = 480;
    }
    // Each call overwrites both globals, whether or not either side was corrected.
    display_width = width;
    display_height = height;
    if (debug_log_level > 1)
        vond_client_debug_printf("OnInit(), got screen/display size of %d, %d.\n", display_width,
                                 display_height);
}
