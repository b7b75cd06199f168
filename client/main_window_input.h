// The main window's side of the input line: the host through which the line
// edit's keys reach the main window. It acts on g_mw and does nothing while
// there is no main window. GUI thread.
#pragma once

class vond_input_line_host;

vond_input_line_host *main_window_input_host();
