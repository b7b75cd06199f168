// vond_mw's menu bar and the menu commands that are not settings: the File
// menu, the help and About texts, the web pages and the save-log dialog.
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <wx/filedlg.h>
#include <wx/menu.h>

#include "client/browser_url_queue.h"
#include "client/client_version.h"
#include "client/command_line_args.h"
#include "client/extras_menu.h"
#include "client/game_settings.h"
#include "client/main_window.h"
#include "client/main_window_session.h"
#include "client/menu_items.h"
#include "display/clipboard.h"
#include "display/command_origin.h"
#include "display/main_display.h"
#include "runtime/atomic_file.h"
#include "runtime/config_directory.h"
#include "runtime/debug_log.h"
#include "runtime/fixed_string.h"

namespace {

// print_separator prints this between two text-color changes; it starts with a newline.
const char *const separator_text = "\n=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=";

// Identifies where the player came from; nothing about the player or the
// installation.
const char *const client_query_string = "?source=rclient";

// One row per web menu item: which base address to use, the path after it, whether the client
// query is added, and the line printed once the browser opens.
struct web_page {
    int id;
    int on_game_pages; // 1: game_pages_url, 0: web_site_url
    const char *path;
    // 1 appends client_query_string after the path.
    int with_query;
    const char *text;
};

// clang-format off
const web_page web_pages[] = {
    {menu_id_main_web_page, 0, "/", 1, "\nOpening the main Quellmoor web page in your browser..."},
    {menu_id_player_forums, 0, "/forum", 0, "\nOpening the Quellmoor Player Forums in your browser..."},
    {menu_id_player_guides, 0, "/guides", 1, "\nOpening the Quellmoor Player Guides page in your browser..."},
    {menu_id_help_search, 1, "/help", 0, "\nOpening the help page search engine in your browser..."},
    {menu_id_online_maps, 0, "/maps", 1, "\nOpening the Quellmoor Maps page in your web browser..."},
    {menu_id_shops_and_stores, 1, "/shops", 0, "\nOpening the Quellmoor Stores and Shops page in your web browser..."},
    {menu_id_spells_and_skills, 1, "/spells", 0, "\nOpening the Quellmoor Spells and Skills page in your web browser..."},
    {menu_id_quests, 0, "/quests", 1, "\nOpening the Quellmoor Quest Guides in your web browser..."},
    {menu_id_area_list, 1, "/areas", 0, "\nOpening the Quellmoor Area list in your web browser..."},
    {menu_id_game_rules, 1, "/rules", 0, "\nOpening the Quellmoor Rules in your web browser..."},
    {menu_id_all_commands, 1, "/commands", 0, "\nOpening the Quellmoor Command list in your web browser..."},
    {menu_id_socials, 1, "/socials", 0, "\nOpening the Quellmoor Social list in your web browser..."},
    {menu_id_faq, 1, "/faq", 0, "\nOpening the Quellmoor FAQ in your web browser..."},
    {menu_id_recent_changes, 1, "/changes", 0, "\nOpening the Quellmoor Changelog in your web browser..."},
};
// clang-format on

const char *const keyboard_help_lines[] = {
    "\nPgUp/PgDn         - lock and scroll the screen (any other key to unlock)",
    "\nEscape            - erase current line",
    "\nControl C         - (break) erase current line and stop all aliases",
    "\nControl \\         - (abort) erase current line and stop all aliases",
    "\nControl K         - erase/kill current line",
    "\nControl M         - toggle automap window",
    "\nControl P         - toggle hitpoint display bar",
    "\nControl S         - freeze screen scrolling",
    "\nControl Z         - freeze screen scrolling",
    "\nControl Q         - unfreeze screen scrolling",
    "\nControl -         - decrease font size",
    "\nControl +         - increase font size",
    "\nControl [         - decrease automap size",
    "\nControl ]         - increase automap size",
    "\nControl {         - decrease input window size",
    "\nControl }         - increase input window size",
    "\nControl 1-9       - quick open/close of popup windows",
    "\nControl-Shift 1-9 - quick enable/disable of various features",
};

// A case-insensitive prefix test that accepts only these two schemes.
int starts_with_web_scheme(const char *url) {
    return !strncasecmp(url, "http://", 7) || !strncasecmp(url, "https://", 8);
}

// A base address without its trailing '/' followed by path; 0 when the base
// is not an http or https address.
int page_url(const char *base, const char *path, int with_query, vond_fixed_string &out) {
    // Cleared first, so a refused base leaves out empty.
    out.clear();
    if (!base || !starts_with_web_scheme(base)) return 0;
    size_t length = strlen(base);
    // Every trailing '/' of the base is dropped, so the path's leading '/' is the only slash at
    // the join; a base ending in '//' loses both slashes before '/faq' is added.
    while (length && base[length - 1] == '/')
        length--;
    out.append(std::string(base, length).c_str());
    out.append(path);
    if (with_query) out.append(client_query_string);
    return 1;
}

// The log writers fill a stdio stream; its bytes go to an atomic save, so a
// failed save leaves the old log whole.
ssize_t write_to_save(void *save, const char *bytes, size_t length) {
    // Returns the full length on success and -1 on failure, which the stream records as an error
    // that ferror reports later.
    return static_cast<vond_atomic_file *>(save)->write(bytes, length) ? ssize_t(length) : -1;
}

FILE *open_save_stream(vond_atomic_file &save) {
    // Only write is set, with read, seek and close left null, so closing the stream does nothing
    // to the atomic file, which save_logfile finishes and replaces afterwards.
    cookie_io_functions_t io = {};
    io.write = write_to_save;
    return fopencookie(&save, "w", io);
}

// A log replaces a regular file (or a link to one) or takes a new name. A
// FIFO picked in the dialog would hold the window up for good, and a device
// or folder is no place for a log.
bool may_hold_a_log(const char *path) {
    struct stat info;
    // A path that cannot be stat'ed, as a new name cannot, is allowed; stat follows links, so a
    // link is judged by its target.
    return stat(path, &info) != 0 || S_ISREG(info.st_mode);
}

} // namespace

