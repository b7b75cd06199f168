/*
 * Measures the time between main-loop passes and keeps it in two sets that get the same samples
 * but are read and reset separately, so two readers can each sample on their own schedule.
 * vond_pass_statistics_update measures from the previous pass, calls the stall hook for a gap
 * beyond the threshold in either direction, and then adds the gap to both sets. Without an initial
 * vond_pass_statistics_reset, the first interval runs from time 0.
 */
#include "net/pass_statistics.h"

#include "net/main_loop_hooks_table.h"

namespace {

vond_pass_interval_stats set_a, set_b;
double previous_pass = 0;
double stall_threshold = 1.0;
double over_base = 1.0;

// minimum starts very high so that the first sample always replaces it.
void reset_set(vond_pass_interval_stats &s) {
    s.minimum = 1e15;
    s.maximum = 0;
    s.total = 0;
    s.over_total = 0;
    s.count = 0;
}

// A static object whose constructor fills both sets before main runs.
struct initial_values {
    initial_values() {
        reset_set(set_a);
        reset_set(set_b);
    }
} initialise_sets;

void add_sample(vond_pass_interval_stats &s, double interval) {
    if (interval < s.minimum) s.minimum = interval;
    if (interval > s.maximum) s.maximum = interval;
    s.total += interval;
    // Example: with over_base 1.0, an interval of 1.4 adds 0.4 to over_total.
    if (interval > over_base) s.over_total += interval - over_base;
    s.count++;
}

void read_and_reset(vond_pass_interval_stats &s, double *minimum, double *maximum, double *average,
                    double *over_total) {
    // With no samples minimum is still 1e15 and maximum 0, so the smaller gives 0; after any
    // sample minimum never exceeds maximum and is reported as is.
    if (minimum) *minimum = s.minimum < s.maximum ? s.minimum : s.maximum;
    if (maximum) *maximum = s.maximum;
    if (average) *average = s.count ? s.total / s.count : 0;
    if (over_total) *over_total = s.over_total;
    reset_set(s);
}

} // namespace

void vond_pass_statistics_reset(double now_seconds) {
    reset_set(set_a);
    reset_set(set_b);
    previous_pass = now_seconds;
}

void vond_pass_statistics_update(double now_seconds) {
    double interval = now_seconds - previous_pass;
    // A negative interval, from a clock going back, is reported as a stall too.
    if (interval > stall_threshold || interval < -stall_threshold) {
        const vond_main_loop_hooks &hooks = vond_server_main_loop_hooks();
        if (hooks.main_loop_hook_stall_report) hooks.main_loop_hook_stall_report(interval);
    }
    add_sample(set_a, interval);
    add_sample(set_b, interval);
    previous_pass = now_seconds;
}

void vond_server_main_get_pass_statistics_a(double *minimum, double *maximum, double *average,
                                            double *over_total) {
    read_and_reset(set_a, minimum, maximum, average, over_total);
}

void vond_server_main_get_pass_statistics_b(double *minimum, double *maximum, double *average,
                                            double *over_total) {
    read_and_reset(set_b, minimum, maximum, average, over_total);
}

void vond_server_main_set_stall_threshold(double seconds) {
    stall_threshold = seconds;
}
void vond_server_main_set_over_base(double seconds) {
    over_base = seconds;
}
