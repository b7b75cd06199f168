// Who hears each line a text window shows, as the player reads it: colours
// and escape sequences gone. The window never knows who listens (speech,
// later others); no listener costs one test of a pointer a line.
#pragma once

class vond_line_listener {
  public:
    virtual ~vond_line_listener() = default;
    // A finished line, or a prompt left standing without a line feed.
    virtual void line_shown(const char *line) = 0;
};
