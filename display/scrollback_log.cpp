/*
 * Turns a display's colour runs into a log file. It either writes each run's text in order, or
 * writes an HTML page whose style sheet maps the 21 class names to the default palette and whose
 * body wraps each run in a span. render_html_class picks a run's class from its colour code and
 * its bright or dim flag, and write_escaped keeps run text from being read as markup. Each writer
 * checks ferror only once, after its last write.
 */
#include "display/scrollback_log.h"

#include "display/ansi_palette.h"
#include "display/render_list.h"
#include "runtime/debug_log.h"

#include <cstring>

namespace {

// Three names per colour (dim, plain, bright) in the palette's order, so class_names[i] gets
// vond_ansi_palettes[0][i].
const char *const class_names[21] = {"dwhite",  "white",  "bwhite",  "dred",   "red",   "bred",
                                     "dyellow", "yellow", "byellow", "dgreen", "green", "bgreen",
                                     "dcyan",   "cyan",   "bcyan",   "dblue",  "blue",  "bblue",
                                     "dpurple", "purple", "bpurple"};

// Writes text with the three characters HTML gives a meaning escaped.
void write_escaped(FILE *file, const char *text, size_t length) {
    const char *end = text + length;
    while (text < end) {
        const char *p = text;
        // Each stretch free of the three characters goes out in one fwrite, then the entity for
        // the character that stopped it; text = p + 1 steps past that character.
        while (p < end && *p != '<' && *p != '>' && *p != '&')
            ++p;
        if (p > text) fwrite(text, 1, p - text, file);
        if (p == end) break;
        fputs(*p == '<' ? "&lt;" : *p == '>' ? "&gt;" : "&amp;", file);
        text = p + 1;
    }
}

} // namespace

const char *render_html_class(int flags, int code, char *buffer, int size) {
    const char *name;
    switch (code) {
    // Codes '7' and 0 both give white; any other code returns the fixed string "bogus" and leaves
    // buffer untouched.
    case '7':
    case 0:
        name = "white";
        break;
    case '1':
        name = "red";
        break;
    case '2':
        name = "green";
        break;
    case '3':
        name = "yellow";
        break;
    case '4':
        name = "blue";
        break;
    case '5':
        name = "purple";
        break;
    case '6':
        name = "cyan";
        break;
    default:
        if (debug_log_level > 1)
            vond_client_debug_printf("error in render_get_html_color() - bad color '%d'?\n", code);
        return "bogus";
    }
    // Bright wins when both flags are set, e.g. flags 12 with code '1' gives "bred". The buffer
    // needs eight bytes for "bpurple" and its NUL, or snprintf cuts the name short.
    const char *prefix = (flags & 4) ? "b" : (flags & 8) ? "d" : "";
    snprintf(buffer, size, "%s%s", prefix, name);
    return buffer;
}

int write_plain_log(const vond_render_runs &runs, FILE *file) {
    if (!file) return 0;
    for (size_t i = 0; i < runs.count(); ++i) {
        size_t length = 0;
        const char *text = runs.run_text(i, &length);
        fwrite(text, 1, length, file);
    }
    return ferror(file) ? 0 : 1;
}

int write_html_log(const vond_render_runs &runs, FILE *file, time_t now) {
    if (!file) return 0;
    char when[64];
    // ctime_r's text ends in a line feed, which lands inside the title; on failure the title gets
    // only a line feed.
    if (!ctime_r(&now, when)) strcpy(when, "\n");
    fputs("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n", file);
    fprintf(file, "<html>\n<head>\n<title>Quellmoor Logfile - %s</title>\n", when);
    fputs("<meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\" >\n", file);
    fputs("<style type=\"text/css\">\n", file);
    fputs("body     {background-color:#000000}\n", file);
    // Always the default palette, whatever the player picked.
    for (int i = 0; i < 21; ++i)
        fprintf(file, ".%-8s{color:#%06x}\n", class_names[i],
                static_cast<unsigned>(vond_ansi_palettes[0][i]));
    fputs("</style>\n", file);
    fputs("</head>\n", file);
    fputs("<body><pre><tt>\n", file);
    char buffer[16];
    for (size_t i = 0; i < runs.count(); ++i) {
        const vond_render_list &run = runs.run(i);
        size_t length = 0;
        const char *text = runs.run_text(i, &length);
        fprintf(file, "<span class=\"%s\">",
                render_html_class(run.flags, run.code, buffer, sizeof(buffer)));
        write_escaped(file, text, length);
        fputs("</span>", file);
    }
    fputs("\n</tt></pre></body>\n</html>\n", file);
    return ferror(file) ? 0 : 1;
}
