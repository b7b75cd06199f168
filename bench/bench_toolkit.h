// The toolkit, started once for the benchmarks that need real fonts; it needs
// an X display, and without one those benchmarks skip themselves.
#pragma once

bool toolkit_ready();
