// The log sink through which the support library reports: a line is written
// to the debug log when the sink is enabled, a level bit survives the mask and
// the log level allows it (bit 256 needs level 3, anything else level 1).
#pragma once

#include "runtime/log_filter.h"

// Writes text and a newline through vond_client_debug_printf when the bits
// (any vond_log_bits, alone or or'ed) pass the mask and the log level.
void library_log_message(const char *text, int bits, int category);

// The same filter, but it only writes when the debug log is already open: it
// never opens a file, takes no lock and allocates nothing (for signal
// handlers and the signal-safe writer's own errors).
void library_log_message_signal_safe(const char *text, int bits, int category);

// Writes each byte while the log level is above 1: line feed and 32-126 as
// they are, anything else as '.'. Then flushes all stdio streams.
void library_log_dump(const void *data, int length);
