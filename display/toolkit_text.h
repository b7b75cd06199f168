// Text from the server or from files on its way into the toolkit: window
// titles, labels, menu items and tool tips. The toolkit asserts on bytes it
// cannot take as ASCII, so every such text passes through here. GUI thread.
#pragma once

#include <wx/string.h>

// The 8-bit text as a toolkit string, bytes of 128 and above shown as '.'
// (as the display shows them). A null text gives an empty string; a length
// below 0 takes the text's string length.
wxString wx_string_from_8bit(const char *text, int length = -1);
