#include "client/client_app.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/display.h>
#include <wx/image.h>
#include <wx/imagpng.h>

#include "client/client_fonts.h"
#include "client/connection_file.h"
#include "client/display_area.h"
#include "client/game_settings.h"
#include "client/client_main_loop_hooks.h"
#include "client/client_themes.h"
#include "client/command_line_args.h"
#include "client/main_window.h"
#include "client/main_window_tick.h"
#include "client/rconfig.h"
#include "client/tick_scheduler.h"
#include "display/clipboard.h"
#include "display/embedded_images.h"
#include "net/main_loop.h"
#include "net/tls_context.h"
#include "runtime/config_directory.h"
#include "runtime/debug_log.h"
#include "runtime/file_size_signal.h"
#include "runtime/fixed_string.h"
#include "sound/soundpack_updater.h"

wxCommandEvent help_command_event(wxEVT_MENU, 0);

namespace {

[[noreturn]] void boot_failed(const char *line) {
    fputs(line, stdout);
    fflush(stdout);
    exit(1);
}

// A toolkit argument as 7-bit text (at most 5999 characters).
std::string argument_to_ascii(const wxString &arg) {
    vond_fixed_string text;
    wx_string_to_ascii(arg, text);
    return std::string(text.text());
}

const char debug_log_name[] = "rclient_log.txt";

// The program runs on without its debug log; the player is told once.
void report_debug_log_unusable() {
    const char *folder = vond_client_get_config_directory();
    struct stat info;
    const bool not_regular = stat(debug_log_name, &info) == 0 && !S_ISREG(info.st_mode);
    fprintf(stderr, "Quellmoor: the debug log '%s/%s' %s; running without a debug log.\n",
            folder ? folder : ".", debug_log_name,
            not_regular ? "is not a regular file" : "cannot be opened");
    fflush(stderr);
}

void read_command_line(int argc, const wxCmdLineArgsArray &argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; i++)
        args.push_back(argument_to_ascii(argv[i]));
    std::vector<const char *> pointers;
    for (const std::string &a : args)
        pointers.push_back(a.c_str());
    process_command_line_args((int)pointers.size(), pointers.data());
}

// A broken TLS start is only logged: connecting fails later, with its own
// message, and the window still opens.
void check_ssl_startup() {
    if (!init_ssl() && debug_log_level > 0)
        vond_client_debug_printf("Boot failed, SSL startup is broken.\n");
}

void register_png_handler() {
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG)) return;
    wxImage::AddHandler(new wxPNGHandler()); // "PNG file", "png", "image/png"
}

// Never a dialog: a player cannot act on it, and while it is up the GUI
// thread, and with it the game connection, stands still.
void log_toolkit_assert(const wxString &file, int line, const wxString &function,
                        const wxString &condition, const wxString &message) {
    if (debug_log_level < 1) return;
    vond_fixed_string where, what, why;
    wx_string_to_ascii(file, where);
    wx_string_to_ascii(function, what);
    wx_string_to_ascii(condition, why);
    vond_fixed_string text;
    wx_string_to_ascii(message, text);
    vond_client_debug_printf("Toolkit assertion %s failed in %s (%s:%d): %s\n", why.text(),
                             what.text(), where.text(), line, text.text());
}

} // namespace

void install_toolkit_assert_handler() {
    wxSetAssertHandler(log_toolkit_assert);
}

client_app::client_app() {
    vond_ignore_file_size_signal();
    install_toolkit_assert_handler();
}

client_app &wx_get_app() {
    return *static_cast<client_app *>(wxTheApp);
}

bool client_app::OnInit() {
    if (!vond_client_set_up_config_directory("Quellmoor"))
        boot_failed("Boot failed, unable to get at system config directory.\n");
    if (!vond_client_cd_to_config_directory())
        boot_failed("Boot failed, unable to access config working directory.\n");

    // A line logged while the folder was chosen (a refused candidate) opened
    // the log on standard output; the run's log still belongs in the folder.
    if (vond_client_debug_logfile_is_open()) vond_client_debug_logfile_close();
    vond_client_set_debug_logfile_name(debug_log_name);
    // Open it now: created before the main loop narrows the umask, and a
    // path that cannot be opened is known from the start.
    if (vond_client_debug_logfile_failed()) report_debug_log_unusable();
    // Standard output had it from the set-up; the log is kept with the run.
    const char *settings_notice = vond_client_config_directory_notice();
    if (settings_notice && debug_log_level > 0) vond_client_debug_printf("%s\n", settings_notice);
    if (debug_log_level > 1)
        vond_client_debug_printf(
            "--------------------------- BOOT START --------------------------\n");

    check_ssl_startup();

    register_png_handler();
    load_embedded_images();

    create_client_fonts();
    load_system_config();
    load_connection_file();

    read_command_line(argc, argv);

    install_client_main_loop_hooks();
    if (!vond_server_main_startup()) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Unable to start main server loop.  Exiting.\n");
        exit(1);
    }

    switch_themes();

    // No window handles idle or update-UI events: without the modes the
    // toolkit would offer both to every widget after every wake.
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);

    vond_mw *mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
    // Given its size before it is shown, the toolkit maps the window at that
    // size at once; otherwise it first maps it at 2 by 1 pixels while it
    // waits for the window manager's frame, and the menu bar and the scroll
    // bars, laid out at that size, complain on standard error.
    mw->SetClientSize(mw->GetClientSize());
    mw->Show(true);
    SetTopWindow(mw);
    // A desktop launcher shows no standard output: the player reads it here.
    if (settings_notice) {
        mw->append_pending_text(settings_notice);
        mw->append_pending_text("\n");
    }

    int index = wxDisplay::GetFromWindow(mw);
    wxDisplay display(index == wxNOT_FOUND ? 0u : (unsigned)index);
    wxRect area = display.GetClientArea();
    store_display_size(area.width, area.height);

    // Sound on or off; without a web server host it stays off the network.
    vond_soundpack::start_updater(web_server_host(), web_server_port());
    return true;
}

int client_app::FilterEvent(wxEvent &event) {
    if (g_mw && g_mw->tick_driver && event_may_leave_work(event)) g_mw->tick_driver->wake();
    return Event_Skip;
}

int client_app::OnExit() {
    if (debug_log_level > 1)
        vond_client_debug_printf(
            "--------------------------- PROGRAM EXIT --------------------------\n");
    return 0;
}
