// Scrollback logs written from an ANSI display's runs: plain text (the run
// texts one after the other) or an HTML page with one coloured span per run
// whose classes come from the default palette. The caller opens and closes
// the file. Both answer 1, or 0 when the file reported a write error.
#pragma once

#include <cstdio>
#include <ctime>

class vond_render_runs;

int write_plain_log(const vond_render_runs &runs, FILE *file);
// now: the time shown in the page title.
int write_html_log(const vond_render_runs &runs, FILE *file, time_t now);

// The HTML class of a run: "white", "red", ... with "b" (bright) or "d" (dim)
// before it; "bogus" for a colour code the palette does not know.
const char *render_html_class(int flags, int code, char *buffer, int size);
