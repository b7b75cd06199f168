// A clock for the text budget that moves by a fixed step each time it is read,
// so a test (not the machine's speed) decides how much work fits in a tick:
// with step s and budget b, a tick gets about b/s looks at the clock.
#pragma once

#include <cstdint>

#include "display/ansi_display.h"

class stepping_intake_clock {
  public:
    explicit stepping_intake_clock(int64_t step_us) {
        step() = step_us;
        vond_ansi_display::set_intake_clock(read);
    }
    ~stepping_intake_clock() { vond_ansi_display::set_intake_clock(nullptr); }
    stepping_intake_clock(const stepping_intake_clock &) = delete;
    stepping_intake_clock &operator=(const stepping_intake_clock &) = delete;

  private:
    static int64_t &step() {
        static int64_t value = 0;
        return value;
    }
    static int64_t read() {
        static int64_t now = 0;
        return now += step();
    }
};
