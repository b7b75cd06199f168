// The small XML settings files this client keeps beside the records
// (keeping.cfg, the kept command histories): a header line, then one root
// element whose children hold the values. Read through open_settings_file,
// so a file that cannot be read is noted and kept aside by the next save;
// written as text for save_settings_file. GUI thread.
#pragma once

#include <functional>
#include <string>

#include "client/settings_xml_text.h"

class vond_xml_reader;

// Opens path, checks its header line and hands each element inside every
// root element to child with its tag; child reads or skips the element's
// data. Elements beside the root are skipped. 0 when the file is missing or
// cannot be opened; else 1, with *unread NULL when the file was read whole,
// or why it was not (a static text the caller notes with note_unread_file).
[[nodiscard]] int
read_settings_xml(const char *path, const char *root,
                  const std::function<void(vond_xml_reader &reader, const char *tag)> &child,
                  const char **unread);
