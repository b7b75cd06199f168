// mixer_soft_limit: squeezes a mixed sum into 16 bits with a continuous,
// monotonic curve: linear up to +-16383, then ever flatter segments, clamped
// at +-32767.
#pragma once

#include <cstdint>

int16_t mixer_soft_limit(int32_t sum);
