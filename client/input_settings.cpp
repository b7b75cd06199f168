/*
 * Keeps the five input flags in a fixed array indexed by input_setting_id. The getter and setter
 * ignore ids outside the enum, and reset copies fresh_values back.
 */
#include "client/input_settings.h"

namespace {

// A fresh record's values, in the order of input_setting_id.
const int fresh_values[input_setting_count] = {1, 0, 0, 1, 1};
int values[input_setting_count] = {1, 0, 0, 1, 1};

// A cast can put any number into an input_setting_id; such ids read as 0 and are never written.
bool known(input_setting_id which) {
    return which >= 0 && which < input_setting_count;
}

} // namespace

int get_input_setting(input_setting_id which) {
    return known(which) ? values[which] : 0;
}

void set_input_setting(input_setting_id which, int value) {
    if (known(which)) values[which] = value ? 1 : 0;
}

void reset_input_settings() {
    for (int i = 0; i < input_setting_count; i++)
        values[i] = fresh_values[i];
}
