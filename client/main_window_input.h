// The main window's side of the input line: the host through which the line
// edit's keys reach the main window, and the input-line panel through which
// the game session switches history sets and password style. Both act on
// g_mw and do nothing while there is no main window or input line. GUI thread.
#pragma once

class vond_input_line_host;
class input_line_panel;

vond_input_line_host *main_window_input_host();
input_line_panel *main_window_input_line_panel();