void vond_mw::on_menu_command(wxCommandEvent &event) {
    // Ids this chain does not handle are skipped so that other handlers get them.
    if (!run_menu_command(event.GetId())) event.Skip();
}

void vond_mw::build_menu_bar() {
    menu_bar = build_main_menu_bar();
    // The items beyond the game's own menus, in one menu before Help.
    wxMenu *extras = add_extras_menu(menu_bar);
    extras->AppendSeparator();
    // Keeping's items go at the end of the extras menu, and their id range is routed to
    // on_keeping_menu.
    keeping.append_items(extras);
    Bind(wxEVT_MENU, &vond_mw::on_keeping_menu, this, menu_id_log_every_session,
         menu_id_attention_any_text);
    SetMenuBar(menu_bar);
}

int vond_mw::run_menu_command(int id) {
    switch (id) {
    case menu_id_connect:
        menu_connect();
        return 1;
    case menu_id_disconnect:
        menu_disconnect();
        return 1;
    case menu_id_save_logfile:
        menu_save_logfile();
        return 1;
    case menu_id_save_and_quit:
        menu_file_save_and_quit();
        return 1;
    case menu_id_verify_exit:
        verify_program_exit();
        return 1;
    case menu_id_clear_scrollback:
        clear_scrollback();
        return 1;
    case menu_id_keyboard_shortcuts:
        show_keyboard_help();
        return 1;
    case menu_id_basic_commands:
        show_basic_help();
        return 1;
    case menu_id_more_commands:
        show_more_help();
        return 1;
    case menu_id_about:
        show_about();
        return 1;
    }
    // Relies on the web-page ids running contiguously from main_web_page to recent_changes; an id
    // in that range counts as handled even when open_web_page finds no row for it.
    if (id >= menu_id_main_web_page && id <= menu_id_recent_changes) {
        open_web_page(id);
        return 1;
    }
    // Every other id goes to the settings commands, whose 0 becomes this function's 0.
    return run_settings_menu_command(id);
}

void vond_mw::print_separator() {
    // Switches the main output's text color before the separator and sets it back afterwards.
    if (main_output) main_output->set_text_color(1, '3');
    print(separator_text);
    if (main_output) main_output->set_text_color(0, '7');
}

