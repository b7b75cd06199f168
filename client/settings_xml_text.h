// The text of a settings file as it is written, kept in memory until the
// whole of it is saved at once.
#pragma once

#include <string>

#include "runtime/xml_writer.h"

// Collects what it writes.
class settings_xml_text : public vond_xml_writer {
  public:
    void write(const char *text) override { out += text; }
    std::string out;
};
