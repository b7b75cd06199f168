// The toolkit, started once for the benchmarks that need real fonts; it needs
// an X display, and without one those benchmarks skip themselves.
#pragma once

bool toolkit_ready();

// The process's resident memory now, in bytes (0 if it cannot be read).
long resident_bytes();