void vond_mw::print_message(const char *const *texts, int count) {
    // Each message is one client message, and the output is refreshed once after all its parts.
    begin_client_message();
    for (int i = 0; i < count; i++)
        print(texts[i]);
    refresh_main_output();
}

void vond_mw::menu_connect() {
    if (is_connected()) {
        const char *texts[] = {"\nYou are already connected to the server.\n"};
        print_message(texts, 1);
    } else {
        // The connect command runs as if typed, with echo off and marked as coming from the
        // client.
        process_command_line("connect", 0, command_from_client);
    }
    refresh_main_output();
}

void vond_mw::menu_disconnect() {
    if (!is_connected()) {
        const char *texts[] = {"\nYou are not connected to the server.\n"};
        print_message(texts, 1);
    } else if (session_state == session_new_character || session_state == session_playing) {
        verify_disconnect();
    } else {
        process_command_line("//disconnect", 0, command_from_client);
    }
}

void vond_mw::clear_main_output() {
    if (!main_output) return;
    // The log is told before the text is cleared.
    log.before_clear();
    main_output->clear();
}

void vond_mw::clear_scrollback() {
    clear_main_output();
    clear_channel_window();
    const char *texts[] = {"\n", "\n", "Scrollback cleared.\n", "\n"};
    print_message(texts, 4);
}

void vond_mw::show_keyboard_help() {
    begin_client_message();
    print("\n");
    print_separator();
    print("\nKeyboard controls you can use with this client:");
    print("\n");
    for (const char *line : keyboard_help_lines)
        print(line);
    // The F-key line is shown only while playing.
    if (session_state == session_playing)
        print("\nF1-F12            - trigger aliases 'f01' through 'f12'");
    print("\nUp/Down           - look through previous commands");
    show_accessibility_key_help();
    print("\nControl F         - find text in the output (Enter older, Shift+Enter newer)");
    print("\nControl R         - search previous commands (Escape restores the line)");
    print_separator();
    print("\n");
    refresh_main_output();
}

void vond_mw::show_in_game_help(const char *command) {
    // Only a playing connection sends the command to the server; otherwise a local notice says
    // why, worded by whether a connection exists.
    if (is_connected() && session_state == session_playing) {
        send_command(command);
        return;
    }
    begin_client_message();
    print("\n");
    print_separator();
    print("\n");
    print(is_connected()
              ? "\nSorry, but in-game help isn't available until after you have logged in."
              : "\nYou must be connected to the server to view the in-game help.");
    print("\n(The on-line help is the same, you could try there instead.)");
    print("\n");
    print_separator();
    print("\n");
    refresh_main_output();
}

void vond_mw::show_basic_help() {
    show_in_game_help("help");
}

void vond_mw::show_more_help() {
    show_in_game_help("help me");
}

void vond_mw::show_about() {
    begin_client_message();
    print("\n");
    print_separator();
    print("\nQuellmoor Client Version: ");
    print(QUELLMOOR_CLIENT_VERSION);
    // Printed only when launcher_version is non-empty.
    if (launcher_version[0]) {
        print("\nLauncher Version:          ");
        print(launcher_version);
    }
    print("\nClient config directory:   ");
    const char *folder = vond_client_get_config_directory();
    // A null directory prints as nothing.
    print(folder ? folder : "");
    print("\n");
    print_separator();
    print("\n");
    // The server's version is requested only while playing.
    if (is_connected() && session_state == session_playing)
        send_command("version");
    else
        print("\nUnable to retrieve server version.");
    refresh_main_output();
}

