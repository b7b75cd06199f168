/*
 * Maps a 32-bit sum through linear segments whose slopes are 1 up to 16383, then 1/4, 1/8, 1/16
 * and 1/32.
 */
#include "sound/soft_limiter.h"

int16_t mixer_soft_limit(int32_t x) {
    int32_t y;
    // For example, 20000 gives 5000 + 12288 = 17288, and 100000 gives 6250 + 20480 = 26730. At the
    // joins, 32767 gives 20479 and 32768 gives 20480.
    if (x >= 0) {
        if (x <= 16383)
            y = x;
        else if (x <= 32767)
            y = (x >> 2) + 12288;
        else if (x <= 65535)
            y = (x >> 3) + 16384;
        else if (x <= 131071)
            y = (x >> 4) + 20480;
        else if (x <= 262143)
            y = (x >> 5) + 24576;
        else
            y = 32767;
    } else {
        // Division truncates toward zero; the last offset is 24575 so the
        // segments meet at -131072.
        if (x >= -16383)
            y = x;
        else if (x >= -32767)
            y = x / 4 - 12288;
        else if (x >= -65535)
            y = x / 8 - 16384;
        else if (x >= -131071)
            y = x / 16 - 20480;
        else if (x >= -262143)
            y = x / 32 - 24575;
        else
            y = -32767;
    }
    return static_cast<int16_t>(y);
}
