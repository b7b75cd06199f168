/*
 * Starts wxWidgets at most once per process for the benchmarks that need it, and reports resident
 * memory from /proc.
 */
#include "bench/bench_toolkit.h"

#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

bool toolkit_ready() {
    // -1 means not yet tried, 0 failed, 1 ready; a failed start is cached too, so it is never
    // retried.
    static int state = -1;
    if (state < 0) {
        state = 0;
        if (getenv("DISPLAY")) {
            if (!wxTheApp) wxApp::SetInstance(new wxApp());
            static int argc = 1;
            static char name[] = "quellmoor_bench";
            static char *argv[] = {name, nullptr};
            state = wxEntryStart(argc, argv) && wxTheApp->CallOnInit() ? 1 : 0;
        }
    }
    return state == 1;
}

long resident_bytes() {
    FILE *f = fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    // The second field of statm is resident pages, so bytes are pages times the page size; an
    // unreadable file gives 0.
    return resident * sysconf(_SC_PAGESIZE);
}
