// Intervals between main-loop passes: two identical sets (A and B), each read
// and reset by its own getter, and the stall report for an interval beyond the
// threshold either way.
#pragma once

struct vond_pass_interval_stats {
    double minimum;
    double maximum;
    double total;
    double over_total; // sum of (interval - over-base) above the over-base
    int count;
};

// Both sets empty; the previous pass is now_seconds.
void vond_pass_statistics_reset(double now_seconds);
// One pass at now_seconds: the stall hook when needed, then both sets.
void vond_pass_statistics_update(double now_seconds);
// Minimum (0 before any sample), maximum, average and over total; then that
// set starts again.
void vond_server_main_get_pass_statistics_a(double *minimum, double *maximum, double *average,
                                            double *over_total);
void vond_server_main_get_pass_statistics_b(double *minimum, double *maximum, double *average,
                                            double *over_total);
void vond_server_main_set_stall_threshold(double seconds);
void vond_server_main_set_over_base(double seconds);