// Returns 1 only when the id is in web_pages, its base address is http or https and the browser
// launch succeeds; the confirmation line is printed only in that case.
int vond_mw::open_web_page(int id) {
    for (const web_page &page : web_pages) {
        if (page.id != id) continue;
        vond_fixed_string url;
        // on_game_pages picks the base address: game_pages_url for 1, web_site_url for 0.
        if (!page_url(page.on_game_pages ? game_pages_url() : web_site_url(), page.path,
                      page.with_query, url)) {
            if (debug_log_level > 1)
                vond_client_debug_printf("vond_mw::open_web_page() - no http or https address "
                                         "configured for menu item %d.\n",
                                         id);
            const char *texts[] = {"\nNo web address is configured for this page.\n"};
            print_message(texts, 1);
            return 0;
        }
        // A failed launch prints nothing here.
        if (!launch_browser(url.text())) return 0;
        const char *texts[] = {"\n", page.text, "\n"};
        print_message(texts, 3);
        return 1;
    }
    return 0;
}

void vond_mw::menu_save_logfile() {
    wxFileDialog dialog(
        this, "Save Logfile", "", "", "Save as HTML|*.html|Save as Plain Text|*.txt",
        wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK) return;
    // The tick ran inside the dialog: the window may be closing by now.
    if (exit_countdown > 0 || !main_output) return;
    // Filter index 0 is the HTML entry, the first one in the dialog's filter string.
    save_logfile(dialog.GetPath(), dialog.GetFilterIndex());
}

int vond_mw::save_logfile(const wxString &path, int filter_index) {
    if (!main_output) return 0;
    // The file name as the file system spells it (UTF-8), never transliterated.
    const wxScopedCharBuffer name = path.utf8_str();
    vond_fixed_string shown;
    // An ASCII form of the name, used only in messages and the debug log.
    wx_string_to_ascii(path, shown);

    vond_atomic_file save;
    FILE *file = nullptr;
    const char *refusal = nullptr;
    // The checks run in order and stop at the first refusal; file is set only after the atomic
    // file has opened.
    if (!may_hold_a_log(name.data()))
        refusal = "is not a regular file";
    else if (!save.open(name.data(), vond_atomic_temp_unique, vond_atomic_follow_link) ||
             !(file = open_save_stream(save)))
        refusal = "cannot be opened";
    if (refusal) {
        if (debug_log_level > 0)
            vond_client_debug_printf("vond_mw::save_logfile() - '%s' %s (errno %d).\n",
                                     shown.text(), refusal, errno);
        begin_client_message();
        print("\n\nError - unable to open file '");
        print(shown.text());
        print("'.\nLogfile was not saved!\n\n");
        refresh_main_output();
        return 0;
    }
    // HTML for the first filter, plain text for any other index.
    const int html = filter_index == 0;
    int written = html ? main_output->write_html_log(file) : main_output->write_plain_log(file);
    int error = 0;
    // Flushing pushes stdio's buffer through write_to_save, so a write that failed there shows up
    // at this point.
    if (fflush(file) != 0 || ferror(file)) written = 0;
    // errno is kept at the first failure, before fclose or later calls can change it.
    if (!written) error = errno;
    // A close failure counts only when no earlier failure was recorded, so the earlier errno is
    // kept.
    if (fclose(file) != 0 && written) {
        written = 0;
        error = errno;
    }
    // Flushed to disk, then put in the old log's place.
    if (written && (!save.finish() || !save.replace())) {
        written = 0;
        error = errno;
    }

    begin_client_message();
    if (written) {
        print(html ? "\n\nHTML log saved to file '" : "\n\nPlain text log saved to file '");
        print(shown.text());
        print("'.\n\n");
    } else {
        if (debug_log_level > 0)
            vond_client_debug_printf("vond_mw::save_logfile() - writing '%s' failed (errno %d).\n",
                                     shown.text(), error);
        print("\n\nError - unable to write file '");
        print(shown.text());
        print("'.\nLogfile was not saved!\n\n");
    }
    refresh_main_output();
    // 1 when the new log has taken the old one's place, 0 otherwise.
    return written;
}

void vond_mw::on_keeping_menu(wxCommandEvent &event) {
    wxMenu *menu = nullptr;
    // The menu holding the item is looked up for keeping; it stays null when there is no menu bar.
    if (menu_bar) menu_bar->FindItem(event.GetId(), &menu);
    if (!keeping.run_menu_command(event.GetId(), menu)) event.Skip();
    // Runs whether or not keeping handled the id, so the log and attention always follow keeping's
    // current settings.
    follow_keeping_settings();
}
