// The primary selection as the program's only clipboard, and the toolkit's
// wide strings as the 7-bit text the rest of the program works with. Every
// text that crosses the clipboard, either way, is reduced to 7 bits first.
// GUI thread only.
#pragma once

class wxString;
class vond_fixed_string;

// Bytes of 7-bit text a clipboard transfer carries at most (with the NUL).
enum { clipboard_text_limit = 500000 };

// Appends the 7-bit form of string to out (fixed-string rules: at most 5999
// characters in all). A string that cannot be made UTF-8 appends nothing.
void wx_string_to_ascii(const wxString &string, vond_fixed_string &out);
// The same into buffer of size bytes (at most size - 1 characters, always
// terminated when size >= 1). Returns the length stored.
int wx_string_to_ascii_buf(const wxString &string, char *buffer, int size);

// The primary selection's text, 7-bit, into string: 1 when text was read,
// 0 otherwise (string unchanged).
int get_clipboard_data(wxString &string);
// Puts the 7-bit form of string into the primary selection.
void set_clipboard_data(const wxString &string);
